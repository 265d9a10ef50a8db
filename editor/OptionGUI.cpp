// Corvane - first-order ambisonic panner
// Copyright (C) 2026 Kestrune
// SPDX-License-Identifier: GPL-3.0-or-later

#include "OptionGUI.h"

#include "HiDpiImages.h"
#include "PanelCloseButton.h"
#include "processor/QuellmarAudioProcessor.h"
#include "processor/SceneRegistry.h"
#include "processor/SceneWindowState.h"
#include "scene/TransparentWindow.h"

#include <BinaryData.h>

namespace
{
const juce::Colour panelText (0xfffcfcfc);

// Editing is switched off for all triggers, so these labels are plain captions. They are added
// before the close button and lie beneath it, so a click on a caption closes the panel.
void configureLabel (juce::Label& label)
{
    label.setFont (juce::Font (15.0f, juce::Font::plain));
    label.setJustificationType (juce::Justification::centredLeft);
    label.setEditable (false, false, false);
    label.setColour (juce::Label::textColourId, panelText);
    label.setColour (juce::TextEditor::textColourId, juce::Colour (0xff000000));
    label.setColour (juce::TextEditor::backgroundColourId, juce::Colour (0x00000000));
}

// An empty text for "nothing selected" leaves the box blank when the processor's setting matches
// no item, instead of showing a prompt.
void configureList (juce::ComboBox& list)
{
    list.setEditableText (false);
    list.setJustificationType (juce::Justification::centredLeft);
    list.setTextWhenNothingSelected ({});
    list.setTextWhenNoChoicesAvailable ("(no choices)");
}

} // namespace

