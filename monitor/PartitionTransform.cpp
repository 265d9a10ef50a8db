// Corvane - first-order ambisonic panner
// Copyright (C) 2026 Kestrune
// SPDX-License-Identifier: GPL-3.0-or-later

#include "monitor/PartitionTransform.h"

#include "monitor/VectorMath.h"

#if CORVANE_MONITOR_FFTW
    #include <fftw3.h>
    #include <mutex>
#endif

namespace corvane::monitor
{

namespace
{
    using vector::Floats8;

    /** The two real signals' spectra out of their complex one (interleaved, size + 1 bins, the
        last a copy of the first): a = (z + conj mirror) / 2, b = (z - conj mirror) / 2i, where
        mirror is bin size - k. */
    CORVANE_VECTOR_CLONES
    void separate (const float* __restrict z, int size, int imagOffset, float* __restrict a, float* __restrict b) noexcept
    {
        const int half = size / 2;

        for (int k = 0; k < half; k += 8)
        {
            // Bins k to k + 7, and their mirrors in the same order.
            Floats8 sum[2], difference[2];

            for (int part = 0; part < 2; ++part)
            {
                const int first = k + 4 * part;
                const Floats8 direct = CORVANE_LOAD8 (z + 2 * first);
                const Floats8 backwards = CORVANE_LOAD8 (z + 2 * (size - first - 3));
                const Floats8 mirror = __builtin_shufflevector (backwards, backwards, 6, 7, 4, 5, 2, 3, 0, 1);
                sum[part] = direct + mirror;
                difference[part] = direct - mirror;
            }

            const Floats8 evenSum = __builtin_shufflevector (sum[0], sum[1], 0, 2, 4, 6, 8, 10, 12, 14);
            const Floats8 oddSum = __builtin_shufflevector (sum[0], sum[1], 1, 3, 5, 7, 9, 11, 13, 15);
            const Floats8 evenDifference = __builtin_shufflevector (difference[0], difference[1], 0, 2, 4, 6, 8, 10, 12, 14);
            const Floats8 oddDifference = __builtin_shufflevector (difference[0], difference[1], 1, 3, 5, 7, 9, 11, 13, 15);
            CORVANE_STORE8 (a + k, 0.5f * evenSum);
            CORVANE_STORE8 (a + imagOffset + k, 0.5f * oddDifference);
            CORVANE_STORE8 (b + k, 0.5f * oddSum);
            CORVANE_STORE8 (b + imagOffset + k, -0.5f * evenDifference);
        }

        // Bins 0 and size / 2 are real in both.
        a[0] = z[0];
        b[0] = z[1];
        a[imagOffset] = z[2 * half];
        b[imagOffset] = z[2 * half + 1];
    }

    /** a + i b over the whole circle (interleaved, size + 1 bins, the last ignored): bin k holds
        a + i b, bin size - k the conjugates' sum. */
    CORVANE_VECTOR_CLONES
    void combine (const float* __restrict a, const float* __restrict b, int size, int imagOffset, float* __restrict z) noexcept
    {
        const int half = size / 2;

        for (int k = 0; k < half; k += 8)
        {
            const Floats8 aReal = CORVANE_LOAD8 (a + k), aImag = CORVANE_LOAD8 (a + imagOffset + k);
            const Floats8 bReal = CORVANE_LOAD8 (b + k), bImag = CORVANE_LOAD8 (b + imagOffset + k);
            const Floats8 real = aReal - bImag, imag = aImag + bReal;
            const Floats8 mirrorReal = aReal + bImag, mirrorImag = bReal - aImag;
            CORVANE_STORE8 (z + 2 * k, __builtin_shufflevector (real, imag, 0, 8, 1, 9, 2, 10, 3, 11));
            CORVANE_STORE8 (z + 2 * k + 8, __builtin_shufflevector (real, imag, 4, 12, 5, 13, 6, 14, 7, 15));
            // Bins size - k - 7 to size - k, ascending.
            CORVANE_STORE8 (z + 2 * (size - k - 7), __builtin_shufflevector (mirrorReal, mirrorImag, 7, 15, 6, 14, 5, 13, 4, 12));
            CORVANE_STORE8 (z + 2 * (size - k - 3), __builtin_shufflevector (mirrorReal, mirrorImag, 3, 11, 2, 10, 1, 9, 0, 8));
        }

        z[0] = a[0];
        z[1] = b[0];
        z[2 * half] = a[imagOffset];
        z[2 * half + 1] = b[imagOffset];
    }

    /** Two neighbouring channels of four-channel frames, as complex values. Reads up to two
        floats past the last frame's pair. */
    CORVANE_VECTOR_CLONES
    void gatherPairs (const float* __restrict frames, int numFrames, float* __restrict time) noexcept
    {
        for (int i = 0; i < numFrames; i += 4)
        {
            const Floats8 first = CORVANE_LOAD8 (frames + 4 * i), second = CORVANE_LOAD8 (frames + 4 * i + 8);
            CORVANE_STORE8 (time + 2 * i, __builtin_shufflevector (first, second, 0, 1, 4, 5, 8, 9, 12, 13));
        }
    }

