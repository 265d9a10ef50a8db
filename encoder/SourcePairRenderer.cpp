// Corvane - first-order ambisonic panner
// Copyright (C) 2026 Kestrune
// SPDX-License-Identifier: GPL-3.0-or-later

#include "SourcePairRenderer.h"

#include "Glide.h"

#include <algorithm>
#include <cmath>
#include <cstring>

#if defined(__SSE2__) || defined(_M_X64)
    #define CORVANE_RENDER_SSE2 1
    #include <emmintrin.h>
#else
    #define CORVANE_RENDER_SSE2 0
#endif

namespace
{
using corvane::FirstOrderEncoder;
using corvane::SourcePairRenderer;
namespace glide = corvane::glide;

constexpr int runLength = FirstOrderEncoder::runLength;

/** What a block reads and writes, and the two encoders whose gains it carries from run to run. */
struct Block
{
    const FirstOrderEncoder* encoders[2];
    float* gains[2]; // each encoder's four current gains
    const float* inputs[2];
    float* outputs[4];

    /** The targets as they stand now, read once at the start of each run. */
    void readTargets (float (&targets)[2][4]) const noexcept
    {
        for (int e = 0; e < 2; ++e)
        {
            const auto current = encoders[e]->getTargets();

            for (int k = 0; k < 4; ++k)
                targets[e][k] = current.outputs[k];
        }
    }
};

inline void notePeak (float& peak, float sample) noexcept
{
    // std::max keeps the first argument when the second is not a number.
    peak = std::max (peak, std::abs (sample));
}

/** Samples [from, to) of the block, within one run whose targets are given, one at a time: the
    plain algorithm. */
void renderSamples (const Block& block, const float (&targets)[2][4], SourcePairRenderer::OutputGain& gain, bool gainGlides, int from, int to, SourcePairRenderer::Peaks& peaks) noexcept
{
    double shares[2][4];

    for (int e = 0; e < 2; ++e)
        for (int k = 0; k < 4; ++k)
            shares[e][k] = glide::targetShare (targets[e][k]);

    const double gainShare = glide::targetShare (gain.target);

    for (int i = from; i < to; ++i)
    {
        const float x1 = block.inputs[0][i];
        const float x2 = block.inputs[1][i];
        notePeak (peaks.inputs[0], x1);
        notePeak (peaks.inputs[1], x2);

        for (int e = 0; e < 2; ++e)
            for (int k = 0; k < 4; ++k)
                block.gains[e][k] = glide::encoderStep (block.gains[e][k], targets[e][k], shares[e][k]);

        if (gainGlides)
            gain.current = glide::outputGainStep (gain.current, gain.target, gainShare);

        for (int k = 0; k < 4; ++k)
        {
            const float sum = block.gains[0][k] * x1 + block.gains[1][k] * x2;
            const float sample = sum * gain.current;
            block.outputs[k][i] = sample;
            notePeak (peaks.outputs[k], sample);
        }
    }
}

/** True when a gain may glide through a run without its target test: far enough from its target
    that no step of the run can arrive or stall, or on the target already.

    A step takes a gain g towards its target t by 0.005 |g - t| and then rounds it by at most
    2^-24 M, where M = max(|g|, |t|) bounds every gain on the way; so after j steps the distance
    is at least 0.995^j |g - t| - j 6e-8 M. A stall needs the distance below 1.2e-5 M. Over 64
    steps a distance above 2e-5 + 3e-5 M therefore stays above both the tolerance (1e-5) and
    the stall range, and every step of the run is a plain one. A gain on its target stays there
    (unless it is +0 with the target -0: the rule then hands over the target's sign).
*/
bool glidesFreely (float g, float t) noexcept
{
    static_assert (runLength <= 64, "the bound holds for runs of up to 64 samples");

    if (g == t)
        return std::signbit (g) == std::signbit (t);

    return std::abs (g - t) > 2.0e-5f + 3.0e-5f * std::max (std::abs (g), std::abs (t));
}

/** Which outputs' gains glide at the start of a run, and whether any comes near its target. */
struct Glides
{
    int outputs[4];
    int count = 0;
    bool nearTarget = false;

