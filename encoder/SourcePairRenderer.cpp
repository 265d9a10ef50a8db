// Corvane - first-order ambisonic panner
// Copyright (C) 2026 Kestrune
// SPDX-License-Identifier: GPL-3.0-or-later

#include "SourcePairRenderer.h"

#include "Glide.h"

#include <algorithm>
#include <cmath>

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

/** One run of samples: where it reads and writes, and the encoders' gains and fixed targets. */
struct Run
{
    const float* inputs[2];
    float* outputs[4];
    float* gains[2]; // each encoder's four current gains, carried from run to run
    float targets[2][4];
};

inline void notePeak (float& peak, float sample) noexcept
{
    // std::max keeps the first argument when the second is not a number.
    peak = std::max (peak, std::abs (sample));
}

/** Samples [from, to) of a run, one at a time: the plain algorithm. */
void renderSamples (Run& run, SourcePairRenderer::OutputGain& gain, bool gainGlides, int from, int to, SourcePairRenderer::Peaks& peaks) noexcept
{
    double shares[2][4];

    for (int e = 0; e < 2; ++e)
        for (int k = 0; k < 4; ++k)
            shares[e][k] = glide::targetShare (run.targets[e][k]);

    const double gainShare = glide::targetShare (gain.target);

    for (int i = from; i < to; ++i)
    {
        const float x1 = run.inputs[0][i];
        const float x2 = run.inputs[1][i];
        notePeak (peaks.inputs[0], x1);
        notePeak (peaks.inputs[1], x2);

        for (int e = 0; e < 2; ++e)
            for (int k = 0; k < 4; ++k)
                run.gains[e][k] = glide::encoderStep (run.gains[e][k], run.targets[e][k], shares[e][k]);

        if (gainGlides)
            gain.current = glide::outputGainStep (gain.current, gain.target, gainShare);

        for (int k = 0; k < 4; ++k)
        {
            const float sum = run.gains[0][k] * x1 + run.gains[1][k] * x2;
            const float sample = sum * gain.current;
            run.outputs[k][i] = sample;
            notePeak (peaks.outputs[k], sample);
        }
    }
}

#if CORVANE_RENDER_SSE2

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

/** Keeps the glides' running values in registers: under the register pressure of the output
    work GCC would otherwise spill them to the stack, which lengthens every step of the chain. */
// clang-format off
inline void keepInRegisters (__m128d& a, __m128d& b) noexcept
{
   #if defined(__GNUC__)
    asm ("" : "+x" (a), "+x" (b));
   #else
    (void) a;
    (void) b;
   #endif
}
// clang-format on

/** The four gains of one encoder, stepped as two pairs of doubles. */
class GlideLanes
{
public:
    GlideLanes (const float* currentGains, const float* targets) noexcept
        : target (_mm_loadu_ps (targets))
    {
        const __m128 gains = _mm_loadu_ps (currentGains);
        low = _mm_cvtps_pd (gains);
        high = _mm_cvtps_pd (_mm_movehl_ps (gains, gains));

        // (double) target * 0.005, as glide::targetShare forms it.
        const __m128d share = _mm_set1_pd (0.005);
        lowShare = _mm_mul_pd (_mm_cvtps_pd (target), share);
        highShare = _mm_mul_pd (_mm_cvtps_pd (_mm_movehl_ps (target, target)), share);
    }

    /** Four plain steps, for a run in which no lane can arrive or stall (see glidesFreely):
        ramps[k] receives output k's gains for the four samples. */
    void freeSteps (__m128 ramps[4]) noexcept
    {
        __m128 l0, h0, l1, h1, l2, h2, l3, h3;
        step (l0, h0);
        step (l1, h1);
        step (l2, h2);
        step (l3, h3);

        // Each step holds outputs 0 and 1 in l, 2 and 3 in h; regroup them by output.
        const __m128 l01 = _mm_unpacklo_ps (l0, l1), l23 = _mm_unpacklo_ps (l2, l3);
        const __m128 h01 = _mm_unpacklo_ps (h0, h1), h23 = _mm_unpacklo_ps (h2, h3);
        ramps[0] = _mm_movelh_ps (l01, l23);
        ramps[1] = _mm_movehl_ps (l23, l01);
        ramps[2] = _mm_movelh_ps (h01, h23);
        ramps[3] = _mm_movehl_ps (h23, h01);
    }

    /** Four steps under each lane's full rule (glide::encoderStep): a lane lands on its target
        once within the tolerance or where a step would leave it unchanged. */
    void checkedSteps (__m128 ramps[4]) noexcept
    {
        const __m128 tolerance = _mm_set1_ps (glide::encoderTolerance);

        for (int j = 0; j < 4; ++j)
        {
            const __m128 before = currentGains();
            __m128 l, h;
            step (l, h);
            const __m128 next = _mm_movelh_ps (l, h);
            const __m128 outside = _mm_cmpgt_ps (magnitude (_mm_sub_ps (before, target)), tolerance);
            const __m128 moving = _mm_and_ps (outside, _mm_cmpneq_ps (next, before));
            ramps[j] = choose (moving, next, target);
            low = _mm_cvtps_pd (ramps[j]);
            high = _mm_cvtps_pd (_mm_movehl_ps (ramps[j], ramps[j]));
        }

        _MM_TRANSPOSE4_PS (ramps[0], ramps[1], ramps[2], ramps[3]);
    }