    /** The second half of the inverse: the real parts into a, the imaginary into b. */
    CORVANE_VECTOR_CLONES
    void splitSecondHalf (const float* __restrict time, int size, float* __restrict a, float* __restrict b) noexcept
    {
        const int half = size / 2;

        for (int i = 0; i < half; i += 8)
        {
            const Floats8 first = CORVANE_LOAD8 (time + 2 * (half + i));
            const Floats8 second = CORVANE_LOAD8 (time + 2 * (half + i) + 8);
            CORVANE_STORE8 (a + i, __builtin_shufflevector (first, second, 0, 2, 4, 6, 8, 10, 12, 14));
            CORVANE_STORE8 (b + i, __builtin_shufflevector (first, second, 1, 3, 5, 7, 9, 11, 13, 15));
        }
    }
} // namespace

/** One complex transform each way between two buffers of its own. */
struct PartitionTransform::Engine
{
    using Complex = juce::dsp::Complex<float>;

    // One spare bin past the end of the spectrum, so that whole vectors may read bin size (as a
    // copy of bin 0) and write it (ignored).
    explicit Engine (int size)
        : time ((size_t) size)
        , frequency ((size_t) size + 1)
#if !CORVANE_MONITOR_FFTW
        , fft (juce::roundToInt (std::log2 (size)))
#endif
    {
#if CORVANE_MONITOR_FFTW
        // Hosts prepare instances on several threads at once, and other plug-ins in the process
        // may plan with the same library: its own planner lock covers every caller. Executing a
        // plan takes no lock.
        static std::once_flag threadSafePlanner;
        std::call_once (threadSafePlanner, []
                        { fftwf_make_planner_thread_safe(); });

        auto* timeData = reinterpret_cast<fftwf_complex*> (time.data());
        auto* frequencyData = reinterpret_cast<fftwf_complex*> (frequency.data());
        forwardPlan = fftwf_plan_dft_1d (size, timeData, frequencyData, FFTW_FORWARD, FFTW_MEASURE);
        inversePlan = fftwf_plan_dft_1d (size, frequencyData, timeData, FFTW_BACKWARD, FFTW_MEASURE);
#endif
    }

    ~Engine()
    {
#if CORVANE_MONITOR_FFTW
        fftwf_destroy_plan (forwardPlan);
        fftwf_destroy_plan (inversePlan);
#endif
    }

    Engine (const Engine&) = delete;
    Engine& operator= (const Engine&) = delete;

    /** time -> frequency. */
    void forward() noexcept
    {
#if CORVANE_MONITOR_FFTW
        fftwf_execute (forwardPlan);
#else
        fft.perform (time.data(), frequency.data(), false);
#endif
    }

    /** frequency -> time. */
    void inverse() noexcept
    {
#if CORVANE_MONITOR_FFTW
        fftwf_execute (inversePlan);
#else
        fft.perform (frequency.data(), time.data(), true);
#endif
    }

#if CORVANE_MONITOR_FFTW
    static constexpr bool normalises = false;
#else
    static constexpr bool normalises = true;
#endif

    std::vector<Complex> time, frequency;
#if CORVANE_MONITOR_FFTW
    fftwf_plan forwardPlan = nullptr, inversePlan = nullptr;
#else
    juce::dsp::FFT fft;
#endif
};

PartitionTransform::PartitionTransform() = default;
PartitionTransform::~PartitionTransform() = default;
PartitionTransform::PartitionTransform (PartitionTransform&&) noexcept = default;
PartitionTransform& PartitionTransform::operator= (PartitionTransform&&) noexcept = default;

void PartitionTransform::prepare (int size)
{
    jassert (size >= 16 && juce::isPowerOfTwo (size));

    if (engine != nullptr && length == size)
        return;

    engine.reset();
    length = size;
    engine = std::make_unique<Engine> (size);
}

float PartitionTransform::roundTripGain() const noexcept
{
    return Engine::normalises ? 1.0f : (float) length;
}

void PartitionTransform::forward (const float* a, const float* b, int stride, float* spectrumA, float* spectrumB) noexcept
{
    auto* time = reinterpret_cast<float*> (engine->time.data());
    const auto size = (size_t) length;

    if (b == a + 1 && stride == 4)
        gatherPairs (a, (int) size, time);
    else
    {
        for (size_t i = 0; i < size; ++i)
        {
            time[2 * i] = a[i * (size_t) stride];
            time[2 * i + 1] = b[i * (size_t) stride];
        }
    }

    engine->forward();
    engine->frequency[size] = engine->frequency[0];
    separate (reinterpret_cast<const float*> (engine->frequency.data()), length, imagOffset(), spectrumA, spectrumB);
}

void PartitionTransform::inverseSecondHalf (const float* spectrumA, const float* spectrumB, float* a, float* b) noexcept
{
    combine (spectrumA, spectrumB, length, imagOffset(), reinterpret_cast<float*> (engine->frequency.data()));
    engine->inverse();
    splitSecondHalf (reinterpret_cast<const float*> (engine->time.data()), length, a, b);
}

void PartitionTransform::inverse (const float* spectrumA, const float* spectrumB, float* a, float* b) noexcept
{
    combine (spectrumA, spectrumB, length, imagOffset(), reinterpret_cast<float*> (engine->frequency.data()));
    engine->inverse();
    const auto* time = reinterpret_cast<const float*> (engine->time.data());

    for (int i = 0; i < length; ++i)
    {
        a[i] = time[2 * i];
        b[i] = time[2 * i + 1];
    }
}

} // namespace corvane::monitor
