// Corvane - first-order ambisonic panner
// Copyright (C) 2026 Kestrune
// SPDX-License-Identifier: GPL-3.0-or-later

#include "AutomationScript.h"
#include "RenderOptions.h"
#include "Renderer.h"

#include <gtest/gtest.h>

#include <juce_audio_formats/juce_audio_formats.h>
#include <juce_events/juce_events.h>

#include <csignal>
#include <fcntl.h>
#include <filesystem>
#include <limits>
#include <spawn.h>
#include <sys/wait.h>
#include <thread>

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

    /** Reads a whole WAV, FLAC or AIFF file back; empty when it is missing or unreadable. */
    static juce::AudioBuffer<float> readBack (const juce::File& file, double* rate = nullptr, int* bits = nullptr, juce::String* formatName = nullptr)
    {
        juce::AudioFormatManager formats;
        formats.registerBasicFormats();
        std::unique_ptr<juce::AudioFormatReader> reader (formats.createReaderFor (file));

        if (reader == nullptr)
            return {};

        if (rate != nullptr)
            *rate = reader->sampleRate;
        if (bits != nullptr)
            *bits = (int) reader->bitsPerSample;
        if (formatName != nullptr)
            *formatName = reader->getFormatName();

        juce::AudioBuffer<float> buffer ((int) reader->numChannels, (int) reader->lengthInSamples);
        reader->read (&buffer, 0, buffer.getNumSamples(), 0, true, true);
        return buffer;
    }

    static juce::MemoryBlock bytesOf (const juce::File& file)
    {
        juce::MemoryBlock bytes;
        file.loadFileAsData (bytes);
        return bytes;
    }

    /** Where a chunk's four-letter name first appears in a file's bytes. */
    static size_t findTag (const juce::MemoryBlock& bytes, const char* tag)
    {
        const std::string_view text (static_cast<const char*> (bytes.getData()), bytes.getSize());
        const auto position = text.find (tag, 0, 4);
        EXPECT_NE (position, std::string_view::npos) << tag;
        return position;
    }

    juce::File writeBytes (const juce::String& name, const juce::MemoryBlock& bytes)
    {
        auto file = folder.getChildFile (name);
        EXPECT_TRUE (file.replaceWithData (bytes.getData(), bytes.getSize()));
        return file;
    }

    /** The files in the test's folder whose names start so. */
    int countFilesStarting (const juce::String& start) const
    {
        return (int) folder.findChildFiles (juce::File::findFilesAndDirectories, false, start + "*").size();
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

// Closer than 1 m the source rises: its elevation is held at 90 - 180 x distance degrees or
// more, straight up at 0 m. ambiX Z / W is the sine of the elevation the encoders get.
TEST_F (RenderFixture, InsideOneMetreTheSourceRises)
{
    const auto input = writeWav ("dc.wav", 1, 10000, [] (int, int)
                                 { return 0.5f; });

    const std::tuple<const char*, const char*, double> cases[] {
        { "0.5", "-30", 0.0 },
        { "0", "-30", 90.0 },
        { "0", "90", 90.0 },
        { "0.75", "-60", -45.0 },
        { "0.75", "10", 10.0 },
        { "1", "-90", -90.0 },
        { "2", "-30", -30.0 },
    };

    for (const auto& [distance, elevation, heard] : cases)
    {
        const auto result = run ({ input.getFullPathName(), "--distance", distance, "--elevation", elevation, "-o", folder.getChildFile ("out.wav").getFullPathName() });
        ASSERT_TRUE (result.succeeded()) << result.error;
        const auto audio = readBack (result.report.output);
        EXPECT_NEAR (audio.getSample (2, 9999) / audio.getSample (0, 9999), std::sin (heard * juce::MathConstants<double>::pi / 180.0), 1e-5)
            << "--distance " << distance << " --elevation " << elevation;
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

TEST_F (RenderFixture, AnHrtfFileDesignsTheHeadphonesDecoder)
{
    const juce::File kemar ("/usr/share/libmysofa/MIT_KEMAR_normal_pinna.sofa");
    ASSERT_TRUE (kemar.existsAsFile());
    const auto input = writeWav ("click.wav", 1, 20000, [] (int, int i)
                                 { return i == 10000 ? 1.0f : 0.0f; });

    const auto render = [&] (const juce::StringArray& extra, const char* name)
    {
        juce::StringArray arguments { input.getFullPathName(), "--binaural", "--azimuth", "60", "-o", folder.getChildFile (name).getFullPathName() };
        arguments.addArray (extra);
        return run (arguments);
    };

    // The set the built-in filters were designed from, designed here: the same sound.
    const auto builtIn = render ({}, "builtin.wav");
    const auto designed = render ({ "--hrtf", kemar.getFullPathName() }, "designed.wav");
    ASSERT_TRUE (builtIn.succeeded() && designed.succeeded()) << builtIn.error << designed.error;
    const auto a = readBack (builtIn.report.output), b = readBack (designed.report.output);
    ASSERT_EQ (b.getNumSamples(), a.getNumSamples());
    float largest = 0.0f, peak = a.getMagnitude (0, a.getNumSamples());

    for (int c = 0; c < 2; ++c)
        for (int i = 0; i < a.getNumSamples(); ++i)
            largest = std::max (largest, std::abs (a.getSample (c, i) - b.getSample (c, i)));

    EXPECT_LT (largest, 1.0e-5f * peak);

    // A file that is not a set says so, and writes nothing.
    const auto notASet = writeWav ("not-a-set.sofa", 1, 10, [] (int, int)
                                   { return 0.0f; });
    const auto refused = render ({ "--hrtf", notASet.getFullPathName() }, "refused.wav");
    EXPECT_FALSE (refused.succeeded());
    EXPECT_TRUE (refused.error.startsWith ("cannot use '" + notASet.getFullPathName() + "' as the HRTF: This is not a SOFA file")) << refused.error;
    EXPECT_EQ (countFilesStarting ("refused"), 0);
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
        { { "--distance", "far" }, "--distance needs a decimal number, not 'far'" },
        { { "--azimuth", "0x10" }, "--azimuth needs a decimal number, not '0x10'" },
        { { "--azimuth=inf" }, "--azimuth needs a decimal number, not 'inf'" },
        { { "--gain", "nan" }, "--gain needs a decimal number, not 'nan'" },
        { { "--width", "1e" }, "--width needs a decimal number, not '1e'" },
        { { "--width", "+-5" }, "--width needs a decimal number, not '+-5'" },
        { { "--width" }, "--width needs a value" },
        { { "--format", "ambi" }, "--format must be ambix or fuma (got 'ambi')" },
        { { "--attenuation", "6" }, "--attenuation must be off or a whole number from 1 to 5 (got '6')" },
        { { "--block-size", "0" }, "--block-size must be a whole number from 1 to 8192 samples (got '0')" },
        { { "--bits", "8" }, "--bits must be 16, 24 or 32 (float) (got '8')" },
        { { "--binaural=maybe" }, "--binaural=VALUE takes 1 or 0 (true or false, yes or no, on or off), not 'maybe'" },
        { { "--no-progress=0" }, "--no-progress takes no value (got '0')" },
        { { "-o", "out.mp3" }, "cannot write 'out.mp3': the output's name must end in .wav, .flac, .aif or .aiff" },
        { { "-o", "rendered-b-format" }, "cannot write 'rendered-b-format': the output's name must end in .wav, .flac, .aif or .aiff" },
        { { "-o", "out.flac", "--bits", "32" }, "FLAC holds 16-bit or 24-bit samples: 32-bit float needs a .wav output" },
        { { "--bits=float", "-o", "out.aif" }, "AIFF holds 16-bit or 24-bit samples: 32-bit float needs a .wav output" },
        { { "--loud" }, "unknown option \"--loud\" (see --help)" },
        { { "a.wav", "b.wav" }, "more than one input file given: \"b.wav\"" },
        { { "--head-yaw", "30" }, "--head-yaw turns the listener's head, which only --binaural has" },
        { { "--hrtf", "x.sofa" }, "--hrtf chooses the headphones' HRTF set, which only --binaural has" },
        { { "--binaural", "--head-yaw", "181" }, "--head-yaw must be between -180 and 180 degrees (got 181)" },
    };

    for (const auto& [arguments, message] : cases)
        EXPECT_EQ (parseRenderOptions (arguments).error, message) << arguments.joinIntoString (" ");
}

TEST (RenderOptions, SwitchesAndNumbersAreReadAsWritten)
{
    const std::pair<juce::StringArray, bool> switches[] {
        { { "--binaural" }, true },
        { { "--binaural=1" }, true },
        { { "--binaural=TRUE" }, true },
        { { "--binaural=on" }, true },
        { { "--binaural=0" }, false },
        { { "--binaural=false" }, false },
        { { "--binaural=no" }, false },
        { {}, false },
    };

    for (const auto& [arguments, binaural] : switches)
    {
        const auto parsed = parseRenderOptions (arguments);
        EXPECT_EQ (parsed.error, "") << arguments.joinIntoString (" ");
        EXPECT_EQ (parsed.options.binaural, binaural) << arguments.joinIntoString (" ");
    }

    const std::pair<const char*, double> numbers[] {
        { "45", 45.0 },
        { "+45", 45.0 },
        { "-1.5e1", -15.0 },
        { ".5", 0.5 },
        { "5.", 5.0 },
        { " 7 ", 7.0 },
        { "1E-2", 0.01 },
    };

    for (const auto& [text, value] : numbers)
    {
        const auto parsed = parseRenderOptions ({ "--elevation", text });
        EXPECT_EQ (parsed.error, "") << text;
        EXPECT_DOUBLE_EQ (parsed.options.elevationDegrees, value) << text;
    }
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
        { { good.getFullPathName(), "-a", folder.getChildFile ("none.txt").getFullPathName() }, "cannot read automation '" + folder.getChildFile ("none.txt").getFullPathName() + "': no such file" },
        { { good.getFullPathName(), "-a", folder.getFullPathName() }, "cannot read automation '" + folder.getFullPathName() + "': it is a folder" },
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

// The framework would read a WAV header that promises more than the file holds as silence, and
// one without its data or format chunk as empty: each fails instead, naming what is wrong.
TEST_F (RenderFixture, DamagedOrCutShortWavFilesFail)
{
    juce::WavAudioFormat wav;
    const auto good = writeSignal (
        "good.wav", wav, 1, 96000, 48000.0, [] (int, int)
        { return 0.1f; },
        16);
    const auto bytes = bytesOf (good);
    const auto data = findTag (bytes, "data");
    const auto format = findTag (bytes, "fmt ");
    const auto byte = [] (juce::MemoryBlock& b, size_t i)
    { return static_cast<juce::uint8*> (b.getData()) + i; };

    struct Case
    {
        const char* name;
        std::function<void (juce::MemoryBlock&)> damage;
        juce::String problem;
    };

    const Case cases[] {
        { "cut.wav", [&] (auto& b)
          { b.setSize (data + 8 + 2480 * 2); },
          "the file is cut short: its header promises 96000 frames, the file holds 2480" },
        { "no-data.wav", [&] (auto& b)
          { *byte (b, data + 1) = 'u'; },
          "the file's header is damaged (no audio data chunk)" },
        { "no-format.wav", [&] (auto& b)
          { *byte (b, format + 3) = 'X'; },
          "the file's header is damaged (no format chunk before the audio data)" },
        { "header-only.wav", [&] (auto& b)
          { b.setSize (12); },
          "the file's header is damaged (no audio data chunk)" },
        { "no-rate.wav", [&] (auto& b)
          { std::memset (byte (b, format + 12), 0, 4); },
          "the file's header is damaged (its format has a sample rate of 0)" },
        { "huge-rate.wav", [&] (auto& b)
          {
              const auto rate = juce::ByteOrder::swapIfBigEndian ((juce::uint32) 2000000000);
              std::memcpy (byte (b, format + 12), &rate, 4);
          },
          "its sample rate, 2000000000 Hz, is outside 8000 to 768000 Hz" },
        { "adpcm.wav", [&] (auto& b)
          { *byte (b, format + 8) = 2; },
          "its samples are in a coded format (WAV format 0x2), which corvane-render does not read: convert it to PCM or float" },
        { "long-list.wav", [&] (auto& b)
          {
              // A metadata chunk after the audio that claims 2 GB, with the RIFF size grown to match.
              const juce::uint8 list[] { 'L', 'I', 'S', 'T', 0xf0, 0xff, 0xff, 0x7f, 'I', 'N', 'F', 'O' };
              b.append (list, sizeof (list));
              const auto riffSize = juce::ByteOrder::swapIfBigEndian ((juce::uint32) b.getSize() - 8);
              std::memcpy (byte (b, 4), &riffSize, 4);
          },
          "the file's header is damaged (its 'LIST' chunk runs past the end of the file)" },
    };

    for (const auto& c : cases)
    {
        auto damaged = bytes;
        c.damage (damaged);
        const auto input = writeBytes (c.name, damaged);
        const auto result = run ({ input.getFullPathName(), "-o", folder.getChildFile ("out.wav").getFullPathName() });
        EXPECT_EQ (result.error, "cannot read '" + input.getFullPathName() + "': " + c.problem);
        EXPECT_FALSE (folder.getChildFile ("out.wav").exists()) << c.name;
    }

    const auto result = run ({ good.getFullPathName() });
    ASSERT_TRUE (result.succeeded()) << result.error;
    EXPECT_EQ (result.report.frames, 96000);

    // RF64, as files beyond 4 GB are written: its sizes are in a ds64 chunk, the others say -1.
    const auto writeRf64 = [&] (const char* name, juce::int64 framesHeld)
    {
        juce::MemoryOutputStream rf64;
        const juce::int64 dataSize = 96000 * 2;
        rf64.write ("RF64", 4);
        rf64.writeInt (-1);
        rf64.write ("WAVEds64", 8);
        rf64.writeInt (28);
        rf64.writeInt64 (4 + 36 + 24 + 8 + dataSize);
        rf64.writeInt64 (dataSize);
        rf64.writeInt64 (96000);
        rf64.writeInt (0);
        rf64.write (bytes.begin() + format, 24); // the format chunk of 16 bytes
        rf64.write ("data", 4);
        rf64.writeInt (-1);
        rf64.write (bytes.begin() + data + 8, (size_t) framesHeld * 2);
        return writeBytes (name, rf64.getMemoryBlock());
    };

    ASSERT_EQ (juce::ByteOrder::littleEndianInt (bytes.begin() + format + 4), 16u);
    const auto rf64 = run ({ writeRf64 ("whole.rf64.wav", 96000).getFullPathName() });
    EXPECT_TRUE (rf64.succeeded()) << rf64.error;
    EXPECT_EQ (rf64.report.frames, 96000);

    const auto cut = writeRf64 ("cut.rf64.wav", 50000);
    EXPECT_EQ (run ({ cut.getFullPathName() }).error,
               "cannot read '" + cut.getFullPathName() + "': the file is cut short: its header promises 96000 frames, the file holds 50000");
}

// AIFF and FLAC are read by the framework alone: a file of either that ends inside its audio
// shows itself by how the reader meets the end.
TEST_F (RenderFixture, AiffAndFlacFilesThatEndEarlyFail)
{
    juce::AiffAudioFormat aiff;
    juce::FlacAudioFormat flac;
    const auto noise = [] (int c, int i)
    { return 0.2f * std::sin ((float) (i * (c + 3)) * 0.37f); };

    for (auto* format : std::initializer_list<juce::AudioFormat*> { &aiff, &flac })
    {
        const auto extension = format->getFileExtensions()[0];
        const auto whole = writeSignal ("whole" + extension, *format, 2, 96000, 48000.0, noise, 16);
        auto bytes = bytesOf (whole);
        bytes.setSize (bytes.getSize() * 2 / 3);
        const auto input = writeBytes ("cut" + extension, bytes);

        const auto result = run ({ input.getFullPathName() });
        EXPECT_TRUE (result.error.startsWith ("cannot read '" + input.getFullPathName() + "': the file ends before sample ")) << result.error;
        EXPECT_TRUE (result.error.endsWith (" of the 96000 its header promises")) << result.error;
        EXPECT_EQ (countFilesStarting ("cut-bformat"), 0) << extension;

        for (const auto* blockSize : { "1", "512", "8192" })
        {
            const auto wholeResult = run ({ whole.getFullPathName(), "--block-size", blockSize });
            EXPECT_TRUE (wholeResult.succeeded()) << extension << " in blocks of " << blockSize << ": " << wholeResult.error;
        }

        // Samples wider than any format has (the framework's AIFF reader would loop for ever).
        if (format == &aiff)
        {
            auto wide = bytesOf (whole);
            const auto bits = findTag (wide, "COMM") + 8 + 2 + 4;
            static_cast<juce::uint8*> (wide.getData())[bits] = 0xff;
            static_cast<juce::uint8*> (wide.getData())[bits + 1] = 0xf2;
            const auto wideInput = writeBytes ("wide" + extension, wide);
            EXPECT_EQ (run ({ wideInput.getFullPathName() }).error,
                       "cannot read '" + wideInput.getFullPathName() + "': its header gives its samples -14 bits, where 8 to 32 (or 64-bit float) are read");
        }
    }
}

// The output's extension chooses its type; integer types hold 16 or 24 bits, 24 by default.
TEST_F (RenderFixture, OutputTypeFollowsTheExtension)
{
    const auto input = writeWav ("left.wav", 1, 30000, [] (int, int)
                                 { return 0.25f; });

    struct Case
    {
        const char* name;
        juce::StringArray arguments;
        juce::String formatName;
        int bits;
    };

    const Case cases[] {
        { "out.flac", {}, "FLAC file", 24 },
        { "out16.FLAC", { "--bits", "16" }, "FLAC file", 16 },
        { "out.aiff", {}, "AIFF file", 24 },
        { "out16.wav", { "--bits", "16" }, "WAV file", 16 },
        { "out.wav", {}, "WAV file", 32 },
    };

    for (const auto& c : cases)
    {
        auto arguments = c.arguments;
        arguments.addArray ({ input.getFullPathName(), "--azimuth", "90", "-o", folder.getChildFile (c.name).getFullPathName() });
        const auto result = run (arguments);
        ASSERT_TRUE (result.succeeded()) << c.name << ": " << result.error;
        EXPECT_EQ (result.report.format.bitsPerSample, c.bits) << c.name;

        juce::String formatName;
        int bits = 0;
        const auto audio = readBack (result.report.output, nullptr, &bits, &formatName);
        EXPECT_EQ (formatName, c.formatName) << c.name;
        EXPECT_EQ (bits, c.bits) << c.name;
        ASSERT_EQ (audio.getNumChannels(), 4) << c.name;
        ASSERT_EQ (audio.getNumSamples(), 30000) << c.name;
        EXPECT_NEAR (audio.getSample (0, 29000), 0.25f, 1e-4f) << c.name;  // W
        EXPECT_NEAR (audio.getSample (1, 29000), -0.25f, 1e-4f) << c.name; // Y: the source is on the right
    }
}

// An integer output holds no more than full scale: the report counts the samples written there,
// exactly those that a float render of the same holds beyond it.
TEST_F (RenderFixture, ClippedSamplesAreCounted)
{
    const auto input = writeWav ("loud.wav", 1, 20000, [] (int, int i)
                                 { return 0.9f * std::sin ((float) i * 0.01f); });
    const juce::StringArray loud { input.getFullPathName(), "--gain", "10", "--azimuth", "30" };

    auto floatArguments = loud;
    floatArguments.addArray ({ "-o", folder.getChildFile ("float.wav").getFullPathName() });
    const auto floatResult = run (floatArguments);
    ASSERT_TRUE (floatResult.succeeded()) << floatResult.error;
    EXPECT_EQ (floatResult.report.clippedSamples, 0);

    const auto floatAudio = readBack (floatResult.report.output);
    juce::int64 beyondFullScale = 0;

    for (int channel = 0; channel < 4; ++channel)
        for (int i = 0; i < floatAudio.getNumSamples(); ++i)
            beyondFullScale += std::abs (floatAudio.getSample (channel, i)) > 1.0f ? 1 : 0;

    ASSERT_GT (beyondFullScale, 1000);

    for (const char* name : { "int24.wav", "int16.wav", "int24.flac" })
    {
        auto arguments = loud;
        arguments.addArray ({ "-o", folder.getChildFile (name).getFullPathName() });

        if (juce::String (name).contains ("16"))
            arguments.addArray ({ "--bits", "16" });
        else if (juce::String (name).endsWith (".wav"))
            arguments.addArray ({ "--bits", "24" });

        const auto result = run (arguments);
        ASSERT_TRUE (result.succeeded()) << result.error;
        EXPECT_EQ (result.report.clippedSamples, beyondFullScale) << name;
        EXPECT_NEAR (readBack (result.report.output).getMagnitude (0, 0, 20000), 1.0f, 1e-4f) << name;
    }
}

// Samples that are not finite numbers are silence in both outputs: the B-format, and the
// headphone stereo (whose decoder silences them too), exactly as if the input held 0 there.
TEST_F (RenderFixture, NonFiniteInputIsTakenAsSilence)
{
    const auto tone = [] (int channel, int i)
    { return 0.3f * std::sin ((float) (i + 7 * channel) * 0.02f); };
    const auto isBad = [] (int channel, int i)
    { return (channel == 0 && (i == 5000 || i == 5001)) || (channel == 1 && i == 12000); };
    const auto bad = writeWav ("bad.wav", 2, 20000, [&] (int channel, int i)
                               { return !isBad (channel, i) ? tone (channel, i)
                                        : i == 5000         ? std::numeric_limits<float>::quiet_NaN()
                                                            : (i == 5001 ? 1.0f : -1.0f) * std::numeric_limits<float>::infinity(); });
    const auto clean = writeWav ("clean.wav", 2, 20000, [&] (int channel, int i)
                                 { return isBad (channel, i) ? 0.0f : tone (channel, i); });

    for (const auto* mode : { "--binaural=0", "--binaural=1" })
    {
        const auto badResult = run ({ bad.getFullPathName(), mode, "--width", "50", "-o", folder.getChildFile ("bad-out.wav").getFullPathName() });
        const auto cleanResult = run ({ clean.getFullPathName(), mode, "--width", "50", "-o", folder.getChildFile ("clean-out.wav").getFullPathName() });
        ASSERT_TRUE (badResult.succeeded() && cleanResult.succeeded()) << badResult.error << cleanResult.error;
        EXPECT_EQ (badResult.warnings, juce::StringArray ("3 samples of the input not finite (NaN or infinity), taken as silence")) << mode;
        EXPECT_TRUE (cleanResult.warnings.isEmpty()) << mode;

        for (int channel = 0; channel < badResult.report.outputChannels; ++channel)
            EXPECT_EQ (badResult.report.peaks[channel], cleanResult.report.peaks[channel]) << mode;

        const auto badAudio = readBack (badResult.report.output);
        const auto cleanAudio = readBack (cleanResult.report.output);
        ASSERT_EQ (badAudio.getNumChannels(), cleanAudio.getNumChannels());
        ASSERT_EQ (badAudio.getNumSamples(), 20000);

        for (int channel = 0; channel < badAudio.getNumChannels(); ++channel)
            EXPECT_EQ (std::memcmp (badAudio.getReadPointer (channel), cleanAudio.getReadPointer (channel), 20000 * sizeof (float)), 0)
                << mode << " channel " << channel;
    }
}

TEST_F (RenderFixture, AutomationThatComesTooLateIsReported)
{
    const auto input = writeWav ("second.wav", 1, 44100, [] (int, int)
                                 { return 0.5f; });

    struct Case
    {
        const char* script;
        juce::String warning; // empty: none
    };

    const Case cases[] {
        { "0.5 gain -6\n", {} },
        { "0.5 gain -6\n0.9999 azimuth 30\n", "moves.txt:2: the event at 0.9999 s comes after the start of the last block (0.998 s), and events apply where a block starts: it was not applied" },
        { "\xef\xbb\xbf# a BOM from the editor\n0.5 gain -6\n2 gain -12\n1.0 width 10\n3 azimuth 10\n", "moves.txt:4: the event at 1 s is at or after the end of the input (1.000 s): it and 2 later ones were not applied" },
    };

    for (const auto& c : cases)
    {
        const auto script = folder.getChildFile ("moves.txt");
        ASSERT_TRUE (script.replaceWithData (c.script, std::strlen (c.script)));
        const auto result = run ({ input.getFullPathName(), "-a", script.getFullPathName(), "--block-size", "100" });
        ASSERT_TRUE (result.succeeded()) << result.error;
        EXPECT_EQ (result.warnings, c.warning.isEmpty() ? juce::StringArray() : juce::StringArray (c.warning)) << c.script;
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

    const auto loud = writeWav ("loud.wav", 1, 1000, [] (int, int)
                                { return 0.9f; });
    const auto nan = writeWav ("nan.wav", 1, 1000, [] (int, int i)
                               { return i == 500 ? std::numeric_limits<float>::quiet_NaN() : 0.1f; });
    auto cutBytes = bytesOf (good);
    cutBytes.setSize (cutBytes.getSize() - 100);
    const auto cut = writeBytes ("cut.wav", cutBytes);

    const Case cases[] {
        { { "--help" }, 0, "Usage: corvane-render" },
        { { good.getFullPathName(), "--binaural=0", "--no-progress" }, 0, ": 1000 frames, 0.023 s at 44100 Hz, ambiX, 32-bit float WAV; peak W " },
        { { loud.getFullPathName(), "--gain", "10", "--bits", "24", "--no-progress" }, 0, " beyond 0 dBFS written at full scale (lower --gain, or write --bits 32)" },
        { { nan.getFullPathName(), "--no-progress", "-o", folder.getChildFile ("nan.flac").getFullPathName() }, 0, "corvane-render: warning: 1 sample of the input not finite (NaN or infinity), taken as silence\n" },
        { { cut.getFullPathName() }, 1, "corvane-render: cannot read '" + cut.getFullPathName() + "': the file is cut short: its header promises 1000 frames, the file holds 987" },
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
        const bool help = c.arguments.contains ("--help");
        EXPECT_LE (juce::StringArray::fromLines (printed.trim()).size(), help ? 40 : c.output.contains ("warning") ? 2
                                                                                                                   : 1)
            << "a failure, a warning or a summary is one line: " << printed;
    }
}

// Interrupted, the renderer removes its temporary file and ends by the same signal, as a shell
// expects. The input's header promises 100 million frames of silence over a sparse file, and
// one-sample blocks through the headphone path take about a minute and a half for them: the render
// is still running whenever the signal comes, which the test sends once the temporary file has
// begun to fill.
TEST_F (RenderFixture, AnInterruptedRenderRemovesItsTemporaryFile)
{
    constexpr juce::uint32 frames = 100000000;
    const auto input = folder.getChildFile ("long.wav");
    juce::MemoryOutputStream header;
    header.write ("RIFF", 4);
    header.writeInt ((int) (36 + frames * 2));
    header.write ("WAVEfmt ", 8);
    header.writeInt (16);
    header.writeShort (1); // PCM
    header.writeShort (1); // mono
    header.writeInt (48000);
    header.writeInt (96000); // bytes per second
    header.writeShort (2);   // bytes per frame
    header.writeShort (16);
    header.write ("data", 4);
    header.writeInt ((int) (frames * 2));
    ASSERT_TRUE (input.replaceWithData (header.getData(), header.getDataSize()));
    std::filesystem::resize_file (input.getFullPathName().toStdString(), header.getDataSize() + (std::uintmax_t) frames * 2);

    const auto output = folder.getChildFile ("long-out.wav");
    const auto log = folder.getChildFile ("log.txt");
    const std::string program (CORVANE_RENDER_PROGRAM);
    std::vector<std::string> arguments { program, input.getFullPathName().toStdString(), "-o", output.getFullPathName().toStdString(), "--binaural", "--block-size", "1", "--bits", "16", "--no-progress" };
    std::vector<char*> argv;

    for (auto& argument : arguments)
        argv.push_back (argument.data());

    argv.push_back (nullptr);

    for (const int signalNumber : { SIGINT, SIGTERM })
    {
        posix_spawn_file_actions_t actions;
        posix_spawn_file_actions_init (&actions);
        posix_spawn_file_actions_addopen (&actions, STDOUT_FILENO, log.getFullPathName().toRawUTF8(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
        posix_spawn_file_actions_adddup2 (&actions, STDOUT_FILENO, STDERR_FILENO);
        pid_t child = 0;
        ASSERT_EQ (posix_spawn (&child, program.c_str(), &actions, nullptr, argv.data(), environ), 0);
        posix_spawn_file_actions_destroy (&actions);

        // Waits for a condition, bounded so that a broken build fails rather than hangs.
        const auto waitFor = [] (const std::function<bool()>& condition)
        {
            for (const auto deadline = juce::Time::getMillisecondCounterHiRes() + 60000.0; !condition();)
            {
                if (juce::Time::getMillisecondCounterHiRes() > deadline)
                    return false;

                std::this_thread::sleep_for (std::chrono::milliseconds (1));
            }

            return true;
        };

        const auto temporaryHasData = [&]
        {
            const auto found = folder.findChildFiles (juce::File::findFiles, false, "long-out_temp*");
            return !found.isEmpty() && found[0].getSize() > 4096;
        };

        int status = 0;
        const auto exited = [&]
        { return waitpid (child, &status, WNOHANG) == child; };

        EXPECT_TRUE (waitFor (temporaryHasData)) << "the render never began writing";
        kill (child, signalNumber);

        if (!waitFor (exited))
        {
            kill (child, SIGKILL);
            waitpid (child, &status, 0);
            ADD_FAILURE() << "signal " << signalNumber << " did not stop the render";
        }

        EXPECT_TRUE (WIFSIGNALED (status) && WTERMSIG (status) == signalNumber) << "signal " << signalNumber << ", status " << status;
        EXPECT_EQ (countFilesStarting ("long-out"), 0) << "signal " << signalNumber;
        EXPECT_EQ (log.loadFileAsString(), "corvane-render: interrupted: nothing written\n") << "signal " << signalNumber;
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
