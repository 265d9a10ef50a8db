// Corvane - first-order ambisonic panner
// Copyright (C) 2026 Kestrune
// SPDX-License-Identifier: GPL-3.0-or-later

#include "processor/NumberText.h"
#include "processor/QuellmarAudioProcessor.h"
#include "TestHelpers.h"

#include <gtest/gtest.h>

#include <atomic>
#include <cfloat>
#include <cmath>
#include <functional>
#include <limits>
#include <memory>
#include <thread>
#include <vector>

namespace
{
// Expected angles in the tests are written in turns or half turns; this factor brings them to
// radians for std::sin and std::cos.
constexpr float pi = 3.1415927f;

/** Stands in for the host: records what the processor tells its listeners. */
struct RecordingHost : juce::AudioProcessorListener
{
    // Gesture entries carry the value 0, so begin, set and end share one shape and a whole
    // exchange can be compared as a single vector.
    struct Call
    {
        juce::String what;
        int index;
        float value;
        // The float is compared exactly, so a value has to reach the listener bit for bit as it
        // was sent.
        bool operator== (const Call& other) const { return what == other.what && index == other.index && value == other.value; }
    };

    void audioProcessorParameterChanged (juce::AudioProcessor*, int index, float value) override { calls.push_back ({ "set", index, value }); }
    void audioProcessorChanged (juce::AudioProcessor*, const ChangeDetails&) override {}
    void audioProcessorParameterChangeGestureBegin (juce::AudioProcessor*, int index) override { calls.push_back ({ "begin", index, 0 }); }
    void audioProcessorParameterChangeGestureEnd (juce::AudioProcessor*, int index) override { calls.push_back ({ "end", index, 0 }); }

    std::vector<Call> calls;
};

// A new processor starts with both flags raised, and a raised flag stays up until something lowers
// it. Tests call this right before the action they examine; otherwise a flag left from an earlier
// step would pass for a new one.
void clearFlags (QuellmarAudioProcessor& p)
{
    p.editorNeedsUpdate = false;
    p.sceneNeedsUpdate = false;
}
} // namespace

// GoogleTest builds a new fixture for each test, so values set in one test never reach the next
// and each body starts from the defaults.
class ProcessorParameters : public ::testing::Test
{
protected:
    // Declared before the processor because members are built in order and destroyed in reverse:
    // JUCE's message manager then exists for the processor's whole life.
    juce::ScopedJuceInitialiser_GUI framework;
    QuellmarAudioProcessor processor;
};

TEST_F (ProcessorParameters, FreshInstanceHasTheDefaults)
{
    EXPECT_TRUE (processor.editorNeedsUpdate);
    EXPECT_TRUE (processor.sceneNeedsUpdate);
    EXPECT_EQ (processor.idxOutputConfig, 1);
    EXPECT_EQ (processor.idxDistAttenuationFactor, 0);
    EXPECT_EQ (processor.idxGUI, 0);
    EXPECT_EQ (processor.getWidgetColour().getARGB(), 0xff0b72f2u);
    EXPECT_TRUE (processor.widgetIsVisible);
    EXPECT_EQ (processor.getTargetGain(), 1.0f);
    EXPECT_EQ (processor.getCurrentGain(), 1.0f);
    EXPECT_EQ (processor.getElevationFloor(), 0.0f);

    // Normalised values in index order. The loop checks them both through the calls that take an
    // index and through the parameter objects, which must agree.
    const float defaults[] { 0.5f, 0.5f, 0.25f, 0.0f, 0.9f };
    const char* names[] { "Azimuth", "Elevation", "Distance", "Width", "Gain" };

    // These two checks assert rather than expect, because the loop dereferences
    // getParameters()[i], and a JUCE array returns a null pointer for an index past its end.
    ASSERT_EQ (processor.getNumParameters(), 5);
    ASSERT_EQ (processor.getParameters().size(), 5);

    for (int i = 0; i < 5; ++i)
    {
        EXPECT_EQ (processor.getParameter (i), defaults[i]);
        EXPECT_EQ (processor.getParameterDefaultValue (i), defaults[i]);
        EXPECT_EQ (processor.getParameterName (i), names[i]);
        // The argument is the maximum length; 100 is longer than any of the names, so nothing is
        // cut off.
        EXPECT_EQ (processor.getParameters()[i]->getName (100), names[i]);
        EXPECT_EQ (processor.getParameters()[i]->getDefaultValue(), defaults[i]);
        EXPECT_EQ (processor.getParameters()[i]->getLabel(), "");
    }

    EXPECT_EQ (processor.getParameterText (4), "0.9");
    // Indices past the end or below zero are answered with empty text or 0.
    EXPECT_EQ (processor.getParameterName (7), "");
    EXPECT_EQ (processor.getParameterText (7), "");
    EXPECT_EQ (processor.getParameter (7), 0.0f);
    EXPECT_EQ (processor.getParameter (-1), 0.0f);

    // Both encoders: azimuth 0 turns, elevation 0, distance 0.25 with exponent 0 (gain 0.5), ambiX.
    for (const auto* encoder : { &processor.getFirstEncoder(), &processor.getSecondEncoder() })
    {
        EXPECT_EQ (encoder->getAzimuthCosine(), 1.0f);
        EXPECT_EQ (encoder->getAzimuthSine(), 0.0f);
        EXPECT_EQ (encoder->getElevationSine(), 0.0f);
        EXPECT_EQ (encoder->getDistanceGain(), 0.5f);
        EXPECT_EQ (encoder->getAttenuationExponent(), 0.0f);
        // In this convention W carries the distance gain unscaled; with output configuration 0 it
        // is multiplied by 0.70710677, as FlagsFollowTheirRules checks.
        EXPECT_EQ (encoder->getWTarget(), 0.5f);
        EXPECT_EQ (encoder->getTargetOfOutput (3), 0.5f);  // X last in ambiX
    }
}

