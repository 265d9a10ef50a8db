// Corvane - first-order ambisonic panner
// Copyright (C) 2026 Kestrune
// SPDX-License-Identifier: GPL-3.0-or-later

#include "ImageComparison.h"
#include "OscBytes.h"

#include "monitor/editor/MonitorEditor.h"
#include "monitor/editor/MonitorLayout.h"
#include "monitor/processor/MonitorAudioProcessor.h"
#include "monitor/processor/MonitorParameterIds.h"
#include "monitor/remote/HeadTrackerEndpoint.h"

#include <BinaryData.h>
#include <gtest/gtest.h>

#include <cmath>

using namespace corvane::test;
namespace ids = corvane::monitor::parameterIds;
namespace layout = corvane::monitor::layout;

namespace
{
class MonitorEditorTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        editor.reset (dynamic_cast<MonitorEditor*> (processor.createEditor()));
        ASSERT_NE (editor, nullptr);
    }

    void setParameter (const char* id, float value)
    {
        auto* parameter = processor.getParameterTree().getParameter (id);
        parameter->setValueNotifyingHost (parameter->convertTo0to1 (value));
        editor->timerCallback();
    }

    template<typename ComponentType>
    ComponentType& child (const juce::String& name)
    {
        for (auto* c : editor->getChildren())
            if (c->getName() == name)
                if (auto* typed = dynamic_cast<ComponentType*> (c))
                    return *typed;

        throw std::runtime_error (("no child " + name).toStdString());
    }

    juce::Image paintEditor (float scale)
    {
        return paintAtScale (editor->getWidth(), editor->getHeight(), scale, [this] (juce::Graphics& g)
                             { editor->paintEntireComponent (g, false); });
    }

    /** Plays a block of a first-order source in front through the processor and returns the
        two ears' peaks, as the editor's meters should take them. */
    std::pair<float, float> playBlock (float amplitude)
    {
        processor.prepareToPlay (48000.0, 512);
        juce::AudioBuffer<float> buffer (4, 512);
        juce::MidiBuffer midi;
        float peaks[2] = {};

        // A few blocks, so that the gain and rotation glides have settled; the last one counts.
        for (int block = 0; block < 8; ++block)
        {
            buffer.clear();

            for (int i = 0; i < buffer.getNumSamples(); ++i)
            {
                const auto s = amplitude * std::sin (0.05f * (float) (block * 512 + i));
                buffer.setSample (0, i, s);
                buffer.setSample (3, i, s); // ambiX X: straight ahead
            }

            processor.takeOutputPeak (0);
            processor.takeOutputPeak (1);
            processor.processBlock (buffer, midi);
        }

        for (int channel = 0; channel < 2; ++channel)
            peaks[channel] = buffer.getMagnitude (channel, 0, buffer.getNumSamples());

        return { peaks[0], peaks[1] };
    }

    juce::ScopedJuceInitialiser_GUI framework;
    MonitorAudioProcessor processor;
    std::unique_ptr<MonitorEditor> editor;
};

/** Where the head faces in a painting: the direction, in screen degrees clockwise from up, from
    the head's centre to the centroid of its two front marks (the only light-blue pixels within
    the head's reach). */
std::optional<double> facingDegrees (const juce::Image& painting, float scale)
{
    const juce::Point<double> centre (layout::headCentreX * scale, layout::headCentreY * scale);
    const auto reach = 30.0 * scale;
    double sumX = 0.0, sumY = 0.0, count = 0.0;

    for (int y = juce::roundToInt (centre.y - reach); y <= juce::roundToInt (centre.y + reach); ++y)
    {
        for (int x = juce::roundToInt (centre.x - reach); x <= juce::roundToInt (centre.x + reach); ++x)
        {
            const auto c = painting.getPixelAt (x, y);

            if (c.getBlue() > 150 && c.getGreen() > 130 && (int) c.getBlue() - (int) c.getRed() > 60)
            {
                sumX += x - centre.x;
                sumY += y - centre.y;
                count += 1.0;
            }
        }
    }

    if (count < 4.0)
        return std::nullopt;

    return juce::radiansToDegrees (std::atan2 (sumX, -sumY));
}

