// Corvane - first-order ambisonic panner
// Copyright (C) 2026 Kestrune
// SPDX-License-Identifier: GPL-3.0-or-later

#include "AutomationScript.h"
#include "RenderOptions.h"
#include "Renderer.h"

#include <gtest/gtest.h>

#include <juce_audio_formats/juce_audio_formats.h>
#include <juce_events/juce_events.h>

using namespace corvane::render;

namespace
{
class RenderFixture : public ::testing::Test
{
protected:
    void SetUp() override
    {
        folder = juce::File::createTempFile ("corvane-render-test");
        ASSERT_TRUE (folder.createDirectory());
    }

    void TearDown() override { folder.deleteRecursively(); }

    juce::File writeSignal (const juce::String& name, juce::AudioFormat& format, int numChannels, int numSamples, double rate, std::function<float (int, int)> sample, int bits = 24)
    {
        auto file = folder.getChildFile (name);
        auto stream = file.createOutputStream();
        std::unique_ptr<juce::AudioFormatWriter> writer (format.createWriterFor (stream.get(), rate, (unsigned) numChannels, bits, {}, 0));
        EXPECT_NE (writer, nullptr);
        stream.release();

        juce::AudioBuffer<float> buffer (numChannels, numSamples);
        for (int c = 0; c < numChannels; ++c)
            for (int i = 0; i < numSamples; ++i)
                buffer.setSample (c, i, sample (c, i));

        writer->writeFromAudioSampleBuffer (buffer, 0, numSamples);
        return file;
    }

    juce::File writeWav (const juce::String& name, int numChannels, int numSamples, std::function<float (int, int)> sample)
    {
        juce::WavAudioFormat wav;
        return writeSignal (name, wav, numChannels, numSamples, 44100.0, std::move (sample), 32);
    }

    /** Reads a whole file back; empty when it is missing or unreadable. */
    static juce::AudioBuffer<float> readBack (const juce::File& file, double* rate = nullptr, int* bits = nullptr)
    {
        juce::WavAudioFormat wav;
        std::unique_ptr<juce::AudioFormatReader> reader (wav.createReaderFor (file.createInputStream().release(), true));

        if (reader == nullptr)
            return {};

        if (rate != nullptr)
            *rate = reader->sampleRate;
        if (bits != nullptr)
            *bits = (int) reader->bitsPerSample;

        juce::AudioBuffer<float> buffer ((int) reader->numChannels, (int) reader->lengthInSamples);
        reader->read (&buffer, 0, buffer.getNumSamples(), 0, true, true);
        return buffer;
    }

    RenderResult run (const juce::StringArray& arguments)
    {
        auto parsed = parseRenderOptions (arguments);
        EXPECT_EQ (parsed.error, "");
        return Renderer::render (parsed.options);
    }

    juce::ScopedJuceInitialiser_GUI framework;
    juce::File folder;
};
} // namespace

TEST_F (RenderFixture, DemoWithoutArgumentsWritesFourChannelFloatWav)
{
    const auto output = folder.getChildFile ("demo.wav");
    const auto result = run ({ "-o", output.getFullPathName() });
    ASSERT_TRUE (result.succeeded()) << result.error;

    double rate = 0;
    int bits = 0;
    const auto audio = readBack (output, &rate, &bits);
    EXPECT_EQ (audio.getNumChannels(), 4);
    EXPECT_EQ (audio.getNumSamples(), 384000);
    EXPECT_EQ (rate, 48000.0);
    EXPECT_EQ (bits, 32);
    EXPECT_GT (audio.getMagnitude (0, 0, audio.getNumSamples()), 0.1f);

    // The demo circles: the side channel Y is used both ways.
    auto range = audio.findMinMax (1, 0, audio.getNumSamples());
    EXPECT_LT (range.getStart(), -0.05f);
    EXPECT_GT (range.getEnd(), 0.05f);
}