TEST_F (ProcessorParameters, TextHasAtMostSixSignificantDigits)
{
    // The layout is that of printf's %g. 0.0001 has the exponent -4 and is still written out,
    // while 1e-5 switches to scientific form. 123456.7 rounds to six digits, but 1234567 needs
    // seven before the point and becomes 1.23457e+06.
    const std::pair<float, const char*> cases[] {
        { 0.9f, "0.9" },          { 0.25f, "0.25" },       { 1.0f, "1" },
        { 0.0f, "0" },            { 0.1234567f, "0.123457" }, { 1e-5f, "1e-05" },
        { 0.0001f, "0.0001" },    { 123456.7f, "123457" }, { 1234567.0f, "1.23457e+06" },
        { -0.5f, "-0.5" },
    };

    for (const auto& [value, text] : cases)
    {
        // The cases include -0.5 and 1234567, so this also relies on finite values outside 0..1
        // being stored without clamping.
        processor.setParameter (QuellmarAudioProcessor::widthIndex, value);
        EXPECT_EQ (processor.getParameterText (QuellmarAudioProcessor::widthIndex), text);
        EXPECT_EQ (processor.getParameters()[QuellmarAudioProcessor::widthIndex]->getCurrentValueAsText(), text);
    }
}

TEST_F (ProcessorParameters, GainLawSpansMinus90ToPlus10Decibels)
{
    // The law is decibels = 100 * value - 90 and gain = 10^(decibels / 20). For example 0.7 gives
    // -20 dB, which is 0.1, and 0 gives -90 dB, which is 10^-4.5 or about 3.16e-5.
    const std::pair<float, float> cases[] {
        { 0.9f, 1.0f },  // exactly unity
        { 0.0f, 3.1622776e-5f },
        { 1.0f, 3.1622776f },
        { 0.7f, 0.1f },
        { -0.099f, 1.0115795e-5f },  // -99.9 dB still passes
        { -0.1f, 0.0f },  // -100 dB and below is silence
        { -3.0f, 0.0f },
    };

    for (const auto& [value, gain] : cases)
    {
        processor.setParameter (QuellmarAudioProcessor::gainIndex, value);
        // The tolerance is relative, because the gains span five decades. For an expected gain of
        // 0 it shrinks to 0 as well, so silence has to be exactly zero and not merely very small.
        EXPECT_NEAR (processor.getTargetGain(), gain, gain * 1e-5f) << "Gain " << value;
    }

    // Unity is checked again without tolerance: the default Gain must leave the signal's level
    // exactly as it is.
    processor.setParameter (QuellmarAudioProcessor::gainIndex, 0.9f);
    EXPECT_EQ (processor.getTargetGain(), 1.0f);

    // Finite values outside 0..1 are applied as they are: Gain 5 is +410 dB. Past about +770 dB
    // the power overflows, and the gain stays at the largest float instead of infinity.
    processor.setParameter (QuellmarAudioProcessor::gainIndex, 5.0f);
    EXPECT_NEAR (processor.getTargetGain(), 3.1622776e20f, 1e15f);
    // 9 maps to +810 dB, a factor of 10^40.5, while the largest float is about 3.4e38.
    processor.setParameter (QuellmarAudioProcessor::gainIndex, 9.0f);
    EXPECT_EQ (processor.getTargetGain(), FLT_MAX);
}

