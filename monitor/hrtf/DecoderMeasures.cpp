// Corvane - first-order ambisonic panner
// Copyright (C) 2026 Kestrune
// SPDX-License-Identifier: GPL-3.0-or-later

#include "monitor/hrtf/DecoderMeasures.h"

#include "monitor/hrtf/AmbixGains.h"
#include "monitor/hrtf/SetEqualiser.h"
#include "monitor/hrtf/SolidAngleWeights.h"
#include "monitor/hrtf/SpectrumGrid.h"

#include <algorithm>
#include <cmath>
#include <numeric>

namespace corvane::monitor
{

namespace
{
    // Turns pairs of ear impulse responses into the figures a decode is judged by, and prepares
    // both sides of the comparison. The filters become an HrtfSet through decode and the reference
    // set goes through equalised, so the measures read either one in the same way. The constructor
    // fixes the FFT size, the bands and the lag range from the sample rate. The ITD, ILD and
    // diffuse-field measures all transform into the same two spectrum members, so one object can
    // serve only one call at a time.
    constexpr double pi = 3.14159265358979323846;
    constexpr int upsampling = 16;

    // Drops a band when its upper edge, a sixth of an octave above the centre, passes the Nyquist
    // frequency. At 32 kHz the 16 kHz band would reach 17.96 kHz and goes; the 12.7 kHz band ends
    // at 14.25 kHz and stays.
    std::vector<double> bandsBelowNyquist (std::vector<double> centres, double rate)
    {
        const double edge = std::pow (2.0, 1.0 / 6.0);
        centres.erase (std::remove_if (centres.begin(), centres.end(), [&] (double c)
                                       { return c * edge > 0.5 * rate; }),
                       centres.end());
        return centres;
    }
} // namespace

// Candidates run from 0.98 Hz (n = -30) to 20.2 kHz (n = 13); wider limits add nothing. The 1 %
// slack lets nominal limits meet exact centres: a low of 100 Hz admits n = -10, which is 99.2 Hz.
std::vector<double> DecoderMeasures::thirdOctaveCentres (double low, double high)
{
    std::vector<double> centres;

    for (int n = -30; n < 14; ++n)
        if (const double c = 1000.0 * std::pow (2.0, n / 3.0); c >= low * 0.99 && c <= high * 1.01)
            centres.push_back (c);

    return centres;
}

DecoderMeasures::DecoderMeasures (double sampleRate, double maxLagSeconds, double itdLow, double itdHigh)
    : rate (sampleRate)
    , fft (sampleRate <= 48000.0 ? 4096 : 8192)
    , leftSpectrum ((size_t) fft.bins())
    , rightSpectrum ((size_t) fft.bins())
{
    const SpectrumGrid grid (fft.size(), rate);
    firstBin = grid.firstAtOrAbove (itdLow);
    lastBin = grid.lastAtOrBelow (itdHigh);
    // Lags count sixteenths of a sample: 1 ms at 48 kHz gives 768.
    maxLag = (int) (maxLagSeconds * rate * upsampling);
    const int points = fft.size() * upsampling;
    // One full turn in points steps, so the phase of bin k at a lag is the entry at k * lag modulo
    // points, with no sine or cosine in the search.
    rotations.resize ((size_t) points);

    for (int m = 0; m < points; ++m)
        rotations[(size_t) m] = std::polar (1.0, 2.0 * pi * m / points);

    ildBands = bandsBelowNyquist (thirdOctaveCentres (1000.0, 16000.0), rate);
    diffuseBandCentres = bandsBelowNyquist (thirdOctaveCentres (100.0, 16000.0), rate);
}

void DecoderMeasures::transform (const float* samples, int length, std::vector<std::complex<double>>& spectrum)
{
    fft.forward (samples, length, spectrum.data());
}

// If the right ear lags by D, right times conjugate left has the phase -wD at angular frequency w.
// The sum turns each bin by +w lag, so it peaks at lag = D, positive when the left ear leads.
double DecoderMeasures::itd (const float* left, const float* right, int length)
{
    transform (left, length, leftSpectrum);
    transform (right, length, rightSpectrum);
    std::vector<std::complex<double>> cross;

    for (int k = firstBin; k <= lastBin; ++k)
    {
        const auto c = rightSpectrum[(size_t) k] * std::conj (leftSpectrum[(size_t) k]);
        // Keeps the phase alone, so loud bins do not outvote quiet ones. The floor leaves a silent
        // bin at zero instead of dividing zero by zero.
        cross.push_back (c / std::max (std::abs (c), 1.0e-20));
    }

    // The interpolated correlation at each lag, from the band's bins alone (the others are zero);
    // lags in the order 0 .. maxLag, -maxLag .. -1, the first of equal peaks kept.
    const long long points = (long long) rotations.size();
    double best = -1.0e300;
    int bestLag = 0;

    for (int i = 0; i <= 2 * maxLag; ++i)
    {
        // With maxLag 768, i = 769 is lag -768 and i = 1536 is lag -1. Starting at lag 0 means
        // that silent ears, whose sums are all zero, give an ITD of 0.
        const int lag = i <= maxLag ? i : i - 2 * maxLag - 1;
        // The remainder of a negative lag is negative, so points is added before the second one:
        // lag -1 of 65536 points becomes step 65535.
        const long long step = ((long long) lag % points + points) % points;
        long long index = ((long long) firstBin * step) % points;
        double sum = 0.0;

        for (const auto& c : cross)
        {
            const auto& r = rotations[(size_t) index];
            sum += c.real() * r.real() - c.imag() * r.imag();
            index += step;

            // index and step were both below points, so one subtraction is enough.
            if (index >= points)
                index -= points;
        }

        if (sum > best)
        {
            best = sum;
            bestLag = lag;
        }
    }

    return bestLag / (rate * upsampling);
}

void DecoderMeasures::bandPowers (const std::vector<double>& power, const std::vector<double>& centres, std::vector<double>& result) const
{
    const SpectrumGrid grid (fft.size(), rate);
    const double edge = std::pow (2.0, 1.0 / 6.0);
    result.assign (centres.size(), 0.0);

    // The lower edge is included and the upper one left out, so a bin on the edge two neighbours
    // share is not counted twice. At 48 kHz the 99.2 Hz band sums bins 8 and 9 (93.75 and 105.47
    // Hz).
    for (size_t b = 0; b < centres.size(); ++b)
        for (int k = grid.firstAtOrAbove (centres[b] / edge); k < grid.bins() && grid.frequency (k) < centres[b] * edge; ++k)
            result[b] += power[(size_t) k];
}

std::vector<double> DecoderMeasures::ild (const float* left, const float* right, int length)
{
    transform (left, length, leftSpectrum);
    transform (right, length, rightSpectrum);
    std::vector<double> powerLeft, powerRight, bandsLeft, bandsRight;

    for (size_t k = 0; k < leftSpectrum.size(); ++k)
    {
        powerLeft.push_back (std::norm (leftSpectrum[k]));
        powerRight.push_back (std::norm (rightSpectrum[k]));
    }

    bandPowers (powerLeft, ildBands, bandsLeft);
    bandPowers (powerRight, ildBands, bandsRight);
    std::vector<double> result;

    // Both ears went through the same FFT and the same bins, so the transform's scale cancels in
    // the ratio.
    for (size_t b = 0; b < ildBands.size(); ++b)
        result.push_back (10.0 * std::log10 (bandsLeft[b] / bandsRight[b]));

    return result;
}

// weights needs one entry per direction, in the set's order.
std::vector<double> DecoderMeasures::diffuseBands (const HrtfSet& ears, const std::vector<double>& weights)
{
    std::vector<double> power ((size_t) fft.bins(), 0.0), bands;

    for (int d = 0; d < ears.numDirections(); ++d)
    {
        transform (ears.response (d, HrtfSet::left), ears.taps, leftSpectrum);
        transform (ears.response (d, HrtfSet::right), ears.taps, rightSpectrum);

        for (size_t k = 0; k < power.size(); ++k)
            power[k] += weights[(size_t) d] * 0.5 * (std::norm (leftSpectrum[k]) + std::norm (rightSpectrum[k]));
    }

    bandPowers (power, diffuseBandCentres, bands);
    return bands;
}

// b needs at least as many bands as a. Taking the mean off makes overall level irrelevant: ratios
// of 2 and 8 are 3.01 and 9.03 dB, and come out as -3.01 and +3.01.
std::vector<double> DecoderMeasures::deviation (const std::vector<double>& a, const std::vector<double>& b)
{
    std::vector<double> result;

    for (size_t i = 0; i < a.size(); ++i)
        result.push_back (10.0 * std::log10 (a[i] / b[i]));

    const double mean = result.empty() ? 0.0 : std::accumulate (result.begin(), result.end(), 0.0) / (double) result.size();

    for (auto& v : result)
        v -= mean;

    return result;
}

// directions lends only its angles; the sample rate and length come from the filters.
HrtfSet DecoderMeasures::decode (const BinauralFilters& filters, const HrtfSet& directions)
{
    HrtfSet ears;
    ears.sampleRate = filters.sampleRate;
    ears.taps = filters.length();
    ears.azimuth = directions.azimuth;
    ears.elevation = directions.elevation;
    ears.responses.resize ((size_t) directions.numDirections() * 2 * (size_t) ears.taps);
    const auto& right = filters.isSymmetric() ? filters.taps : filters.right;

    for (int d = 0; d < directions.numDirections(); ++d)
    {
        const auto g = ambixGains (directions.azimuth[(size_t) d], directions.elevation[(size_t) d]);
        // A mirror-image set's right ear is its left ear with Y negated.
        const double sign = filters.isSymmetric() ? -1.0 : 1.0;
        float* l = ears.response (d, HrtfSet::left);
        float* r = ears.response (d, HrtfSet::right);

        for (int t = 0; t < ears.taps; ++t)
        {
            double sl = 0.0, sr = 0.0;

            for (size_t c = 0; c < 4; ++c)
            {
                const double gr = c == BinauralFilters::y ? sign * g[c] : g[c];
                sl += g[c] * filters.taps[c][(size_t) t];
                sr += gr * right[c][(size_t) t];
            }

            l[t] = (float) sl;
            r[t] = (float) sr;
        }
    }

    return ears;
}

HrtfSet DecoderMeasures::equalised (const HrtfSet& set)
{
    int size = 2;

    // Room for the equaliser's tail, since multiplying spectra convolves circularly and a tail
    // past the end would wrap onto the start. 384 taps ask for 1536 points and get 2048.
    while (size < 4 * set.taps)
        size *= 2;

    RealFft transform (size);
    const int bins = transform.bins();
    const auto weights = SolidAngleWeights::compute (set.azimuth, set.elevation).weights;
    std::vector<double> power ((size_t) bins, 0.0);
    std::vector<std::complex<double>> spectrum ((size_t) bins);

    for (int d = 0; d < set.numDirections(); ++d)
    {
        for (int ear = 0; ear < 2; ++ear)
        {
            transform.forward (set.response (d, ear), set.taps, spectrum.data());

            for (int k = 0; k < bins; ++k)
                power[(size_t) k] += weights[(size_t) d] * 0.5 * std::norm (spectrum[(size_t) k]);
        }
    }

    const auto eq = SetEqualiser::design (power, size, set.sampleRate, SetEqualiser::holdFrequency (set.sampleRate));
    HrtfSet result = set;
    result.taps = size;
    result.responses.assign ((size_t) set.numDirections() * 2 * (size_t) size, 0.0f);
    std::vector<double> samples ((size_t) size);

    // One eq multiplies both ears in all directions, so the differences between them are kept.
    for (int d = 0; d < set.numDirections(); ++d)
    {
        for (int ear = 0; ear < 2; ++ear)
        {
            transform.forward (set.response (d, ear), set.taps, spectrum.data());

            for (int k = 0; k < bins; ++k)
                spectrum[(size_t) k] *= eq[(size_t) k];

            transform.inverse (spectrum.data(), samples.data());
            std::transform (samples.begin(), samples.end(), result.response (d, ear), [] (double v)
                            { return (float) v; });
        }
    }

    return result;
}

} // namespace corvane::monitor