    void store (float* gains) const noexcept { _mm_storeu_ps (gains, currentGains()); }

private:
    __m128 currentGains() const noexcept { return _mm_movelh_ps (_mm_cvtpd_ps (low), _mm_cvtpd_ps (high)); }

    void step (__m128& l, __m128& h) noexcept
    {
        const __m128d keep = _mm_set1_pd (0.995);
        l = _mm_cvtpd_ps (_mm_add_pd (_mm_mul_pd (low, keep), lowShare));
        h = _mm_cvtpd_ps (_mm_add_pd (_mm_mul_pd (high, keep), highShare));
        low = _mm_cvtps_pd (l);
        high = _mm_cvtps_pd (h);
        keepInRegisters (low, high);
    }

    __m128d low, high, lowShare, highShare;
    __m128 target;
};

/** True when none of an encoder's gains can reach its tolerance or stall within one run.

    A step takes a gain g towards its target t by 0.005 |g - t| and then rounds it by at most
    2^-24 M, where M = max(|g|, |t|) bounds every gain on the way; so after j steps the distance
    is at least 0.995^j |g - t| - j 6e-8 M. A stall needs the distance below 1.2e-5 M. Over 64
    steps a distance above 2e-5 + 3e-5 M therefore stays above both the tolerance (1e-5) and
    the stall range, and every step of the run is a plain one. A gain on its target stays there
    (unless it is +0 with the target -0: the rule then hands over the target's sign).
*/
bool glidesFreely (const float* gains, const float* targets) noexcept
{
    static_assert (runLength <= 64, "the bound holds for runs of up to 64 samples");

    for (int k = 0; k < 4; ++k)
    {
        const float g = gains[k], t = targets[k];
        const float bound = 2.0e-5f + 3.0e-5f * std::max (std::abs (g), std::abs (t));

        if (g == t ? std::signbit (g) != std::signbit (t) : !(std::abs (g - t) > bound))
            return false;
    }

    return true;
}

enum class EncoderWork
{
    settled, // every gain on its target
    free,    // gliding, none arriving or stalling within the run
    checked  // gliding, some lane near its target
};

struct VectorPeaks
{
    __m128 inputs[2];
    __m128 outputs[4];
};

/** A run of whole groups of four samples. The encoders' glides run one group ahead of the output
    work: their steps come first in program order and so are never kept waiting by it. */
