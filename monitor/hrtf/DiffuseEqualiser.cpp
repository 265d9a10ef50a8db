// Corvane - first-order ambisonic panner
// Copyright (C) 2026 Kestrune
// SPDX-License-Identifier: GPL-3.0-or-later

#include "monitor/hrtf/DiffuseEqualiser.h"

#include <cmath>

namespace corvane::monitor
{

// Shortens the ears' filters while holding their decode to a target diffuse field. apply turns a
// running gain into a minimum-phase spectrum, has truncate cut the filters with it, transforms the
// cut filters again to measure their power, and corrects the gain for the next round. truncate and
// the measurement share the bins buffer, so its contents do not outlast either step. The FFT must
// be at least as long as the filters, and the fade no longer than they are.
DiffuseEqualiser::DiffuseEqualiser (int fftSize, double sampleRate, int filterTaps, int fade)
    : taps (filterTaps)
    , fft (fftSize)
    , minimumPhase (fftSize)
    , smoother (fftSize, sampleRate)
    , bins ((size_t) fft.bins())
    , samples ((size_t) fftSize)
{
    // The second half of a symmetric Hann window of 2 * fade points.
    const double pi = 3.14159265358979323846;

    // A fade of 4 gives 0.95, 0.61, 0.19 and 0, so a faded filter ends on zero.
    for (int i = 0; i < fade; ++i)
        fadeOut.push_back (0.5 - 0.5 * std::cos (2.0 * pi * (fade + i) / (2 * fade - 1)));
}

DiffuseEqualiser::Impulses DiffuseEqualiser::truncate (const std::vector<FirstOrderFit::Bin>& spectrum, const std::vector<std::complex<double>>& eq)
{
    Impulses result;
    const size_t fadeStart = (size_t) taps - fadeOut.size();

    for (size_t c = 0; c < 4; ++c)
    {
        for (size_t k = 0; k < bins.size(); ++k)
            bins[k] = spectrum[k][c] * eq[k];

        fft.inverse (bins.data(), samples.data());
        result[c].assign (samples.begin(), samples.begin() + taps);

        for (size_t i = 0; i < fadeOut.size(); ++i)
            result[c][fadeStart + i] *= fadeOut[i];
    }

    return result;
}

std::vector<DiffuseEqualiser::Impulses> DiffuseEqualiser::apply (const std::vector<const std::vector<FirstOrderFit::Bin>*>& ears,
                                                                 const std::vector<Matrix>& q,
                                                                 const std::vector<double>& target,
                                                                 int iterations,
                                                                 const std::atomic<bool>* cancel)
{
    const size_t n = bins.size();
    std::vector<double> gain (n, 1.0), power (n), smooth (n);
    std::vector<std::complex<double>> eq (n);
    std::vector<FirstOrderFit::Bin> cut (n);
    std::vector<Impulses> result (ears.size());

    // Each round cuts the original ears afresh, so fades do not pile up. The return follows the
    // cut, so the result includes the last correction: 2 iterations cut three times and correct
    // twice.
    for (int round = 0;; ++round)
    {
        if (cancel != nullptr && cancel->load (std::memory_order_relaxed))
            return {};

        minimumPhase.spectrum (gain.data(), eq.data());

        for (size_t e = 0; e < ears.size(); ++e)
            result[e] = truncate (*ears[e], eq);

        if (round == iterations)
            return result;

        std::fill (power.begin(), power.end(), 0.0);

        for (size_t e = 0; e < ears.size(); ++e)
        {
            for (size_t c = 0; c < 4; ++c)
            {
                fft.forward (result[e][c].data(), taps, bins.data());

                for (size_t k = 0; k < n; ++k)
                    cut[k][c] = bins[k];
            }

            const auto& m = q[e];

            for (size_t k = 0; k < n; ++k)
            {
                double p = 0.0;

                // Only real parts are summed: Q is symmetric, so the imaginary parts of (i, j) and
                // (j, i) cancel.
                for (size_t i = 0; i < 4; ++i)
                    for (size_t j = 0; j < 4; ++j)
                        p += m[i * 4 + j] * (cut[k][i].real() * cut[k][j].real() + cut[k][i].imag() * cut[k][j].imag());

                // The ears' powers add up without being averaged, so target has to be on that same
                // scale.
                power[k] += p;
            }
        }

        smoother.apply (power.data(), smooth.data());

        for (size_t k = 0; k < n; ++k)
            if (smooth[k] > 0.0 && target[k] > 0.0)
                gain[k] *= std::sqrt (target[k] / smooth[k]);
    }
}

} // namespace corvane::monitor
