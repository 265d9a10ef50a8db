// Corvane - first-order ambisonic panner
// Copyright (C) 2026 Kestrune
// SPDX-License-Identifier: GPL-3.0-or-later

#include "TestHelpers.h"

#include "editor/AltLookAndFeel_Dist.h"
#include "editor/AltLookAndFeel_Yaw.h"
#include "editor/AltLookAndFeel_sliderEleVertical.h"
#include "editor/AltLookAndFeel_transparentButton.h"
#include "editor/OptionGUI.h"
#include "editor/Pad.h"
#include "editor/PadDist.h"
#include "editor/QuellmarAudioProcessorEditor.h"
#include "editor/WelcomeGUI.h"

#include <gtest/gtest.h>

#include <atomic>
#include <random>
#include <thread>

using namespace corvane::test;

namespace
{
// Tests the plugin's editor from outside: its layout, the mapping between display units and 0 to 1
// parameters, view and panel switching, and editors opening and closing beside each other and a
// running audio thread. Values travel two ways. A changed parameter is flagged in the processor
// and copied to the controls by the next timer callback, which the tests call by hand; a moved
// control writes its parameter at once, inside a host gesture. Editors must be destroyed before
// their processor, and open editors share one process-wide default look, which the lifetime tests
// watch.
const juce::String degrees (juce::CharPointer_UTF8 ("\xc2\xb0"));

class EditorTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        resetSceneStatics();
        // createEditor hands over ownership of a base class pointer. If the cast gives null, the
        // fatal assertion below keeps the test body from running.
        editor.reset (dynamic_cast<QuellmarAudioProcessorEditor*> (processor.createEditor()));
        ASSERT_NE (editor, nullptr);
    }

    void TearDown() override
    {
        // The editor goes while its processor is still alive, as JUCE requires; the processor
        // itself is destroyed with the fixture, after TearDown.
        editor.reset();
        resetSceneStatics();
    }

    template <typename ComponentType = juce::Component>
    ComponentType& child (const juce::String& name)
    {
        // Returns the first direct child that has both the name and the requested type. With the
        // default type any component with the name will do, so for "vuMeter", a name six children
        // share, only the first can be reached.
        for (auto* c : editor->getChildren())
            if (c->getName() == name)
                if (auto* typed = dynamic_cast<ComponentType*> (c))
                    return *typed;

        throw std::runtime_error (("no child " + name).toStdString());
    }

    juce::Slider& slider (const juce::String& name) { return child<juce::Slider> (name); }

    // Declaration order matters: JUCE is set up before the processor is built and shut down after
    // it is destroyed.
    juce::ScopedJuceInitialiser_GUI framework;
    QuellmarAudioProcessor processor;
    std::unique_ptr<QuellmarAudioProcessorEditor> editor;
};

} // namespace