// Order matters here. JUCE puts each new child in front of the earlier ones, and the close button
// covers the whole panel, so controls added after it receive their own clicks while a click
// anywhere else reaches the button and hides the panel. The lists and colour are filled from the
// processor last, and the timer then keeps both sides in step.
OptionGUI::OptionGUI (QuellmarAudioProcessor* processorToEdit) : processor (processorToEdit)
{
    sceneGroup = std::make_unique<juce::GroupComponent> ("NimboScene", "Nimbo Scene");
    addAndMakeVisible (*sceneGroup);
    sceneGroup->setTextLabelPosition (juce::Justification::centredLeft);
    sceneGroup->setColour (juce::GroupComponent::outlineColourId, juce::Colour (0xd2fcfcfc));
    sceneGroup->setColour (juce::GroupComponent::textColourId, panelText);

    label_OutputConfig = std::make_unique<juce::Label> ("label_OutputConfig", "Output configuration");
    addAndMakeVisible (*label_OutputConfig);
    configureLabel (*label_OutputConfig);

    label_Rolloff = std::make_unique<juce::Label> ("label_Rolloff", "Distance Attenuation Factor");
    addAndMakeVisible (*label_Rolloff);
    configureLabel (*label_Rolloff);

    closeButton = makePanelCloseButton (*this);
    addAndMakeVisible (*closeButton);
    // The close button's text is made fully transparent in both toggle states, since the button
    // spans the whole panel and its text would show across it.
    closeButton->setColour (juce::TextButton::textColourOnId, juce::Colour (0x00000000));
    closeButton->setColour (juce::TextButton::textColourOffId, juce::Colour (0x00000000));

    comboBox_idxDistAttenuationFactor = std::make_unique<juce::ComboBox> ("comboBox_idxDistAttenuationFactor");
    addAndMakeVisible (*comboBox_idxDistAttenuationFactor);
    configureList (*comboBox_idxDistAttenuationFactor);
    comboBox_idxDistAttenuationFactor->addListener (this);

    comboBox_idxOutputConfig = std::make_unique<juce::ComboBox> ("comboBox_idxOutputConfig");
    addAndMakeVisible (*comboBox_idxOutputConfig);
    configureList (*comboBox_idxOutputConfig);
    comboBox_idxOutputConfig->addListener (this);

    // Only the colour space is asked for, without sliders or an alpha channel, so the selector
    // holds opaque colours whatever alpha it is given.
    colourSelector = std::make_unique<juce::ColourSelector> (juce::ColourSelector::showColourspace, 4, 7);
    addAndMakeVisible (*colourSelector);
    colourSelector->setName ("colourSelector");

    sceneButton = std::make_unique<juce::TextButton> ("sceneButton");
    addAndMakeVisible (*sceneButton);
    sceneButton->setButtonText ("Open/Close Nimbo Scene ");
    sceneButton->addListener (this);

    sceneVisibleButton = std::make_unique<juce::ImageButton> ("new button");
    addAndMakeVisible (*sceneVisibleButton);
    sceneVisibleButton->addListener (this);
    const auto hidden = HiDpiImages::load (BinaryData::eye_hidden_png,
                                           BinaryData::eye_hidden_pngSize,
                                           BinaryData::eye_hidden_2x_png,
                                           BinaryData::eye_hidden_2x_pngSize);
    const auto visible = HiDpiImages::load (BinaryData::eye_visible_png,
                                            BinaryData::eye_visible_pngSize,
                                            BinaryData::eye_visible_2x_png,
                                            BinaryData::eye_visible_2x_pngSize);
    // An ImageButton shows its "down" image while toggled on as well as while pressed, so the open
    // eye in the last slot stands for a visible widget and the hidden eye for the other states.
    sceneVisibleButton->setImages (false, true, true,
                                   hidden, 1.0f, juce::Colour (0x00000000),
                                   hidden, 1.0f, juce::Colour (0x00000000),
                                   visible, 1.0f, juce::Colour (0x00000000));

    // Added without being made visible; showWhetherTheSceneCanOpen() decides at the end of the
    // constructor whether it appears.
    sceneUnavailableNote = std::make_unique<juce::Label> ("sceneUnavailableNote", "No window manager: the scene window cannot be opened on this display.");
    addChildComponent (*sceneUnavailableNote);
    sceneUnavailableNote->setFont (juce::Font (12.0f, juce::Font::plain));
    sceneUnavailableNote->setJustificationType (juce::Justification::centredLeft);
    sceneUnavailableNote->setColour (juce::Label::textColourId, panelText);
    // The note lies in front of the close button and overlaps the bottom of the colour selector,
    // so it lets clicks through to them.
    sceneUnavailableNote->setInterceptsMouseClicks (false, false);

    // "Colour follows the track" is in the selector's right-click menu, so that the panel looks
    // as it always has.
    colourSelector->addMouseListener (this, true);

    // This calls resized() at once, and resized() dereferences every child, so all of them must
    // exist by now.
    setSize (556, 410);
    closeButton->setLookAndFeel (&transparentButtonLookAndFeel);

    // Item ids start at 1 because JUCE keeps 0 for "no selection". The settings are zero-based
    // positions: setting 0 selects "FuMa" (id 1) and setting 1 selects "ambiX" (id 2).
    comboBox_idxOutputConfig->addItem ("FuMa", 1);
    comboBox_idxOutputConfig->addItem ("ambiX", 2);
    // Recording the setting before selecting it keeps the first timer tick from selecting it
    // again. The notification arrives later through comboBoxChanged(), which hands the same
    // position back to the processor.
    lastSeenIdxOutputConfig = processor->idxOutputConfig;
    comboBox_idxOutputConfig->setSelectedItemIndex (lastSeenIdxOutputConfig, juce::sendNotificationAsync);

    // "Off" is position 0, so each number's position equals its text: setting 3 shows "3", whose
    // id is 4.
    comboBox_idxDistAttenuationFactor->addItemList ({ "Off", "1", "2", "3", "4", "5" }, 1);
    lastSeenIdxDistAttenuationFactor = processor->idxDistAttenuationFactor;
    comboBox_idxDistAttenuationFactor->setSelectedItemIndex (lastSeenIdxDistAttenuationFactor, juce::sendNotificationAsync);

    // Twenty polls a second. The callback comes through the message loop, so it cannot run before
    // the rest of this constructor has set lastShownColour.
    startTimer (50);

    colourSelector->setCurrentColour (processor->getWidgetColour(), juce::dontSendNotification);
    // Read back from the selector, not copied from the processor, because the selector may have
    // changed the alpha. Otherwise exchangeColour() could take that difference for a colour picked
    // by the user.
    lastShownColour = colourSelector->getCurrentColour().getARGB();

    sceneVisibleButton->setClickingTogglesState (true);
    sceneVisibleButton->setToggleState (processor->widgetIsVisible, juce::dontSendNotification);

    showWhetherTheSceneCanOpen();
}