    Glides (const Block& block, const float (&targets)[2][4]) noexcept
    {
        for (int k = 0; k < 4; ++k)
        {
            const float g0 = block.gains[0][k], g1 = block.gains[1][k];

            if (g0 == targets[0][k] && g1 == targets[1][k])
                continue;

            outputs[count++] = k;
            nearTarget = nearTarget || !(glidesFreely (g0, targets[0][k]) && glidesFreely (g1, targets[1][k]));
        }
    }
};

#if CORVANE_RENDER_SSE2

// The run renderers stay functions of their own: inlined into one large function, their loops
// come out measurably slower (GCC allocates their registers less well there).
    #if defined(__GNUC__)
        #define CORVANE_NOINLINE __attribute__ ((noinline))
    #elif defined(_MSC_VER)
        #define CORVANE_NOINLINE __declspec(noinline)
    #else
        #define CORVANE_NOINLINE
    #endif

inline __m128 magnitude (__m128 v) noexcept
{
    return _mm_and_ps (v, _mm_castsi128_ps (_mm_set1_epi32 (0x7fffffff)));
}

inline __m128 choose (__m128 mask, __m128 ifSet, __m128 ifClear) noexcept
{
    return _mm_or_ps (_mm_and_ps (mask, ifSet), _mm_andnot_ps (mask, ifClear));
}

/** The largest magnitude so far; a sample that is not a number leaves it as it was. */
inline __m128 largerMagnitude (__m128 samples, __m128 peak) noexcept
{
    // maxps answers with its second operand when either is not a number.
    return _mm_max_ps (magnitude (samples), peak);
}

inline float largestLane (__m128 v) noexcept
{
    alignas (16) float lanes[4];
    _mm_store_ps (lanes, v);
    return std::max (std::max (lanes[0], lanes[1]), std::max (lanes[2], lanes[3]));
}

/** Keeps a glide's running value in a register: under the register pressure of the output work
    GCC would otherwise spill it to the stack, which lengthens every step of the chain. */
// clang-format off
inline void keepInRegister (__m128d& value) noexcept
{
   #if defined(__GNUC__)
    asm ("" : "+x" (value));
   #else
    (void) value;
   #endif
}
// clang-format on

/** One output's gain in both encoders, stepped side by side as a pair of doubles. Pairing the
    encoders per output rather than the four outputs of one encoder leaves whole pairs at rest
    when a source only turns: W, and Z on the horizon, keep their gains. */
class OutputGlide
{
public:
    void start (float firstGain, float secondGain) noexcept { gains = _mm_set_pd ((double) secondGain, (double) firstGain); }

    void aim (float firstTarget, float secondTarget) noexcept
    {
        targets = _mm_set_ps (0.0f, 0.0f, secondTarget, firstTarget);
        shares = _mm_mul_pd (_mm_cvtps_pd (targets), _mm_set1_pd (0.005)); // as glide::targetShare
    }

    /** Four plain steps: first and second receive each encoder's gains for the four samples. */
    void freeSteps (__m128& first, __m128& second) noexcept
    {
        const __m128 s0 = step(), s1 = step(), s2 = step(), s3 = step();
        regroup (s0, s1, s2, s3, first, second);
    }

    /** Four steps under the full rule (glide::encoderStep): a gain lands on its target once
        within the tolerance or where a step would leave it unchanged; one on its target stays. */
    void checkedSteps (__m128& first, __m128& second) noexcept
    {
        const __m128 tolerance = _mm_set1_ps (glide::encoderTolerance);
        __m128 s[4];

        for (auto& chosen : s)
        {
            const __m128 before = _mm_cvtpd_ps (gains);
            const __m128 next = step();
            const __m128 outside = _mm_cmpgt_ps (magnitude (_mm_sub_ps (before, targets)), tolerance);
            chosen = choose (_mm_and_ps (outside, _mm_cmpneq_ps (next, before)), next, targets);
            gains = _mm_cvtps_pd (chosen);
        }

        regroup (s[0], s[1], s[2], s[3], first, second);
    }