TEST_F (EditorTest, ChildrenInOrderWithTheirNamesAndBounds)
{
    EXPECT_EQ (editor->getBounds(), juce::Rectangle<int> (0, 0, 556, 503));
    EXPECT_FALSE (editor->isResizable());

    struct Expected
    {
        const char* name;
        juce::Rectangle<int> bounds;
    };

    // Compared by index rather than by name, because the six meters share one name and because
    // order decides which child lies in front. The two pads overlap, as do several controls and
    // the logo button's neighbours on a small window.
    const Expected expected[] {
        { "vuMeter", { 447, 60, 3, 320 } },         { "vuMeter", { 457, 60, 3, 320 } },
        { "vuMeter", { 472, 60, 3, 320 } },         { "vuMeter", { 482, 60, 3, 320 } },
        { "vuMeter", { 492, 60, 3, 320 } },         { "engrenage", { 528, 5, 18, 18 } },
        { "sliderEle", { 115, 433, 93, 56 } },      { "new button", { 0, 0, 173, 28 } },
        { "sliderAzi", { 12, 433, 93, 56 } },       { "sliderGain", { 434, 428, 114, 70 } },
        { "sliderDist", { 217, 433, 93, 56 } },     { "vuMeter", { 502, 60, 3, 320 } },
        { "PadDist", { 4, 30, 375, 375 } },         { "Pad", { 29, 61, 385, 317 } },
        { "sliderWidth", { 325, 433, 93, 56 } },    { "sliderEleVertical", { 377, 70, 29, 293 } },
        { "imageButtonVue", { 408, 47, 19, 19 } },
    };

    // The 17 entries above plus the two panels, which are checked by type below. Fatal, so that
    // the loop never dereferences a missing child.
    ASSERT_EQ (editor->getNumChildComponents(), 19);

    for (int i = 0; i < 17; ++i)
    {
        EXPECT_EQ (editor->getChildComponent (i)->getName(), expected[i].name) << i;
        EXPECT_EQ (editor->getChildComponent (i)->getBounds(), expected[i].bounds) << i;
    }

    // The options and about panels come last, which places them in front of every control when
    // they are shown.
    auto* options = dynamic_cast<OptionGUI*> (editor->getChildComponent (17));
    auto* about = dynamic_cast<WelcomeGUI*> (editor->getChildComponent (18));
    ASSERT_NE (options, nullptr);
    ASSERT_NE (about, nullptr);
    EXPECT_EQ (options->getBounds(), juce::Rectangle<int> (0, 0, 556, 410));
    EXPECT_EQ (about->getBounds(), juce::Rectangle<int> (0, 0, 556, 503));
    EXPECT_FALSE (options->isVisible());
    EXPECT_FALSE (about->isVisible());

    // View 0: the distance pad and the vertical slider.
    EXPECT_TRUE (child ("PadDist").isVisible());
    EXPECT_TRUE (child ("sliderEleVertical").isVisible());
    EXPECT_FALSE (child ("Pad").isVisible());
}

TEST_F (EditorTest, SlidersHaveTheirRangesUnitsAndLooks)
{
    struct Expected
    {
        const char* name;
        double minimum, maximum, interval, doubleClick;
        juce::String suffix;
        juce::Slider::SliderStyle style;
    };

    // Ranges are in display units. The distance knob's 0 to 4 m spans the whole parameter, so its
    // double-click value of 1 m is parameter 0.25.
    const Expected expected[] {
        { "sliderAzi", -180, 180, 1, 0, degrees, juce::Slider::RotaryVerticalDrag },
        { "sliderEle", -90, 90, 1, 0, degrees, juce::Slider::RotaryVerticalDrag },
        { "sliderDist", 0, 4, 0.1, 1, " m", juce::Slider::RotaryVerticalDrag },
        { "sliderWidth", 0, 100, 1, 0, " %", juce::Slider::RotaryVerticalDrag },
        { "sliderGain", -90, 10, 1, 0, " dB", juce::Slider::RotaryVerticalDrag },
        { "sliderEleVertical", -90, 90, 1, 0, "", juce::Slider::LinearVertical },
    };

    for (const auto& e : expected)
    {
        auto& s = slider (e.name);
        EXPECT_EQ (s.getMinimum(), e.minimum) << e.name;
        EXPECT_EQ (s.getMaximum(), e.maximum) << e.name;
        EXPECT_EQ (s.getInterval(), e.interval) << e.name;
        EXPECT_EQ (s.getDoubleClickReturnValue(), e.doubleClick) << e.name;
        EXPECT_TRUE (s.isDoubleClickReturnEnabled()) << e.name;
        EXPECT_EQ (s.getTextValueSuffix(), e.suffix) << e.name;
        EXPECT_EQ (s.getSliderStyle(), e.style) << e.name;
        EXPECT_EQ (s.findColour (juce::Slider::textBoxTextColourId).getARGB(), 0xffd7d7d7u) << e.name;
    }

    // JUCE raises the proportion of the range to the skew factor to get the knob's position. Half
    // the travel is therefore 0.5 ^ (1 / 6.5), about 0.899 of the range, or roughly -0.1 dB, which
    // leaves much of the travel to the loud end. The parameter itself stays linear in dB.
    EXPECT_NEAR (slider ("sliderGain").getSkewFactor(), 6.5, 1e-9);
    EXPECT_EQ (slider ("sliderGain").getTextBoxWidth(), 45);
    EXPECT_EQ (slider ("sliderEleVertical").findColour (juce::Slider::thumbColourId).getARGB(), 0xff0b72f2u);
    EXPECT_EQ (slider ("sliderEleVertical").getTextBoxPosition(), juce::Slider::NoTextBox);

    // Looks are compared by type. Sliders without a look of their own would report the default
    // one, which is also a Yaw look while an editor is open.
    EXPECT_NE (dynamic_cast<AltLookAndFeel_Yaw*> (&slider ("sliderAzi").getLookAndFeel()), nullptr);
    EXPECT_NE (dynamic_cast<AltLookAndFeel_Yaw*> (&slider ("sliderEle").getLookAndFeel()), nullptr);
    EXPECT_NE (dynamic_cast<AltLookAndFeel_Dist*> (&slider ("sliderDist").getLookAndFeel()), nullptr);
    EXPECT_NE (dynamic_cast<AltLookAndFeel_Dist*> (&slider ("sliderWidth").getLookAndFeel()), nullptr);
    EXPECT_NE (dynamic_cast<AltLookAndFeel_transparentButton*> (&slider ("sliderGain").getLookAndFeel()), nullptr);
    EXPECT_NE (dynamic_cast<AltLookAndFeel_sliderEleVertical*> (&slider ("sliderEleVertical").getLookAndFeel()), nullptr);
    EXPECT_NE (dynamic_cast<AltLookAndFeel_Yaw*> (&juce::LookAndFeel::getDefaultLookAndFeel()), nullptr);
}