TEST_F (ProcessorParameters, ValuesThatAreNotNumbersAreIgnoredOnEveryPath)
{
    // A host's automation (through the parameter object or the plain call) and the GUI's
    // notifying path: NaN and infinities leave the value, the encoders and the flags as they
    // were, and the host hears nothing of them.
    RecordingHost host;
    // The processor belongs to the fixture and outlives this local listener, so the listener is
    // removed before the body ends; otherwise the processor would be left with a dangling pointer.
    processor.addListener (&host);

    // Each value differs from its parameter's default, so a rejected write that fell back to the
    // default would show up as well as one that stored the bad number.
    const float values[] { 0.3f, 0.6f, 0.2f, 0.7f, 0.65f };
    for (int index = 0; index < 5; ++index)
        processor.setParameter (index, values[index]);

    // Each entry wraps one way of writing a parameter behind the same signature, so the loop below
    // can put every bad value through every path and name the path in a failure.
    const std::pair<const char*, std::function<void (int, float)>> paths[] {
        { "setParameter", [&] (int i, float v)
          { processor.setParameter (i, v); } },
        { "parameter object", [&] (int i, float v)
          { processor.getParameters()[i]->setValue (v); } },
        { "notifying", [&] (int i, float v)
          { processor.setParameterNotifyingHost (i, v); } },
    };

    // Values derived from the parameters are recorded before the bad writes. The exact comparisons
    // afterwards also catch a NaN, since NaN compares unequal to everything.
    const float azimuthSine = processor.getFirstEncoder().getAzimuthSine();
    const float distanceGain = processor.getFirstEncoder().getDistanceGain();
    const float elevationSine = processor.getSecondEncoder().getElevationSine();
    const float targetGain = processor.getTargetGain();

    for (const auto& [path, set] : paths)
    {
        for (const float bad : { std::numeric_limits<float>::quiet_NaN(), std::numeric_limits<float>::infinity(), -std::numeric_limits<float>::infinity() })
        {
            for (int index = 0; index < 5; ++index)
            {
                clearFlags (processor);
                set (index, bad);
                EXPECT_EQ (processor.getParameter (index), values[index]) << path << ", " << bad << ", parameter " << index;
                EXPECT_FALSE (processor.editorNeedsUpdate) << path;
                EXPECT_FALSE (processor.sceneNeedsUpdate) << path;
            }
        }
    }

    EXPECT_EQ (processor.getFirstEncoder().getAzimuthSine(), azimuthSine);
    EXPECT_EQ (processor.getFirstEncoder().getDistanceGain(), distanceGain);
    EXPECT_EQ (processor.getSecondEncoder().getElevationSine(), elevationSine);
    EXPECT_EQ (processor.getTargetGain(), targetGain);
    EXPECT_TRUE (host.calls.empty());

    // A finite azimuth so large that its angle overflows leaves the direction as it was.
    processor.setParameter (QuellmarAudioProcessor::azimuthIndex, 3.0e38f);
    EXPECT_EQ (processor.getParameter (QuellmarAudioProcessor::azimuthIndex), 3.0e38f);
    EXPECT_EQ (processor.getFirstEncoder().getAzimuthSine(), azimuthSine);

    // The audio stays finite.
    juce::AudioBuffer<float> buffer (4, 512);
    juce::MidiBuffer midi;
    // The block is processed in place: channels 0 and 1 hold the two sources on entry, and all
    // four channels are checked as output. The buffer therefore has to be cleared and refilled
    // each time, or the previous output would become the next input.
    for (int block = 0; block < 10; ++block)
    {
        buffer.clear();
        for (int channel = 0; channel < 2; ++channel)
            juce::FloatVectorOperations::fill (buffer.getWritePointer (channel), 0.5f, 512);
        processor.processBlock (buffer, midi);
        // An assertion ends the test at the first bad sample instead of reporting up to 2048
        // failures per block.
        for (int channel = 0; channel < 4; ++channel)
            for (int i = 0; i < 512; ++i)
                ASSERT_TRUE (std::isfinite (buffer.getSample (channel, i))) << channel << ", " << i;
    }

    processor.removeListener (&host);
}

