// Corvane - first-order ambisonic panner
// Copyright (C) 2026 Kestrune
// SPDX-License-Identifier: GPL-3.0-or-later

#include "Renderer.h"

#include "AutomationScript.h"
#include "DemoSignalReader.h"
#include "InputEndWatcher.h"
#include "WavFileCheck.h"
#include "monitor/MonitorEngine.h"
#include "monitor/ShippedFilters.h"
#include "monitor/hrtf/BinauralDesigner.h"
#include "monitor/hrtf/SofaReader.h"
#include "processor/QuellmarAudioProcessor.h"

#include <cmath>

namespace corvane::render
{

namespace
{
    juce::String describe (const juce::File& file)
    {
        return "'" + file.getFullPathName() + "'";
    }

    /** An input file's reader, and for files what notices them ending early. */
    struct Input
    {
        std::unique_ptr<juce::AudioFormatReader> reader;
        InputEndWatcher* watcher = nullptr; // owned by the reader; none for the demo
        bool decoderReadsAhead = false;

        bool endedEarly() const noexcept
        {
            return watcher != nullptr && (decoderReadsAhead ? watcher->hasAskedPastTheEnd() : watcher->hasReadShort());
        }
    };

    constexpr double minSampleRate = 8000.0, maxSampleRate = 768000.0;

    Input openInput (const juce::File& input, juce::String& error)
    {
        if (input == juce::File())
            return { std::make_unique<DemoSignalReader>() };

        if (input.isDirectory())
        {
            error = "cannot read " + describe (input) + ": it is a folder";
            return {};
        }

        if (!input.existsAsFile())
        {
            error = "cannot read " + describe (input) + ": no such file";
            return {};
        }

        auto stream = input.createInputStream();

        if (stream == nullptr || stream->failedToOpen())
        {
            error = "cannot read " + describe (input) + ": " + (stream != nullptr ? stream->getStatus().getErrorMessage() : juce::String ("cannot be opened"));
            return {};
        }

        // A WAV file's chunks are checked here first, so that a damaged or cut-short one fails
        // instead of being read as silence.
        juce::int64 wavFrames = -1;

        if (WavFileCheck::looksLikeWav (*stream))
        {
            const auto problem = WavFileCheck::findProblem (*stream, wavFrames);

            if (problem.isNotEmpty())
            {
                error = "cannot read " + describe (input) + ": " + problem;
                return {};
            }
        }

        stream->setPosition (0);

        juce::AudioFormatManager formats;
        formats.registerFormat (new juce::WavAudioFormat(), true);
        formats.registerFormat (new juce::AiffAudioFormat(), false);
        formats.registerFormat (new juce::FlacAudioFormat(), false);

        auto watching = std::make_unique<InputEndWatcher> (std::move (stream));
        Input opened;
        opened.watcher = watching.get();
        opened.reader.reset (formats.createReaderFor (std::move (watching)));
        auto& reader = opened.reader;

        if (reader == nullptr)
        {
            error = "cannot read " + describe (input) + ": not a WAV, AIFF or FLAC audio file";
            return {};
        }

        if (reader->numChannels < 1 || reader->numChannels > 2)
        {
            error = describe (input) + " has " + juce::String (reader->numChannels) + " channels: Corvane takes a mono or stereo input";
            return {};
        }

        if (!(reader->sampleRate > 0.0) || reader->lengthInSamples < 0 || (wavFrames >= 0 && reader->lengthInSamples != wavFrames))
        {
            error = "cannot read " + describe (input) + ": the file's header is damaged";
            return {};
        }

        // The framework's WAV and AIFF readers divide by the bytes of a frame and loop for ever on
        // frames wider than their buffer: only the sample widths they are made for. FLAC's decoder
        // gives any width from 4 to 32 bits.
        const auto bits = reader->bitsPerSample;
        const bool isFlac = reader->getFormatName() == juce::FlacAudioFormat().getFormatName();
        const bool usableWidth = isFlac ? (bits >= 4 && bits <= 32) : (bits == 8 || bits == 16 || bits == 24 || bits == 32 || bits == 64);

        if (!usableWidth)
        {
            error = "cannot read " + describe (input) + ": its header gives its samples " + juce::String ((int) reader->bitsPerSample) + " bits, where 8 to 32 (or 64-bit float) are read";
            return {};
        }

        // Rates the processor, the binaural filters and the output file's header can all hold.
        if (reader->sampleRate < minSampleRate || reader->sampleRate > maxSampleRate)
        {
            error = "cannot read " + describe (input) + ": its sample rate, " + juce::String ((juce::int64) std::min (reader->sampleRate, 1.0e15)) + " Hz, is outside " + juce::String ((int) minSampleRate) + " to " + juce::String ((int) maxSampleRate) + " Hz";
            return {};
        }

        const auto format = reader->getFormatName();
        opened.decoderReadsAhead = format != juce::WavAudioFormat().getFormatName() && format != juce::AiffAudioFormat().getFormatName();
        opened.watcher->forget(); // the header's own reads are behind us
        return opened;
    }