TEST_F (EditorTest, TimerReloadsOnlyFlaggedChangesWithoutEchoingThem)
{
    // Attached before the parameters change. setParameter does not notify the host by itself, so a
    // recorded call would come from the controls echoing the reload.
    RecordingHost host (&processor);

    processor.setParameter (QuellmarAudioProcessor::azimuthIndex, 0.75f);
    processor.setParameter (QuellmarAudioProcessor::elevationIndex, 0.25f);
    processor.setParameter (QuellmarAudioProcessor::distanceIndex, 0.225f);  // 0.9 m
    processor.setParameter (QuellmarAudioProcessor::widthIndex, 0.4f);
    processor.setParameter (QuellmarAudioProcessor::gainIndex, 0.7f);
    editor->timerCallback();

    EXPECT_FALSE (processor.editorNeedsUpdate);
    // Each value is the parameter scaled to its range: 0.75 * 360 - 180 = 90 and 0.25 * 180 - 90 =
    // -45, which both elevation sliders must show. Likewise 0.7 * 100 - 90 = -20 dB.
    EXPECT_EQ (slider ("sliderAzi").getValue(), 90.0);
    EXPECT_EQ (slider ("sliderEle").getValue(), -45.0);
    EXPECT_EQ (slider ("sliderEleVertical").getValue(), -45.0);
    // 0.9 has no exact binary form, hence the tolerance; the sliders with a step of 1 snap to
    // whole numbers and can be compared exactly.
    EXPECT_NEAR (slider ("sliderDist").getValue(), 0.9, 1e-6);
    EXPECT_EQ (slider ("sliderWidth").getValue(), 40.0);
    EXPECT_EQ (slider ("sliderGain").getValue(), -20.0);
    // Below 1 m the value box turns red.
    EXPECT_EQ (slider ("sliderDist").findColour (juce::Slider::textBoxBackgroundColourId).getARGB(), 0xa0f00000u);
    EXPECT_EQ (child<Pad> ("Pad").getPadX(), 0.75f);
    // Azimuth 90 degrees lies straight to the right of the centre: 0.5 + 0.5 * 0.92 * 0.225 =
    // 0.6035. The elevation of -45 degrees does not shorten the drawn distance.
    EXPECT_NEAR (child<PadDist> ("PadDist").getPoint (0).x, 0.5f + 0.5f * 0.92f * 0.225f, 1e-5f);
    EXPECT_TRUE (host.calls.empty()) << "the reload echoed to the host";

    // Exactly 1 m is not near.
    processor.setParameter (QuellmarAudioProcessor::distanceIndex, 0.25f);
    editor->timerCallback();
    // 0.25 * 4 is exactly 1, so this pins the comparison as strictly less than 1 m.
    EXPECT_EQ (slider ("sliderDist").findColour (juce::Slider::textBoxBackgroundColourId).getARGB(), 0x5092928du);

    // Nothing flagged: the controls are left alone.
    slider ("sliderAzi").setValue (10.0, juce::dontSendNotification);
    // The slider now disagrees with the processor's 90 degrees on purpose; a reload without a flag
    // would show by undoing the 10.
    editor->timerCallback();
    EXPECT_EQ (slider ("sliderAzi").getValue(), 10.0);
}

