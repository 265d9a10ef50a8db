// Corvane - first-order ambisonic panner
// Copyright (C) 2026 Kestrune
// SPDX-License-Identifier: GPL-3.0-or-later

#include "TestHelpers.h"

#include "editor/OptionGUI.h"
#include "editor/WelcomeGUI.h"
#include "scene/TransparentWindow.h"

#include <BinaryData.h>
#include <gtest/gtest.h>

using namespace corvane::test;

namespace
{
// Drives the options and about panels directly, as a user and the processor would, and checks what
// each side sees of the other. Controls are found by name, then clicked or given a value, and the
// processor's fields are read back; in the other direction a processor setting is changed and the
// panel's timer callback is called by hand to pull it in. The scene window and its visibility flag
// are static state shared between tests, so the fixture resets them before and after each one.
// Further tests cover hit areas, the link and drawn pixels.
template <typename ComponentType>
ComponentType& childNamed (juce::Component& parent, const juce::String& name)
{
    // Looks at direct children only. Name and type must both match, so a child with the right name
    // but another type is passed over and the search goes on.
    for (auto* child : parent.getChildren())
        if (child->getName() == name)
            if (auto* typed = dynamic_cast<ComponentType*> (child))
                return *typed;

    // Throwing lets the function return a reference that needs no null check; a missing child
    // fails the test with its name in the message.
    throw std::runtime_error (("no child " + name).toStdString());
}


class Panels : public ::testing::Test
{
protected:
    void SetUp() override { resetSceneStatics(); }
    void TearDown() override { resetSceneStatics(); }

    // Members are destroyed in reverse order, so JUCE must be declared before the processor to
    // outlive it. Panels are locals of the test bodies and are gone before either.
    juce::ScopedJuceInitialiser_GUI framework;
    QuellmarAudioProcessor processor;
};
} // namespace

TEST_F (Panels, OptionsShowTheProcessorsSettings)
{
    OptionGUI panel (&processor);
    panel.setVisible (true);
    EXPECT_EQ (panel.getBounds(), juce::Rectangle<int> (0, 0, 556, 410));

    // Child order is also stacking order, with later children in front. closeButton comes after
    // the frame and the two labels but before the lists and buttons, so it takes clicks on the
    // former and leaves the latter usable.
    const char* names[] { "NimboScene", "label_OutputConfig", "label_Rolloff", "closeButton", "comboBox_idxDistAttenuationFactor",
                          "comboBox_idxOutputConfig", "colourSelector", "sceneButton", "new button", "sceneUnavailableNote" };
    // Fatal on a wrong count, because getChildComponent returns null past the end and the loop
    // would dereference it.
    ASSERT_EQ (panel.getNumChildComponents(), 10);
    for (int i = 0; i < 10; ++i)
        EXPECT_EQ (panel.getChildComponent (i)->getName(), names[i]);

    // Without a display the scene window lives off the desktop, so it can always be opened: the
    // note saying why it cannot stays hidden (the scene_unavailable window test shows it).
    EXPECT_TRUE (childNamed<juce::TextButton> (panel, "sceneButton").isEnabled());
    EXPECT_FALSE (childNamed<juce::Label> (panel, "sceneUnavailableNote").isVisible());

    auto& convention = childNamed<juce::ComboBox> (panel, "comboBox_idxOutputConfig");
    auto& attenuation = childNamed<juce::ComboBox> (panel, "comboBox_idxDistAttenuationFactor");
    EXPECT_EQ (convention.getText(), "ambiX");
    // JUCE reserves item id 0 for "nothing selected", so ids run one above the processor's index:
    // FuMa is index 0 with id 1.
    EXPECT_EQ (convention.getItemId (0), 1);
    EXPECT_EQ (convention.getItemText (0), "FuMa");
    EXPECT_EQ (attenuation.getText(), "Off");
    EXPECT_EQ (attenuation.getNumItems(), 6);
    EXPECT_EQ (attenuation.getItemText (5), "5");
    EXPECT_EQ (attenuation.getItemId (5), 6);
    EXPECT_EQ (childNamed<juce::ColourSelector> (panel, "colourSelector").getCurrentColour().getARGB(), 0xff0b72f2u);
    EXPECT_TRUE (childNamed<juce::ImageButton> (panel, "new button").getToggleState());
    EXPECT_EQ (childNamed<juce::TextButton> (panel, "sceneButton").getButtonText(), "Open/Close Nimbo Scene ");
    EXPECT_EQ (childNamed<juce::Label> (panel, "label_Rolloff").getText(), "Distance Attenuation Factor");
    EXPECT_EQ (childNamed<juce::GroupComponent> (panel, "NimboScene").getText(), "Nimbo Scene");
}