double angleBetween (double a, double b)
{
    return std::abs (std::remainder (a - b, 360.0));
}

void save (const juce::Image& image, const juce::File& file)
{
    file.getParentDirectory().createDirectory();
    file.deleteFile();
    juce::FileOutputStream stream (file);
    ASSERT_TRUE (stream.openedOk()) << file.getFullPathName();
    juce::PNGImageFormat().writeImageToStream (image, stream);
}
} // namespace

//==============================================================================
TEST_F (MonitorEditorTest, TheHeadTurnsLeftForAPositiveYawAtBothScales)
{
    struct Case
    {
        float yaw;
        double screenDegrees; // clockwise from up
    };

    // A head turned to the left has its nose on the left of the screen.
    const Case cases[] { { 0.0f, 0.0 }, { 90.0f, -90.0 }, { -90.0f, 90.0 }, { 30.0f, -30.0 }, { 180.0f, 180.0 } };

    for (const float scale : { 1.0f, 2.0f })
    {
        for (const auto& c : cases)
        {
            SCOPED_TRACE (juce::String (c.yaw) + " degrees at " + juce::String (scale) + "x");
            setParameter (ids::yaw, c.yaw);
            EXPECT_FLOAT_EQ (editor->getHeadView().getYaw(), c.yaw);

            const auto facing = facingDegrees (paintEditor (scale), scale);
            ASSERT_TRUE (facing.has_value());
            EXPECT_LT (angleBetween (*facing, c.screenDegrees), 3.0) << *facing;
        }
    }
}

TEST_F (MonitorEditorTest, TwiceTheScaleDrawsTheDoubleResolutionArtwork)
{
    // The title strip has no components over it: its pixels are the background image's own.
    const auto background = juce::ImageCache::getFromMemory (BinaryData::monitor_background_jpg, BinaryData::monitor_background_jpgSize);
    const auto twin = juce::ImageCache::getFromMemory (BinaryData::monitor_background_2x_jpg, BinaryData::monitor_background_2x_jpgSize);
    ASSERT_EQ (twin.getWidth(), 2 * background.getWidth());

    for (const auto& [scale, artwork] : { std::pair (1, background), std::pair (2, twin) })
    {
        const juce::Rectangle<int> title (0, 0, layout::width * scale, 26 * scale);
        EXPECT_EQ (difference (paintEditor ((float) scale).getClippedImage (title), artwork.getClippedImage (title)), 0.0) << scale;
    }
}

TEST_F (MonitorEditorTest, MetersShowThePeaksTheyAreFed)
{
    const auto [left, right] = playBlock (0.25f);
    ASSERT_GT (left, 0.01f);
    ASSERT_GT (right, 0.01f);

    editor->timerCallback();

    const float expected[2] { 20.0f * std::log10 (left), 20.0f * std::log10 (right) };
    const auto painting = paintEditor (1.0f);

    for (int channel = 0; channel < 2; ++channel)
    {
        SCOPED_TRACE (channel);
        EXPECT_NEAR (editor->getMeter (channel).getShownDb(), expected[channel], 0.01);

        // The bar reaches up to its level on the +10 .. -60 dB scale, and no further.
        const auto x = layout::meterX[channel] + 1;
        const auto barTop = (float) layout::meterTop + (10.0f - expected[channel]) / 70.0f * (float) (layout::meterBottom - layout::meterTop);
        const auto below = painting.getPixelAt (x, juce::roundToInt (barTop) + 2);
        const auto above = painting.getPixelAt (x, juce::roundToInt (barTop) - 3);
        EXPECT_GT (below.getGreen(), 150) << below.toDisplayString (true);
        EXPECT_LT (above.getBrightness(), 0.2f) << above.toDisplayString (true);
    }
}