TEST_F (ProcessorParameters, CloseSourcesRiseTowardsStraightUp)
{
    // In these cases the floor is 1 - distance / 0.25, and the encoder gets the larger of floor
    // and elevation, less 0.5, in half turns. Distance 0.1 gives a floor of 0.6; with elevation
    // 0.5 the floor wins, and 0.6 - 0.5 = 0.1 half turns, or 18 degrees up.
    struct Case
    {
        float distance, elevation, floor, encoderHalfTurns;
    };

    const Case cases[] {
        { 0.1f, 0.5f, 0.6f, 0.1f },   // the floor wins, the parameter keeps its value
        { 0.0f, 0.2f, 1.0f, 0.5f },   // distance 0 is straight up whatever the elevation
        { 0.25f, 0.3f, 0.0f, -0.2f }, // exactly 1 m: no floor
        { 0.1f, 0.9f, 0.6f, 0.4f },   // above the floor the elevation wins
        { 0.1f, 0.6f, 0.6f, 0.1f },   // equal to the floor: the same angle either way
    };

    for (const auto& c : cases)
    {
        // Elevation is set first, while the previous case's distance still applies, so the
        // distance change has to re-apply the stored elevation. In the third case 0.3 arrives
        // under a floor of 1 and must take effect once distance 0.25 lowers the floor to 0.
        processor.setParameter (QuellmarAudioProcessor::elevationIndex, c.elevation);
        processor.setParameter (QuellmarAudioProcessor::distanceIndex, c.distance);

        EXPECT_NEAR (processor.getElevationFloor(), c.floor, 1e-6f);
        // The floor affects only what the encoders receive; the parameter still reads back as it
        // was written.
        EXPECT_EQ (processor.getParameter (QuellmarAudioProcessor::elevationIndex), c.elevation);

        for (const auto* encoder : { &processor.getFirstEncoder(), &processor.getSecondEncoder() })
            EXPECT_NEAR (encoder->getElevationSine(), std::sin (c.encoderHalfTurns * pi), 1e-6f)
                << "distance " << c.distance << ", elevation " << c.elevation;
    }
}

TEST_F (ProcessorParameters, WidthSpreadsTheTwoAzimuths)
{
    // The angles are 0.5 - azimuth plus or minus width / 4, in turns. Azimuth 0.75 with width 0.5
    // gives -0.25 with a spread of 0.125 either way, so -0.125 for the first source and -0.375 for
    // the second.
    struct Case
    {
        float azimuth, width, firstTurns, secondTurns;
    };

    const Case cases[] {
        { 0.5f, 1.0f, 0.25f, -0.25f },  // half a turn apart; the first source gets the larger angle
        { 0.0f, 0.0f, 0.5f, 0.5f },
        { 1.0f, 0.0f, -0.5f, -0.5f },
        { 0.75f, 0.5f, -0.125f, -0.375f },
    };

    for (const auto& c : cases)
    {
        processor.setParameter (QuellmarAudioProcessor::azimuthIndex, c.azimuth);
        processor.setParameter (QuellmarAudioProcessor::widthIndex, c.width);

        const auto& first = processor.getFirstEncoder();
        const auto& second = processor.getSecondEncoder();
        // Sine and cosine are both compared because either alone fits two directions. They also
        // make the check independent of whole turns: 0.5 and -0.5 are the same direction.
        EXPECT_NEAR (first.getAzimuthCosine(), std::cos (c.firstTurns * 2 * pi), 1e-6f);
        EXPECT_NEAR (first.getAzimuthSine(), std::sin (c.firstTurns * 2 * pi), 1e-6f);
        EXPECT_NEAR (second.getAzimuthCosine(), std::cos (c.secondTurns * 2 * pi), 1e-6f);
        EXPECT_NEAR (second.getAzimuthSine(), std::sin (c.secondTurns * 2 * pi), 1e-6f);
    }
}

