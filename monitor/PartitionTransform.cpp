// Corvane - first-order ambisonic panner
// Copyright (C) 2026 Kestrune
// SPDX-License-Identifier: GPL-3.0-or-later

#include "monitor/PartitionTransform.h"

#if CORVANE_MONITOR_FFTW
    #include <fftw3.h>
    #include <mutex>
#endif

namespace corvane::monitor
{

#if CORVANE_MONITOR_FFTW

/** FFTW's split real transforms, which read and write this class's spectrum layout as it is. */
struct PartitionTransform::Engine
{
    Engine (int size, int imagOffsetToUse)
        : imagOffset (imagOffsetToUse)
    {
        // Hosts prepare instances on several threads at once, and other plug-ins in the process
        // may plan with the same library: its own planner lock covers every caller. Executing a
        // plan takes no lock.
        static std::once_flag threadSafePlanner;
        std::call_once (threadSafePlanner, [] { fftwf_make_planner_thread_safe(); });

        AlignedFloats time, spectrum;
        time.assign ((size_t) size);
        spectrum.assign ((size_t) (2 * imagOffset));
        fftwf_iodim dimension { size, 1, 1 };
        forwardPlan = fftwf_plan_guru_split_dft_r2c (1, &dimension, 0, nullptr, time.data(), spectrum.data(), spectrum.data() + imagOffset, FFTW_MEASURE);
        inversePlan = fftwf_plan_guru_split_dft_c2r (1, &dimension, 0, nullptr, spectrum.data(), spectrum.data() + imagOffset, time.data(), FFTW_MEASURE);
    }

    ~Engine()
    {
        fftwf_destroy_plan (forwardPlan);
        fftwf_destroy_plan (inversePlan);
    }

    void forward (const float* a, const float* b, float* spectrumA, float* spectrumB) noexcept
    {
        fftwf_execute_split_dft_r2c (forwardPlan, const_cast<float*> (a), spectrumA, spectrumA + imagOffset);
        fftwf_execute_split_dft_r2c (forwardPlan, const_cast<float*> (b), spectrumB, spectrumB + imagOffset);
    }

    void inverse (float* spectrumA, float* spectrumB, float* a, float* b) noexcept
    {
        fftwf_execute_split_dft_c2r (inversePlan, spectrumA, spectrumA + imagOffset, a);
        fftwf_execute_split_dft_c2r (inversePlan, spectrumB, spectrumB + imagOffset, b);
    }

    static constexpr bool normalises = false;

    int imagOffset;
    fftwf_plan forwardPlan = nullptr, inversePlan = nullptr;
};

#else

/** The framework's FFT: two real signals through one complex transform each way, told apart by
    their symmetry. */
struct PartitionTransform::Engine
{
    using Complex = juce::dsp::Complex<float>;

    Engine (int size, int imagOffsetToUse)
        : fft (juce::roundToInt (std::log2 (size))), time ((size_t) size), frequency ((size_t) size), imagOffset (imagOffsetToUse)
    {
    }

    void forward (const float* a, const float* b, float* spectrumA, float* spectrumB) noexcept
    {
        const size_t size = time.size(), bins = size / 2 + 1;

        for (size_t i = 0; i < size; ++i)
            time[i] = { a[i], b[i] };

        fft.perform (time.data(), frequency.data(), false);

        for (size_t k = 0; k < bins; ++k)
        {
            // a = (z + conj mirror) / 2, b = (z - conj mirror) / 2i.
            const Complex z = frequency[k];
            const Complex mirror = frequency[(size - k) % size];
            spectrumA[k] = 0.5f * (z.real() + mirror.real());
            spectrumA[(size_t) imagOffset + k] = 0.5f * (z.imag() - mirror.imag());
            spectrumB[k] = 0.5f * (z.imag() + mirror.imag());
            spectrumB[(size_t) imagOffset + k] = 0.5f * (mirror.real() - z.real());
        }
    }

    void inverse (float* spectrumA, float* spectrumB, float* a, float* b) noexcept
    {
        const size_t size = time.size(), bins = size / 2 + 1;

        // a + i b over the whole circle (the upper half holds the conjugates of the lower).
        for (size_t k = 0; k < bins; ++k)
        {
            const float aReal = spectrumA[k], aImag = spectrumA[(size_t) imagOffset + k];
            const float bReal = spectrumB[k], bImag = spectrumB[(size_t) imagOffset + k];
            frequency[k] = { aReal - bImag, aImag + bReal };

            if (k > 0 && k < bins - 1)
                frequency[size - k] = { aReal + bImag, bReal - aImag };
        }

        fft.perform (frequency.data(), time.data(), true);

        for (size_t i = 0; i < size; ++i)
        {
            a[i] = time[i].real();
            b[i] = time[i].imag();
        }
    }

    static constexpr bool normalises = true;

    juce::dsp::FFT fft;
    std::vector<Complex> time, frequency;
    int imagOffset;
};

#endif

PartitionTransform::PartitionTransform() = default;
PartitionTransform::~PartitionTransform() = default;
PartitionTransform::PartitionTransform (PartitionTransform&&) noexcept = default;
PartitionTransform& PartitionTransform::operator= (PartitionTransform&&) noexcept = default;

void PartitionTransform::prepare (int size)
{
    jassert (size >= 4 && juce::isPowerOfTwo (size));

    if (engine != nullptr && length == size)
        return;

    engine.reset();
    length = size;
    engine = std::make_unique<Engine> (size, imagOffset());
}

float PartitionTransform::roundTripGain() const noexcept
{
    return Engine::normalises ? 1.0f : (float) length;
}

void PartitionTransform::forward (const float* a, const float* b, float* spectrumA, float* spectrumB) noexcept
{
    engine->forward (a, b, spectrumA, spectrumB);
}

void PartitionTransform::inverse (float* spectrumA, float* spectrumB, float* a, float* b) noexcept
{
    engine->inverse (spectrumA, spectrumB, a, b);
}

} // namespace corvane::monitor
