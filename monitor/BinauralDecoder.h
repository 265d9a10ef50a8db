// Corvane - first-order ambisonic panner
// Copyright (C) 2026 Kestrune
// SPDX-License-Identifier: GPL-3.0-or-later

#pragma once

#include "encoder/RelaxedAtomic.h"
#include "monitor/BinauralFilterSet.h"
#include "monitor/HeadOrientation.h"
#include "monitor/InputConvention.h"
#include "monitor/MidSideConvolver.h"
#include "monitor/RotationGlide.h"

#include <vector>

namespace corvane::monitor
{

/** First-order B-format to two ears for headphones, turning with the listener's head:
    input convention -> head rotation (gliding) -> mid/side binaural convolution.

    The filters are chosen (or derived) for the host's rate in prepare. The only latency is the
    filters' own pre-delay (getLatencySamples). setConvention, setOrientation and setQuaternion
    may be called from any thread; prepare and reset from the thread that owns the audio
    callback while it is not running; process from the audio thread, with any number of samples
    (the maximum block size given to prepare is not a limit).
*/
class BinauralDecoder
{
public:
    explicit BinauralDecoder (BinauralFilterSet filterSet);

    void prepare (double sampleRate, int maximumBlockSize);
    void reset() noexcept;

    /** in4: four B-format channels in the chosen convention; out2: left, right. out2 may be the
        same memory as the first two inputs. */
    void process (const float* const* in4, float* const* out2, int numSamples) noexcept;

    void setConvention (InputConvention convention) noexcept { fuMaInput = convention == InputConvention::fuMa; }
    InputConvention getConvention() const noexcept { return fuMaInput ? InputConvention::fuMa : InputConvention::ambiX; }

    /** Degrees; see HeadOrientation for the axes and the order. */
    void setOrientation (float yaw, float pitch, float roll) noexcept { orientation.setYawPitchRoll (yaw, pitch, roll); }
    void setQuaternion (float w, float x, float y, float z) noexcept { orientation.setQuaternion (w, x, y, z); }

    int getLatencySamples() const noexcept { return latency.load(); }

    /** The filters in use since the last prepare. */
    const BinauralFilters& getFilters() const noexcept { return filters; }

private:
    static constexpr int chunkSize = 256;

    BinauralFilterSet filterSet;
    BinauralFilters filters;
    HeadOrientation orientation;
    RelaxedAtomic<bool> fuMaInput { false };
    RotationGlide rotation;
    MidSideConvolver convolver;
    RelaxedAtomic<int> latency { 0 };

    // W Y Z X of one chunk, converted, cleaned and rotated.
    std::vector<float> scratch;
};

} // namespace corvane::monitor
