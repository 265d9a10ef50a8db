// Corvane - first-order ambisonic panner
// Copyright (C) 2026 Kestrune
// SPDX-License-Identifier: GPL-3.0-or-later

#pragma once

#include "encoder/RelaxedAtomic.h"
#include "monitor/BinauralFilterSet.h"
#include "monitor/ConvolverHandoff.h"
#include "monitor/HeadOrientation.h"
#include "monitor/InputConvention.h"
#include "monitor/RotationGlide.h"

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

namespace corvane::monitor
{

/** First-order B-format to two ears for headphones, turning with the listener's head:
    input convention -> head rotation (gliding) -> mid/side binaural convolution.

    The filters are chosen (or derived) for the host's rate in prepare. The only latency is the
    filters' own pre-delay (getLatencySamples). setConvention, setOrientation and setQuaternion
    may be called from any thread; setFilterSet and getFilters from any thread but the audio
    thread; prepare from the thread that owns the audio callback while it is not running; reset
    there or on the audio thread; process from the audio thread, with any number of samples
    (the maximum block size given to prepare is not a limit).

    A new filter set replaces the playing one without a click: the new filters' convolver,
    prepared off the audio thread, is fed the same input as the old one until it has seen its
    filters' length of it, then the output fades from the old to the new over swapFadeSeconds,
    sample by sample (so that any block sizes give the same audio), and the old is let go.
*/
class BinauralDecoder
{
public:
    explicit BinauralDecoder (BinauralFilterSet filterSet);
    ~BinauralDecoder();

    // Movable while no audio or other thread uses it.
    BinauralDecoder (BinauralDecoder&&) noexcept;
    BinauralDecoder& operator= (BinauralDecoder&&) noexcept;

    void prepare (double sampleRate, int maximumBlockSize);

    /** Silences the history and lands any swap under way at once. Never allocates, frees or
        waits. */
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

    /** Replaces the filter set, for now and for every later prepare, while the audio runs.
        Makes the filters for the prepared rate and their convolver, then hands that to the audio
        thread; a set given while another is still on its way replaces it. Allocates, and waits
        for another call of this (or prepare or getFilters) in progress: any thread but the audio
        thread, several at once.

        Refused (false, and why in whyNot when given) for an empty set, or one whose filters at
        the prepared rate have a latency other than the one reported: a host would not follow
        the change. Before the first prepare any set is taken. */
    bool setFilterSet (BinauralFilterSet set, std::string* whyNot = nullptr);

    /** Whether a set taken by setFilterSet is not yet all that is heard (any thread). */
    bool isSwapping() const noexcept;

    /** How many times new filters have landed (become all that is heard) since construction
        (any thread). */
    int getCompletedSwaps() const noexcept { return completedSwaps.load(); }

    /** A copy of the filters of the latest set at the prepared rate: those playing, or fading
        in. Empty before prepare. Any thread but the audio thread. */
    BinauralFilters getFilters() const;

    /** The fade from old filters to new. */
    static constexpr double swapFadeSeconds = 0.02;

private:
    using Item = ConvolverHandoff::Item;
    struct Control;

    void land (std::unique_ptr<Item> next) noexcept;
    void processChunk (const float* const* ambiX, float* left, float* right, int n) noexcept;
    int processPart (const float* const* ambiX, float* left, float* right, int n) noexcept;

    static constexpr int chunkSize = 256;

    // What the other threads share: the set, its filters, the lock and the handoff.
    std::unique_ptr<Control> control;

    HeadOrientation orientation;
    RelaxedAtomic<bool> fuMaInput { false };
    RelaxedAtomic<int> latency { 0 };
    RelaxedAtomic<uint64_t> landedSerial { 0 }; // the serial of the convolver heard alone
    RelaxedAtomic<int> completedSwaps { 0 };

    // Audio thread (and prepare). incoming is fed from the sample it was taken on; swapPosition
    // counts the samples it has seen.
    RotationGlide rotation;
    std::unique_ptr<Item> current, incoming;
    int swapPosition = 0, fadeLength = 1;

    // W Y Z X of one chunk, converted, cleaned and rotated; then the incoming filters' left and right.
    std::vector<float> scratch;
};

} // namespace corvane::monitor
