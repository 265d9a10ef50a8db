// Corvane - first-order ambisonic panner
// Copyright (C) 2026 Kestrune
// SPDX-License-Identifier: GPL-3.0-or-later

#include "ImageComparison.h"
#include "PaintedEllipse.h"
#include "TestHelpers.h"

#include "editor/OptionGUI.h"
#include "editor/QuellmarAudioProcessorEditor.h"
#include "editor/WelcomeGUI.h"
#include "scene/TransparentWindow.h"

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
} // namespace

//==============================================================================
TEST_F (EditorDrawing, EditorShowsRobotoAfterTheSceneWindowWasPaintedFirst)
{
    // A restored state shows the scene window at the first prepareToPlay, before any editor:
    // its title bar is painted under the framework's own look, which resolves the default
    // sans-serif font to a system typeface.
    processor.prepareToPlay (48000.0, 512);
    ASSERT_NE (sceneWindow, nullptr);
    sceneWindow->setVisible (true);
    paintWhole (*sceneWindow);
    ASSERT_NE (typefaceOf (juce::Font (15.0f)), "Roboto") << "the framework's look resolved Roboto: nothing to show";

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

    // The scene window follows whatever look is the default: the editor's while it is open,
    // the framework's again once the last editor has closed.
    paintWhole (*sceneWindow);
    EXPECT_EQ (typefaceOf (juce::Font (15.0f)), "Roboto");

    editor.reset();
    paintWhole (*sceneWindow);
    EXPECT_NE (typefaceOf (juce::Font (15.0f)), "Roboto");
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
