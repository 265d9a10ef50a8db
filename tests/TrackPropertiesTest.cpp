// Corvane - first-order ambisonic panner
// Copyright (C) 2026 Kestrune
// SPDX-License-Identifier: GPL-3.0-or-later

#include "FreshState.h"
#include "TestHelpers.h"

#include "editor/OptionGUI.h"
#include "processor/SceneWindowState.h"
#include "scene/PadMulti.h"
#include "scene/SourceLabel.h"

#include <gtest/gtest.h>

#include <atomic>
#include <thread>

using namespace corvane::test;

namespace
{
constexpr juce::uint32 blue = QuellmarAudioProcessor::defaultWidgetColour;
constexpr juce::uint32 red = 0xffc03020;

juce::AudioProcessor::TrackProperties track (const juce::String& name, juce::uint32 colour = 0)
{
    juce::AudioProcessor::TrackProperties properties;
    properties.name = name;
    properties.colour = juce::Colour (colour);
    return properties;
}

template<typename ComponentType>
ComponentType& childNamed (juce::Component& parent, const juce::String& name)
{
    for (auto* child : parent.getChildren())
        if (child->getName() == name)
            if (auto* typed = dynamic_cast<ComponentType*> (child))
                return *typed;

    throw std::runtime_error (("no child " + name).toStdString());
}

/** Instances on a 400 x 300 scene pad, as the host names and colours their tracks. */
class TrackProperties : public ::testing::Test
{
protected:
    void SetUp() override
    {
        ASSERT_TRUE (sceneRegistry.isEmpty());
        resetSceneStatics();
        pad.setSize (400, 300);
    }

    void TearDown() override { resetSceneStatics(); }

    QuellmarAudioProcessor& addInstance (float azimuth, float elevation)
    {
        auto& p = addPreparedInstance (instances, azimuth, elevation, 0.25f, 0.0f, blue);
        refreshSceneSources();
        return p;
    }

    juce::Image paint()
    {
        juce::Image image (juce::Image::ARGB, pad.getWidth(), pad.getHeight(), true);
        juce::Graphics g (image);
        pad.paint (g);
        return image;
    }

    juce::String tooltipAt (float x, float y)
    {
        pad.mouseMove (mouseAt (pad, x, y));
        return pad.getTooltip();
    }

    static juce::MemoryBlock save (QuellmarAudioProcessor& processor)
    {
        juce::MemoryBlock blob;
        processor.getStateInformation (blob);
        return blob;
    }

    static juce::String xmlOf (const juce::MemoryBlock& blob)
    {
        return juce::String::fromUTF8 (static_cast<const char*> (blob.getData()) + 8, (int) blob.getSize() - 9);
    }

    juce::ScopedJuceInitialiser_GUI framework;
    std::vector<std::unique_ptr<QuellmarAudioProcessor>> instances;
    PadMulti pad;
};

int pixelsThatDiffer (const juce::Image& a, const juce::Image& b, juce::Rectangle<int> area)
{
    int count = 0;

    for (int y = area.getY(); y < area.getBottom(); ++y)
        for (int x = area.getX(); x < area.getRight(); ++x)
            if (a.getPixelAt (x, y) != b.getPixelAt (x, y))
                ++count;

    return count;
}
} // namespace

TEST_F (TrackProperties, NameReachesTheRecordAndTheTooltip)
{
    auto& named = addInstance (0.25f, 0.5f);
    addInstance (0.75f, 0.5f);

    named.sceneNeedsUpdate = false;
    named.updateTrackProperties (track ("Lead vocal", red));
    EXPECT_TRUE (named.sceneNeedsUpdate);
    EXPECT_EQ (named.getTrackName(), "Lead vocal");
    EXPECT_EQ (named.getTrackColour(), red);

    EXPECT_TRUE (refreshSceneSources());
    EXPECT_EQ (sceneRegistry.getRecord (0).trackName, "Lead vocal");
    EXPECT_EQ (sceneRegistry.getRecord (1).trackName, "");
    EXPECT_EQ (sceneRegistry.getRecord (0).markerColour.getARGB(), blue); // not chosen to follow

    // Told again unchanged (hosts repeat themselves): nothing to reload.
    named.updateTrackProperties (track ("Lead vocal", red));
    EXPECT_FALSE (named.sceneNeedsUpdate);

    EXPECT_EQ (tooltipAt (100.0f, 150.0f), "Object 1 \"Lead vocal\"  (OSC /adm/obj/1, /corvane/1)");
    EXPECT_EQ (tooltipAt (300.0f, 150.0f), "Object 2  (OSC /adm/obj/2, /corvane/2)");

    // A host that stops naming the track.
    named.updateTrackProperties (track ({}));
    refreshSceneSources();
    EXPECT_EQ (tooltipAt (100.0f, 150.0f), "Object 1  (OSC /adm/obj/1, /corvane/1)");
    EXPECT_EQ (named.getTrackColour(), 0u);
}