OptionGUI::~OptionGUI()
{
    // Every child goes before the look-and-feel the close button uses.
    sceneGroup.reset();
    // Resetting the children by hand makes their destruction independent of the order in which the
    // members are declared.
    label_OutputConfig.reset();
    label_Rolloff.reset();
    closeButton.reset();
    comboBox_idxDistAttenuationFactor.reset();
    comboBox_idxOutputConfig.reset();
    colourSelector.reset();
    sceneButton.reset();
    sceneVisibleButton.reset();
    sceneUnavailableNote.reset();
}

void OptionGUI::paint (juce::Graphics& g)
{
    // The strip along the top stays unpainted, so the editor shows through.
    g.setGradientFill (juce::ColourGradient (juce::Colour (0xff000000), 570.0f, 38.0f, juce::Colour (0x4b000000), 148.0f, 60.0f, false));
    g.fillRect (0, 30, 556, 380);
}

void OptionGUI::resized()
{
    // The layout is fixed to the 556 by 410 size set in the constructor. The note starts at y =
    // 362 while the selector ends at 206 + 168 = 374, so they share 12 rows when the note is
    // shown.
    sceneGroup->setBounds (264, 140, 272, 254);
    label_OutputConfig->setBounds (299, 52, 139, 24);
    label_Rolloff->setBounds (257, 93, 179, 24);
    closeButton->setBounds (0, 0, 556, 410);
    comboBox_idxDistAttenuationFactor->setBounds (440, 95, 95, 19);
    comboBox_idxOutputConfig->setBounds (440, 54, 95, 19);
    colourSelector->setBounds (285, 206, 230, 168);
    sceneButton->setBounds (298, 172, 159, 24);
    sceneVisibleButton->setBounds (483, 173, 24, 24);
    sceneUnavailableNote->setBounds (280, 362, 240, 28);
}

void OptionGUI::timerCallback()
{
    // The lists follow the processor; the processor follows the colour selector.
    followProcessor (*comboBox_idxOutputConfig, processor->idxOutputConfig, lastSeenIdxOutputConfig);
    followProcessor (*comboBox_idxDistAttenuationFactor, processor->idxDistAttenuationFactor, lastSeenIdxDistAttenuationFactor);

    showWhetherTheSceneCanOpen();
    exchangeColour();
}

// Tells a user's pick from a track change by comparing the selector with lastShownColour, its
// colour at the end of the previous exchange. While following, if the track goes from A to B, the
// selector still equals A, so it is moved to B. If the user then picks C, the selector differs
// from B, so following ends and C goes to the processor. While not following, the selector wins
// and a different widgetColour is overwritten.
void OptionGUI::exchangeColour()
{
    const auto selected = colourSelector->getCurrentColour().getARGB();

    if (processor->widgetColourFollowsTrack)
    {
        // A colour the user picks replaces the track's.
        if (selected != lastShownColour)
            processor->setWidgetColourFollowsTrack (false);
        else if (selected != processor->widgetColour.load())
            colourSelector->setCurrentColour (processor->getWidgetColour(), juce::dontSendNotification);
    }

    // Read again because the branch above may have moved the selector. Storing it makes the next
    // call see no pick unless the colour changes in between.
    const auto colour = colourSelector->getCurrentColour().getARGB();
    lastShownColour = colour;

    // The flag is tested afresh, so a pick that has just ended following is written in this same
    // call. The comparison keeps the update flags from being raised on every tick.
    if (!processor->widgetColourFollowsTrack && colour != processor->widgetColour.load())
    {
        processor->widgetColour = colour;
        processor->editorNeedsUpdate = true;
        processor->sceneNeedsUpdate = true;
    }
}