TEST_F (ProcessorParameters, FlagsFollowTheirRules)
{
    clearFlags (processor);
    processor.setParameter (5, 0.3f);
    processor.setParameter (-1, 0.3f);
    EXPECT_FALSE (processor.editorNeedsUpdate);
    EXPECT_FALSE (processor.sceneNeedsUpdate);

    for (int index = 0; index < 5; ++index)
    {
        // Lowering the flags for every index keeps one parameter's change from hiding another that
        // raises nothing.
        clearFlags (processor);
        processor.setParameter (index, 0.3f);
        EXPECT_TRUE (processor.editorNeedsUpdate) << index;
        EXPECT_TRUE (processor.sceneNeedsUpdate) << index;
    }

    clearFlags (processor);
    // The output convention changes how W is scaled, not where the sources are, so only the editor
    // flag goes up.
    processor.setIdxOutputConfig (0);
    EXPECT_TRUE (processor.editorNeedsUpdate);
    EXPECT_FALSE (processor.sceneNeedsUpdate);
    EXPECT_EQ (processor.getFirstEncoder().getWTarget(), 0.70710677f * processor.getFirstEncoder().getDistanceGain());

    clearFlags (processor);
    // Writing back the current choice counts as no change, so neither flag may rise.
    processor.setIdxDistAttenuationFactor (processor.idxDistAttenuationFactor);
    EXPECT_FALSE (processor.editorNeedsUpdate);
    EXPECT_FALSE (processor.sceneNeedsUpdate);
}

TEST_F (ProcessorParameters, AttenuationChoiceReappliesTheDistance)
{
    // Exponent 0 makes the gain independent of distance: it is 0.5 here at the far end, just as at
    // the default distance of 0.25.
    processor.setParameter (QuellmarAudioProcessor::distanceIndex, 1.0f);
    EXPECT_EQ (processor.getFirstEncoder().getDistanceGain(), 0.5f);  // "Off"

    clearFlags (processor);
    // The Distance parameter is not touched again, so the setter itself has to recompute both
    // encoders. With exponent 1 the gain at this distance falls to a tenth, from 0.5 to 0.05.
    processor.setIdxDistAttenuationFactor (3);  // exponent 1
    EXPECT_EQ (processor.idxDistAttenuationFactor, 3);
    EXPECT_EQ (processor.getFirstEncoder().getDistanceGain(), 0.05f);
    EXPECT_EQ (processor.getSecondEncoder().getDistanceGain(), 0.05f);
    EXPECT_TRUE (processor.editorNeedsUpdate);
    EXPECT_TRUE (processor.sceneNeedsUpdate);

    processor.setIdxDistAttenuationFactor (9);  // unchecked, as a hand-edited project may hold
    // Index 3 gave exponent 1 and index 9 gives 3, so the exponent is a third of the index and
    // goes on growing without a clamp.
    EXPECT_FLOAT_EQ (processor.getFirstEncoder().getAttenuationExponent(), 3.0f);
}

TEST_F (ProcessorParameters, HostAndGuiReachTheSameCodePath)
{
    RecordingHost host;
    processor.addListener (&host);

    // Host automation through the parameter object.
    auto* azimuth = processor.getParameters()[QuellmarAudioProcessor::azimuthIndex];
    clearFlags (processor);
    // In JUCE, setValue is the direction from host to processor, while setValueNotifyingHost is
    // the one that also informs listeners.
    azimuth->setValue (0.75f);
    EXPECT_EQ (processor.getParameter (0), 0.75f);
    EXPECT_TRUE (processor.editorNeedsUpdate);
    // Azimuth 0.75 is 0.5 - 0.75 = -0.25 turns, whose sine is -1. Width is still 0, so the first
    // source is not shifted from it.
    EXPECT_NEAR (processor.getFirstEncoder().getAzimuthSine(), -1.0f, 1e-6f);
    EXPECT_TRUE (host.calls.empty());  // the host set it: nothing echoes back

    // The GUI: gestures around notifying calls.
    processor.beginParameterChangeGesture (0);
    processor.beginParameterChangeGesture (1);
    // One call sets both parameters and must send two notices, azimuth before elevation, because
    // the expected list is compared in order.
    processor.setDirectionNotifyingHost (0.25f, 0.6f);
    processor.endParameterChangeGesture (0);
    processor.endParameterChangeGesture (1);
    processor.setParameterNotifyingHost (9, 0.5f);  // no such parameter: ignored

    const std::vector<RecordingHost::Call> expected {
        { "begin", 0, 0 }, { "begin", 1, 0 }, { "set", 0, 0.25f }, { "set", 1, 0.6f }, { "end", 0, 0 }, { "end", 1, 0 },
    };
    EXPECT_EQ (host.calls, expected);
    EXPECT_EQ (processor.getParameter (0), 0.25f);
    EXPECT_EQ (processor.getParameter (1), 0.6f);

    processor.removeListener (&host);
}