TEST_F (TrackProperties, LabelsShowTheNameOrTheObjectNumberOnlyWhenTurnedOn)
{
    const auto before = paint();
    auto& named = addInstance (0.25f, 0.5f);
    addInstance (0.75f, 0.5f);
    const auto plain = paint();

    named.updateTrackProperties (track ("Lead vocal"));
    refreshSceneSources();
    pad.sceneChanged();

    // Off, as it starts: the picture is exactly what it was without a name.
    EXPECT_FALSE (sceneShowsTrackNames);
    EXPECT_EQ (pixelsThatDiffer (paint(), plain, pad.getLocalBounds()), 0);

    pad.setShowsTrackNames (true);
    EXPECT_TRUE (sceneShowsTrackNames);
    const auto labelled = paint();

    const SourceLabel first (sceneRegistry.getRecord (0), 0, 400.0f, 300.0f);
    const SourceLabel second (sceneRegistry.getRecord (1), 1, 400.0f, 300.0f);
    EXPECT_EQ (first.getText(), "Lead vocal");
    EXPECT_EQ (second.getText(), "2");

    for (const auto* label : { &first, &second })
    {
        // Beside the cross, above it.
        const auto area = label->getBounds();
        EXPECT_GT (pixelsThatDiffer (labelled, plain, area), 20) << label->getText();
    }

    // Nothing else changes.
    const int inLabels = pixelsThatDiffer (labelled, plain, first.getBounds()) + pixelsThatDiffer (labelled, plain, second.getBounds());
    EXPECT_EQ (pixelsThatDiffer (labelled, plain, pad.getLocalBounds()), inLabels);

    pad.setShowsTrackNames (false);
    EXPECT_EQ (pixelsThatDiffer (paint(), plain, pad.getLocalBounds()), 0);
    EXPECT_GT (pixelsThatDiffer (plain, before, pad.getLocalBounds()), 0);
}

TEST_F (TrackProperties, LabelsStayInsideThePad)
{
    struct Case
    {
        float padX, padY;
    };

    for (const auto c : { Case { 0.5f, 0.5f }, Case { 0.99f, 0.5f }, Case { 0.0f, 0.0f }, Case { 1.0f, 1.0f } })
    {
        SceneSource source;
        source.padX = c.padX;
        source.padY = c.padY;
        source.trackName = "A track with a long name";
        const auto bounds = SourceLabel (source, 0, 400.0f, 300.0f).getBounds();
        SCOPED_TRACE (bounds.toString());

        // The pixels to spare for smoothing and the shadow may reach one or two past the edge.
        EXPECT_GE (bounds.getX(), -2);
        EXPECT_GE (bounds.getY(), -2);
        EXPECT_LE (bounds.getRight(), 402);
        EXPECT_LE (bounds.getBottom(), 302);
    }
}

TEST_F (TrackProperties, ColourFollowsTheTrackOnlyWhenChosen)
{
    auto& p = addInstance (0.5f, 0.5f);

    // Not chosen: the host's colour is only remembered.
    p.updateTrackProperties (track ("Drums", red));
    EXPECT_EQ (p.widgetColour.load(), blue);

    // Chosen: taken at once.
    p.editorNeedsUpdate = false;
    p.setWidgetColourFollowsTrack (true);
    EXPECT_EQ (p.widgetColour.load(), red);
    EXPECT_TRUE (p.editorNeedsUpdate);
    refreshSceneSources();
    EXPECT_EQ (sceneRegistry.getRecord (0).markerColour.getARGB(), red);

    struct Case
    {
        juce::uint32 toldColour, expected;
    };

    const Case cases[] {
        { 0xff20a040, 0xff20a040 }, // a new track colour
        { 0x00000000, 0xff20a040 }, // none known: the colour stays
        { 0x001060f0, 0xff1060f0 }, // told without alpha: instance colours are opaque
        { 0xff000000, 0xff000000 }, // black is a colour
    };

    for (const auto& c : cases)
    {
        p.updateTrackProperties (track ("Drums", c.toldColour));
        EXPECT_EQ (p.widgetColour.load(), c.expected) << std::hex << c.toldColour;
    }

    // Turned off: the colour stays as it is and no longer follows.
    p.setWidgetColourFollowsTrack (false);
    p.updateTrackProperties (track ("Drums", red));
    EXPECT_EQ (p.widgetColour.load(), 0xff000000u);

    // Chosen before the host tells any colour: the instance keeps its own.
    auto& other = addInstance (0.5f, 0.5f);
    other.setWidgetColourFollowsTrack (true);
    EXPECT_EQ (other.widgetColour.load(), blue);
}