TEST_F (Panels, ListsDriveTheProcessorAndFollowIt)
{
    OptionGUI panel (&processor);
    auto& convention = childNamed<juce::ComboBox> (panel, "comboBox_idxOutputConfig");
    auto& attenuation = childNamed<juce::ComboBox> (panel, "comboBox_idxDistAttenuationFactor");

    // The synchronous notice runs the panel's handler before this call returns, so the processor
    // can be checked on the next line.
    convention.setSelectedId (1, juce::sendNotificationSync);  // "FuMa"
    EXPECT_EQ (processor.idxOutputConfig, 0);
    EXPECT_FLOAT_EQ (processor.getFirstEncoder().getWTarget(), 0.70710677f * 0.5f);

    attenuation.setSelectedId (4, juce::sendNotificationSync);  // "3": exponent 1
    EXPECT_EQ (processor.idxDistAttenuationFactor, 3);
    EXPECT_FLOAT_EQ (processor.getFirstEncoder().getAttenuationExponent(), 1.0f);

    // A restored state reaches the lists at the next tick.
    processor.setIdxOutputConfig (1);
    // Called by hand, since no message loop runs here to fire the timer. Index 1 selects id 2,
    // "ambiX".
    panel.timerCallback();
    EXPECT_EQ (convention.getText(), "ambiX");

    // A setting the list has no item for shows nothing and is left as it is.
    processor.setIdxOutputConfig (7);
    // Index 7 would need id 8, which no item has, so the box goes blank.
    panel.timerCallback();
    EXPECT_EQ (convention.getText(), "");
    // With nothing selected the id is 0, and id minus one would be -1. The handler must not store
    // that over the 7.
    panel.comboBoxChanged (&convention);
    EXPECT_EQ (processor.idxOutputConfig, 7);
}

TEST_F (Panels, ATimerTickBeforeTheListsNoticeKeepsTheUsersChoice)
{
    OptionGUI panel (&processor);
    deliverPendingMessages(); // the notices of the constructor's own selections
    auto& convention = childNamed<juce::ComboBox> (panel, "comboBox_idxOutputConfig");
    auto& attenuation = childNamed<juce::ComboBox> (panel, "comboBox_idxDistAttenuationFactor");

    // A choice from a list's menu is reported asynchronously; the 50 ms timer may tick first.
    convention.setSelectedId (1, juce::sendNotificationAsync);  // "FuMa"
    attenuation.setSelectedId (3, juce::sendNotificationAsync); // "2"
    // The list now says id 1 while the processor still holds index 1, which is id 2. The tick must
    // not take this difference for a change on the processor's side and put "ambiX" back.
    panel.timerCallback();
    EXPECT_EQ (convention.getText(), "FuMa");
    EXPECT_EQ (attenuation.getText(), "2");

    deliverPendingMessages();
    EXPECT_EQ (processor.idxOutputConfig, 0);
    EXPECT_EQ (processor.idxDistAttenuationFactor, 2);

    panel.timerCallback();
    EXPECT_EQ (convention.getText(), "FuMa");

    // A change on the processor's side still reaches the lists at the next tick.
    processor.setIdxOutputConfig (1);
    processor.setIdxDistAttenuationFactor (5);
    panel.timerCallback();
    // Delivered after the reload so that any notice it queued has run too; the last check shows
    // that none of them altered the processor's value.
    deliverPendingMessages();
    EXPECT_EQ (convention.getText(), "ambiX");
    EXPECT_EQ (attenuation.getText(), "5");
    EXPECT_EQ (processor.idxOutputConfig, 1);
}

TEST_F (Panels, ColourAndEyeButtonReachTheProcessor)
{
    OptionGUI panel (&processor);
    // Cleared by hand so that a flag found set later was raised by the step under test.
    processor.editorNeedsUpdate = false;
    processor.sceneNeedsUpdate = false;

    panel.timerCallback();  // nothing chosen yet: nothing changes
    EXPECT_FALSE (processor.editorNeedsUpdate);

    childNamed<juce::ColourSelector> (panel, "colourSelector").setCurrentColour (juce::Colour (0x80ff2000));
    panel.timerCallback();
    EXPECT_EQ (processor.widgetColour, 0xffff2000u);  // the selector has no alpha: always opaque
    EXPECT_TRUE (processor.editorNeedsUpdate);
    EXPECT_TRUE (processor.sceneNeedsUpdate);

    processor.sceneNeedsUpdate = false;
    auto& eye = childNamed<juce::ImageButton> (panel, "new button");
    // The eye starts switched on, so the first click hides the widget and the second shows it
    // again.
    click (eye);
    EXPECT_FALSE (processor.widgetIsVisible);
    EXPECT_TRUE (processor.sceneNeedsUpdate);
    click (eye);
    EXPECT_TRUE (processor.widgetIsVisible);
}

