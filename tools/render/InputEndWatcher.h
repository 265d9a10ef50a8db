// Corvane - first-order ambisonic panner
// Copyright (C) 2026 Kestrune
// SPDX-License-Identifier: GPL-3.0-or-later

#pragma once

#include <juce_core/juce_core.h>

namespace corvane::render
{

/** An input stream over another that notes how the reader met the end of the file.

    The framework's readers fill what a file cannot give with silence, so a file that ends
    before the audio its header promises (or shrinks while it is read) would render as if it
    were whole. The WAV and AIFF readers ask only for samples inside the data their header
    gives: for them a short read is the sign. The FLAC decoder reads ahead in blocks of its own,
    so short reads are its normal way, but it asks for more than the file holds only when the
    file ends inside its audio.
*/
class InputEndWatcher final : public juce::InputStream
{
public:
    explicit InputEndWatcher (std::unique_ptr<juce::InputStream> source)
        : source (std::move (source))
    {
    }

    /** A read returned less than was asked. */
    bool hasReadShort() const noexcept { return readShort; }

    /** The reader asked for bytes at the end of the file, or asked whether it was there and it was. */
    bool hasAskedPastTheEnd() const noexcept { return askedPastTheEnd; }

    /** Called once the reader has read its header. */
    void forget() noexcept { readShort = askedPastTheEnd = false; }

    juce::int64 getTotalLength() override { return source->getTotalLength(); }
    juce::int64 getPosition() override { return source->getPosition(); }
    bool setPosition (juce::int64 position) override { return source->setPosition (position); }

    bool isExhausted() override
    {
        const bool exhausted = source->isExhausted();
        askedPastTheEnd = askedPastTheEnd || exhausted;
        return exhausted;
    }

    int read (void* destination, int maxBytes) override
    {
        const int got = source->read (destination, maxBytes);
        readShort = readShort || got < maxBytes;
        askedPastTheEnd = askedPastTheEnd || (got <= 0 && maxBytes > 0);
        return got;
    }

private:
    std::unique_ptr<juce::InputStream> source;
    bool readShort = false, askedPastTheEnd = false;
};

} // namespace corvane::render
