// Corvane - first-order ambisonic panner
// Copyright (C) 2026 Kestrune
// SPDX-License-Identifier: GPL-3.0-or-later

#pragma once

#include "monitor/AlignedFloats.h"
#include "monitor/BinauralFilters.h"
#include "monitor/PartitionTransform.h"

#include <vector>

namespace corvane::monitor
{

/** Convolves ambiX W Y Z X with the left ear's four filters and forms both ears from mid and
    side: M = W*hW + Z*hZ + X*hX, S = Y*hY, left = M + S, right = M - S (the right ear's filters
    are the left's with Y negated). Four convolutions give two ears.

    Partitioned, with no delay of its own. The filters' first headSize taps are convolved
    directly in the time domain, sample by sample as the input arrives. The rest is cut into
    stages of partitions (see layoutFor); a partition of size N starts at least N taps in, so it
    only ever needs input blocks of N that are already complete, and is convolved by FFT
    (overlap-save, size 2N, one frequency-domain delay line per stage and channel) the moment such
    a block completes: two complex transforms forward (two channels each) and one back (mid and
    side) per stage. Input is buffered internally, as interleaved W Y Z X frames, so any sequence
    of call sizes gives the same output.

    The inner loops are vector code built for plain x86-64 and for AVX2 (and, for the
    multiply-adds, 512-bit vectors), chosen on the machine that runs it.

    prepare allocates everything; process neither allocates nor waits.
*/
class MidSideConvolver
{
public:
    /** Taps convolved directly: 4 x headSize multiply-adds a sample. */
    static constexpr int headSize = 32;

    /** One stage: count partitions of size taps each, the first starting offset taps in. */
    struct Stage
    {
        int size, count, offset;
    };

    /** How a filter of this length is cut after the direct head. */
    static std::vector<Stage> layoutFor (int length);

    void prepare (const BinauralFilters& filters);
    void reset() noexcept;

    /** Any numSamples; input holds W Y Z X. */
    void process (const float* const* input, float* left, float* right, int numSamples) noexcept;

private:
    static constexpr int numChannels = BinauralFilters::numChannels;

    struct Level
    {
        Stage stage {};
        int ringLength = 0; // input spectra kept: the newest is used by partitions offset / size
        int newest = 0;
        int filled = 0; // samples of the current block so far
        PartitionTransform transform;
        AlignedFloats filterSpectra;               // [partition][channel]
        AlignedFloats inputSpectra;                // [ring slot][channel]
        AlignedFloats filterCorners, inputCorners; // bin 0's two floats per channel: 8 a partition or slot
        AlignedFloats window;                      // prepare's scratch: one partition's taps per channel, zero-padded
        AlignedFloats midSpectrum, sideSpectrum;
        AlignedFloats midOut, sideOut; // what the stage adds to the current block
    };

    void processChunk (const float* const* input, int offset, float* left, float* right, int numSamples) noexcept;
    void runLevel (Level& level) noexcept;

    std::vector<Level> levels;
    bool prepared = false;
    int position = 0; // within the current head block

    // Input frames, W Y Z X interleaved, oldest first: keep frames of the past, then room to write.
    AlignedFloats history;
    int keep = 0, capacity = 0, writeFrame = 0;

    // The head's taps, interleaved like the history and reversed, so that one output sample is
    // a plain elementwise product over 4 x headSize floats.
    AlignedFloats headTaps;
};

} // namespace corvane::monitor