TEST_F (Panels, SceneButtonOpensAndClosesTheSharedWindowOnceItExists)
{
    OptionGUI panel (&processor);
    auto& sceneButton = childNamed<juce::TextButton> (panel, "sceneButton");

    click (sceneButton);  // no window yet: nothing at all happens
    EXPECT_FALSE (transparentWindowIsVisible);

    // Preparing for playback creates the shared window, which stays closed until the button is
    // clicked.
    processor.prepareToPlay (48000.0, 512);
    ASSERT_NE (sceneWindow, nullptr);

    click (sceneButton);
    // Visibility is held twice, in the static flag and in the window itself; each click must
    // change both.
    EXPECT_TRUE (transparentWindowIsVisible);
    EXPECT_TRUE (sceneWindow->isVisible());

    click (sceneButton);
    EXPECT_FALSE (transparentWindowIsVisible);
    EXPECT_FALSE (sceneWindow->isVisible());
}

TEST_F (Panels, ClicksOutsideTheControlsHideTheOptions)
{
    OptionGUI panel (&processor);
    // getComponentAt finds nothing in an invisible component, so the panel has to be shown first.
    panel.setVisible (true);

    struct Place
    {
        int x, y;
        const char* hit;
    };

    const Place places[] {
        { 300, 60, "closeButton" },                          // the convention's label
        { 300, 100, "closeButton" },                         // the attenuation's label
        { 266, 300, "closeButton" },                         // the group's frame
        { 100, 200, "closeButton" },                         // empty panel
        { 100, 10, "closeButton" },                          // the unpainted strip at the top
        { 480, 60, "comboBox_idxOutputConfig" },
        { 480, 100, "comboBox_idxDistAttenuationFactor" },
        { 400, 290, "colourSelector" },
        { 350, 180, "sceneButton" },
        { 490, 180, "new button" },
    };

    for (const auto& place : places)
    {
        auto* hit = panel.getComponentAt (place.x, place.y);
        // The hit is the deepest component, such as the label inside a combo box, so climb to the
        // panel's direct child. If the panel itself was hit, the climb ends at null and the
        // assertion below reports the uncovered spot.
        while (hit != nullptr && hit->getParentComponent() != &panel)
            hit = hit->getParentComponent();

        ASSERT_NE (hit, nullptr) << place.x << ", " << place.y;
        EXPECT_EQ (hit->getName(), place.hit) << place.x << ", " << place.y;
    }

    click (childNamed<juce::TextButton> (panel, "closeButton"));
    EXPECT_FALSE (panel.isVisible());
}

TEST_F (Panels, AboutPanelHidesOnAnyClickButTheLink)
{
    WelcomeGUI about;
    about.setVisible (true);
    EXPECT_EQ (about.getBounds(), juce::Rectangle<int> (0, 0, 556, 503));

    EXPECT_EQ (childNamed<juce::Label> (about, "labelTitle").getText(), "Corvane v1.1");

    auto* link = dynamic_cast<juce::HyperlinkButton*> (about.getChildComponent (2));
    ASSERT_NE (link, nullptr);
    EXPECT_EQ (link->getURL().toString (false), CORVANE_WEBSITE);
    // The button's text is the address without its scheme: everything after the first "://".
    EXPECT_EQ (link->getButtonText(), juce::String (CORVANE_WEBSITE).fromFirstOccurrenceOf ("://", false, false));
    EXPECT_EQ (link->getTooltip(), CORVANE_WEBSITE);
    EXPECT_TRUE (juce::String (CORVANE_WEBSITE).contains (".example"));  // never a real third party's site

    for (auto point : { juce::Point<int> (220, 150), juce::Point<int> (150, 250), juce::Point<int> (20, 480) })
        EXPECT_EQ (about.getComponentAt (point)->getName(), "closeButton") << point.toString();

    EXPECT_EQ (about.getComponentAt (220, 325), link);

    click (childNamed<juce::TextButton> (about, "closeButton"));
    EXPECT_FALSE (about.isVisible());
}

TEST_F (Panels, AboutCardIsDrawnAtThreeQuartersOpacity)
{
    WelcomeGUI about;
    juce::Image image (juce::Image::ARGB, 556, 503, true);
    {
        // The inner scope ends the Graphics object before any pixel is read, so its drawing is
        // complete.
        juce::Graphics g (image);
        g.fillAll (juce::Colours::white);
        about.paint (g);
    }

    const auto card = juce::ImageCache::getFromMemory (BinaryData::about_card_png, BinaryData::about_card_pngSize);
    const auto source = card.getPixelAt (110, 200);  // inside the card
    // The card's top left corner sits at (111, 76) on the panel, so its pixel (110, 200) lands at
    // (221, 276).
    const auto drawn = image.getPixelAt (111 + 110, 76 + 200);
    // The card's own alpha is scaled by 0.75 and blended over white. An opaque red of 100 would
    // give 100 * 0.75 + 255 * 0.25 = 138.75; the tolerance of 3 absorbs 8-bit rounding.
    const float alpha = source.getFloatAlpha() * 0.75f;
    EXPECT_NEAR (drawn.getRed(), source.getRed() * alpha + 255 * (1.0f - alpha), 3.0f);

    EXPECT_EQ (image.getPixelAt (50, 50), juce::Colours::white);  // around the card: untouched
}
