// Corvane - first-order ambisonic panner
// Copyright (C) 2026 Kestrune
// SPDX-License-Identifier: GPL-3.0-or-later

#include "monitor/BinauralDecoder.h"

#include <algorithm>
#include <cmath>
#include <mutex>

namespace corvane::monitor
{

namespace
{
    /** A non-finite sample would stay in the convolution's history and spectra for a whole filter
        length and beyond (NaN times zero is NaN): it enters as silence instead. */
    inline float finiteOrZero (float sample) noexcept
    {
        // Finite exactly when sample - sample is zero (infinities and NaN give NaN): unlike
        // std::isfinite, a test the compiler turns into whole-vector code.
        return sample - sample == 0.0f ? sample : 0.0f;
    }
} // namespace

struct BinauralDecoder::Control
{
    std::mutex lock; // setFilterSet, prepare and getFilters, one at a time
    BinauralFilterSet set;
    BinauralFilters filters;                       // the set's at sampleRate
    double sampleRate = 0.0;                       // until prepared
    RelaxedAtomic<uint64_t> requestedSerial { 0 }; // of the latest set taken
    ConvolverHandoff handoff;
};

BinauralDecoder::BinauralDecoder (BinauralFilterSet set)
    : control (std::make_unique<Control>())
{
    control->set = std::move (set);
}

BinauralDecoder::~BinauralDecoder() = default;
BinauralDecoder::BinauralDecoder (BinauralDecoder&&) noexcept = default;
BinauralDecoder& BinauralDecoder::operator= (BinauralDecoder&&) noexcept = default;

void BinauralDecoder::prepare (double sampleRate, int)
{
    const std::lock_guard<std::mutex> lock (control->lock);
    control->sampleRate = sampleRate;
    control->filters = control->set.forRate (sampleRate);
    latency.store (control->filters.latency);

    // No audio runs: what the audio thread held may be freed here. The latest set is the one
    // prepared, so a convolver still on its way (made for the old rate) is dropped too.
    control->handoff.withdraw();
    incoming.reset();
    current = std::make_unique<Item>();
    current->convolver.prepare (control->filters);
    current->serial = control->requestedSerial.load();
    landedSerial.store (current->serial);
    control->handoff.collect();

    swapPosition = 0;
    fadeLength = std::max (1, (int) std::lround (swapFadeSeconds * sampleRate));
    rotation.prepare (sampleRate);
    scratch.assign (6 * chunkSize, 0.0f);
    reset();
}

void BinauralDecoder::reset() noexcept
{
    rotation.setTarget (orientation.fieldRotation());
    rotation.reset();

    if (control == nullptr)
        return;

    // Nothing has to fade when nothing is heard any more: new filters land at once.
    if (auto next = control->handoff.take())
    {
        control->handoff.retire (std::move (incoming));
        land (std::move (next));
    }
    else if (incoming != nullptr)
    {
        land (std::move (incoming));
    }

    if (current != nullptr)
        current->convolver.reset();
}

bool BinauralDecoder::setFilterSet (BinauralFilterSet set, std::string* whyNot)
{
    auto refuse = [whyNot] (std::string why)
    {
        if (whyNot != nullptr)
            *whyNot = std::move (why);

        return false;
    };

    if (set.isEmpty())
        return refuse ("The filter set has no filters.");

    const std::lock_guard<std::mutex> lock (control->lock);
    control->handoff.collect();

    if (!(control->sampleRate > 0.0))
    {
        control->set = std::move (set);
        return true;
    }

    auto filters = set.forRate (control->sampleRate);
    const auto rate = std::to_string ((long) std::lround (control->sampleRate));

    if (filters.length() == 0)
        return refuse ("The filter set has no filters for " + rate + " Hz.");

    if (filters.latency != control->filters.latency)
        return refuse ("The filter set's latency at " + rate + " Hz is " + std::to_string (filters.latency) + " samples, not the " + std::to_string (control->filters.latency) + " of the filters playing.");

    auto item = std::make_unique<Item>();
    item->convolver.prepare (filters);
    item->serial = control->requestedSerial.load() + 1;

    control->set = std::move (set);
    control->filters = std::move (filters);
    control->requestedSerial.store (item->serial);
    control->handoff.offer (std::move (item));
    return true;
}

bool BinauralDecoder::isSwapping() const noexcept
{
    return control != nullptr && control->requestedSerial.load() != landedSerial.load();
}

BinauralFilters BinauralDecoder::getFilters() const
{
    const std::lock_guard<std::mutex> lock (control->lock);
    return control->filters;
}

void BinauralDecoder::land (std::unique_ptr<Item> next) noexcept
{
    control->handoff.retire (std::move (current));
    current = std::move (next);
    swapPosition = 0;
    landedSerial.store (current->serial);
    completedSwaps.store (completedSwaps.load() + 1);
}

void BinauralDecoder::process (const float* const* in4, float* const* out2, int numSamples) noexcept
{
    if (scratch.empty())
    {
        // Not prepared: silence rather than whatever the buffers held.
        for (int c = 0; c < 2; ++c)
            std::fill (out2[c], out2[c] + numSamples, 0.0f);

        return;
    }

    juce::ScopedNoDenormals noDenormals;

    rotation.setTarget (orientation.fieldRotation());
    const bool fuMa = fuMaInput;
    constexpr float sqrt2 = 1.41421356237f;

    float* w = scratch.data();
    float* y = w + chunkSize;
    float* z = y + chunkSize;
    float* x = z + chunkSize;
    const float* const ambiX[4] { w, y, z, x };

    for (int offset = 0; offset < numSamples; offset += chunkSize)
    {
        const int n = std::min (chunkSize, numSamples - offset);

        // All of the chunk's input is read before any of its output is written: in place works.
        const float* const source[4] { in4[0], in4[fuMa ? 2 : 1], in4[fuMa ? 3 : 2], in4[fuMa ? 1 : 3] };
        const float wGain = fuMa ? sqrt2 : 1.0f;

        for (int c = 0; c < 4; ++c)
        {
            const float* from = source[c] + offset;
            float* to = scratch.data() + c * chunkSize;
            const float gain = c == 0 ? wGain : 1.0f;

            for (int i = 0; i < n; ++i)
                to[i] = finiteOrZero (from[i]) * gain;
        }

        rotation.process (x, y, z, n);
        processChunk (ambiX, out2[0] + offset, out2[1] + offset, n);
    }
}

void BinauralDecoder::processChunk (const float* const* ambiX, float* left, float* right, int n) noexcept
{
    if (current == nullptr)
    {
        // Not prepared.
        std::fill (left, left + n, 0.0f);
        std::fill (right, right + n, 0.0f);
        return;
    }

    // A swap lands on the sample its fade ends, wherever the chunk ends, so that a set waiting
    // behind it starts there in any blocking: the chunk is cut at that sample.
    for (int done = 0; done < n;)
    {
        const float* const part[4] { ambiX[0] + done, ambiX[1] + done, ambiX[2] + done, ambiX[3] + done };
        done += processPart (part, left + done, right + done, n - done);
    }
}

int BinauralDecoder::processPart (const float* const* ambiX, float* left, float* right, int n) noexcept
{
    // New filters start on a part's first sample, replacing any still filling their history;
    // those already fading in finish first (a change of course mid-fade would be a step).
    if (incoming == nullptr || swapPosition < incoming->convolver.length())
    {
        if (auto next = control->handoff.take())
        {
            control->handoff.retire (std::move (incoming));
            incoming = std::move (next);
            swapPosition = 0;
        }
    }

    if (incoming == nullptr)
    {
        current->convolver.process (ambiX, left, right, n);
        return n;
    }

    // Once the new convolver has seen its filters' length of input its output is the new
    // filters' whole response: from there the fade, then the new alone. The filters are
    // strongly correlated (the same head, the same pre-delay), so equal gain keeps the level.
    const int fadeStart = incoming->convolver.length();
    n = std::min (n, fadeStart + fadeLength - swapPosition);

    float* newLeft = scratch.data() + 4 * chunkSize;
    float* newRight = newLeft + chunkSize;
    current->convolver.process (ambiX, left, right, n);
    incoming->convolver.process (ambiX, newLeft, newRight, n);

    for (int i = std::max (0, fadeStart - swapPosition); i < n; ++i)
    {
        const float gain = (float) (swapPosition + i - fadeStart + 1) / (float) fadeLength;
        left[i] = (1.0f - gain) * left[i] + gain * newLeft[i];
        right[i] = (1.0f - gain) * right[i] + gain * newRight[i];
    }

    swapPosition += n;

    if (swapPosition >= fadeStart + fadeLength)
    {
        // The fade's last sample was the new filters' alone.
        land (std::move (incoming));
    }

    return n;
}

} // namespace corvane::monitor