    void current (float& firstGain, float& secondGain) const noexcept
    {
        alignas (16) float lanes[4];
        _mm_store_ps (lanes, _mm_cvtpd_ps (gains));
        firstGain = lanes[0];
        secondGain = lanes[1];
    }

private:
    __m128 step() noexcept
    {
        const __m128 next = _mm_cvtpd_ps (_mm_add_pd (_mm_mul_pd (gains, _mm_set1_pd (0.995)), shares));
        gains = _mm_cvtps_pd (next);
        keepInRegister (gains);
        return next;
    }

    /** Four steps, each holding the two gains in its low lanes, become each gain's four samples. */
    static void regroup (__m128 s0, __m128 s1, __m128 s2, __m128 s3, __m128& first, __m128& second) noexcept
    {
        const __m128 early = _mm_unpacklo_ps (s0, s1), late = _mm_unpacklo_ps (s2, s3);
        first = _mm_movelh_ps (early, late);
        second = _mm_movehl_ps (late, early);
    }

    __m128d gains, shares;
    __m128 targets;
};

struct VectorPeaks
{
    __m128 inputs[2];
    __m128 outputs[4];
};

/** The output work for groups of four samples: both inputs' peaks, the four outputs from the two
    encoders' gains and the output gain, and their peaks. */
struct GroupWriter
{
    GroupWriter (const Block& block, const VectorPeaks& peaks) noexcept
        : x1 (block.inputs[0])
        , x2 (block.inputs[1])
        , out { block.outputs[0], block.outputs[1], block.outputs[2], block.outputs[3] }
        , inputPeaks { peaks.inputs[0], peaks.inputs[1] }
        , outputPeaks { peaks.outputs[0], peaks.outputs[1], peaks.outputs[2], peaks.outputs[3] }
    {
    }

    /** With scale false the output gain is exactly 1 and its multiply is left out. */
    template<bool scale, typename GainsOf>
    void write (int i, __m128 outputGains, GainsOf&& gainsOf) noexcept
    {
        // Both inputs are read before any output is written: they may be outputs 0 and 1.
        const __m128 v1 = _mm_loadu_ps (x1 + i);
        const __m128 v2 = _mm_loadu_ps (x2 + i);
        inputPeaks[0] = largerMagnitude (v1, inputPeaks[0]);
        inputPeaks[1] = largerMagnitude (v2, inputPeaks[1]);

        for (int k = 0; k < 4; ++k)
        {
            __m128 g1, g2;
            gainsOf (k, g1, g2);
            const __m128 sum = _mm_add_ps (_mm_mul_ps (g1, v1), _mm_mul_ps (g2, v2));
            const __m128 samples = scale ? _mm_mul_ps (sum, outputGains) : sum;
            _mm_storeu_ps (out[k] + i, samples);
            outputPeaks[k] = largerMagnitude (samples, outputPeaks[k]);
        }
    }

    void finish (VectorPeaks& peaks) const noexcept
    {
        std::copy (inputPeaks, inputPeaks + 2, peaks.inputs);
        std::copy (outputPeaks, outputPeaks + 4, peaks.outputs);
    }

    const float* x1;
    const float* x2;
    float* out[4];
    __m128 inputPeaks[2];
    __m128 outputPeaks[4];
};

enum class GainWork
{
    unity,    // at rest on exactly 1: no multiply at all
    constant, // at rest on its target
    gliding   // a step per sample, all through the block
};

/** The output gain for groups of four samples: the target, or four steps of its glide a group. */
template<GainWork work>
class OutputGainGroups
{
public:
    static constexpr bool scales = work != GainWork::unity;

    explicit OutputGainGroups (const SourcePairRenderer::OutputGain& gain) noexcept
        : target (_mm_set1_ps (gain.target))
        , share (glide::targetShare (gain.target))
        , chain (gain.current)
        , last (_mm_set1_ps (gain.current))
    {
    }