TEST_F (RenderFixture, MonoInputGetsTheEncoderGains)
{
    const auto input = writeWav ("tone.wav", 1, 20000, [] (int, int i)
                                 { return 0.5f * std::sin ((float) i * 0.05f); });
    const auto result = run ({ input.getFullPathName(), "--azimuth", "90", "--distance", "1", "--format", "fuma", "--block-size", "333" });
    ASSERT_TRUE (result.succeeded()) << result.error;
    EXPECT_EQ (result.report.output, folder.getChildFile ("tone-bformat.wav"));

    double rate = 0;
    const auto audio = readBack (result.report.output, &rate);
    ASSERT_EQ (audio.getNumChannels(), 4);
    EXPECT_EQ (rate, 44100.0);

    // Right at 1 m: two encoders each with W 0.70710677 x 0.5 and Y -0.5 (FuMa W X Y Z).
    for (int i = 15000; i < 20000; i += 97)
    {
        const float x = 0.5f * std::sin ((float) i * 0.05f);
        EXPECT_NEAR (audio.getSample (0, i), 0.70710677f * x, 1e-6f);
        EXPECT_NEAR (audio.getSample (1, i), 0.0f, 1e-6f);
        EXPECT_NEAR (audio.getSample (2, i), -x, 1e-6f);
    }
}

// Headphone output: two channels as long as the input, lined up with it (the decoder's latency
// taken out), a source on the right louder at the right ear, and in front of a head turned left
// louder at the right ear too; the same in FuMa.
TEST_F (RenderFixture, BinauralOutputIsHeardWhereTheSourceIs)
{
    const auto input = writeWav ("click.wav", 1, 20000, [] (int, int i)
                                 { return i == 10000 ? 1.0f : 0.0f; });

    struct Case
    {
        juce::StringArray arguments;
        int louder; // 0 left, 1 right
    };

    const Case cases[] {
        { { "--azimuth", "90" }, 1 },
        { { "--azimuth", "-90", "--format", "fuma" }, 0 },
        { { "--azimuth", "0", "--head-yaw", "90" }, 1 },
        { { "--azimuth", "0", "--head-yaw", "-90", "--block-size", "7" }, 0 },
    };

    for (const auto& c : cases)
    {
        auto arguments = c.arguments;
        arguments.addArray ({ input.getFullPathName(), "--binaural", "-o", folder.getChildFile ("out.wav").getFullPathName() });
        const auto result = run (arguments);
        ASSERT_TRUE (result.succeeded()) << result.error;

        const auto audio = readBack (result.report.output);
        ASSERT_EQ (audio.getNumChannels(), 2);
        ASSERT_EQ (audio.getNumSamples(), 20000);

        const auto rms = [&audio] (int channel)
        { return audio.getRMSLevel (channel, 9900, 400); };
        EXPECT_GT (rms (c.louder), 1.5f * rms (1 - c.louder)) << c.arguments.joinIntoString (" ");

        // The click's sound starts where the click is, not a latency later.
        EXPECT_GT (audio.getMagnitude (c.louder, 9990, 30), 0.1f * audio.getMagnitude (c.louder, 0, 20000)) << c.arguments.joinIntoString (" ");
        EXPECT_LT (audio.getMagnitude (c.louder, 0, 9960), 1.0e-3f) << c.arguments.joinIntoString (" ");
    }
}

TEST_F (RenderFixture, StereoFlacAndAiffInputsAndTwentyFourBitOutput)
{
    juce::FlacAudioFormat flac;
    juce::AiffAudioFormat aiff;
    const auto left = [] (int c, int)
    { return c == 0 ? 0.25f : 0.0f; };

    for (auto* format : std::initializer_list<juce::AudioFormat*> { &flac, &aiff })
    {
        const auto input = writeSignal ("in" + format->getFileExtensions()[0], *format, 2, 30000, 96000.0, left);
        const auto output = folder.getChildFile ("out-" + format->getFormatName() + ".wav");
        const auto result = run ({ input.getFullPathName(), "--width", "100", "--bits", "24", "--output", output.getFullPathName() });
        ASSERT_TRUE (result.succeeded()) << result.error;

        double rate = 0;
        int bits = 0;
        const auto audio = readBack (output, &rate, &bits);
        EXPECT_EQ (rate, 96000.0);
        EXPECT_EQ (bits, 24);
        EXPECT_NEAR (audio.getSample (0, 29000), 0.125f, 1e-4f); // W of the left source
        EXPECT_NEAR (audio.getSample (1, 29000), 0.125f, 1e-4f); // +Y: it sits 90° to the left
    }
}

