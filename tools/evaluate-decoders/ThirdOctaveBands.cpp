// Corvane - first-order ambisonic panner
// Copyright (C) 2026 Kestrune
// SPDX-License-Identifier: GPL-3.0-or-later

#include "ThirdOctaveBands.h"

#include "monitor/hrtf/DecoderMeasures.h"
#include "monitor/hrtf/SpectrumGrid.h"

#include <cmath>

namespace corvane::evaluation
{

// Picks the FFT bins that belong to each third-octave band once, at construction, so that the two
// sums can then walk ready-made index ranges. The three member vectors grow together, one entry
// per kept band, so an index means the same band in all of them. Spectra handed to the sums must
// come from the same FFT size.
ThirdOctaveBands::ThirdOctaveBands (int fftSize, double sampleRate, double low, double high)
{
    const monitor::SpectrumGrid grid (fftSize, sampleRate);
    const double edge = std::pow (2.0, 1.0 / 6.0);

    for (const double c : monitor::DecoderMeasures::thirdOctaveCentres (low, high))
    {
        if (c * edge > 0.5 * sampleRate)
            continue;

        int k = grid.firstAtOrAbove (c / edge), e = k;

        while (e < grid.bins() && grid.frequency (e) < c * edge)
            ++e;

        // At low frequencies a band can fall between two bins; it is dropped, so size() may be
        // smaller than the number of centres asked for.
        if (e > k)
        {
            centres.push_back (c);
            first.push_back (k);
            end.push_back (e);
        }
    }
}

std::vector<double> ThirdOctaveBands::powers (const std::complex<double>* spectrum) const
{
    std::vector<double> result (centres.size(), 0.0);

    for (size_t b = 0; b < centres.size(); ++b)
        for (int k = first[b]; k < end[b]; ++k)
            result[b] += std::norm (spectrum[k]);

    return result;
}

std::vector<std::complex<double>> ThirdOctaveBands::cross (const std::complex<double>* a, const std::complex<double>* b) const
{
    std::vector<std::complex<double>> result (centres.size());

    // With bins 100 Hz apart, the 1 kHz band (891 to 1122 Hz) sums bins 9, 10 and 11.
    for (size_t band = 0; band < centres.size(); ++band)
        for (int k = first[band]; k < end[band]; ++k)
            result[band] += a[k] * std::conj (b[k]);

    return result;
}

} // namespace corvane::evaluation