    __m128 next() noexcept
    {
        if (work != GainWork::gliding)
            return target;

        // Once the plain recurrence stalls it stays put, so every later step compares equal
        // too and the rule holds the target from there on.
        const float g0 = glide::blend (chain, share);
        const float g1 = glide::blend (g0, share);
        const float g2 = glide::blend (g1, share);
        const float g3 = glide::blend (g2, share);
        const __m128 next = _mm_set_ps (g3, g2, g1, g0);
        const __m128 before = _mm_set_ps (g2, g1, g0, chain);
        const __m128 gains = choose (_mm_cmpeq_ps (next, before), target, next);
        chain = g3;
        last = gains;
        return gains;
    }

    /** Leaves the gain applied to the last sample so far in gain.current. */
    void finish (SourcePairRenderer::OutputGain& gain) const noexcept
    {
        if (work == GainWork::gliding)
            gain.current = _mm_cvtss_f32 (_mm_shuffle_ps (last, last, _MM_SHUFFLE (3, 3, 3, 3)));
    }

private:
    __m128 target;
    double share;
    float chain;
    __m128 last;
};

/** Whole groups from start (the start of a run) to end, in runs in which every encoder gain rests
    on its target, for as long as the targets read at each further run's start stay the same, to
    the bit: the gains are constants. Returns where it stopped, end or the start of a run whose
    targets moved. */
template<GainWork gainWork>
CORVANE_NOINLINE int renderResting (const Block& block, int start, int end, const float (&targets)[2][4], SourcePairRenderer::OutputGain& gain, VectorPeaks& peaks) noexcept
{
    __m128 gains[4][2];

    for (int k = 0; k < 4; ++k)
        for (int e = 0; e < 2; ++e)
            gains[k][e] = _mm_set1_ps (targets[e][k]);

    GroupWriter writer (block, peaks);
    OutputGainGroups<gainWork> outputGain (gain);
    int i = start;

    for (;;)
    {
        for (const int runEnd = std::min (i + runLength, end); i < runEnd; i += 4)
            writer.write<OutputGainGroups<gainWork>::scales> (i, outputGain.next(), [&] (int k, __m128& g1, __m128& g2)
                                                              {
                                                                 g1 = gains[k][0];
                                                                 g2 = gains[k][1]; });

        if (i >= end)
            break;

        float next[2][4];
        block.readTargets (next);

        if (std::memcmp (next, targets, sizeof (next)) != 0)
            break;
    }

    // Landing exactly on the targets, as the glide does (this also settles -0 vs +0).
    for (int e = 0; e < 2; ++e)
        std::copy (targets[e], targets[e] + 4, block.gains[e]);

    outputGain.finish (gain);
    writer.finish (peaks);
    return i;
}

/** Whole groups from start (the start of a run) to end, in runs in which the encoder gains of the
    numPairs outputs listed in gliding glide and the others rest on their targets.

    Free, it goes on run after run, the targets read at each run's start, for as long as the
    same outputs glide and none comes near its target; checked, it renders one run under the full
    rule (only the last runs of a glide need it). It leaves in targets those of the run it ended
    in and returns where it stopped, end or the start of a run that needs another renderer.

    The glides run one group ahead of the output work, so that their steps come first in
    program order and are never kept waiting by it.
*/
template<int numPairs, bool checked, GainWork gainWork>
CORVANE_NOINLINE int renderGliding (const Block& block, int start, int end, float (&targets)[2][4], const int* gliding, SourcePairRenderer::OutputGain& gain, VectorPeaks& peaks) noexcept
{
    OutputGlide pairs[numPairs];

    for (int p = 0; p < numPairs; ++p)
    {
        const int k = gliding[p];
        pairs[p].start (block.gains[0][k], block.gains[1][k]);
        pairs[p].aim (targets[0][k], targets[1][k]);
    }

    // A gliding output reads its gains from the ramps written a group ahead, in two slots taken
    // in turn; one at rest reads the same four constants at every offset.
    alignas (16) float ramps[numPairs][2][8];
    alignas (16) float constants[4][2][4];
    const float* rows[4][2];
    int offsetMask[4];

    for (int k = 0; k < 4; ++k)
    {
        offsetMask[k] = 0;

        for (int e = 0; e < 2; ++e)
        {
            std::fill (constants[k][e], constants[k][e] + 4, targets[e][k]);
            rows[k][e] = constants[k][e];
        }
    }

    for (int p = 0; p < numPairs; ++p)
    {
        offsetMask[gliding[p]] = ~0;

        for (int e = 0; e < 2; ++e)
            rows[gliding[p]][e] = ramps[p][e];
    }

    auto slotOf = [] (int i)
    { return i & 4; };

    auto glideGroup = [&] (int i)
    {
        for (int p = 0; p < numPairs; ++p)
        {
            __m128 first, second;

            if (checked)
                pairs[p].checkedSteps (first, second);
            else
                pairs[p].freeSteps (first, second);

            _mm_store_ps (ramps[p][0] + slotOf (i), first);
            _mm_store_ps (ramps[p][1] + slotOf (i), second);
        }
    };

    /** Aims the pairs at the next run's targets, if the same outputs keep gliding freely. */
    auto carryOn = [&]
    {
        float next[2][4];
        block.readTargets (next);

        for (int k = 0; k < 4; ++k)
            if (offsetMask[k] == 0 && (std::memcmp (&next[0][k], &targets[0][k], sizeof (float)) != 0 || std::memcmp (&next[1][k], &targets[1][k], sizeof (float)) != 0))
                return false;

        for (int p = 0; p < numPairs; ++p)
        {
            float g0, g1;
            pairs[p].current (g0, g1);

            if (!(glidesFreely (g0, next[0][gliding[p]]) && glidesFreely (g1, next[1][gliding[p]])))
                return false;
        }

        for (int p = 0; p < numPairs; ++p)
            pairs[p].aim (next[0][gliding[p]], next[1][gliding[p]]);

        std::memcpy (targets, next, sizeof (next));
        return true;
    };

    GroupWriter writer (block, peaks);
    OutputGainGroups<gainWork> outputGain (gain);
    int i = start;

    for (;;)
    {
        const int runEnd = std::min (i + runLength, end);
        glideGroup (i);

        for (; i < runEnd; i += 4)
        {
            if (i + 4 < runEnd)
                glideGroup (i + 4);

            writer.write<OutputGainGroups<gainWork>::scales> (i, outputGain.next(), [&] (int k, __m128& g1, __m128& g2)
                                                              {
                                                                 const int offset = slotOf (i) & offsetMask[k];
                                                                 g1 = _mm_load_ps (rows[k][0] + offset);
                                                                 g2 = _mm_load_ps (rows[k][1] + offset); });
        }

        if (i >= end || checked || !carryOn())
            break;
    }

    // Outputs at rest land exactly on their targets (this also settles -0 vs +0).
    for (int e = 0; e < 2; ++e)
        for (int k = 0; k < 4; ++k)
            if (offsetMask[k] == 0)
                block.gains[e][k] = targets[e][k];

    for (int p = 0; p < numPairs; ++p)
        pairs[p].current (block.gains[0][gliding[p]], block.gains[1][gliding[p]]);

    outputGain.finish (gain);
    writer.finish (peaks);
    return i;
}

/** Renders whole groups from start (the start of a run) with the renderer its glides need. */
template<GainWork gainWork>
int renderGroups (const Block& block, int start, int end, float (&targets)[2][4], SourcePairRenderer::OutputGain& gain, VectorPeaks& peaks) noexcept
{
    const Glides glides (block, targets);

    if (glides.count == 0)
        return renderResting<gainWork> (block, start, end, targets, gain, peaks);

    if (glides.nearTarget)
    {
        static constexpr int allOutputs[4] { 0, 1, 2, 3 };
        return renderGliding<4, true, gainWork> (block, start, std::min (end, start + runLength), targets, allOutputs, gain, peaks);
    }

    switch (glides.count)
    {
        case 1:
            return renderGliding<1, false, gainWork> (block, start, end, targets, glides.outputs, gain, peaks);
        case 2:
            return renderGliding<2, false, gainWork> (block, start, end, targets, glides.outputs, gain, peaks);
        case 3:
            return renderGliding<3, false, gainWork> (block, start, end, targets, glides.outputs, gain, peaks);
        default:
            return renderGliding<4, false, gainWork> (block, start, end, targets, glides.outputs, gain, peaks);
    }
}

#endif

/** Decides once per block whether the output gain glides; if not, it is the target exactly. */
bool startBlock (SourcePairRenderer::OutputGain& gain) noexcept
{
    const bool glides = std::abs (gain.current - gain.target) > glide::outputGainTolerance;

    if (!glides)
        gain.current = gain.target;

    return glides;
}

} // namespace