TEST_F (EditorTest, KnobsSendDisplayUnitsBackAsParametersInsideGestures)
{
    // Any reload pending from construction is done before the host starts recording.
    editor->timerCallback();
    RecordingHost host (&processor);

    struct Case
    {
        const char* name;
        double display;
        int index;
        float parameter;
    };

    // Worked the other way round: (-90 + 180) / 360 = 0.25 for the azimuth and (-6 + 90) / 100 =
    // 0.84 for the gain. Both elevation sliders write parameter 1.
    const Case cases[] {
        { "sliderAzi", -90.0, 0, 0.25f },       { "sliderEle", 45.0, 1, 0.75f },    { "sliderEleVertical", -90.0, 1, 0.0f },
        { "sliderDist", 2.0, 2, 0.5f },         { "sliderWidth", 100.0, 3, 1.0f },  { "sliderGain", -6.0, 4, 0.84f },
    };

    for (const auto& c : cases)
    {
        host.calls.clear();
        auto& s = slider (c.name);
        // Stands in for the mouse. The value is set synchronously between the two drag calls, so
        // its notice must fall inside the gesture.
        editor->sliderDragStarted (&s);
        s.setValue (c.display, juce::sendNotificationSync);
        editor->sliderDragEnded (&s);

        EXPECT_FLOAT_EQ (processor.getParameter (c.index), c.parameter) << c.name;
        // The whole list is compared, so a second "set", for instance from the other elevation
        // slider following along, would fail. The value is read back from the processor to match
        // the recorded float exactly.
        const std::vector<RecordingHost::Call> expected { { "begin", c.index, 0 }, { "set", c.index, processor.getParameter (c.index) }, { "end", c.index, 0 } };
        EXPECT_EQ (host.calls, expected) << c.name;
    }
}

TEST_F (EditorTest, TypedValuesUseTheSameMappingAndIgnoreNonNumbers)
{
    editor->timerCallback();
    auto& distance = slider ("sliderDist");

    // The value box is the slider's label child; what is typed into it reaches the parameter.
    juce::Label* box = nullptr;
    for (auto* c : distance.getChildren())
        if (auto* label = dynamic_cast<juce::Label*> (c))
            box = label;
    ASSERT_NE (box, nullptr);

    // The suffix is dropped before conversion: 2.5 / 4 = 0.625.
    box->setText ("2.5 m", juce::sendNotificationSync);
    EXPECT_FLOAT_EQ (processor.getParameter (QuellmarAudioProcessor::distanceIndex), 0.625f);

    box->setText ("3", juce::sendNotificationSync);
    EXPECT_FLOAT_EQ (processor.getParameter (QuellmarAudioProcessor::distanceIndex), 0.75f);

    // JUCE's plain number parsing turns such text into 0, which would move the source to the
    // centre; the old value has to stay.
    box->setText ("far away", juce::sendNotificationSync);
    EXPECT_FLOAT_EQ (processor.getParameter (QuellmarAudioProcessor::distanceIndex), 0.75f);

    EXPECT_EQ (slider ("sliderAzi").getValueFromText ("-45" + degrees), -45.0);
    EXPECT_EQ (slider ("sliderGain").getValueFromText ("-12 dB"), -12.0);

    // A huge number is limited to the range.
    juce::Label* gainBox = nullptr;
    for (auto* c : slider ("sliderGain").getChildren())
        if (auto* label = dynamic_cast<juce::Label*> (c))
            gainBox = label;
    ASSERT_NE (gainBox, nullptr);
    // The exponent is far beyond what a double can hold. The result must stop at the top of the
    // range, 10 dB, which is parameter 1.
    gainBox->setText ("1e999999999", juce::sendNotificationSync);
    EXPECT_FLOAT_EQ (processor.getParameter (QuellmarAudioProcessor::gainIndex), 1.0f);
}