    bool loadAutomation (const RenderOptions& options, AutomationScript& script, juce::String& error)
    {
        if (options.automation == juce::File())
        {
            if (options.input == juce::File())
                script = DemoSignalReader::createCirclingAutomation();

            return true;
        }

        const auto where = "cannot read automation " + describe (options.automation) + ": ";

        if (options.automation.isDirectory())
        {
            error = where + "it is a folder";
            return false;
        }

        if (!options.automation.existsAsFile())
        {
            error = where + "no such file";
            return false;
        }

        // Far more lines than any render needs: a larger file is taken for a mistake.
        constexpr juce::int64 maxBytes = 64 * 1024 * 1024;

        if (options.automation.getSize() > maxBytes)
        {
            error = where + "it is larger than 64 MB";
            return false;
        }

        juce::MemoryBlock contents;

        if (!options.automation.loadFileAsData (contents))
        {
            error = where + "it cannot be opened";
            return false;
        }

        return script.parse (contents.toString(), options.automation.getFileName(), error);
    }

    bool checkOutput (const RenderOptions& options, const juce::File& output, juce::String& error)
    {
        if (output.isDirectory())
            error = "cannot write " + describe (output) + ": it is a folder";
        else if (!output.getParentDirectory().isDirectory())
            error = "cannot write " + describe (output) + ": the folder does not exist";
        else if (options.input != juce::File() && output == options.input)
            error = "the output would overwrite the input " + describe (output);

        return error.isEmpty();
    }

    /** The sample an event lands on, as a double so that no time overflows it. */
    /** The decoder designed from a SOFA file at the input's rate, as Corvane Monitor designs it. */
    bool designFilters (const juce::File& hrtf, double sampleRate, monitor::BinauralFilterSet& filters, juce::String& error)
    {
        const auto read = monitor::SofaReader::readIsolated (hrtf.getFullPathName().toStdString());

        if (!read.ok)
        {
            error = "cannot use " + describe (hrtf) + " as the HRTF: " + juce::String::fromUTF8 (read.error.c_str());
            return false;
        }

        const auto designed = monitor::BinauralDesigner::design (read.set, sampleRate);

        if (!designed.ok)
        {
            error = "cannot design the headphones' decoder from " + describe (hrtf) + ": " + juce::String::fromUTF8 (designed.error.c_str());
            return false;
        }

        filters = {};
        filters.add (designed.filters);
        return true;
    }

    double getEventSample (const AutomationEvent& event, double sampleRate)
    {
        return std::round (event.seconds * sampleRate);
    }

    /** Replaces samples that are not finite numbers with 0; returns how many there were. */
    int silenceNonFinite (float* samples, int n) noexcept
    {
        int count = 0;

        for (int i = 0; i < n; ++i)
        {
            if (!std::isfinite (samples[i]))
            {
                samples[i] = 0.0f;
                ++count;
            }
        }

        return count;
    }

    /** Samples an integer format cannot hold: the writer writes them at full scale. */
    int countBeyondFullScale (const float* samples, int n) noexcept
    {
        int count = 0;

        for (int i = 0; i < n; ++i)
            count += std::abs (samples[i]) > 1.0f ? 1 : 0;

        return count;
    }

    juce::String countSamples (juce::int64 count)
    {
        return juce::String (count) + (count == 1 ? " sample" : " samples");
    }

    juce::String formatSeconds (double seconds)
    {
        return juce::String (seconds, 3) + " s";
    }

    /** Events apply where a block starts: those at or after the last block's start never do. */
    juce::String describeUnappliedEvents (const juce::String& sourceName, const std::vector<AutomationEvent>& events, size_t first, juce::int64 total, int blockSize, double sampleRate)
    {
        const auto& event = events[first];
        const auto later = (juce::int64) (events.size() - first - 1);
        const auto lastBlockStart = total > 0 ? (total - 1) / blockSize * blockSize : 0;

        const auto why = getEventSample (event, sampleRate) >= (double) total
                             ? "is at or after the end of the input (" + formatSeconds ((double) total / sampleRate) + ")"
                             : "comes after the start of the last block (" + formatSeconds ((double) lastBlockStart / sampleRate) + "), and events apply where a block starts";

        return sourceName + ":" + juce::String (event.line) + ": the event at " + juce::String (event.seconds) + " s " + why + ": " + (later == 0 ? juce::String ("it was") : "it and " + juce::String (later) + " later ones were") + " not applied";
    }