namespace corvane
{

void SourcePairRenderer::render (FirstOrderEncoder& first, const float* firstInput, FirstOrderEncoder& second, const float* secondInput, OutputGain& gain, float* const* outputs, int numSamples, Peaks& peaks) noexcept
{
#if CORVANE_RENDER_SSE2
    const int n = std::clamp (numSamples, 0, FirstOrderEncoder::maxBlockSize);
    const bool gainGlides = startBlock (gain);
    const GainWork gainWork = gainGlides ? GainWork::gliding : gain.target == 1.0f ? GainWork::unity
                                                                                   : GainWork::constant;
    const Block block { { &first, &second }, { first.currentGains, second.currentGains }, { firstInput, secondInput }, { outputs[0], outputs[1], outputs[2], outputs[3] } };

    peaks = {};
    VectorPeaks vectorPeaks;

    for (auto& peak : vectorPeaks.inputs)
        peak = _mm_setzero_ps();

    for (auto& peak : vectorPeaks.outputs)
        peak = _mm_setzero_ps();

    // Whole groups of four go through the vector path, a block's last few samples one by one.
    const int groupedEnd = n & ~3;

    for (int start = 0; start < n;)
    {
        float targets[2][4];
        block.readTargets (targets);
        int stop = start;

        if (start < groupedEnd)
        {
            switch (gainWork)
            {
                case GainWork::unity:
                    stop = renderGroups<GainWork::unity> (block, start, groupedEnd, targets, gain, vectorPeaks);
                    break;
                case GainWork::constant:
                    stop = renderGroups<GainWork::constant> (block, start, groupedEnd, targets, gain, vectorPeaks);
                    break;
                case GainWork::gliding:
                    stop = renderGroups<GainWork::gliding> (block, start, groupedEnd, targets, gain, vectorPeaks);
                    break;
            }

            // Stopped at the start of a run (which starts afresh) or at the end of the block.
            if (stop % runLength == 0 || stop == n)
            {
                start = stop;
                continue;
            }
        }

        // The last few samples, in the run that holds them, with that run's targets.
        const int runStart = stop - stop % runLength;
        renderSamples (block, targets, gain, gainGlides, stop, std::min (runStart + runLength, n), peaks);
        start = std::min (runStart + runLength, n);
    }

    for (int c = 0; c < 2; ++c)
        peaks.inputs[c] = std::max (peaks.inputs[c], largestLane (vectorPeaks.inputs[c]));

    for (int k = 0; k < 4; ++k)
        peaks.outputs[k] = std::max (peaks.outputs[k], largestLane (vectorPeaks.outputs[k]));
#else
    renderPlain (first, firstInput, second, secondInput, gain, outputs, numSamples, peaks);
#endif
}

void SourcePairRenderer::renderPlain (FirstOrderEncoder& first, const float* firstInput, FirstOrderEncoder& second, const float* secondInput, OutputGain& gain, float* const* outputs, int numSamples, Peaks& peaks) noexcept
{
    const int n = std::clamp (numSamples, 0, FirstOrderEncoder::maxBlockSize);
    const bool gainGlides = startBlock (gain);
    const Block block { { &first, &second }, { first.currentGains, second.currentGains }, { firstInput, secondInput }, { outputs[0], outputs[1], outputs[2], outputs[3] } };
    peaks = {};

    for (int start = 0; start < n; start += runLength)
    {
        float targets[2][4];
        block.readTargets (targets);
        renderSamples (block, targets, gain, gainGlides, start, std::min (start + runLength, n), peaks);
    }
}

} // namespace corvane