TEST_F (EditorTest, ViewButtonSwitchesViewsAndStoresTheChoice)
{
    auto& vue = child<juce::ImageButton> ("imageButtonVue");
    EXPECT_FALSE (vue.getToggleState());

    click (vue);
    EXPECT_EQ (processor.idxGUI, 1);
    EXPECT_TRUE (vue.getToggleState());
    EXPECT_TRUE (child ("Pad").isVisible());
    EXPECT_FALSE (child ("PadDist").isVisible());
    // The vertical elevation slider belongs to the top view only and leaves together with its pad.
    EXPECT_FALSE (child ("sliderEleVertical").isVisible());

    // A new editor opens in the stored view.
    editor.reset (dynamic_cast<QuellmarAudioProcessorEditor*> (processor.createEditor()));
    // The view index lives in the processor, so it survives the editor that set it.
    EXPECT_TRUE (child ("Pad").isVisible());
    EXPECT_TRUE (child<juce::ImageButton> ("imageButtonVue").getToggleState());

    // A view index from a hand-edited project shows the top view, with the button on.
    processor.idxGUI = 5;
    // The index was written straight to the field, which raises no flag, and the tick reloads only
    // when flagged.
    processor.editorNeedsUpdate = true;
    editor->timerCallback();
    EXPECT_TRUE (child ("PadDist").isVisible());
    EXPECT_TRUE (child<juce::ImageButton> ("imageButtonVue").getToggleState());
}

TEST_F (EditorTest, GearAndLogoToggleThePanels)
{
    // Fetched by position, as the layout test fixes it: 17 is the options panel, 18 the about
    // panel.
    auto& options = *editor->getChildComponent (17);
    auto& about = *editor->getChildComponent (18);
    editor->setVisible (true);

    click (child<juce::ImageButton> ("engrenage"));
    EXPECT_TRUE (options.isVisible());
    // The knob strip below the panel stays usable.
    EXPECT_EQ (editor->getComponentAt (450, 460), &slider ("sliderGain"));
    click (child<juce::ImageButton> ("engrenage"));
    EXPECT_FALSE (options.isVisible());

    juce::TextButton* logo = nullptr;
    // The options panel has its own "new button", but it is not a direct child of the editor, so
    // this loop does not meet it.
    for (auto* c : editor->getChildren())
        if (c->getName() == "new button")
            logo = dynamic_cast<juce::TextButton*> (c);
    ASSERT_NE (logo, nullptr);
    click (*logo);
    EXPECT_TRUE (about.isVisible());
    EXPECT_EQ (editor->getComponentAt (450, 460)->getParentComponent(), &about);  // it covers everything
}

TEST_F (EditorTest, OutputCaptionFollowsTheConvention)
{
    // Calls the editor's own paint without its children, then crops to the 38 x 7 pixels of the
    // caption, so that moving controls cannot affect the comparison.
    auto paintCaption = [this]
    {
        juce::Image image (juce::Image::ARGB, 556, 503, true);
        juce::Graphics g (image);
        editor->paint (g);
        return image.getClippedImage ({ 469, 385, 38, 7 });
    };

    const auto ambix = paintCaption();
    processor.setIdxOutputConfig (0);
    editor->timerCallback();
    const auto fuma = paintCaption();

    int differing = 0;
    for (int y = 0; y < 7; ++y)
        for (int x = 0; x < 38; ++x)
            differing += ambix.getPixelAt (x, y) != fuma.getPixelAt (x, y) ? 1 : 0;

    // Counting differing pixels, more than 10 of 266, shows that the text changed without
    // depending on the exact shape of the letters.
    EXPECT_GT (differing, 10);
}