TEST_F (ProcessorParameters, ProgramsAndChannelNames)
{
    EXPECT_EQ (processor.getName(), "Corvane");
    EXPECT_EQ (processor.getNumPrograms(), 1);
    EXPECT_EQ (processor.getCurrentProgram(), 0);
    EXPECT_EQ (processor.getProgramName (0), "Default");
    // There is a single program, and an index beyond it gets the same name.
    EXPECT_EQ (processor.getProgramName (3), "Default");
    // Channel indices count from 0, but the names shown count from 1.
    EXPECT_EQ (processor.getInputChannelName (1), "2");
    EXPECT_EQ (processor.getOutputChannelName (3), "4");
    EXPECT_TRUE (processor.isInputChannelStereoPair (0));
    EXPECT_TRUE (processor.isOutputChannelStereoPair (2));
    EXPECT_TRUE (processor.acceptsMidi());
    EXPECT_FALSE (processor.producesMidi());
    EXPECT_FALSE (processor.silenceInProducesSilenceOut());
    EXPECT_EQ (processor.getTailLengthSeconds(), 0.0);
    EXPECT_TRUE (processor.hasEditor());
}

TEST_F (ProcessorParameters, WritersOnTwoThreadsEndOnTheLatestValues)
{
    // Automation of the Azimuth on one thread and of the Width on another: each change re-applies
    // both to the encoders, and the pass that finishes last must have read both latest values.
    const auto expectEncodersFollowTheParameters = [this] (int round)
    {
        // A second processor is given the same final values from one thread and serves as the
        // reference. Both run the same float arithmetic, so the comparison can be exact.
        QuellmarAudioProcessor alone;
        alone.setParameter (QuellmarAudioProcessor::widthIndex, processor.getParameter (QuellmarAudioProcessor::widthIndex));
        alone.setParameter (QuellmarAudioProcessor::azimuthIndex, processor.getParameter (QuellmarAudioProcessor::azimuthIndex));

        for (const auto& [ours, theirs] : { std::pair (&processor.getFirstEncoder(), &alone.getFirstEncoder()), std::pair (&processor.getSecondEncoder(), &alone.getSecondEncoder()) })
        {
            // A failed assertion returns only from this lambda, which is why it returns nothing;
            // the remaining rounds still run, and the message tells which one failed.
            ASSERT_EQ (ours->getAzimuthCosine(), theirs->getAzimuthCosine()) << "round " << round;
            ASSERT_EQ (ours->getAzimuthSine(), theirs->getAzimuthSine()) << "round " << round;
        }
    };

    for (int round = 0; round < 100; ++round)
    {
        // Both start together and write as fast as they can, so their last writes meet.
        std::atomic<int> ready { 0 };
        // Each thread counts itself in and spins until both have arrived. Spinning rather than
        // sleeping lets them leave almost together, and the counter is new in every round because
        // one already at 2 would hold nobody back.
        const auto startTogether = [&ready]
        {
            ready.fetch_add (1);

            while (ready.load() < 2)
            {
            }
        };

        std::thread width ([this, round, &startTogether]
                           {
                               startTogether();

                               // Successive values always differ, so no write repeats the one
                               // before. The cycles of 7 and 11 have no common factor, so the
                               // first 77 rounds end on 77 different pairs of width and azimuth.
                               for (int i = 0; i < 100; ++i)
                                   processor.setParameter (QuellmarAudioProcessor::widthIndex, (float) ((round + i) % 7) / 7.0f); });

        startTogether();

        for (int i = 0; i < 100; ++i)
            processor.setParameter (QuellmarAudioProcessor::azimuthIndex, (float) ((round * 3 + i) % 11) / 11.0f);

        // The join comes before the comparison so that no write is still running, and before the
        // round's locals, which the thread uses by reference, go out of scope.
        width.join();
        expectEncodersFollowTheParameters (round);
    }
}

namespace
{
/** Counts the host's notices that a setting outside the parameters changed. */
struct StateChangeCounter : juce::AudioProcessorListener
{
    void audioProcessorParameterChanged (juce::AudioProcessor*, int, float) override {}
    // JUCE sends this callback for several kinds of change, such as latency or program, so only
    // those marked as non-parameter state are counted.
    void audioProcessorChanged (juce::AudioProcessor*, const ChangeDetails& details) override { notices += details.nonParameterStateChanged ? 1 : 0; }