TEST (MonitorOutputMeter, RisesAtOnceAndFallsSteadily)
{
    juce::ScopedJuceInitialiser_GUI framework;
    OutputMeter meter;
    meter.setSize (3, 154);

    meter.push (0.5f, 0.0);
    EXPECT_NEAR (meter.getShownDb(), -6.02f, 0.01f);

    // Half a second of silence: the bar falls by half the rate, not to the floor.
    meter.push (0.0f, 0.5);
    EXPECT_NEAR (meter.getShownDb(), -6.02f - 0.5f * OutputMeter::fallDbPerSecond, 0.01f);

    meter.push (-1.0f, 0.0);
    EXPECT_FLOAT_EQ (meter.getShownDb(), 0.0f);

    for (const float odd : { std::nanf (""), -std::numeric_limits<float>::infinity(), 1.0e30f })
    {
        meter.push (odd, 1.0);
        EXPECT_TRUE (std::isfinite (meter.getShownDb()));
        EXPECT_GE (meter.getShownDb(), OutputMeter::floorDb);
        EXPECT_LE (meter.getShownDb(), OutputMeter::ceilingDb);
    }

    // A long pause (a suspended timer) empties the bar, never below the floor.
    meter.push (0.0f, 60.0);
    meter.push (0.0f, 60.0);
    EXPECT_FLOAT_EQ (meter.getShownDb(), OutputMeter::floorDb);
}

TEST_F (MonitorEditorTest, StatusShowsWhereTrackingListensWhatArrivedAndTheLastProblem)
{
    const auto& status = editor->getTrackingStatus();
    EXPECT_TRUE (processor.getHeadTrackingStatus().startsWith ("Head tracking: ")) << processor.getHeadTrackingStatus();
    EXPECT_EQ (status.getStatusText(), processor.getHeadTrackingStatus());
    EXPECT_EQ (status.getProblemText(), processor.getLastProblem());

    // The processor's endpoint is the process's: what reaches it shows in the editor.
    const auto endpoint = corvane::monitor::HeadTrackerEndpoint::acquire();
    const auto before = processor.getHeadTrackerMessages(), refusedBefore = processor.getHeadTrackerMessagesRefused();
    const auto yaw = osc::floats ("/corvane/monitor/yaw", { 20.0f });
    endpoint->handleDatagram (yaw.data(), yaw.size());
    endpoint->handleDatagram ("not osc", 7);
    editor->timerCallback();

    EXPECT_EQ (status.getMessagesText(), "Messages received: " + juce::String (before + 2) + " (" + juce::String (refusedBefore + 1) + " refused)");
    EXPECT_TRUE (processor.getLastProblem().isNotEmpty());
    EXPECT_EQ (status.getProblemText(), processor.getLastProblem());
}

TEST_F (MonitorEditorTest, StatusTextFitsThePanelWhenTheTrackerCannotListen)
{
    // The longest status the endpoint gives for a busy port, with a problem under it.
    TrackingStatus status;
    status.setBounds (editor->getTrackingStatus().getBounds());
    status.show ("Head tracking: not listening: port 65535 is in use by another program", 123456, 0, "Head tracking: a datagram that is no OSC packet was ignored");
    EXPECT_LE (status.getNeededHeight(), (float) status.getHeight());

    // The problem is drawn in the warning colour.
    const auto painting = paintAtScale (status.getWidth(), status.getHeight(), 1.0f, [&] (juce::Graphics& g)
                                        { status.paintEntireComponent (g, false); });
    int warm = 0;

    for (int y = 0; y < painting.getHeight(); ++y)
        for (int x = 0; x < painting.getWidth(); ++x)
            if (const auto c = painting.getPixelAt (x, y); c.getAlpha() > 200 && c.getRed() > 200 && c.getBlue() < 120)
                ++warm;

    EXPECT_GT (warm, 50);
}

