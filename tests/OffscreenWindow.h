// Corvane - first-order ambisonic panner
// Copyright (C) 2026 Kestrune
// SPDX-License-Identifier: GPL-3.0-or-later

#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

namespace corvane::test
{

/** A desktop window without any display, for tests and benchmarks: it holds a component on a
    peer of its own, which records every area the framework asks to repaint and, when told to,
    paints just those areas as the X11 window does (each area cleared to transparent first, then
    the whole component painted through a clip of them) into an image that it keeps between
    paints. So the image after any sequence of partial repaints can be compared with a fresh
    full paint, and the areas asked for show what a change costs.
*/
class OffscreenWindow : public juce::Component
{
public:
    explicit OffscreenWindow (juce::Component& contentToShow)
        : content (contentToShow)
    {
        setOpaque (false);
        setSize (content.getWidth(), content.getHeight());
        addAndMakeVisible (content);
        content.setTopLeftPosition (0, 0);
        addToDesktop (0);
        setVisible (true);
        paintWhole();
    }

    ~OffscreenWindow() override
    {
        removeFromDesktop();
        removeChildComponent (&content);
    }

    /** The area asked for since the last paint, in window pixels. */
    const juce::RectangleList<int>& getPendingArea() const noexcept { return pending; }

    /** Paints the area asked for since the last paint; returns that area. */
    juce::RectangleList<int> paintPending()
    {
        auto area = pending;
        pending.clear();
        area.clipTo (getLocalBounds());

        if (area.isEmpty())
            return area;

        if (image.getWidth() != getWidth() || image.getHeight() != getHeight())
        {
            image = juce::Image (juce::Image::ARGB, getWidth(), getHeight(), true);
            area = getLocalBounds();
        }

        for (const auto& r : area)
            image.clear (r);

        juce::LowLevelGraphicsSoftwareRenderer context (image, {}, area);

        if (auto* peer = getPeer())
            peer->handlePaint (context);

        return area;
    }

    /** Forgets what was asked for and paints everything. */
    void paintWhole()
    {
        pending = getLocalBounds();
        image = {};
        paintPending();
    }

    /** What the window shows now. */
    const juce::Image& getImage() const noexcept { return image; }

    /** A fresh paint of the whole window into a new image, for comparison. */
    juce::Image paintFresh()
    {
        juce::Image fresh (juce::Image::ARGB, getWidth(), getHeight(), true);
        juce::LowLevelGraphicsSoftwareRenderer context (fresh, {}, juce::RectangleList<int> (getLocalBounds()));

        if (auto* peer = getPeer())
            peer->handlePaint (context);

        return fresh;
    }

private:
    class Peer : public juce::ComponentPeer
    {
    public:
        Peer (OffscreenWindow& windowToServe, int styleFlags)
            : ComponentPeer (windowToServe, styleFlags)
            , window (windowToServe)
        {
        }

        void* getNativeHandle() const override { return nullptr; }
        void setVisible (bool) override {}
        void setTitle (const juce::String&) override {}
        void setBounds (const juce::Rectangle<int>& newBounds, bool) override { bounds = newBounds; }
        juce::Rectangle<int> getBounds() const override { return bounds; }
        juce::Point<float> localToGlobal (juce::Point<float> p) override { return p + bounds.getPosition().toFloat(); }
        juce::Point<float> globalToLocal (juce::Point<float> p) override { return p - bounds.getPosition().toFloat(); }
        void setMinimised (bool) override {}
        bool isMinimised() const override { return false; }
        void setFullScreen (bool) override {}
        bool isFullScreen() const override { return false; }
        void setIcon (const juce::Image&) override {}
        bool contains (juce::Point<int> p, bool) const override { return bounds.withZeroOrigin().contains (p); }
        OptionalBorderSize getFrameSizeIfPresent() const override { return {}; }
        juce::BorderSize<int> getFrameSize() const override { return {}; }
        bool setAlwaysOnTop (bool) override { return true; }
        void toFront (bool) override {}
        void toBehind (ComponentPeer*) override {}
        bool isFocused() const override { return false; }
        void grabFocus() override {}
        void repaint (const juce::Rectangle<int>& area) override { window.pending.add (area); }
        void performAnyPendingRepaintsNow() override { window.paintPending(); }
        void setAlpha (float) override {}
        juce::StringArray getAvailableRenderingEngines() override { return { "Software Renderer" }; }
        void textInputRequired (juce::Point<int>, juce::TextInputTarget&) override {}

    private:
        OffscreenWindow& window;
        juce::Rectangle<int> bounds;
    };

    juce::ComponentPeer* createNewPeer (int styleFlags, void*) override { return new Peer (*this, styleFlags); }

    juce::Component& content;
    juce::RectangleList<int> pending;
    juce::Image image;
};

} // namespace corvane::test