void OptionGUI::showWhetherTheSceneCanOpen()
{
    // Read from what the framework learnt of the display when it opened it: no round trip.
    const bool canOpen = canMakeSceneWindow();

    if (sceneButton->isEnabled() != canOpen)
        sceneButton->setEnabled (canOpen);

    // The note must show exactly when the window cannot open, so equal values mean it is in the
    // wrong state: visible and can open gives hide, hidden and cannot open gives show.
    if (sceneUnavailableNote->isVisible() == canOpen)
        sceneUnavailableNote->setVisible (!canOpen);
}

// Compares with the last setting seen, not with the list's selection, so a choice whose
// asynchronous notification is still pending is not undone by a tick. A setting of 7 in the
// two-item list clears the selection once; comboBoxChanged() then ignores position -1, and later
// ticks find 7 already seen.
void OptionGUI::followProcessor (juce::ComboBox& list, int setting, int& lastSeenSetting)
{
    if (setting == lastSeenSetting)
        return;

    lastSeenSetting = setting;
    list.setSelectedItemIndex (setting, juce::sendNotificationAsync);
}

void OptionGUI::comboBoxChanged (juce::ComboBox* comboBox)
{
    const int position = comboBox->getSelectedItemIndex();

    // A list drops to no selection when the processor holds a setting it has no item for (a
    // hand-edited project): that is no choice of the user's, so the setting stays as it is.
    if (position < 0)
        return;

    // The processor now holds what the list shows; the timer moves the list again only when
    // the processor changes after this.
    if (comboBox == comboBox_idxDistAttenuationFactor.get())
    {
        processor->setIdxDistAttenuationFactor (position);
        // Read back from the processor, not taken from position, so the next tick compares against
        // what the processor really holds.
        lastSeenIdxDistAttenuationFactor = processor->idxDistAttenuationFactor;
    }
    else if (comboBox == comboBox_idxOutputConfig.get())
    {
        processor->setIdxOutputConfig (position);
        lastSeenIdxOutputConfig = processor->idxOutputConfig;
    }
}

void OptionGUI::setColourFollowsTrack (bool follows)
{
    processor->setWidgetColourFollowsTrack (follows);
    // Applies the change at once instead of at the next tick. On switching to following, an
    // untouched selector takes the processor's colour; on switching off, the selector's colour is
    // the one kept.
    exchangeColour();
}

void OptionGUI::mouseDown (const juce::MouseEvent& event)
{
    // The panel listens to the selector and its nested children but also receives its own mouse
    // events here. isParentOf() is true only for components inside the selector, so other right
    // clicks open no menu.
    if (!event.mods.isPopupMenu() || event.eventComponent == nullptr || !colourSelector->isParentOf (event.eventComponent))
        return;

    // Without a display (a test runner) there is nowhere to show a menu.
    if (juce::Desktop::getInstance().getDisplays().getPrimaryDisplay() == nullptr)
        return;

    const bool follows = processor->widgetColourFollowsTrack;
    juce::PopupMenu menu;
    menu.addItem (1, "Colour follows the track", true, follows);
    // The call returns at once and the panel may be deleted while the menu is open, hence the
    // SafePointer. Dismissing the menu gives 0, which changes nothing. The choice inverts the tick
    // as it was when the menu opened.
    menu.showMenuAsync (juce::PopupMenu::Options().withTargetComponent (event.eventComponent).withMousePosition(),
                        [panel = juce::Component::SafePointer<OptionGUI> (this), follows] (int chosen)
                        {
                            if (chosen == 1 && panel != nullptr)
                                panel->setColourFollowsTrack (!follows);
                        });
}

void OptionGUI::buttonClicked (juce::Button* button)
{
    if (button == closeButton.get())
    {
        // Only hides the panel. The timer keeps running, so the lists and the colour stay in step
        // with the processor while it is closed.
        setVisible (false);
    }
    else if (button == sceneButton.get())
    {
        // Leaving before the flip keeps transparentWindowIsVisible unchanged when there is no
        // window to show or hide.
        if (sceneWindow == nullptr)
            return;

        transparentWindowIsVisible = ! transparentWindowIsVisible;
        sceneWindow->setVisible (transparentWindowIsVisible);
    }
    else if (button == sceneVisibleButton.get())
    {
        // The click has already flipped the toggle.
        processor->sceneNeedsUpdate = true;
        processor->widgetIsVisible = sceneVisibleButton->getToggleState();
    }
}
