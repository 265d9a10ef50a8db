// Corvane - first-order ambisonic panner
// Copyright (C) 2026 Kestrune
// SPDX-License-Identifier: GPL-3.0-or-later

#include "Renderer.h"

#include "AutomationScript.h"
#include "DemoSignalReader.h"
#include "monitor/MonitorEngine.h"
#include "monitor/ShippedFilters.h"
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

    std::unique_ptr<juce::AudioFormatReader> openInput (const juce::File& input, juce::String& error)
    {
        if (input == juce::File())
            return std::make_unique<DemoSignalReader>();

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

        juce::AudioFormatManager formats;
        formats.registerFormat (new juce::WavAudioFormat(), true);
        formats.registerFormat (new juce::AiffAudioFormat(), false);
        formats.registerFormat (new juce::FlacAudioFormat(), false);

        std::unique_ptr<juce::AudioFormatReader> reader (formats.createReaderFor (std::move (stream)));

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

        if (!(reader->sampleRate > 0.0) || reader->lengthInSamples < 0)
        {
            error = "cannot read " + describe (input) + ": the file's header is damaged";
            return {};
        }

        return reader;
    }

    bool loadAutomation (const RenderOptions& options, AutomationScript& script, juce::String& error)
    {
        if (options.automation == juce::File())
        {
            if (options.input == juce::File())
                script = DemoSignalReader::createCirclingAutomation();

            return true;
        }

        if (!options.automation.existsAsFile())
        {
            error = "cannot read automation " + describe (options.automation) + ": no such file";
            return false;
        }

        juce::MemoryBlock contents;

        if (!options.automation.loadFileAsData (contents))
        {
            error = "cannot read automation " + describe (options.automation);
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

    auto reader = openInput (options.input, result.error);

    if (reader == nullptr)
        return result;

    report.output = options.output != juce::File() ? options.output : getDefaultOutputFor (options.input, options.binaural);
    report.outputChannels = options.binaural ? 2 : 4;
    report.sampleRate = reader->sampleRate;
    report.inputChannels = (int) reader->numChannels;

    if (!checkOutput (options, report.output, result.error))
        return result;

    // Everything is written to a temporary sibling and moved into place only when complete.
    juce::TemporaryFile temporary (report.output);
    auto stream = std::make_unique<juce::FileOutputStream> (temporary.getFile());

    if (stream->failedToOpen())
    {
        result.error = "cannot write " + describe (report.output) + ": " + stream->getStatus().getErrorMessage();
        return result;
    }

    std::unique_ptr<juce::AudioFormatWriter> writer (juce::WavAudioFormat().createWriterFor (
        stream.get(), reader->sampleRate, juce::AudioChannelSet::discreteChannels (report.outputChannels), options.bitsPerSample, {}, 0));

    if (writer == nullptr)
    {
        result.error = "cannot write a WAV file at " + juce::String (reader->sampleRate) + " Hz";
        return result;
    }

    stream.release(); // the writer owns it now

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
    monitor::MonitorEngine headphones (monitor::ShippedFilters::load());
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
            report.peaks[channel] = juce::jmax (report.peaks[channel], block.getMagnitude (channel, start, n - start));

        return writer->writeFromAudioSampleBuffer (block, start, n - start);
    };

    juce::AudioBuffer<float> inputBlock (numInputs, blockSize);
    juce::AudioBuffer<float> hostBuffer (4, blockSize);
    juce::MidiBuffer midi;

    const auto& events = automation.getEvents();
    size_t nextEvent = 0;
    auto& parameters = processor.getParameters();
    const juce::int64 total = reader->lengthInSamples;

    for (juce::int64 position = 0; position < total; position += blockSize)
    {
        const int n = (int) juce::jmin ((juce::int64) blockSize, total - position);

        // Automation lands at block starts, as a host's does; the plug-in's glide smooths it.
        while (nextEvent < events.size() && std::llround (events[nextEvent].seconds * reader->sampleRate) <= position)
        {
            const auto& event = events[nextEvent++];
            parameters[event.parameterIndex]->setValue (AutomationScript::toNormalised (event.parameterIndex, event.displayValue));
        }

        if (!reader->read (&inputBlock, 0, n, position, true, numInputs > 1))
        {
            result.error = "cannot read " + describe (options.input) + " at sample " + juce::String (position);
            return result;
        }

        juce::AudioBuffer<float> block (hostBuffer.getArrayOfWritePointers(), 4, n);
        block.clear();

        for (int channel = 0; channel < numInputs; ++channel)
            block.copyFrom (channel, 0, inputBlock, channel, 0, n);

        processor.processBlock (block, midi);

        if (!write (block, n))
        {
            result.error = "cannot write " + describe (report.output) + " (is the disk full?)";
            return result;
        }

        report.frames += n;

        if (progress)
            progress ((double) report.frames / (double) total);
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

    if (!writer->flush())
    {
        result.error = "cannot write " + describe (report.output) + " (is the disk full?)";
        return result;
    }

    writer.reset(); // completes the WAV header

    if (!temporary.overwriteTargetFileWithTemporary())
        result.error = "cannot move the finished file to " + describe (report.output);

    return result;
}

} // namespace corvane::render
