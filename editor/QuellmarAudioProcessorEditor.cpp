// Corvane - first-order ambisonic panner
// Copyright (C) 2026 Kestrune
// SPDX-License-Identifier: GPL-3.0-or-later

#include "QuellmarAudioProcessorEditor.h"

#include "DefaultLookAndFeelStack.h"
#include "HiDpiImages.h"
#include "OptionGUI.h"
#include "Pad.h"
#include "PadDist.h"
#include "VuMeter.h"
#include "WelcomeGUI.h"
#include "processor/NumberText.h"
#include "processor/QuellmarAudioProcessor.h"

#include <BinaryData.h>

namespace
{
// Ties the controls to the processor's normalised parameters in both directions. A slider's change
// is converted from display units and sent to the processor, with gestures around each drag; the
// way back is a 50 ms timer that, when the processor raises editorNeedsUpdate, reloads every
// slider and both pads without sending notifications, so nothing echoes. The chosen view and
// output convention live in the processor, and the editor keeps a copy of what it last showed to
// notice changes. Construction order matters: controls exist before the window gets its size, the
// panels are added last, and the destructor removes the children before the look-and-feel they
// use.
constexpr juce::uint32 distanceReadOutGrey = 0x5092928d;
constexpr juce::uint32 distanceReadOutRed = 0xa0f00000;

// Given as UTF-8 explicitly, because a juce::String made from a plain char literal expects ASCII.
const juce::String degrees (juce::CharPointer_UTF8 ("\xc2\xb0"));

/** An embedded image and its double-resolution twin: EMBEDDED_IMAGE (GUI_top, jpg). */
#define EMBEDDED_IMAGE(stem, extension)                      \
    HiDpiImages::load (BinaryData::stem##_##extension,       \
                       BinaryData::stem##_##extension##Size, \
                       BinaryData::stem##_2x_##extension,    \
                       BinaryData::stem##_2x_##extension##Size)

// The vertical slider has a transparent background and a blue thumb, the knobs are black in both.
// The text box starts grey for all of them; the timer later changes it for the distance knob
// alone.
void colourSlider (juce::Slider& slider, bool isVerticalElevation)
{
    slider.setColour (juce::Slider::backgroundColourId, juce::Colour (isVerticalElevation ? 0x00000000u : 0xff000000u));
    slider.setColour (juce::Slider::thumbColourId, juce::Colour (isVerticalElevation ? 0xff0b72f2u : 0xff000000u));
    slider.setColour (juce::Slider::trackColourId, juce::Colour (0xff000000));
    slider.setColour (juce::Slider::rotarySliderFillColourId, juce::Colour (0x7ffdfdfd));
    slider.setColour (juce::Slider::rotarySliderOutlineColourId, juce::Colour (0xff797979));
    slider.setColour (juce::Slider::textBoxTextColourId, juce::Colour (0xffd7d7d7));
    slider.setColour (juce::Slider::textBoxBackgroundColourId, juce::Colour (distanceReadOutGrey));
    slider.setColour (juce::Slider::textBoxHighlightColourId, juce::Colour (0x3affffff));
    slider.setColour (juce::Slider::textBoxOutlineColourId, juce::Colour (0x00b9b9b9));
}

void setImageButtonImages (juce::ImageButton& button, const juce::Image& normal, float normalOpacity, const juce::Image& over,
                           float overOpacity, const juce::Image& down, float downOpacity)
{
    const juce::Colour noOverlay (0x00000000);
    // The flags keep the button's own size, scale the images to it and preserve their proportions.
    // The transparent overlay leaves the image colours as they are.
    button.setImages (false, true, true, normal, normalOpacity, noOverlay, over, overOpacity, noOverlay, down, downOpacity, noOverlay);
}
} // namespace

QuellmarAudioProcessorEditor::QuellmarAudioProcessorEditor (QuellmarAudioProcessor& processorToEdit)
    : AudioProcessorEditor (&processorToEdit),
      quellmar (processorToEdit)
{
    // Everything without a look-and-feel of its own (meters, pads, panels) takes this one. It
    // becomes the default before any child exists, so that every font made below resolves to
    // the embedded Roboto, whatever was painted in the process before.
    DefaultLookAndFeelStack::push (yawLookAndFeel);

    // Makes a meter for one level and returns it to be kept: addAndMakeVisible only links the
    // child to its parent and does not own it.
    auto addMeter = [this] (int levelIndex)
    {
        auto meter = std::make_unique<VuMeter> (&quellmar, levelIndex);
        meter->setName ("vuMeter");
        addAndMakeVisible (*meter);
        return meter;
    };

    vuMeter0 = addMeter (0);
    vuMeter1 = addMeter (1);
    vuMeter2 = addMeter (2);
    vuMeter3 = addMeter (3);
    vuMeter4 = addMeter (4);

    const auto gear = EMBEDDED_IMAGE (engrenage, png);
    engrenage = std::make_unique<juce::ImageButton> ("engrenage");
    addAndMakeVisible (*engrenage);
    engrenage->setButtonText ("new button");
    engrenage->addListener (this);
    // One picture serves all three states, told apart by opacity: 0.85 at rest, 1 under the mouse
    // and 0.5 while pressed.
    setImageButtonImages (*engrenage, gear, 0.85f, gear, 1.0f, gear, 0.5f);

    sliderEle = makeKnob ("sliderEle", -90.0, 90.0, 1.0, 35, degrees);

    logoButton = std::make_unique<juce::TextButton> ("new button");
    addAndMakeVisible (*logoButton);
    logoButton->setButtonText ({});
    logoButton->setConnectedEdges (juce::Button::ConnectedOnLeft | juce::Button::ConnectedOnRight
                                   | juce::Button::ConnectedOnTop | juce::Button::ConnectedOnBottom);
    logoButton->setColour (juce::TextButton::buttonColourId, juce::Colour (0x00bbbbff));
    logoButton->setColour (juce::TextButton::buttonOnColourId, juce::Colour (0x48e8e8e8));
    logoButton->addListener (this);

    sliderAzi = makeKnob ("sliderAzi", -180.0, 180.0, 1.0, 35, degrees);
    sliderGain = makeKnob ("sliderGain", -90.0, 10.0, 1.0, 45, " dB");
    // Gives the loud end more of the knob's travel: 0 dB is 0.9 of the range, and 0.9 to the power
    // 6.5 is about 0.5, so it sits near the middle. Only the travel is bent; the parameter stays
    // linear in decibels.
    sliderGain->setSkewFactor (6.5);
    sliderDist = makeKnob ("sliderDist", 0.0, 4.0, 0.1, 35, " m");

    vuMeter5 = addMeter (5);

    padDist = std::make_unique<PadDist> (quellmar);
    padDist->setName ("PadDist");
    addAndMakeVisible (*padDist);

    pad = std::make_unique<Pad> (quellmar);
    pad->setName ("Pad");
    addAndMakeVisible (*pad);

    sliderWidth = makeKnob ("sliderWidth", 0.0, 100.0, 1.0, 35, " %");

    sliderEleVertical = std::make_unique<juce::Slider> ("sliderEleVertical");
    addAndMakeVisible (*sliderEleVertical);
    sliderEleVertical->setRange (-90.0, 90.0, 1.0);
    sliderEleVertical->setSliderStyle (juce::Slider::LinearVertical);
    sliderEleVertical->setTextBoxStyle (juce::Slider::NoTextBox, true, 35, 15);
    colourSlider (*sliderEleVertical, true);
    sliderEleVertical->addListener (this);

    // Added after the pads because its corner overlaps the unwrapped map; being later, it lies on
    // top and gets the clicks there.
    imageButtonVue = std::make_unique<juce::ImageButton> ("imageButtonVue");
    addAndMakeVisible (*imageButtonVue);
    imageButtonVue->setButtonText ("new button");
    imageButtonVue->addListener (this);
    const auto grid = EMBEDDED_IMAGE (vue_grid, png);
    const auto circle = EMBEDDED_IMAGE (vue_circle, png);
    // JUCE shows the down image while a button is toggled on as well as while it is pressed, so
    // the circle stays visible in the unwrapped view and the grid in the top view.
    setImageButtonImages (*imageButtonVue, grid, 1.0f, grid, 1.0f, circle, 1.0f);

    backgroundImage = EMBEDDED_IMAGE (GUI_top, jpg);
    inputCaptionImage = EMBEDDED_IMAGE (LR, png);
    outputCaptionImage = EMBEDDED_IMAGE (WXYZ, png);

    // Calls resized at once, which dereferences every meter, knob, pad and button, so all of them
    // must exist by now. The two panels are made later and are not placed there.
    setSize (556, 503);

    imageButtonVue->setClickingTogglesState (true);

    // The view is read from the processor, so reopening the editor brings back the one last used.
    shownIdxGUI = quellmar.idxGUI;
    showView();
    // Without dontSendNotification, restoring the state would act like a click.
    imageButtonVue->setToggleState (shownIdxGUI != 0, juce::dontSendNotification);

    shownIdxOutputConfig = quellmar.idxOutputConfig;

    if (shownIdxOutputConfig == 1)
        outputCaptionImage = EMBEDDED_IMAGE (WYZX, png);

    // The panels come last, so that they cover every control when shown.
    optionGUI = std::make_unique<OptionGUI> (&quellmar);
    // Added without being made visible; the panel stays hidden until buttonClicked shows it.
    addChildComponent (*optionGUI);
    welcomeGUI = std::make_unique<WelcomeGUI>();
    addChildComponent (*welcomeGUI);

    // The suffix passed to makeKnob serves only to read typed text. These calls put the same unit
    // on display, so the two have to be changed together.
    sliderGain->setTextValueSuffix (" dB");
    sliderAzi->setTextValueSuffix (degrees);
    sliderEle->setTextValueSuffix (degrees);
    sliderDist->setTextValueSuffix (" m");
    sliderWidth->setTextValueSuffix (" %");

    // The first tick fills every control, and the scene refreshes this instance.
    quellmar.editorNeedsUpdate = true;
    quellmar.sceneNeedsUpdate = true;

    // Started once everything a tick touches exists: the callback uses the meters, sliders and
    // pads without checking for null.
    startTimer (50);

    sliderGain->setDoubleClickReturnValue (true, 0.0);
    sliderAzi->setDoubleClickReturnValue (true, 0.0);
    sliderEle->setDoubleClickReturnValue (true, 0.0);
    sliderEleVertical->setDoubleClickReturnValue (true, 0.0);
    // Return values are in display units: 1 m is 0.25 as a parameter, just far enough not to count
    // as near. The other controls return to 0, which for gain is 0 dB, not the bottom of the
    // range.
    sliderDist->setDoubleClickReturnValue (true, 1.0);
    sliderWidth->setDoubleClickReturnValue (true, 0.0);

    // A component keeps only a reference to its look-and-feel, so these objects must outlive the
    // controls; the destructor sees to that.
    logoButton->setLookAndFeel (&transparentButtonLookAndFeel);
    sliderGain->setLookAndFeel (&transparentButtonLookAndFeel);
    sliderAzi->setLookAndFeel (&yawLookAndFeel);
    sliderEle->setLookAndFeel (&yawLookAndFeel);
    sliderEleVertical->setLookAndFeel (&sliderEleVerticalLookAndFeel);
    sliderDist->setLookAndFeel (&distLookAndFeel);
    sliderWidth->setLookAndFeel (&distLookAndFeel);
}

// The timer stops first, since a tick would dereference controls that are already gone. The
// children are then destroyed in the body, while the look-and-feel members still exist, because
// members are destroyed only after the body ends. The default look-and-feel is withdrawn last,
// when no child can still resolve to it.
QuellmarAudioProcessorEditor::~QuellmarAudioProcessorEditor()
{
    stopTimer();

    optionGUI.reset();

    vuMeter0.reset();
    vuMeter1.reset();
    vuMeter2.reset();
    vuMeter3.reset();
    vuMeter4.reset();
    engrenage.reset();
    sliderEle.reset();
    logoButton.reset();
    sliderAzi.reset();
    sliderGain.reset();
    sliderDist.reset();
    vuMeter5.reset();
    padDist.reset();
    pad.reset();
    sliderWidth.reset();
    sliderEleVertical.reset();
    imageButtonVue.reset();

    welcomeGUI.reset();

    DefaultLookAndFeelStack::remove (yawLookAndFeel);
}

// Builds a rotary knob with an editable text box on its left and makes this editor its listener.
// The caller must keep the returned pointer, as the parent does not own the child.
std::unique_ptr<juce::Slider> QuellmarAudioProcessorEditor::makeKnob (const juce::String& name, double minimum, double maximum,
                                                                      double interval, int textBoxWidth, const juce::String& suffix)
{
    auto knob = std::make_unique<juce::Slider> (name);
    addAndMakeVisible (*knob);
    knob->setRange (minimum, maximum, interval);
    knob->setSliderStyle (juce::Slider::RotaryVerticalDrag);
    knob->setTextBoxStyle (juce::Slider::TextBoxLeft, false, textBoxWidth, 15);
    colourSlider (*knob, false);
    knob->addListener (this);

    // A value typed into the box is in display units; text that is not a number changes nothing.
    auto* slider = knob.get();
    // The function belongs to the slider it points to, so the raw pointer cannot outlast it, and
    // handing on the unique_ptr does not move the slider itself. The suffix is captured by value
    // because the argument ends with this call.
    knob->valueFromTextFunction = [slider, suffix] (const juce::String& text)
    {
        // The unit may be typed or left out, with or without its space and in either case: " -6 DB
        // " is trimmed to "-6 DB", loses its last two characters and is read as -6.
        auto number = text.trim();

        if (suffix.isNotEmpty() && number.endsWithIgnoreCase (suffix.trim()))
            number = number.dropLastCharacters (suffix.trim().length());

        return corvane::findLeadingNumber (number).value_or (slider->getValue());
    };

    return knob;
}

void QuellmarAudioProcessorEditor::paint (juce::Graphics& g)
{
    g.fillAll (juce::Colour (0xff000000));
    // JUCE draws images with the opacity of the current colour, so an opaque one is set before the
    // pictures.
    g.setColour (juce::Colour (0xff000000));
    HiDpiImages::draw (g, backgroundImage, 0, 0, 556, 503, 0, 0, backgroundImage.getWidth(), backgroundImage.getHeight());
    // The input caption spans the first two meters and the output caption the other four. Both
    // start 5 pixels below the meters, which end at y = 380, so captions and meters have to move
    // together.
    HiDpiImages::draw (g, inputCaptionImage, 447, 385, 15, 7, 0, 0, inputCaptionImage.getWidth(), inputCaptionImage.getHeight());
    HiDpiImages::draw (g, outputCaptionImage, 469, 385, 38, 7, 0, 0, outputCaptionImage.getWidth(), outputCaptionImage.getHeight());
}

// Fixed positions for the 556 by 503 window set in the constructor, matching the background drawn
// at the same size. Nothing here scales with the window.
void QuellmarAudioProcessorEditor::resized()
{
    vuMeter0->setBounds (447, 60, 3, 320);
    vuMeter1->setBounds (457, 60, 3, 320);
    vuMeter2->setBounds (472, 60, 3, 320);
    vuMeter3->setBounds (482, 60, 3, 320);
    vuMeter4->setBounds (492, 60, 3, 320);
    engrenage->setBounds (528, 5, 18, 18);
    sliderEle->setBounds (115, 433, 93, 56);
    logoButton->setBounds (0, 0, 173, 28);
    sliderAzi->setBounds (12, 433, 93, 56);
    sliderGain->setBounds (434, 428, 114, 70);
    sliderDist->setBounds (217, 433, 93, 56);
    vuMeter5->setBounds (502, 60, 3, 320);
    padDist->setBounds (4, 30, 375, 375);
    pad->setBounds (29, 61, 385, 317);
    sliderWidth->setBounds (325, 433, 93, 56);
    sliderEleVertical->setBounds (377, 70, 29, 293);
    imageButtonVue->setBounds (408, 47, 19, 19);
}

// Shows the unwrapped map for 1 and the top view for any other value. It swaps the background but
// asks for no repaint, so a caller on an open editor must call repaint itself, as the timer and
// the button do.
void QuellmarAudioProcessorEditor::showView()
{
    const bool unwrapped = shownIdxGUI == 1;

    backgroundImage = unwrapped ? EMBEDDED_IMAGE (GUI_cote, jpg) : EMBEDDED_IMAGE (GUI_top, jpg);
    pad->setVisible (unwrapped);
    padDist->setVisible (! unwrapped);
    // The vertical slider lies over the right part of the unwrapped map, where it would cover the
    // drawing and take clicks. The map sets elevation itself, so the slider appears only with the
    // top view.
    sliderEleVertical->setVisible (! unwrapped);
}

void QuellmarAudioProcessorEditor::timerCallback()
{
    // Each meter repaints only when its bar has moved; the controls below only when they change.
    for (auto* meter : { vuMeter0.get(), vuMeter1.get(), vuMeter2.get(), vuMeter3.get(), vuMeter4.get(), vuMeter5.get() })
        meter->refresh();

    // Cleared before reading, so that a change landing while the controls reload is not lost.
    if (! quellmar.editorNeedsUpdate.exchange (false))
        return;

    const float g = quellmar.getParameter (QuellmarAudioProcessor::gainIndex);
    const float a = quellmar.getParameter (QuellmarAudioProcessor::azimuthIndex);
    const float e = quellmar.getParameter (QuellmarAudioProcessor::elevationIndex);
    const float d = quellmar.getParameter (QuellmarAudioProcessor::distanceIndex);
    const float w = quellmar.getParameter (QuellmarAudioProcessor::widthIndex);

    // Normalised values become display units: a gain of 0.9 gives 0 dB and an azimuth of 0.75
    // gives 90°. Without dontSendNotification each refresh would come back through
    // sliderValueChanged and be sent to the host as an edit.
    sliderGain->setValue (g * 100.0f - 90.0f, juce::dontSendNotification);
    sliderAzi->setValue ((a - 0.5f) * 360.0f, juce::dontSendNotification);
    sliderEle->setValue ((e - 0.5f) * 180.0f, juce::dontSendNotification);
    // Both elevation sliders are set from the one parameter, which keeps them in step when either
    // is moved.
    sliderEleVertical->setValue ((e - 0.5f) * 180.0f, juce::dontSendNotification);
    sliderDist->setValue (d * 4.0f, juce::dontSendNotification);
    sliderWidth->setValue (w * 100.0f, juce::dontSendNotification);

    // A source closer than 1 m turns the distance read-out red.
    sliderDist->setColour (juce::Slider::textBoxBackgroundColourId, juce::Colour (d * 4.0f < 1.0f ? distanceReadOutRed : distanceReadOutGrey));

    const auto colour = quellmar.getWidgetColour();
    // Both pads are updated, the hidden one too, so switching the view shows the current source
    // straight away.
    pad->updateSource (a, e, d, w, colour);
    padDist->updateSource (a, e, d, w, colour);

    // Catches a view changed in the processor by something other than the button here, which
    // updates both copies itself.
    if (quellmar.idxGUI != shownIdxGUI)
    {
        shownIdxGUI = quellmar.idxGUI;
        showView();
        imageButtonVue->setToggleState (shownIdxGUI != 0, juce::dontSendNotification);
        repaint();
    }

    if (quellmar.idxOutputConfig != shownIdxOutputConfig)
    {
        // Drawn at the next repaint: the caption lies under the options panel, where the
        // convention is chosen, so hiding the panel shows it.
        shownIdxOutputConfig = quellmar.idxOutputConfig;
        outputCaptionImage = shownIdxOutputConfig == 1 ? EMBEDDED_IMAGE (WYZX, png) : EMBEDDED_IMAGE (WXYZ, png);
    }
}

void QuellmarAudioProcessorEditor::buttonClicked (juce::Button* button)
{
    if (button == engrenage.get())
    {
        // The panel's own visibility is the state, not a separate flag, because a click on the
        // panel can hide it without passing through here.
        optionGUI->setVisible (! optionGUI->isVisible());
    }
    else if (button == logoButton.get())
    {
        welcomeGUI->setVisible (! welcomeGUI->isVisible());
    }
    else if (button == imageButtonVue.get())
    {
        // The click has already flipped the toggle.
        shownIdxGUI = imageButtonVue->getToggleState() ? 1 : 0;
        // Written to the processor as well as to the local copy; otherwise the next refresh would
        // see a difference and switch the view back.
        quellmar.idxGUI = shownIdxGUI;
        showView();
        imageButtonVue->setToggleState (shownIdxGUI != 0, juce::dontSendNotification);
        repaint();
    }
}

// Maps a slider to the parameter it edits, with both elevation sliders leading to the same one. A
// slider it does not know gives -1, which each caller has to rule out before using the index.
int QuellmarAudioProcessorEditor::parameterIndexOf (const juce::Slider* slider) const noexcept
{
    if (slider == sliderGain.get())
        return QuellmarAudioProcessor::gainIndex;

    if (slider == sliderAzi.get())
        return QuellmarAudioProcessor::azimuthIndex;

    if (slider == sliderEle.get() || slider == sliderEleVertical.get())
        return QuellmarAudioProcessor::elevationIndex;

    if (slider == sliderDist.get())
        return QuellmarAudioProcessor::distanceIndex;

    if (slider == sliderWidth.get())
        return QuellmarAudioProcessor::widthIndex;

    return -1;
}

// Runs for changes made by the user, since the timer sets values silently. The slider ranges keep
// the result within 0 to 1: 4 m times 0.25 is 1, and -20 dB gives (-20 + 90) / 100 = 0.7, which
// the timer turns back into -20.
void QuellmarAudioProcessorEditor::sliderValueChanged (juce::Slider* slider)
{
    const double v = slider->getValue();
    const int index = parameterIndexOf (slider);

    // Display units back to the normalised parameter, as the timer's mapping inverted.
    double value = 0.0;

    switch (index)
    {
        case QuellmarAudioProcessor::gainIndex: value = (v + 90.0) / 100.0; break;
        case QuellmarAudioProcessor::azimuthIndex: value = (v + 180.0) / 360.0; break;
        case QuellmarAudioProcessor::elevationIndex: value = (v + 90.0) / 180.0; break;
        case QuellmarAudioProcessor::distanceIndex: value = v * 0.25; break;
        case QuellmarAudioProcessor::widthIndex: value = v / 100.0; break;
        // Reached for an unknown slider's -1, and leaves before any parameter is written.
        default: return;
    }

    quellmar.setParameterNotifyingHost (index, (float) value);
}

// Opens the gesture that sliderDragEnded closes. Both look up the index in the same way, so every
// begin is matched by an end on the same parameter.
void QuellmarAudioProcessorEditor::sliderDragStarted (juce::Slider* slider)
{
    const int index = parameterIndexOf (slider);

    if (index >= 0)
        quellmar.beginParameterChangeGesture (index);
}

void QuellmarAudioProcessorEditor::sliderDragEnded (juce::Slider* slider)
{
    const int index = parameterIndexOf (slider);

    if (index >= 0)
        quellmar.endParameterChangeGesture (index);
}
