// Corvane - first-order ambisonic panner
// Copyright (C) 2026 Kestrune
// SPDX-License-Identifier: GPL-3.0-or-later

#pragma once

#include "processor/QuellmarAudioProcessor.h"
#include "processor/SceneRegistry.h"

#include <juce_gui_basics/juce_gui_basics.h>

#include <memory>
#include <vector>

namespace juce
{
// The framework's own message pump, which its plug-in wrappers declare the same way.
bool dispatchNextMessageOnSystemQueue (bool returnIfNoPendingMessages);
} // namespace juce

namespace corvane::test
{

/** Delivers every message already posted to the message thread, such as a list's
    asynchronous change notice, as the running message loop would. */
inline void deliverPendingMessages()
{
    while (juce::dispatchNextMessageOnSystemQueue (true))
    {
    }
}

/** Stands in for the host: records what a processor tells its listeners, in order. */
struct RecordingHost : juce::AudioProcessorListener
{
    struct Call
    {
        juce::String what;  // "set", "begin" or "end"
        int index;
        float value;

        bool operator== (const Call& other) const { return what == other.what && index == other.index && value == other.value; }
    };

    explicit RecordingHost (juce::AudioProcessor* processorToWatch = nullptr) : processor (processorToWatch)
    {
        if (processor != nullptr)
            processor->addListener (this);
    }

    ~RecordingHost() override
    {
        if (processor != nullptr)
            processor->removeListener (this);
    }

    void audioProcessorParameterChanged (juce::AudioProcessor*, int index, float value) override { calls.push_back ({ "set", index, value }); }
    void audioProcessorChanged (juce::AudioProcessor*, const ChangeDetails&) override {}
    void audioProcessorParameterChangeGestureBegin (juce::AudioProcessor*, int index) override { calls.push_back ({ "begin", index, 0 }); }
    void audioProcessorParameterChangeGestureEnd (juce::AudioProcessor*, int index) override { calls.push_back ({ "end", index, 0 }); }

    /** Gesture begins minus ends per parameter index; all zero when every gesture was closed. */
    std::vector<int> openGestures() const
    {
        std::vector<int> open (8, 0);
        for (const auto& call : calls)
            if (call.what != "set")
                open[(size_t) call.index] += call.what == "begin" ? 1 : -1;
        return open;
    }

    juce::AudioProcessor* processor;
    std::vector<Call> calls;
};

/** A processor the host has made and prepared to play: the scene and remote control drive only
    such instances. */
struct PreparedProcessor : QuellmarAudioProcessor
{
    PreparedProcessor() { prepareToPlay (48000.0, 512); }
};

/** Adds a prepared instance to a test's list, its source placed, sized and coloured as given. */
inline QuellmarAudioProcessor& addPreparedInstance (std::vector<std::unique_ptr<QuellmarAudioProcessor>>& instances,
                                                    float azimuth, float elevation, float distance, float width, juce::uint32 colour)
{
    auto& p = *instances.emplace_back (std::make_unique<QuellmarAudioProcessor>());
    p.setParameter (QuellmarAudioProcessor::azimuthIndex, azimuth);
    p.setParameter (QuellmarAudioProcessor::elevationIndex, elevation);
    p.setParameter (QuellmarAudioProcessor::distanceIndex, distance);
    p.setParameter (QuellmarAudioProcessor::widthIndex, width);
    p.widgetColour = colour;
    p.prepareToPlay (48000.0, 512);
    return p;
}

/** A mouse event at a position of a component, as the framework would deliver it. */
inline juce::MouseEvent mouseAt (juce::Component& component, float x, float y, int clicks = 1, bool dragged = false)
{
    const auto now = juce::Time::getCurrentTime();
    return juce::MouseEvent (juce::Desktop::getInstance().getMainMouseSource(), { x, y },
                             juce::ModifierKeys::leftButtonModifier, 1.0f,
                             juce::MouseInputSource::defaultOrientation, juce::MouseInputSource::defaultRotation,
                             juce::MouseInputSource::defaultTiltX, juce::MouseInputSource::defaultTiltY,
                             &component, &component, now, { x, y }, now, clicks, dragged);
}

/** Clicks a button as the mouse does: down and up over it, through the framework's handlers. */
inline void click (juce::Button& button)
{
    auto& component = static_cast<juce::Component&> (button);
    const auto centre = button.getLocalBounds().getCentre().toFloat();
    component.mouseDown (mouseAt (button, centre.x, centre.y));
    component.mouseUp (mouseAt (button, centre.x, centre.y));
}

/** Puts the scene's process-wide statics back to the values a freshly loaded library has. */
inline void resetSceneStatics()
{
    transparentWindowX = 100;
    transparentWindowY = 100;
    transparentWindowWidth = 535;
    transparentWindowHeight = 320;
    transparentWindowIsVisible = false;
    sceneShowsTrackNames = false;
}

} // namespace corvane::test
