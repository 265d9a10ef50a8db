// Corvane - first-order ambisonic panner
// Copyright (C) 2026 Kestrune
// SPDX-License-Identifier: GPL-3.0-or-later

#include "OutputFormat.h"

namespace corvane::render
{

namespace
{
    // Decides the type and sample size of an output file from its extension and the requested
    // bits, then builds the matching JUCE writer. choose() fills the format that describe() and
    // createWriter() later read. The writer sees the caller's stream through a borrowed wrapper,
    // so deleting the writer destroys the wrapper and leaves the stream open.
    const char* getTypeName (OutputFormat::Type type)
    {
        switch (type)
        {
            case OutputFormat::Type::flac:
                return "FLAC";
            case OutputFormat::Type::aiff:
                return "AIFF";
            case OutputFormat::Type::wav:
                break;
        }

        return "WAV";
    }
    /** Lends a stream to a writer, which deletes the streams it is given. */
    class BorrowedOutputStream final : public juce::OutputStream
    {
    public:
        // Holds a reference and adds no buffer or position of its own, so seeks and writes act
        // directly on the caller's stream.
        explicit BorrowedOutputStream (juce::OutputStream& destination)
            : destination (destination)
        {
        }

        void flush() override { destination.flush(); }
        bool setPosition (juce::int64 position) override { return destination.setPosition (position); }
        juce::int64 getPosition() override { return destination.getPosition(); }
        bool write (const void* data, size_t numBytes) override { return destination.write (data, numBytes); }

    private:
        juce::OutputStream& destination;
    };
} // namespace

bool OutputFormat::choose (const juce::File& output, int requestedBits, OutputFormat& result, juce::String& error)
{
    const auto extension = output.getFileExtension().toLowerCase();

    // The extension was lowered first, so "OUT.WAV" counts as WAV too.
    if (output == juce::File() || extension == ".wav")
        result.type = Type::wav;
    else if (extension == ".flac")
        result.type = Type::flac;
    else if (extension == ".aif" || extension == ".aiff")
        result.type = Type::aiff;
    else
    {
        error = "cannot write " + output.getFileName().quoted ('\'') + ": the output's name must end in .wav, .flac, .aif or .aiff";
        return false;
    }

    // The type is already stored when the bits are refused, so a caller must not use the result
    // after a false return. For WAV a non-zero request is taken as it stands; the command line
    // lets through 16, 24 and 32.
    if (result.type == Type::wav)
        result.bitsPerSample = requestedBits != 0 ? requestedBits : 32;
    else if (requestedBits == 32)
    {
        error = juce::String (getTypeName (result.type)) + " holds 16-bit or 24-bit samples: 32-bit float needs a .wav output";
        return false;
    }
    else
        result.bitsPerSample = requestedBits != 0 ? requestedBits : 24;

    return true;
}

juce::String OutputFormat::describe() const
{
    return juce::String (bitsPerSample) + (bitsPerSample == 32 ? "-bit float " : "-bit ") + getTypeName (type);
}

std::unique_ptr<juce::AudioFormatWriter> OutputFormat::createWriter (juce::OutputStream& destination, double sampleRate, int numChannels) const
{
    auto stream = std::make_unique<BorrowedOutputStream> (destination);
    std::unique_ptr<juce::AudioFormatWriter> writer;

    // Discrete channels carry no speaker positions, which suits the four components of B-format:
    // they are not loudspeaker feeds.
    if (type == Type::wav)
        writer.reset (juce::WavAudioFormat().createWriterFor (stream.get(), sampleRate, juce::AudioChannelSet::discreteChannels (numChannels), bitsPerSample, {}, 0));
    else if (type == Type::flac)
        writer.reset (juce::FlacAudioFormat().createWriterFor (stream.get(), sampleRate, (unsigned) numChannels, bitsPerSample, {}, 5));
    else
        writer.reset (juce::AiffAudioFormat().createWriterFor (stream.get(), sampleRate, (unsigned) numChannels, bitsPerSample, {}, 0));

    // A failed createWriterFor() leaves the stream with its caller, so the wrapper is then freed
    // here by its unique_ptr. After a success both would delete it without this release.
    if (writer != nullptr)
        stream.release(); // the writer deletes it

    return writer;
}

} // namespace corvane::render