    int notices = 0;
};
} // namespace

TEST_F (ProcessorParameters, SavedSettingsTellTheHostWhenTheyChange)
{
    StateChangeCounter host;
    processor.addListener (&host);

    struct Case
    {
        const char* name;
        std::function<void (QuellmarAudioProcessor&)> change;
    };

    // Each value differs from a new processor's, so the first call is a real change. For the
    // colour and the visibility a plain assignment has to be enough to send the notice.
    const Case cases[] {
        { "output convention", [] (QuellmarAudioProcessor& p) { p.setIdxOutputConfig (0); } },
        { "distance attenuation", [] (QuellmarAudioProcessor& p) { p.setIdxDistAttenuationFactor (3); } },
        { "colour", [] (QuellmarAudioProcessor& p) { p.widgetColour = 0xff20c040; } },
        { "presence in the scene", [] (QuellmarAudioProcessor& p) { p.widgetIsVisible = false; } },
    };

    for (const auto& c : cases)
    {
        host.notices = 0;
        c.change (processor);
        // No messages are delivered in between, so a change made on the message thread has to be
        // reported before the call returns.
        EXPECT_EQ (host.notices, 1) << c.name;

        c.change (processor);  // the same value again is no change
        EXPECT_EQ (host.notices, 1) << c.name;
    }

    // A parameter reaches the host through its own notice.
    host.notices = 0;
    processor.setParameterNotifyingHost (QuellmarAudioProcessor::gainIndex, 0.5f);
    EXPECT_EQ (host.notices, 0);

    // The host restoring a project is told nothing, even where the state differs.
    QuellmarAudioProcessor fresh;
    juce::MemoryBlock freshState;
    fresh.getStateInformation (freshState);
    processor.setStateInformation (freshState.getData(), (int) freshState.getSize());
    // This proves that the restore really took effect, the loop having left the convention at 0.
    // Without it, the absence of notices would mean nothing.
    ASSERT_EQ (processor.idxOutputConfig, 1);
    EXPECT_EQ (host.notices, 0);

    // From another thread the notice arrives on the message thread, once for a burst.
    std::thread remote ([this]
                        {
                            // The restore put all three settings back to their defaults, so each
                            // of these writes is a genuine change, and the single notice counted
                            // later really does stand for three.
                            processor.setIdxOutputConfig (0);
                            processor.widgetIsVisible = false;
                            processor.setIdxDistAttenuationFactor (2); });
    remote.join();
    // The writes are finished, yet the message thread has not run its queue, so nothing may have
    // been counted so far.
    EXPECT_EQ (host.notices, 0);

    corvane::test::deliverPendingMessages();
    EXPECT_EQ (host.notices, 1);

    // A notice still on its way when the processor goes reaches nothing.
    auto gone = std::make_unique<QuellmarAudioProcessor>();
    // Joining at once ensures the change was made before the processor is destroyed. Delivering
    // messages afterwards then exercises a notice whose sender no longer exists.
    std::thread ([&gone] { gone->setIdxOutputConfig (0); }).join();
    gone.reset();
    corvane::test::deliverPendingMessages();

    processor.removeListener (&host);
}

TEST (NumberText, ReadsTheLeadingNumberOfAnyText)
{
    // Reading stops at the first character that cannot continue the number, so a decimal comma
    // ends 12,5 at 12. Text without a leading number gives 0, and so do the words inf and nan.
    // Exponents that are too large give an infinity with the sign kept, even where the exponent
    // itself would overflow a 32-bit integer; those that are too small give 0.
    const std::pair<const char*, double> cases[] {
        { "0.9", 0.9 },          { "  -2.5e1xyz", -25.0 }, { "+.5", 0.5 },     { "5.", 5.0 },
        { "abc", 0.0 },          { "", 0.0 },              { "-", 0.0 },       { "1e2222222222", HUGE_VAL },
        { "-1e999", -HUGE_VAL }, { "1e-999", 0.0 },        { "inf", 0.0 },     { "nan", 0.0 },
        { "12,5", 12.0 },
    };

    for (const auto& [text, value] : cases)
        EXPECT_EQ (corvane::readLeadingNumber (text), value) << text;

    // Too small for a double without any exponent.
    EXPECT_EQ (corvane::readLeadingNumber ("0." + juce::String::repeatedString ("0", 400) + "1"), 0.0);
}