template<EncoderWork work, bool gainGlides>
void renderGroups (Run& run, SourcePairRenderer::OutputGain& gain, int length, VectorPeaks& peaks) noexcept
{
    const float* const x1 = run.inputs[0];
    const float* const x2 = run.inputs[1];
    float* const out[4] { run.outputs[0], run.outputs[1], run.outputs[2], run.outputs[3] };

    GlideLanes firstGlide (run.gains[0], run.targets[0]);
    GlideLanes secondGlide (run.gains[1], run.targets[1]);
    alignas (16) float ramps[2][4][runLength];
    __m128 settledGains[2][4];

    auto glideGroup = [&] (int offset)
    {
        __m128 firstRamps[4], secondRamps[4];

        if (work == EncoderWork::free)
        {
            firstGlide.freeSteps (firstRamps);
            secondGlide.freeSteps (secondRamps);
        }
        else
        {
            firstGlide.checkedSteps (firstRamps);
            secondGlide.checkedSteps (secondRamps);
        }

        for (int k = 0; k < 4; ++k)
        {
            _mm_store_ps (ramps[0][k] + offset, firstRamps[k]);
            _mm_store_ps (ramps[1][k] + offset, secondRamps[k]);
        }
    };

    if (work == EncoderWork::settled)
    {
        for (int e = 0; e < 2; ++e)
            for (int k = 0; k < 4; ++k)
                settledGains[e][k] = _mm_set1_ps (run.targets[e][k]);
    }
    else if (length > 0)
    {
        glideGroup (0);
    }

    const __m128 gainTarget = _mm_set1_ps (gain.target);
    const double gainShare = glide::targetShare (gain.target);
    float gainChain = gain.current; // the plain recurrence, before the stall rule is applied
    __m128 gains = gainTarget;

    __m128 inputPeaks[2] { peaks.inputs[0], peaks.inputs[1] };
    __m128 outputPeaks[4] { peaks.outputs[0], peaks.outputs[1], peaks.outputs[2], peaks.outputs[3] };

    for (int i = 0; i < length; i += 4)
    {
        if (work != EncoderWork::settled && i + 4 < length)
            glideGroup (i + 4);

        if (gainGlides)
        {
            // Once the plain recurrence stalls it stays put, so every later step compares equal
            // too and the rule holds the target from there on.
            const float g0 = glide::blend (gainChain, gainShare);
            const float g1 = glide::blend (g0, gainShare);
            const float g2 = glide::blend (g1, gainShare);
            const float g3 = glide::blend (g2, gainShare);
            const __m128 next = _mm_set_ps (g3, g2, g1, g0);
            const __m128 before = _mm_set_ps (g2, g1, g0, gainChain);
            gains = choose (_mm_cmpeq_ps (next, before), gainTarget, next);
            gainChain = g3;
        }

        // Both inputs are read before any output is written: they may be outputs 0 and 1.
        const __m128 v1 = _mm_loadu_ps (x1 + i);
        const __m128 v2 = _mm_loadu_ps (x2 + i);
        inputPeaks[0] = largerMagnitude (v1, inputPeaks[0]);
        inputPeaks[1] = largerMagnitude (v2, inputPeaks[1]);

        for (int k = 0; k < 4; ++k)
        {
            const __m128 g1 = work == EncoderWork::settled ? settledGains[0][k] : _mm_load_ps (ramps[0][k] + i);
            const __m128 g2 = work == EncoderWork::settled ? settledGains[1][k] : _mm_load_ps (ramps[1][k] + i);
            const __m128 sum = _mm_add_ps (_mm_mul_ps (g1, v1), _mm_mul_ps (g2, v2));
            const __m128 samples = _mm_mul_ps (sum, gains);
            _mm_storeu_ps (out[k] + i, samples);
            outputPeaks[k] = largerMagnitude (samples, outputPeaks[k]);
        }
    }

    if (work == EncoderWork::settled)
    {
        // Landing exactly on the target, as the glide does (this also settles -0 vs +0).
        for (int e = 0; e < 2; ++e)
            std::copy (run.targets[e], run.targets[e] + 4, run.gains[e]);
    }
    else
    {
        firstGlide.store (run.gains[0]);
        secondGlide.store (run.gains[1]);
    }

    if (gainGlides && length > 0)
        gain.current = _mm_cvtss_f32 (_mm_shuffle_ps (gains, gains, _MM_SHUFFLE (3, 3, 3, 3)));

    for (int c = 0; c < 2; ++c)
        peaks.inputs[c] = inputPeaks[c];

    for (int k = 0; k < 4; ++k)
        peaks.outputs[k] = outputPeaks[k];
}

template<bool gainGlides>
void renderGroups (EncoderWork work, Run& run, SourcePairRenderer::OutputGain& gain, int length, VectorPeaks& peaks) noexcept
{
    switch (work)
    {
        case EncoderWork::settled:
            renderGroups<EncoderWork::settled, gainGlides> (run, gain, length, peaks);
            break;
        case EncoderWork::free:
            renderGroups<EncoderWork::free, gainGlides> (run, gain, length, peaks);
            break;
        case EncoderWork::checked:
            renderGroups<EncoderWork::checked, gainGlides> (run, gain, length, peaks);
            break;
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

    peaks = {};
    VectorPeaks vectorPeaks;

    for (auto& peak : vectorPeaks.inputs)
        peak = _mm_setzero_ps();

    for (auto& peak : vectorPeaks.outputs)
        peak = _mm_setzero_ps();

    for (int start = 0; start < n; start += runLength)
    {
        const int length = std::min (runLength, n - start);
        Run run { { firstInput + start, secondInput + start },
                  { outputs[0] + start, outputs[1] + start, outputs[2] + start, outputs[3] + start },
                  { first.currentGains, second.currentGains },
                  {} };

        const bool firstSettled = first.loadTargets (run.targets[0]);
        const bool secondSettled = second.loadTargets (run.targets[1]);

        EncoderWork work = EncoderWork::settled;

        if (!(firstSettled && secondSettled))
            work = glidesFreely (run.gains[0], run.targets[0]) && glidesFreely (run.gains[1], run.targets[1])
                       ? EncoderWork::free
                       : EncoderWork::checked;

        // Whole groups of four go through the vector path; a block's last few samples, one by one.
        const int groupedLength = length & ~3;

        if (gainGlides)
            renderGroups<true> (work, run, gain, groupedLength, vectorPeaks);
        else
            renderGroups<false> (work, run, gain, groupedLength, vectorPeaks);

        renderSamples (run, gain, gainGlides, groupedLength, length, peaks);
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
    peaks = {};

    for (int start = 0; start < n; start += runLength)
    {
        Run run { { firstInput + start, secondInput + start },
                  { outputs[0] + start, outputs[1] + start, outputs[2] + start, outputs[3] + start },
                  { first.currentGains, second.currentGains },
                  {} };

        first.loadTargets (run.targets[0]);
        second.loadTargets (run.targets[1]);
        renderSamples (run, gain, gainGlides, 0, std::min (runLength, n - start), peaks);
    }
}

} // namespace corvane
