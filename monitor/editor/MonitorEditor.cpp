// Corvane - first-order ambisonic panner
// Copyright (C) 2026 Kestrune
// SPDX-License-Identifier: GPL-3.0-or-later

#include "monitor/editor/MonitorEditor.h"

#include "editor/DefaultLookAndFeelStack.h"
#include "editor/HiDpiImages.h"
#include "monitor/editor/MonitorLayout.h"
#include "monitor/processor/MonitorAudioProcessor.h"
#include "monitor/processor/MonitorParameterIds.h"

#include <BinaryData.h>

namespace
{
namespace ids = corvane::monitor::parameterIds;
namespace layout = corvane::monitor::layout;

/** An embedded image and its double-resolution twin: EMBEDDED_IMAGE (LR, png). */
#define EMBEDDED_IMAGE(stem, extension)                      \
    HiDpiImages::load (BinaryData::stem##_##extension,       \
                       BinaryData::stem##_##extension##Size, \
                       BinaryData::stem##_2x_##extension,    \
                       BinaryData::stem##_2x_##extension##Size)

juce::String productAndVersion()
{
    return juce::String ("Corvane Monitor ") + JucePlugin_VersionString;
}

/** The knob strip's colours, as Corvane's editor sets them. */
void colourKnob (juce::Slider& knob)
{
    knob.setColour (juce::Slider::backgroundColourId, juce::Colour (0xff000000));
    knob.setColour (juce::Slider::thumbColourId, juce::Colour (0xff000000));
    knob.setColour (juce::Slider::trackColourId, juce::Colour (0xff000000));
    knob.setColour (juce::Slider::rotarySliderFillColourId, juce::Colour (0x7ffdfdfd));
    knob.setColour (juce::Slider::rotarySliderOutlineColourId, juce::Colour (0xff797979));
    knob.setColour (juce::Slider::textBoxTextColourId, juce::Colour (0xffd7d7d7));
    knob.setColour (juce::Slider::textBoxBackgroundColourId, juce::Colour (0x5092928d));
    knob.setColour (juce::Slider::textBoxHighlightColourId, juce::Colour (0x3affffff));
    knob.setColour (juce::Slider::textBoxOutlineColourId, juce::Colour (0x00b9b9b9));
}
} // namespace

MonitorEditor::MonitorEditor (MonitorAudioProcessor& processorToEdit)
    : AudioProcessorEditor (&processorToEdit)
    , monitor (processorToEdit)
    , aboutLines (productAndVersion(), CORVANE_WEBSITE, MonitorAudioProcessor::hrtfCredit)
{
    // The default before any text is measured or drawn, so that all of it is the embedded Roboto.
    DefaultLookAndFeelStack::push (lookAndFeel);

    backgroundImage = EMBEDDED_IMAGE (monitor_background, jpg);
    meterCaptionImage = EMBEDDED_IMAGE (LR, png);

    headView.setName ("head");
    addAndMakeVisible (headView);

    sourcesAroundHead.setName ("sources");
    addAndMakeVisible (sourcesAroundHead);

    setUpKnob (yawKnob, "yaw");
    setUpKnob (pitchKnob, "pitch");
    setUpKnob (rollKnob, "roll");
    setUpKnob (gainKnob, "gain");
    gainKnob.setLookAndFeel (&gainLookAndFeel);

    inputCombo.setName ("input");
    // The same words as Corvane's output option; items before the attachment, which selects one.
    inputCombo.addItem ("ambiX", 1);
    inputCombo.addItem ("FuMa", 2);
    inputCombo.setJustificationType (juce::Justification::centredLeft);
    addAndMakeVisible (inputCombo);

    bypassButton.setName ("bypass");
    bypassButton.setClickingTogglesState (true);
    // The caption beside it says "Bypass": the button says whether it is.
    bypassButton.onStateChange = [this]
    { bypassButton.setButtonText (bypassButton.getToggleState() ? "On" : "Off"); };
    bypassButton.setButtonText ("Off");
    bypassButton.setColour (juce::TextButton::buttonColourId, juce::Colour (0xff2b2f35));
    bypassButton.setColour (juce::TextButton::buttonOnColourId, juce::Colour (0xff8c2a22));
    addAndMakeVisible (bypassButton);

    leftMeter.setName ("meterL");
    rightMeter.setName ("meterR");
    addAndMakeVisible (leftMeter);
    addAndMakeVisible (rightMeter);

    trackingStatus.setName ("trackingStatus");
    addAndMakeVisible (trackingStatus);

    aboutLines.setName ("about");
    aboutLines.setCreditRightMargin (layout::width - layout::hrtfButton.getX());
    addAndMakeVisible (aboutLines);

    hrtfButton.setName ("hrtf");
    hrtfButton.setButtonText (juce::CharPointer_UTF8 ("HRTF\xe2\x80\xa6"));
    hrtfButton.setTooltip ("Choose the HRTF set: a SOFA file of your own, or the built-in one");
    hrtfButton.setColour (juce::TextButton::buttonColourId, juce::Colour (0xff2b2f35));
    hrtfButton.setColour (juce::TextButton::textColourOffId, juce::Colour (0xffd7d7d7));
    hrtfButton.onClick = [this]
    { makeHrtfMenu().showMenuAsync (juce::PopupMenu::Options().withTargetComponent (hrtfButton)); };
    addAndMakeVisible (hrtfButton);

    auto& tree = monitor.getParameterTree();
    yawAttachment = std::make_unique<SliderAttachment> (tree, ids::yaw, yawKnob);
    pitchAttachment = std::make_unique<SliderAttachment> (tree, ids::pitch, pitchKnob);
    rollAttachment = std::make_unique<SliderAttachment> (tree, ids::roll, rollKnob);
    gainAttachment = std::make_unique<SliderAttachment> (tree, ids::gain, gainKnob);
    inputAttachment = std::make_unique<juce::AudioProcessorValueTreeState::ComboBoxAttachment> (tree, ids::input, inputCombo);
    bypassAttachment = std::make_unique<juce::AudioProcessorValueTreeState::ButtonAttachment> (tree, ids::bypass, bypassButton);

    // Whole units fit the value boxes, as in Corvane; the attachment has just set its own text.
    for (auto* knob : { &yawKnob, &pitchKnob, &rollKnob, &gainKnob })
    {
        const auto suffix = knob == &gainKnob ? juce::String (" dB") : juce::String (juce::CharPointer_UTF8 ("\xc2\xb0"));
        knob->textFromValueFunction = [suffix] (double value)
        { return juce::String (juce::roundToInt (value)) + suffix; };
        knob->updateText();
    }

    setSize (layout::width, layout::height);

    lastTickSeconds = juce::Time::getMillisecondCounterHiRes() * 0.001;
    timerCallback();
    startTimerHz (refreshHz);
}

MonitorEditor::~MonitorEditor()
{
    stopTimer();
    gainKnob.setLookAndFeel (nullptr);
    DefaultLookAndFeelStack::remove (lookAndFeel);
}

void MonitorEditor::setUpKnob (juce::Slider& knob, const juce::String& name)
{
    knob.setName (name);
    knob.setSliderStyle (juce::Slider::RotaryVerticalDrag);
    knob.setTextBoxStyle (juce::Slider::TextBoxLeft, false, 35, 15);
    colourKnob (knob);
    addAndMakeVisible (knob);
}

void MonitorEditor::paint (juce::Graphics& g)
{
    g.fillAll (juce::Colours::black);
    HiDpiImages::draw (g, backgroundImage, 0, 0, layout::width, layout::height, 0, 0, backgroundImage.getWidth(), backgroundImage.getHeight());

    const auto caption = layout::meterCaption;
    HiDpiImages::draw (g, meterCaptionImage, caption.getX(), caption.getY(), caption.getWidth(), caption.getHeight(), 0, 0, meterCaptionImage.getWidth(), meterCaptionImage.getHeight());
}

void MonitorEditor::resized()
{
    const auto reach = layout::headReach;
    headView.setBounds (layout::headCentreX - reach, layout::headCentreY - reach, 2 * reach, 2 * reach);
    const auto around = SourcesAroundHead::reach;
    sourcesAroundHead.setBounds (layout::headCentreX - around, layout::headCentreY - around, 2 * around, 2 * around);

    yawKnob.setBounds (layout::yawKnob);
    pitchKnob.setBounds (layout::pitchKnob);
    rollKnob.setBounds (layout::rollKnob);
    gainKnob.setBounds (layout::gainKnob);
    inputCombo.setBounds (layout::inputCombo);
    bypassButton.setBounds (layout::bypassButton);

    const auto meterHeight = layout::meterBottom - layout::meterTop;
    leftMeter.setBounds (layout::meterX[0], layout::meterTop, layout::meterWidth, meterHeight);
    rightMeter.setBounds (layout::meterX[1], layout::meterTop, layout::meterWidth, meterHeight);

    // Inside the panel, below its heading.
    trackingStatus.setBounds (layout::statusPanel.withTrimmedTop (24).reduced (8, 0).withTrimmedBottom (6));
    aboutLines.setBounds (layout::aboutLines);
    hrtfButton.setBounds (layout::hrtfButton);
}

juce::PopupMenu MonitorEditor::makeHrtfMenu()
{
    const auto status = monitor.getHrtfStatus();
    const auto defaultHrtf = MonitorAudioProcessor::getDefaultHrtf();
    const auto current = juce::String::fromUTF8 (status.source.path.c_str());

    juce::PopupMenu menu;
    menu.addItem (juce::CharPointer_UTF8 ("Choose a SOFA file\xe2\x80\xa6"), [this]
                  { chooseHrtfFile(); });
    menu.addItem (corvane::monitor::HrtfSource::builtInName, true, status.source.builtIn, [this]
                  { monitor.useBuiltInHrtf(); });
    menu.addSeparator();
    menu.addItem ("New instances start with this HRTF", true, status.source.builtIn ? defaultHrtf.isEmpty() : defaultHrtf == current, [this, status]
                  {
                      const auto path = status.source.builtIn ? juce::String() : juce::String::fromUTF8 (status.source.path.c_str());

                      if (! MonitorAudioProcessor::setDefaultHrtf (path))
                          juce::AlertWindow::showMessageBoxAsync (juce::MessageBoxIconType::WarningIcon, "Corvane Monitor", "The settings file could not be written."); });
    return menu;
}

void MonitorEditor::chooseHrtfFile()
{
    const auto status = monitor.getHrtfStatus();
    auto start = juce::File::getSpecialLocation (juce::File::userHomeDirectory);

    if (!status.source.builtIn && juce::File::isAbsolutePath (juce::String::fromUTF8 (status.source.path.c_str())))
        start = juce::File (juce::String::fromUTF8 (status.source.path.c_str())).getParentDirectory();

    hrtfChooser = std::make_unique<juce::FileChooser> ("Choose an HRTF set (SOFA file)", start, "*.sofa");
    hrtfChooser->launchAsync (juce::FileBrowserComponent::openMode | juce::FileBrowserComponent::canSelectFiles, [this] (const juce::FileChooser& chooser)
                              {
                                  const auto file = chooser.getResult();

                                  if (file != juce::File())
                                      monitor.loadHrtfFile (file.getFullPathName()); });
}

void MonitorEditor::showHrtf()
{
    const auto status = monitor.getHrtfStatus();
    juce::String tooltip;

    if (!status.source.builtIn)
        tooltip << juce::String::fromUTF8 (status.source.path.c_str()) << "\nSHA-256 " << corvane::monitor::Sha256::toHex (status.source.hash)
                << "\nElevations " << juce::String (status.source.lowestElevation, 0) << juce::String (juce::CharPointer_UTF8 ("\xc2\xb0 to "))
                << juce::String (status.source.highestElevation, 0) << juce::String (juce::CharPointer_UTF8 ("\xc2\xb0"));

    aboutLines.setCredit (monitor.getHrtfLine(), tooltip);
}

void MonitorEditor::timerCallback()
{
    const auto now = juce::Time::getMillisecondCounterHiRes() * 0.001;
    const auto elapsed = now - lastTickSeconds;
    lastTickSeconds = now;

    leftMeter.push (monitor.takeOutputPeak (0), elapsed);
    rightMeter.push (monitor.takeOutputPeak (1), elapsed);

    // The head tracker sets Yaw, Pitch and Roll without the framework's notifications (see the
    // processor): the head and the knobs follow the parameters themselves.
    auto& tree = monitor.getParameterTree();
    float head[3] {};

    for (auto [knob, id] : { std::pair { &yawKnob, ids::yaw }, std::pair { &pitchKnob, ids::pitch }, std::pair { &rollKnob, ids::roll } })
    {
        if (auto* parameter = tree.getParameter (id))
        {
            const double degrees = parameter->convertFrom0to1 (parameter->getValue());

            head[knob == &yawKnob ? 0 : knob == &pitchKnob ? 1
                                                           : 2] = (float) degrees;

            if (knob == &yawKnob)
                headView.setYaw ((float) degrees);

            if (!knob->isMouseButtonDown() && std::abs (knob->getValue() - degrees) > 1.0e-4)
                knob->setValue (degrees, juce::dontSendNotification);
        }
    }

    // The scene's sources, read by the processor's own thread, turn with the head.
    if (const auto* scene = monitor.getScene())
        scene->copySourcesIfChanged (sceneVersion, sceneSources);

    sourcesAroundHead.show (sceneSources, head[0], head[1], head[2]);

    if (const auto version = monitor.getHrtfVersion(); version != hrtfVersion)
    {
        hrtfVersion = version;
        showHrtf();
    }

    trackingStatus.show (monitor.getHeadTrackingStatus(), monitor.getHeadTrackerMessages(), monitor.getHeadTrackerMessagesRefused(), monitor.getLastProblem());
}
