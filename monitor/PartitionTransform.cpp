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

/** One complex transform each way between two buffers of its own. */
struct PartitionTransform::Engine
{
    using Complex = juce::dsp::Complex<float>;

    explicit Engine (int size)
        : time ((size_t) size), frequency ((size_t) size)
#if !CORVANE_MONITOR_FFTW
        , fft (juce::roundToInt (std::log2 (size)))
#endif
    {
#if CORVANE_MONITOR_FFTW
        // Hosts prepare instances on several threads at once, and other plug-ins in the process
        // may plan with the same library: its own planner lock covers every caller. Executing a
        // plan takes no lock.
        static std::once_flag threadSafePlanner;
        std::call_once (threadSafePlanner, [] { fftwf_make_planner_thread_safe(); });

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
    jassert (size >= 4 && juce::isPowerOfTwo (size));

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
    auto& time = engine->time;
    const auto& frequency = engine->frequency;
    const size_t size = (size_t) length, half = size / 2, imag = (size_t) imagOffset();

    for (size_t i = 0; i < size; ++i)
        time[i] = { a[i * (size_t) stride], b[i * (size_t) stride] };

    engine->forward();

    // a = (z + conj mirror) / 2, b = (z - conj mirror) / 2i, where mirror is bin size - k.
    spectrumA[0] = frequency[0].real();
    spectrumA[imag] = 0.0f;
    spectrumB[0] = frequency[0].imag();
    spectrumB[imag] = 0.0f;

    for (size_t k = 1; k <= half; ++k)
    {
        const auto z = frequency[k];
        const auto mirror = frequency[size - k];
        spectrumA[k] = 0.5f * (z.real() + mirror.real());
        spectrumA[imag + k] = 0.5f * (z.imag() - mirror.imag());
        spectrumB[k] = 0.5f * (z.imag() + mirror.imag());
        spectrumB[imag + k] = 0.5f * (mirror.real() - z.real());
    }
}

void PartitionTransform::inverseSecondHalf (const float* spectrumA, const float* spectrumB, float* a, float* b) noexcept
{
    auto& frequency = engine->frequency;
    const auto& time = engine->time;
    const size_t size = (size_t) length, half = size / 2, imag = (size_t) imagOffset();

    // a + i b over the whole circle (the upper half holds the conjugates of the lower).
    for (size_t k = 0; k <= half; ++k)
    {
        const float aReal = spectrumA[k], aImag = spectrumA[imag + k];
        const float bReal = spectrumB[k], bImag = spectrumB[imag + k];
        frequency[k] = { aReal - bImag, aImag + bReal };

        if (k > 0 && k < half)
            frequency[size - k] = { aReal + bImag, bReal - aImag };
    }

    engine->inverse();

    for (size_t i = 0; i < half; ++i)
    {
        a[i] = time[half + i].real();
        b[i] = time[half + i].imag();
    }
}

} // namespace corvane::monitor