// Text that does not fit is cut with an ellipsis, never at the panel's edge: a long settings path
// goes over lines, broken after its slashes, until the status must give way; an address longer
// than a line ends the problem's last line shown. The count stays in view.
TEST_F (MonitorEditorTest, TextThatDoesNotFitEndsInAnEllipsis)
{
    TrackingStatus status;
    status.setBounds (editor->getTrackingStatus().getBounds());
    const juce::String ellipsis (juce::CharPointer_UTF8 ("\xe2\x80\xa6"));
    const juce::String path ("/home/somebody/.config/Kestrune/CorvaneMonitor.settings");
    const juce::String longPath ("/home/somebody-with-a-long-name/projects/monitoring/.config/Kestrune/CorvaneMonitor.settings");
    const auto address = "/corvane/monitor/" + juce::String::repeatedString ("yaw", 40);

    // The status in its 13-point font, the count and the problem in 12.
    const auto fitsTheWidth = [&status] (const juce::StringArray& lines)
    {
        float size = 13.0f;
        for (const auto& line : lines)
        {
            size = line.startsWith ("Messages received") ? 12.0f : size;
            if (juce::Font (size).getStringWidthFloat (line) > (float) status.getWidth())
                return false;
        }
        return true;
    };

    // Room for the whole path: every character of it is shown, no ellipsis.
    status.show ("Head tracking: off (oscEnabled is 0 in " + path + ")", 16, 3, {});
    auto lines = status.getShownLines();
    EXPECT_TRUE (fitsTheWidth (lines)) << lines.joinIntoString ("|").toStdString();
    EXPECT_TRUE (lines.joinIntoString ("").contains (path)) << lines.joinIntoString ("|").toStdString();
    EXPECT_FALSE (lines.joinIntoString ("").contains (ellipsis));
    EXPECT_EQ (lines[lines.size() - 1], "Messages received: 16 (3 refused)");

    // A longer path and a problem: both cut, both ending in an ellipsis.
    status.show ("Head tracking: off (oscEnabled is 0 in " + longPath + ")", 16, 3, "Head tracking: " + address + ": not an address of Corvane Monitor");
    lines = status.getShownLines();
    EXPECT_TRUE (fitsTheWidth (lines)) << lines.joinIntoString ("|").toStdString();
    const auto count = lines.indexOf ("Messages received: 16 (3 refused)");
    ASSERT_GT (count, 0) << lines.joinIntoString ("|").toStdString();
    EXPECT_TRUE (lines[count - 1].endsWith (ellipsis)) << lines[count - 1];
    EXPECT_LT (count, lines.size() - 1) << "the problem is shown";
    EXPECT_TRUE (lines[lines.size() - 1].endsWith (ellipsis)) << lines[lines.size() - 1];

    const juce::File artifacts (CORVANE_ARTIFACTS_DIR);
    save (paintAtScale (status.getWidth(), status.getHeight(), 2.0f, [&status] (juce::Graphics& g)
                        {
                            g.fillAll (juce::Colour (0xff23262b));
                            status.paintEntireComponent (g, false); }),
          artifacts.getChildFile ("monitor-tracking-status-cut.png"));
}

TEST_F (MonitorEditorTest, ControlsAreAttachedToTheParameters)
{
    struct Case
    {
        const char* id;
        float value;
        const char* text;
    };

    const Case knobs[] { { ids::yaw, -135.0f, "-135\xc2\xb0" }, { ids::pitch, 45.0f, "45\xc2\xb0" }, { ids::roll, 170.0f, "170\xc2\xb0" }, { ids::gain, -12.0f, "-12 dB" } };

    for (const auto& c : knobs)
    {
        SCOPED_TRACE (c.id);
        auto& knob = child<juce::Slider> (c.id);
        auto* parameter = processor.getParameterTree().getParameter (c.id);

        setParameter (c.id, c.value);
        EXPECT_FLOAT_EQ ((float) knob.getValue(), c.value);
        EXPECT_EQ (knob.getTextFromValue (knob.getValue()), juce::String (juce::CharPointer_UTF8 (c.text)));

        knob.setValue (c.value / 2.0, juce::sendNotificationSync);
        EXPECT_NEAR (parameter->convertFrom0to1 (parameter->getValue()), c.value / 2.0f, 1.0e-3f);

        // A double-click returns to the default, 0.
        EXPECT_TRUE (knob.isDoubleClickReturnEnabled());
        EXPECT_EQ (knob.getDoubleClickReturnValue(), 0.0);
        EXPECT_NEAR (knob.getValueFromText ("10"), 10.0, 1.0e-4);
    }

    auto& input = child<juce::ComboBox> (ids::input);
    ASSERT_EQ (input.getNumItems(), 2);
    EXPECT_EQ (input.getItemText (0), "ambiX");
    EXPECT_EQ (input.getItemText (1), "FuMa");
    input.setSelectedItemIndex (1, juce::sendNotificationSync);
    EXPECT_EQ (processor.getParameterTree().getRawParameterValue (ids::input)->load(), 1.0f);
    setParameter (ids::input, 0.0f);
    EXPECT_EQ (input.getText(), "ambiX");

    auto& bypass = child<juce::Button> (ids::bypass);
    EXPECT_FALSE (bypass.getToggleState());
    EXPECT_EQ (bypass.getButtonText(), "Off");
    EXPECT_TRUE (bypass.getClickingTogglesState());
    bypass.setToggleState (true, juce::sendNotificationSync);
    EXPECT_EQ (bypass.getButtonText(), "On");
    EXPECT_EQ (processor.getParameterTree().getRawParameterValue (ids::bypass)->load(), 1.0f);
}