TEST_F (RenderFixture, AutomationLandsAtBlockStarts)
{
    const auto input = writeWav ("dc.wav", 1, 44100, [] (int, int)
                                 { return 0.5f; });
    const auto script = folder.getChildFile ("moves.txt");
    script.replaceWithText ("# fade out at half a second\n\n0.5 gain -90\n0.0 azimuth 0  # front\n");

    const auto result = run ({ input.getFullPathName(), "--automation", script.getFullPathName(), "--block-size", "1000" });
    ASSERT_TRUE (result.succeeded()) << result.error;

    const auto audio = readBack (result.report.output);
    // Half a second is sample 22050, inside the block starting at 22000: it lands at 23000.
    EXPECT_FLOAT_EQ (audio.getSample (0, 22999), 0.5f);
    EXPECT_LT (audio.getSample (0, 23000), 0.5f);
    EXPECT_LT (audio.getSample (0, 44099), 0.001f);
}

TEST_F (RenderFixture, OptionErrorsNameTheProblem)
{
    const std::pair<juce::StringArray, const char*> cases[] {
        { { "--azimuth", "200" }, "--azimuth must be between -180 and 180 degrees (got 200)" },
        { { "--gain=11" }, "--gain must be between -90 and 10 dB (got 11)" },
        { { "--distance", "far" }, "--distance needs a number, not 'far'" },
        { { "--width" }, "--width needs a value" },
        { { "--format", "ambi" }, "--format must be ambix or fuma (got 'ambi')" },
        { { "--attenuation", "6" }, "--attenuation must be off or a whole number from 1 to 5 (got '6')" },
        { { "--block-size", "0" }, "--block-size must be a whole number from 1 to 8192 samples (got '0')" },
        { { "--bits", "16" }, "--bits must be 32 (float) or 24 (got '16')" },
        { { "--loud" }, "unknown option \"--loud\" (see --help)" },
        { { "a.wav", "b.wav" }, "more than one input file given: \"b.wav\"" },
        { { "--head-yaw", "30" }, "--head-yaw turns the listener's head, which only --binaural has" },
        { { "--binaural", "--head-yaw", "181" }, "--head-yaw must be between -180 and 180 degrees (got 181)" },
    };

    for (const auto& [arguments, message] : cases)
        EXPECT_EQ (parseRenderOptions (arguments).error, message) << arguments.joinIntoString (" ");
}

TEST_F (RenderFixture, BadInputsFailCleanlyWithoutLeavingFiles)
{
    const auto text = folder.getChildFile ("notes.wav");
    text.replaceWithText ("this is not audio");
    const auto quad = writeWav ("quad.wav", 4, 100, [] (int, int)
                                { return 0.1f; });
    const auto good = writeWav ("good.wav", 1, 100, [] (int, int)
                                { return 0.1f; });
    const auto badScript = folder.getChildFile ("bad.txt");
    badScript.replaceWithText ("0 azimuth 10\n1.5 elevation 95\n");
    const auto brokenScript = folder.getChildFile ("broken.txt");
    brokenScript.replaceWithText ("0 azimuth\n");

    struct Case
    {
        juce::StringArray arguments;
        juce::String errorStart;
    };

    const Case cases[] {
        { { folder.getChildFile ("missing.wav").getFullPathName() }, "cannot read '" },
        { { text.getFullPathName() }, "cannot read '" + text.getFullPathName() + "': not a WAV, AIFF or FLAC audio file" },
        { { quad.getFullPathName() }, "'" + quad.getFullPathName() + "' has 4 channels" },
        { { good.getFullPathName(), "-a", badScript.getFullPathName() }, "bad.txt:2: elevation must be between -90 and 90 degrees (got 95)" },
        { { good.getFullPathName(), "-a", brokenScript.getFullPathName() }, "broken.txt:1: expected 'seconds parameter value'" },
        { { good.getFullPathName(), "-a", folder.getChildFile ("none.txt").getFullPathName() }, "cannot read automation" },
        { { good.getFullPathName(), "-o", folder.getChildFile ("no/such/folder/out.wav").getFullPathName() }, "cannot write '" },
        { { good.getFullPathName(), "-o", folder.getFullPathName() }, "cannot write '" },
        { { good.getFullPathName(), "-o", good.getFullPathName() }, "the output would overwrite the input" },
    };

    const auto before = folder.findChildFiles (juce::File::findFilesAndDirectories, true, "*");

    for (const auto& c : cases)
    {
        auto parsed = parseRenderOptions (c.arguments);
        ASSERT_EQ (parsed.error, "");
        const auto result = Renderer::render (parsed.options);
        EXPECT_TRUE (result.error.startsWith (c.errorStart)) << result.error;
        EXPECT_EQ (folder.findChildFiles (juce::File::findFilesAndDirectories, true, "*").size(), before.size())
            << "left a file behind: " << result.error;
    }
}