TEST (EditorLifetimes, EditorsOfSeveralInstancesCloseInAnyOrder)
{
    juce::ScopedJuceInitialiser_GUI framework;
    QuellmarAudioProcessor a, b, c;

    // The first, the last and the middle instance each get to close first, since the shared
    // default look must not depend on which editor installed it.
    const std::vector<std::vector<int>> closingOrders { { 0, 1, 2 }, { 2, 1, 0 }, { 1, 0, 2 }, { 1, 2, 0 } };

    for (const auto& order : closingOrders)
    {
        std::vector<std::unique_ptr<juce::AudioProcessorEditor>> editors;
        for (auto* p : { &a, &b, &c })
            editors.emplace_back (p->createEditor());

        for (int index : order)
        {
            editors[(size_t) index].reset();

            // Whatever is left must paint with a default look that is alive.
            bool anyLeft = false;
            for (auto& e : editors)
            {
                if (e == nullptr)
                    continue;

                anyLeft = true;
                juce::Image image (juce::Image::ARGB, 556, 503, true);
                juce::Graphics g (image);
                // Paints the children as well, so components that rely on the default look really
                // use it; a look deleted with a closed editor would be reached here.
                e->paintEntireComponent (g, false);
            }

            // The look must be ours as long as one editor is open, and gone after the last. With
            // order 1, 0, 2 it has to survive two closings and disappear at the third.
            const bool ours = dynamic_cast<AltLookAndFeel_Yaw*> (&juce::LookAndFeel::getDefaultLookAndFeel()) != nullptr;
            EXPECT_EQ (ours, anyLeft);
        }
    }
}

TEST (EditorLifetimes, EditorsComeAndGoWhileAudioRuns)
{
    juce::ScopedJuceInitialiser_GUI framework;
    std::vector<std::unique_ptr<QuellmarAudioProcessor>> processors;
    for (int i = 0; i < 3; ++i)
    {
        processors.push_back (std::make_unique<QuellmarAudioProcessor>());
        // Sets rate and block size without calling prepareToPlay. The vector is complete before
        // the thread starts and is not resized while the thread iterates over it.
        processors.back()->setRateAndBufferSizeDetails (48000.0, 256);
    }

    // The audio thread keeps every instance busy, and automates one of them, throughout.
    std::atomic<bool> running { true };
    // The lambda uses the locals by reference, so the thread must be joined before they go. Keep
    // fatal assertions out of the code up to the join: an early return would destroy a joinable
    // std::thread, which ends the program.
    std::thread audio ([&]
    {
        juce::AudioBuffer<float> buffer (4, 256);
        juce::MidiBuffer midi;
        float value = 0.0f;

        while (running)
        {
            for (auto& p : processors)
            {
                // processBlock works in place, so the input is written anew for each instance: a
                // sawtooth from -1 to 0.96 that repeats every 50 samples.
                for (int c = 0; c < 4; ++c)
                    for (int i = 0; i < 256; ++i)
                        buffer.setSample (c, i, (float) ((i % 50) - 25) / 25.0f);

                p->processBlock (buffer, midi);
            }

            // Sweeps up in steps of 0.01 and restarts at 0 once past 1, so a value slightly above
            // 1 also reaches setParameter on each sweep.
            value = value > 1.0f ? 0.0f : value + 0.01f;
            processors[1]->setParameter (QuellmarAudioProcessor::azimuthIndex, value);
        }
    });

    // The fixed seed gives the same sequence of openings and closings on every run; only the
    // timing against the audio thread varies.
    std::mt19937 random (11);
    std::vector<std::unique_ptr<juce::AudioProcessorEditor>> editors (3);

    for (int round = 0; round < 60; ++round)
    {
        // A reference into the vector, so its distance from the start is the index of the matching
        // processor. Each round toggles one slot: an empty one opens an editor, a filled one
        // closes it.
        auto& slot = editors[random() % 3];

        if (slot == nullptr)
            slot.reset (processors[(size_t) (&slot - editors.data())]->createEditor());
        else
            slot.reset();

        for (auto& e : editors)
        {
            if (e == nullptr)
                continue;

            // The editors are held by their base type, so the timer is reached by a cast across to
            // juce::Timer. The tick reads processor state while the audio thread may be changing
            // it.
            dynamic_cast<juce::Timer*> (e.get())->timerCallback();
            juce::Image image (juce::Image::ARGB, 556, 503, true);
            juce::Graphics g (image);
            e->paintEntireComponent (g, false);
        }
    }

    // The last editors close while audio is still running, so these closings are exercised under
    // load too; only then is the thread stopped and joined.
    editors.clear();
    running = false;
    audio.join();
    EXPECT_EQ (dynamic_cast<AltLookAndFeel_Yaw*> (&juce::LookAndFeel::getDefaultLookAndFeel()), nullptr);
}
