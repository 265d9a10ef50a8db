// Corvane - first-order ambisonic panner
// Copyright (C) 2026 Kestrune
// SPDX-License-Identifier: GPL-3.0-or-later

#include "ImageComparison.h"
#include "PaintedEllipse.h"
#include "TestHelpers.h"

#include "editor/OptionGUI.h"
#include "editor/QuellmarAudioProcessorEditor.h"
#include "editor/VuMeter.h"
#include "editor/WelcomeGUI.h"
#include "scene/TransparentWindow.h"

#include <BinaryData.h>
#include <gtest/gtest.h>

using namespace corvane::test;

namespace
{
class EditorDrawing : public ::testing::Test
{
protected:
    void SetUp() override { resetSceneStatics(); }

    void TearDown() override
    {
        editor.reset();
        resetSceneStatics();
    }

    void openEditor()
    {
        editor.reset (dynamic_cast<QuellmarAudioProcessorEditor*> (processor.createEditor()));
        ASSERT_NE (editor, nullptr);
        editor->timerCallback();
    }

    template<typename ComponentType = juce::Component>
    static ComponentType& childNamed (juce::Component& parent, const juce::String& name)
    {
        for (auto* c : parent.getChildren())
            if (c->getName() == name)
                if (auto* typed = dynamic_cast<ComponentType*> (c))
                    return *typed;

        throw std::runtime_error (("no child " + name).toStdString());
    }

    static juce::Image paintWhole (juce::Component& component, float scale = 1.0f)
    {
        auto paint = [&] (juce::Graphics& g)
        { component.paintEntireComponent (g, false); };
        return paintAtScale (component.getWidth(), component.getHeight(), scale, paint);
    }

    static juce::String typefaceOf (const juce::Font& font) { return font.getTypefacePtr()->getName(); }

    juce::ScopedJuceInitialiser_GUI framework;
    QuellmarAudioProcessor processor;
    std::unique_ptr<QuellmarAudioProcessorEditor> editor;
};

juce::Image embedded (const char* data, int size)
{
    return juce::ImageCache::getFromMemory (data, size);
}
} // namespace

//==============================================================================
TEST_F (EditorDrawing, EditorShowsRobotoAfterTheSceneWindowWasPaintedFirst)
{
    if (typefaceOf (juce::Font (15.0f)) == "Roboto")
        GTEST_SKIP() << "this system's own sans-serif is Roboto: the editor's font cannot be told from it";

    // A restored state shows the scene window at the first prepareToPlay, before any editor:
    // its title bar is painted first, and in Roboto, under the scene window's own copy of the
    // editors' look.
    processor.prepareToPlay (48000.0, 512);
    ASSERT_NE (sceneWindow, nullptr);
    sceneWindow->setVisible (true);
    paintWhole (*sceneWindow);
    EXPECT_EQ (typefaceOf (juce::Font (15.0f)), "Roboto");

    openEditor();
    auto& options = *editor->getChildComponent (17);
    auto& about = *editor->getChildComponent (18);
    options.setVisible (true);
    paintWhole (*editor);
    options.setVisible (false);
    about.setVisible (true);
    paintWhole (*editor);

    // Every label the editor and its panels painted, each in the default font family.
    std::vector<juce::Label*> labels { &childNamed<juce::Label> (options, "label_OutputConfig"),
                                       &childNamed<juce::Label> (options, "label_Rolloff"),
                                       &childNamed<juce::Label> (about, "labelTitle") };

    for (auto* knob : { "sliderAzi", "sliderGain" })
        for (auto* c : childNamed<juce::Slider> (*editor, knob).getChildren())
            if (auto* box = dynamic_cast<juce::Label*> (c))
                labels.push_back (box);

    for (auto* label : labels)
        EXPECT_EQ (typefaceOf (label->getFont()), "Roboto") << label->getName() << " " << label->getText();

    // The scene window keeps Roboto while the editor is open and after the last editor closed.
    paintWhole (*sceneWindow);
    EXPECT_EQ (typefaceOf (juce::Font (15.0f)), "Roboto");

    editor.reset();
    paintWhole (*sceneWindow);
    EXPECT_EQ (typefaceOf (juce::Font (15.0f)), "Roboto");
}

//==============================================================================
TEST_F (EditorDrawing, ElevationThumbIsFullSizeAtTheHorizonAndHalfAtBothEnds)
{
    openEditor();
    auto& slider = childNamed<juce::Slider> (*editor, "sliderEleVertical");
    ASSERT_EQ (slider.getBounds(), juce::Rectangle<int> (377, 70, 29, 293));

    // The framework keeps the thumb 9 pixels inside either end of the 293-pixel slider: its
    // centre travels from 9 (+90 degrees, editor y 79) to 284 (-90 degrees, editor y 354).
    struct Case
    {
        const char* name;
        float elevation;
        double centreY, width, height;
    };

    const Case cases[] = {
        { "horizon", 0.5f, 146.5, 20, 10 },
        { "straight up", 1.0f, 9, 10, 5 },
        { "straight down", 0.0f, 284, 10, 5 },
        { "half way up", 0.75f, 77.75, 15, 7.5 },
    };

    constexpr float magnification = 4.0f;

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.name);
        processor.setParameter (QuellmarAudioProcessor::elevationIndex, c.elevation);
        editor->timerCallback();

        const auto painted = paintWhole (slider, magnification);
        const auto measured = measureEllipse (painted, {}, magnification);
        EXPECT_NEAR (measured.centreX, 14.5, 0.05);
        EXPECT_NEAR (measured.centreY, c.centreY, 0.05);
        EXPECT_NEAR (measured.width, c.width, 0.1);
        EXPECT_NEAR (measured.height, c.height, 0.1);
    }
}