TEST_F (TrackProperties, StateHoldsTheChoiceOnlyWhileItIsOn)
{
    auto& p = addInstance (0.5f, 0.5f);

    // A named, coloured track changes nothing in the state of an instance that does not follow it.
    p.updateTrackProperties (track ("Bass", red));
    EXPECT_EQ (xmlOf (save (p)), freshStateXml);

    p.setWidgetColourFollowsTrack (true);
    const auto following = save (p);
    const auto expected = juce::String (freshStateXml).replace ("ff0b72f2", "ffc03020").replace ("</Root>", "<widgetColourFollowsTrack>1</widgetColourFollowsTrack></Root>");
    EXPECT_EQ (xmlOf (following), expected);

    // The framework's reader, as a reader that knows nothing of the choice sees it: the fifteen
    // children as ever, and one more it can skip.
    auto xml = juce::AudioProcessor::getXmlFromBinary (following.getData(), (int) following.getSize());
    ASSERT_NE (xml, nullptr);
    EXPECT_EQ (xml->getNumChildElements(), 16);

    // Restored into an instance whose host tells another colour: that one wins.
    auto& restored = addInstance (0.5f, 0.5f);
    restored.updateTrackProperties (track ("Keys", 0xff3080ff));
    restored.setStateInformation (following.getData(), (int) following.getSize());
    EXPECT_TRUE (restored.widgetColourFollowsTrack);
    EXPECT_EQ (restored.widgetColour.load(), 0xff3080ffu);

    // A state without the choice (every state saved before it existed) turns it off and brings
    // its own colour back.
    juce::MemoryBlock old;
    old.append ("\x56\x43\x32\x21", 4);
    const auto text = juce::String (freshStateXml).replace ("ff0b72f2", "ff102030");
    const auto length = (juce::uint32) text.getNumBytesAsUTF8();
    old.append (&length, 4);
    old.append (text.toRawUTF8(), length);
    old.append ("", 1);
    restored.setStateInformation (old.getData(), (int) old.getSize());
    EXPECT_FALSE (restored.widgetColourFollowsTrack);
    EXPECT_EQ (restored.widgetColour.load(), 0xff102030u);
    EXPECT_EQ (save (restored), old);
}

TEST_F (TrackProperties, OptionsPanelOffersTheTrackColour)
{
    auto& p = addInstance (0.5f, 0.5f);
    OptionGUI panel (&p);
    auto& selector = childNamed<juce::ColourSelector> (panel, "colourSelector");
    EXPECT_FALSE (p.widgetColourFollowsTrack);

    // Off: the panel's timer leaves the host's colour alone.
    p.updateTrackProperties (track ("Strings", red));
    panel.timerCallback();
    EXPECT_EQ (p.widgetColour.load(), blue);

    // On (the selector's menu item): the instance and the selector take the track's colour, and
    // follow it.
    panel.setColourFollowsTrack (true);
    EXPECT_TRUE (p.widgetColourFollowsTrack);
    EXPECT_EQ (p.widgetColour.load(), red);
    EXPECT_EQ (selector.getCurrentColour().getARGB(), red);

    p.updateTrackProperties (track ("Strings", 0xff20a040));
    panel.timerCallback();
    EXPECT_EQ (p.widgetColour.load(), 0xff20a040u);
    EXPECT_EQ (selector.getCurrentColour().getARGB(), 0xff20a040u);

    // A colour the user picks ends the following.
    selector.setCurrentColour (juce::Colour (0xff8000ff));
    panel.timerCallback();
    EXPECT_FALSE (p.widgetColourFollowsTrack);
    EXPECT_EQ (p.widgetColour.load(), 0xff8000ffu);

    // A restored state that follows shows in the selector.
    p.setWidgetColourFollowsTrack (true);
    panel.timerCallback();
    EXPECT_EQ (selector.getCurrentColour().getARGB(), 0xff20a040u);

    // Turned off from the menu: the colour stays as it is and no longer follows.
    panel.setColourFollowsTrack (false);
    p.updateTrackProperties (track ("Strings", red));
    panel.timerCallback();
    EXPECT_EQ (p.widgetColour.load(), 0xff20a040u);
}

// Hosts tell the track's properties on threads of their own, while the scene reloads records
// and reads names on the message thread: under ThreadSanitizer this must report nothing.
TEST_F (TrackProperties, HostThreadTellsWhileTheSceneRefreshes)
{
    auto& p = addInstance (0.5f, 0.5f);
    p.setWidgetColourFollowsTrack (true);
    pad.setShowsTrackNames (true);

    // Both sides go on until each has seen the other at work, so that their calls overlap.
    constexpr int rounds = 100;
    std::atomic<int> told { 0 }, refreshes { 0 };
    std::thread host ([&]
                      {
                          for (int i = 0; i < rounds || refreshes < rounds; ++i)
                          {
                              p.updateTrackProperties (track (i % 2 == 0 ? "Left" : "Right channel", i % 2 == 0 ? red : blue));
                              ++told;
                          }

                          p.updateTrackProperties (track ("Right channel", blue)); });

    while (refreshes < rounds || told < rounds)
    {
        refreshSceneSources();
        pad.sceneChanged();
        const auto name = sceneRegistry.getRecord (0).trackName;
        EXPECT_TRUE (name.isEmpty() || name == "Left" || name == "Right channel") << name;
        tooltipAt (200.0f, 150.0f);
        paint();
        ++refreshes;
    }

    host.join();

    // The last word stands once the scene reloads.
    refreshSceneSources();
    EXPECT_EQ (sceneRegistry.getRecord (0).trackName, "Right channel");
    EXPECT_EQ (sceneRegistry.getRecord (0).markerColour.getARGB(), blue);
}
