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

/** Convolves ambiX W Y Z X with binaural filters and forms both ears from mid and side:
    left = M + S, right = M - S.

    For a set that is its own mirror image (BinauralFilters::isSymmetric: the right ear's filters
    are the left's with Y negated) only the left ear's four filters are used:
    M = W*hW + Z*hZ + X*hX, S = Y*hY. Four convolutions give two ears.

    For any other set, with both ears' eight filters, each channel has a mid filter
    (hL + hR) / 2 and a side filter (hL - hR) / 2: M and S each sum all four channels. The
    transforms stay the same (four forward, two back, per stage and block); only the
    multiply-adds, and the direct head, double.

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
    /** Taps convolved directly: 4 x headSize multiply-adds a sample (8 x with both ears' filters). */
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

    /** Taps of the longest filter given to prepare: the input it must see before its output no
        longer depends on what came before. */
    int length() const noexcept { return filterLength; }

    /** Whether prepare had both ears' filters (eight convolutions rather than four). */
    bool usesBothEars() const noexcept { return bothEars; }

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
        AlignedFloats filterSpectra;               // [partition][filter]: W Y Z X, or mid W Y Z X then side W Y Z X
        AlignedFloats inputSpectra;                // [ring slot][channel]
        AlignedFloats filterCorners, inputCorners; // bin 0's two floats per filter or channel: 8 (or 16) a partition, 8 a slot
        AlignedFloats window;                      // prepare's scratch: one partition's taps per filter, zero-padded
        AlignedFloats midSpectrum, sideSpectrum;
        AlignedFloats midOut, sideOut; // what the stage adds to the current block
    };

    void processChunk (const float* const* input, int offset, float* left, float* right, int numSamples) noexcept;
    void runLevel (Level& level) noexcept;

    std::vector<Level> levels;
    bool prepared = false, bothEars = false;
    int filterLength = 0;
    int position = 0; // within the current head block

    // Input frames, W Y Z X interleaved, oldest first: keep frames of the past, then room to write.
    AlignedFloats history;
    int keep = 0, capacity = 0, writeFrame = 0;

    // The head's taps, interleaved like the history and reversed, so that one output sample is
    // a plain elementwise product over 4 x headSize floats: W Y Z X's, or the mid filters' then
    // the side filters'.
    AlignedFloats headTaps;
};

} // namespace corvane::monitor