//==============================================================================
TEST_F (EditorDrawing, SurfaceMeterAndAboutCardDrawTheirTwinsAboveOneTimes)
{
    openEditor();

    const auto background = embedded (BinaryData::GUI_top_jpg, BinaryData::GUI_top_jpgSize);
    const auto backgroundTwin = embedded (BinaryData::GUI_top_2x_jpg, BinaryData::GUI_top_2x_jpgSize);
    const auto inputs = embedded (BinaryData::LR_png, BinaryData::LR_pngSize);
    const auto inputsTwin = embedded (BinaryData::LR_2x_png, BinaryData::LR_2x_pngSize);
    const auto outputs = embedded (BinaryData::WYZX_png, BinaryData::WYZX_pngSize);
    const auto outputsTwin = embedded (BinaryData::WYZX_2x_png, BinaryData::WYZX_2x_pngSize);
    const auto meter = embedded (BinaryData::vuMeterVertical_png, BinaryData::vuMeterVertical_pngSize);
    const auto meterTwin = embedded (BinaryData::vuMeterVertical_2x_png, BinaryData::vuMeterVertical_2x_pngSize);
    const auto card = embedded (BinaryData::about_card_png, BinaryData::about_card_pngSize);
    const auto cardTwin = embedded (BinaryData::about_card_2x_png, BinaryData::about_card_2x_pngSize);

    // The editor's own surface: everything but its children.
    for (auto* c : editor->getChildren())
        c->setVisible (false);

    VuMeter vuMeter (&processor, 0);
    vuMeter.setBounds (447, 60, 3, 320);
    processor.inputLevels[0] = 0.5f;

    WelcomeGUI about;

    for (const float scale : { 1.0f, 2.0f })
    {
        SCOPED_TRACE (scale);
        const bool twins = scale > 1.0f;
        const int k = twins ? 2 : 1; // image pixels per editor pixel

        // What the framework's plain drawing gives with the image that belongs to the scale.
        auto drawSurface = [&] (juce::Graphics& g)
        {
            g.fillAll (juce::Colours::black);
            g.drawImage (twins ? backgroundTwin : background, 0, 0, 556, 503, 0, 0, 556 * k, 503 * k);
            g.drawImage (twins ? inputsTwin : inputs, 447, 385, 15, 7, 0, 0, 15 * k, 7 * k);
            g.drawImage (twins ? outputsTwin : outputs, 469, 385, 38, 7, 0, 0, 38 * k, 7 * k);
        };

        EXPECT_EQ (difference (paintWhole (*editor, scale), paintAtScale (556, 503, scale, drawSurface)), 0.0);

        // A level of 0.5 shows the artwork from row trunc (143 x 0.5) = 71 down, on the
        // meter from y 160 down.
        auto drawLevel = [&] (juce::Graphics& g)
        {
            g.drawImage (twins ? meterTwin : meter, 0, 160, 3, 160, 0, 71 * k, 10 * k, 72 * k, false);
        };

        auto paintMeter = [&] (juce::Graphics& g)
        { vuMeter.paint (g); };
        EXPECT_EQ (difference (paintAtScale (3, 320, scale, paintMeter), paintAtScale (3, 320, scale, drawLevel)), 0.0);

        auto drawCard = [&] (juce::Graphics& g)
        {
            g.setColour (juce::Colours::black.withAlpha (0.75f));
            g.drawImage (twins ? cardTwin : card, 111, 76, 220, 280, 0, 0, 220 * k, 280 * k);
        };

        auto paintAbout = [&] (juce::Graphics& g)
        { about.paint (g); };
        EXPECT_EQ (difference (paintAtScale (556, 503, scale, paintAbout), paintAtScale (556, 503, scale, drawCard)), 0.0);
    }
}

TEST_F (EditorDrawing, EditorAtTwoTimesLooksLikeTheEditorAtOneTime)
{
    processor.inputLevels[1] = 0.5f;
    processor.outputLevels[2] = 0.8f;
    processor.setParameter (QuellmarAudioProcessor::azimuthIndex, 0.3f);
    openEditor();

    // Both views and both panels: every bitmap of the editor is on one of these.
    struct Case
    {
        const char* name;
        int view;
        int panel; // child 17 the options, 18 the about panel, -1 none
    };

    const Case cases[] = { { "top view", 0, -1 }, { "unwrapped view", 1, -1 }, { "options", 0, 17 }, { "about", 0, 18 } };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.name);
        processor.idxGUI = c.view;
        processor.editorNeedsUpdate = true;
        editor->timerCallback();

        for (int panel : { 17, 18 })
            editor->getChildComponent (panel)->setVisible (panel == c.panel);

        // Brought back to 1x, the sharp rendering is the 1x one but for anti-aliasing and the
        // finer texture of the artwork: nothing moved, nothing missing.
        const auto once = paintWhole (*editor);
        const auto twice = paintWhole (*editor, 2.0f);
        const auto apart = meanDifference (halved (twice), once);
        EXPECT_LT (apart, 3.0);
    }
}