    void applySettings (QuellmarAudioProcessor& processor, const RenderOptions& options)
    {
        auto& parameters = processor.getParameters();
        const double displayValues[] { options.azimuthDegrees, options.elevationDegrees, options.distanceMetres, options.widthPercent, options.gainDecibels };

        for (int index = 0; index < QuellmarAudioProcessor::numParameters; ++index)
            parameters[index]->setValue (AutomationScript::toNormalised (index, displayValues[index]));

        processor.setIdxOutputConfig (options.outputConfig);
        processor.setIdxDistAttenuationFactor (options.attenuation);
    }
} // namespace

juce::File Renderer::getDefaultOutputFor (const juce::File& input, bool binaural)
{
    const juce::String suffix = binaural ? "-binaural.wav" : "-bformat.wav";

    if (input == juce::File())
        return juce::File::getCurrentWorkingDirectory().getChildFile ("corvane-demo" + suffix);

    return input.getSiblingFile (input.getFileNameWithoutExtension() + suffix);
}

RenderResult Renderer::render (const RenderOptions& options, const ProgressCallback& progress)
{
    RenderResult result;
    auto& report = result.report;

    AutomationScript automation;

    if (!loadAutomation (options, automation, result.error))
        return result;

    auto input = openInput (options.input, result.error);
    auto& reader = input.reader;

    if (reader == nullptr)
        return result;

    report.output = options.output != juce::File() ? options.output : getDefaultOutputFor (options.input, options.binaural);
    report.outputChannels = options.binaural ? 2 : 4;
    report.sampleRate = reader->sampleRate;
    report.inputChannels = (int) reader->numChannels;

    if (!checkOutput (options, report.output, result.error) || !OutputFormat::choose (report.output, options.bitsPerSample, report.format, result.error))
        return result;

    // Everything is written to a temporary sibling and moved into place only when complete.
    juce::TemporaryFile temporary (report.output);
    juce::FileOutputStream file (temporary.getFile());

    if (file.failedToOpen())
    {
        result.error = "cannot write " + describe (report.output) + ": " + file.getStatus().getErrorMessage();
        return result;
    }

    auto writer = report.format.createWriter (file, reader->sampleRate, report.outputChannels);

    if (writer == nullptr)
    {
        result.error = "cannot write a " + report.format.describe() + " file of " + juce::String (report.outputChannels) + " channels at " + juce::String (reader->sampleRate) + " Hz";
        return result;
    }

    const int numInputs = report.inputChannels;
    const int blockSize = options.blockSize;

    QuellmarAudioProcessor processor;
    juce::AudioProcessor::BusesLayout layout;
    layout.inputBuses.add (numInputs == 1 ? juce::AudioChannelSet::mono() : juce::AudioChannelSet::stereo());
    layout.outputBuses.add (juce::AudioChannelSet::ambisonic (1));
    processor.setBusesLayout (layout);
    processor.setNonRealtime (true);
    processor.setRateAndBufferSizeDetails (reader->sampleRate, blockSize);
    applySettings (processor, options);
    processor.prepareToPlay (reader->sampleRate, blockSize);

    // Headphones: Corvane Monitor's audio path after the panner, its latency skipped at the start
    // and made up with silence at the end.
    auto filters = monitor::ShippedFilters::load();

    if (options.binaural && options.hrtf != juce::File() && !designFilters (options.hrtf, reader->sampleRate, filters, result.error))
        return result;

    monitor::MonitorEngine headphones (filters);
    headphones.setConvention (options.outputConfig == 0 ? monitor::InputConvention::fuMa : monitor::InputConvention::ambiX);
    headphones.setOrientation ((float) options.headYawDegrees, 0.0f, 0.0f);
    headphones.prepare (reader->sampleRate, blockSize);
    int latencyToSkip = options.binaural ? headphones.getLatencySamples() : 0;

    const auto write = [&] (juce::AudioBuffer<float>& block, int n)
    {
        int start = 0;

        if (options.binaural)
        {
            const float* in[4] { block.getReadPointer (0), block.getReadPointer (1), block.getReadPointer (2), block.getReadPointer (3) };
            float* out[2] { block.getWritePointer (0), block.getWritePointer (1) };
            headphones.process (in, out, n);
            start = juce::jmin (latencyToSkip, n);
            latencyToSkip -= start;
        }

        for (int channel = 0; channel < report.outputChannels; ++channel)
        {
            report.peaks[channel] = juce::jmax (report.peaks[channel], block.getMagnitude (channel, start, n - start));

            if (report.format.clips())
                report.clippedSamples += countBeyondFullScale (block.getReadPointer (channel, start), n - start);
        }

        return writer->writeFromAudioSampleBuffer (block, start, n - start) && file.getStatus().wasOk();
    };

    const auto stop = [&result]
    {
        result.stopped = true;
        result.error = "stopped before the end: nothing written";
        return result;
    };

    juce::AudioBuffer<float> inputBlock (numInputs, blockSize);
    juce::AudioBuffer<float> hostBuffer (4, blockSize);
    juce::MidiBuffer midi;

    const auto& events = automation.getEvents();
    size_t nextEvent = 0;
    auto& parameters = processor.getParameters();
    const juce::int64 total = reader->lengthInSamples;
    juce::int64 nonFiniteInput = 0, nonFiniteOutput = 0;

    for (juce::int64 position = 0; position < total; position += blockSize)
    {
        const int n = (int) juce::jmin ((juce::int64) blockSize, total - position);

        // Automation lands at block starts, as a host's does; the plug-in's glide smooths it.
        while (nextEvent < events.size() && getEventSample (events[nextEvent], reader->sampleRate) <= (double) position)
        {
            const auto& event = events[nextEvent++];
            parameters[event.parameterIndex]->setValue (AutomationScript::toNormalised (event.parameterIndex, event.displayValue));
        }

        if (!reader->read (&inputBlock, 0, n, position, true, numInputs > 1))
        {
            result.error = "cannot read " + describe (options.input) + " at sample " + juce::String (position);
            return result;
        }

        if (input.endedEarly())
        {
            result.error = "cannot read " + describe (options.input) + ": the file ends before sample " + juce::String (position + n) + " of the " + juce::String (total) + " its header promises";
            return result;
        }

        juce::AudioBuffer<float> block (hostBuffer.getArrayOfWritePointers(), 4, n);
        block.clear();

        for (int channel = 0; channel < numInputs; ++channel)
        {
            nonFiniteInput += silenceNonFinite (inputBlock.getWritePointer (channel), n);
            block.copyFrom (channel, 0, inputBlock, channel, 0, n);
        }

        processor.processBlock (block, midi);

        // Finite input beyond about 1e38 can still overflow; the headphone decoder silences such
        // samples too.
        for (int channel = 0; channel < 4; ++channel)
            nonFiniteOutput += silenceNonFinite (block.getWritePointer (channel), n);

        if (!write (block, n))
        {
            result.error = "cannot write " + describe (report.output) + " (is the disk full?)";
            return result;
        }

        report.frames += n;

        if (progress && !progress ((double) report.frames / (double) total))
            return stop();
    }

    processor.releaseResources();

    // What the headphone filters still hold of the last samples.
    for (int remaining = options.binaural ? headphones.getLatencySamples() : 0; remaining > 0;)
    {
        const int n = juce::jmin (remaining, blockSize);
        juce::AudioBuffer<float> block (hostBuffer.getArrayOfWritePointers(), 4, n);
        block.clear();

        if (!write (block, n))
        {
            result.error = "cannot write " + describe (report.output) + " (is the disk full?)";
            return result;
        }

        remaining -= n;
    }

    writer.reset(); // completes the file's header
    file.flush();

    if (file.getStatus().failed())
    {
        result.error = "cannot write " + describe (report.output) + ": " + file.getStatus().getErrorMessage();
        return result;
    }

    if (progress && !progress (1.0))
        return stop();

    if (!temporary.overwriteTargetFileWithTemporary())
    {
        result.error = "cannot move the finished file to " + describe (report.output);
        return result;
    }

    if (nonFiniteInput > 0)
        result.warnings.add (countSamples (nonFiniteInput) + " of the input not finite (NaN or infinity), taken as silence");

    if (nonFiniteOutput > 0)
        result.warnings.add (countSamples (nonFiniteOutput) + " of the output beyond the float range, written as silence");

    if (nextEvent < events.size() && options.automation != juce::File())
        result.warnings.add (describeUnappliedEvents (options.automation.getFileName(), events, nextEvent, total, blockSize, reader->sampleRate));

    return result;
}

} // namespace corvane::render