TEST_F (RenderFixture, CommandLineExitCodes)
{
    const juce::String program (CORVANE_RENDER_PROGRAM);
    const auto good = writeWav ("good.wav", 2, 1000, [] (int, int)
                                { return 0.1f; });

    struct Case
    {
        juce::StringArray arguments;
        int exitCode;
        juce::String output;
    };

    const Case cases[] {
        { { "--help" }, 0, "Usage: corvane-render" },
        { { "--azimuth", "-181" }, 2, "corvane-render: --azimuth must be between -180 and 180 degrees (got -181)" },
        { { "--frobnicate" }, 2, "corvane-render: unknown option" },
        { { folder.getChildFile ("missing.flac").getFullPathName() }, 1, "corvane-render: cannot read" },
        { { good.getFullPathName(), "--no-progress" }, 0, "corvane-render: wrote " + folder.getChildFile ("good-bformat.wav").getFullPathName() + ": 1000 frames" },
    };

    for (const auto& c : cases)
    {
        juce::StringArray command { program };
        command.addArray (c.arguments);
        juce::ChildProcess child;
        ASSERT_TRUE (child.start (command, juce::ChildProcess::wantStdOut | juce::ChildProcess::wantStdErr));
        const auto printed = child.readAllProcessOutput();
        EXPECT_TRUE (child.waitForProcessToFinish (30000));
        EXPECT_EQ ((int) child.getExitCode(), c.exitCode) << printed;
        EXPECT_TRUE (printed.contains (c.output)) << printed;
        EXPECT_LE (juce::StringArray::fromLines (printed.trim()).size(), c.exitCode == 0 && !c.arguments.contains ("--help") ? 1 : 30)
            << "a failure or a summary is one line: " << printed;
    }
}

TEST (AutomationScript, MapsDisplayUnitsAsTheEditorDoes)
{
    EXPECT_EQ (AutomationScript::toNormalised (0, 0.0), 0.5f);
    EXPECT_EQ (AutomationScript::toNormalised (0, -180.0), 0.0f);
    EXPECT_EQ (AutomationScript::toNormalised (1, 90.0), 1.0f);
    EXPECT_EQ (AutomationScript::toNormalised (2, 1.0), 0.25f);
    EXPECT_EQ (AutomationScript::toNormalised (3, 50.0), 0.5f);
    EXPECT_EQ (AutomationScript::toNormalised (4, 0.0), 0.9f);

    AutomationScript script;
    juce::String error;
    ASSERT_TRUE (script.parse ("2 gain 0\n1 Width 10\n1 width 20\n", "t", error)) << error;
    ASSERT_EQ (script.getEvents().size(), 3u);
    EXPECT_EQ (script.getEvents()[0].displayValue, 10.0); // same time: written order kept
    EXPECT_EQ (script.getEvents()[1].displayValue, 20.0);
    EXPECT_EQ (script.getEvents()[2].parameterIndex, 4);
}