TEST_F (MonitorEditorTest, AboutLinesNameTheProductVersionMakerAndHrtfCredit)
{
    const auto& about = editor->getAboutLines();
    EXPECT_EQ (about.getProductLabel().getText(), juce::String ("Corvane Monitor ") + JucePlugin_VersionString);
    EXPECT_EQ (about.getWebsiteLink().getURL().toString (false), juce::String (CORVANE_WEBSITE));
    EXPECT_EQ (about.getCreditLabel().getText(), juce::String (MonitorAudioProcessor::hrtfCredit));

    // Both lines fit the editor whole, in the embedded Roboto.
    for (const auto* label : { &about.getProductLabel(), &about.getCreditLabel() })
    {
        EXPECT_EQ (label->getFont().getTypefacePtr()->getName(), "Roboto");
        EXPECT_LE (label->getFont().getStringWidthFloat (label->getText()), (float) label->getWidth()) << label->getText();
    }

    EXPECT_TRUE (editor->getLocalBounds().contains (about.getBoundsInParent()));
}

TEST_F (MonitorEditorTest, ClosingLeavesNothingBehind)
{
    editor.reset();
    auto* processDefault = &juce::LookAndFeel::getDefaultLookAndFeel();

    // While open, its look is the default, so that text resolves to the embedded Roboto.
    editor.reset (dynamic_cast<MonitorEditor*> (processor.createEditor()));
    EXPECT_NE (&juce::LookAndFeel::getDefaultLookAndFeel(), processDefault);
    editor.reset();

    // Closed: the look is the process's again, and the parameters reach no control.
    EXPECT_EQ (&juce::LookAndFeel::getDefaultLookAndFeel(), processDefault);
    auto* yaw = processor.getParameterTree().getParameter (ids::yaw);
    yaw->setValueNotifyingHost (0.75f);
    EXPECT_FLOAT_EQ (yaw->getValue(), 0.75f);
}

TEST_F (MonitorEditorTest, Screenshots)
{
    setParameter (ids::yaw, 35.0f);
    setParameter (ids::pitch, 10.0f);
    setParameter (ids::roll, -5.0f);
    setParameter (ids::gain, -3.0f);
    playBlock (0.3f);

    const auto endpoint = corvane::monitor::HeadTrackerEndpoint::acquire();
    const auto message = osc::floats ("/corvane/monitor/ypr", { 35.0f, 10.0f, -5.0f });
    for (int i = 0; i < 3; ++i)
        endpoint->handleDatagram (message.data(), message.size());
    endpoint->handleDatagram ("not osc", 7);
    editor->timerCallback();

    const juce::File artifacts (CORVANE_ARTIFACTS_DIR);
    save (paintEditor (1.0f), artifacts.getChildFile ("monitor-editor.png"));
    save (paintEditor (2.0f), artifacts.getChildFile ("monitor-editor-2x.png"));
}
