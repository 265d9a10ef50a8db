// Corvane - first-order ambisonic panner
// Copyright (C) 2026 Kestrune
// SPDX-License-Identifier: GPL-3.0-or-later

#pragma once

#include "encoder/RelaxedAtomic.h"
#include "monitor/BinauralDecoder.h"

#include <string>
#include <vector>

namespace corvane::monitor
{

/** Corvane Monitor's whole audio path, the same in every plug-in format and in the renderer:
    the binaural decoder, then the output gain (gliding), with Bypass crossfading to a plain
    stereo pair delayed by the decoder's latency, and the output meter.

    Bypassed, the output is what a listener expects from a monitor taken out of the chain: the
    B-format's left- and right-facing cardioids (0.5 (W +- Y)), neither turned nor equalised nor
    gained, and in time with the decoded sound, so that switching moves nothing in time and
    clicks nowhere.

    Setters may be called from any thread; prepare and reset while the audio is stopped; process
    from the audio thread with any number of samples. Nothing is allocated, locked or waited for
    in process.
*/
class MonitorEngine
{
public:
    explicit MonitorEngine (BinauralFilterSet filterSet);

    void prepare (double sampleRate, int maximumBlockSize);
    void reset() noexcept;

    /** in4: the four B-format channels; out2: left, right (may be the memory of in4[0], in4[1]). */
    void process (const float* const* in4, float* const* out2, int numSamples) noexcept;

    void setConvention (InputConvention convention) noexcept { decoder.setConvention (convention); }
    void setOrientation (float yaw, float pitch, float roll) noexcept { decoder.setOrientation (yaw, pitch, roll); }
    void setQuaternion (float w, float x, float y, float z) noexcept { decoder.setQuaternion (w, x, y, z); }
    void setGainDecibels (float decibels) noexcept;
    void setBypassed (bool shouldBeBypassed) noexcept { bypassed = shouldBeBypassed; }

    int getLatencySamples() const noexcept { return decoder.getLatencySamples(); }

    /** See BinauralDecoder: a new filter set while the audio runs (any thread but the audio
        thread), and whether it is heard yet. */
    bool setFilterSet (BinauralFilterSet set, std::string* whyNot = nullptr) { return decoder.setFilterSet (std::move (set), whyNot); }
    bool isSwapping() const noexcept { return decoder.isSwapping(); }
    int getCompletedSwaps() const noexcept { return decoder.getCompletedSwaps(); }
    BinauralFilters getFilters() const { return decoder.getFilters(); }

    /** The largest absolute output sample of a channel since the last call (any thread). */
    float takePeak (int channel) noexcept { return peaks[channel & 1].exchange (0.0f); }

    /** Whether the gain and the bypass cross-fade have landed on their targets, so that the
        settled path runs (audio thread; for the tests and the benchmark). */
    bool isSettled() const noexcept { return gain == targetGain.load() && bypassMix == (bypassed.load() ? 1.0f : 0.0f); }

    /** Cross-fade and gain glide time. */
    static constexpr double glideSeconds = 0.01;
    static constexpr double gainTimeConstantSeconds = 0.005;

private:
    void processChunk (const float* const* in4, float* left, float* right, int n) noexcept;

    static constexpr int chunkSize = 256;

    BinauralDecoder decoder;
    RelaxedAtomic<float> targetGain { 1.0f };
    RelaxedAtomic<bool> bypassed { false };
    RelaxedAtomic<float> peaks[2];

    // Audio thread only.
    float gain = 1.0f, gainCoefficient = 0.004f;
    float bypassMix = 0.0f, bypassStep = 0.002f;
    std::vector<float> delayLeft, delayRight; // the bypass pair, delayed by the latency
    int delayPosition = 0;
    std::vector<float> plainLeft, plainRight;
};

} // namespace corvane::monitor
