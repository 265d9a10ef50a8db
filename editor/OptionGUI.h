// Corvane - first-order ambisonic panner
// Copyright (C) 2026 Kestrune
// SPDX-License-Identifier: GPL-3.0-or-later

#pragma once

#include "AltLookAndFeel_transparentButton.h"

#include <juce_gui_extra/juce_gui_extra.h>

class QuellmarAudioProcessor;

/** The options panel over the upper part of the editor: output convention, distance
    attenuation, this instance's colour and its presence in the scene, and the button that
    opens or closes the shared scene window. A click anywhere else on the panel hides it.

    On a display where the scene window cannot be made (an X server without a window manager)
    the button is greyed out and a line under the colour selector says why.

    A 50 ms timer keeps the two lists in step with the processor and copies the colour chosen
    in the selector into the processor. With "Colour follows the track" on (in the selector's
    right-click menu), the colour goes the other way: the selector shows the host's track colour that the processor follows, until the
    user picks a colour of their own, which turns the choice off.
*/
class OptionGUI : public juce::Component,
                  public juce::Timer,
                  public juce::Button::Listener,
                  public juce::ComboBox::Listener
{
public:
    explicit OptionGUI (QuellmarAudioProcessor* processorToEdit);
    ~OptionGUI() override;

    void paint (juce::Graphics& g) override;
    void resized() override;
    void timerCallback() override;
    void buttonClicked (juce::Button* button) override;

    /** A right-click on the colour selector opens its menu ("Colour follows the track"). */
    void mouseDown (const juce::MouseEvent& event) override;

    /** What that menu's item does: the instance's colour follows its track's, or stops. */
    void setColourFollowsTrack (bool follows);
    void comboBoxChanged (juce::ComboBox* comboBox) override;

private:
    /** Moves a list to the processor's setting when that setting has changed since the last
        look. A choice the user has just made reaches the processor only through the list's
        asynchronous change notice; until then the two differ, and the list must keep it. */
    static void followProcessor (juce::ComboBox& list, int setting, int& lastSeenSetting);

    /** Greys out the scene button and shows why while the scene window cannot be made. */
    void showWhetherTheSceneCanOpen();

    /** The colour between the selector and the processor, one way or the other. */
    void exchangeColour();

    QuellmarAudioProcessor* processor;
    AltLookAndFeel_transparentButton transparentButtonLookAndFeel;

    std::unique_ptr<juce::GroupComponent> sceneGroup;
    std::unique_ptr<juce::Label> label_OutputConfig;
    std::unique_ptr<juce::Label> label_Rolloff;
    std::unique_ptr<juce::TextButton> closeButton;
    std::unique_ptr<juce::ComboBox> comboBox_idxDistAttenuationFactor;
    std::unique_ptr<juce::ComboBox> comboBox_idxOutputConfig;
    std::unique_ptr<juce::ColourSelector> colourSelector;
    std::unique_ptr<juce::TextButton> sceneButton;
    std::unique_ptr<juce::ImageButton> sceneVisibleButton;
    std::unique_ptr<juce::Label> sceneUnavailableNote;

    int lastSeenIdxOutputConfig = 0;
    int lastSeenIdxDistAttenuationFactor = 0;
    juce::uint32 lastShownColour = 0; // the selector's colour after the last tick

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (OptionGUI)
};
