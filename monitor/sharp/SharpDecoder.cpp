// Corvane - first-order ambisonic panner
// Copyright (C) 2026 Kestrune
// SPDX-License-Identifier: GPL-3.0-or-later

#include "monitor/sharp/SharpDecoder.h"

#include "monitor/AlignedFloats.h"
#include "monitor/PartitionTransform.h"
#include "monitor/VectorMath.h"
#include "monitor/hrtf/AmbixGains.h"
#include "monitor/hrtf/RealFft.h"
#include "monitor/sharp/DirectionTable.h"

#include <algorithm>
#include <cmath>
#include <complex>
#include <cstring>

namespace corvane::monitor
{

namespace
{
    constexpr double pi = 3.14159265358979323846;

    // The analysis frame: 512 samples at 48 kHz (10.7 ms), scaled with the rate, so that with the
    // linear filters' pre-delay the latency stays under 12 ms; half-overlapping Hann windows.
    constexpr double frameSeconds = 512.0 / 48000.0;

    // Smoothing time constants. The direction follows within about three hops (a syllable's
    // onset is heard where it is) while one frame's estimate of a mixture does not make it
    // chatter; the diffuseness needs a longer average, since over short ones even a diffuse
    // field shows a net intensity, which would leak its energy into the direct part.
    constexpr double directionSeconds = 0.015;
    constexpr double diffusenessSeconds = 0.040;

    // Below this the linear decode alone: a first-order decode already gives the ears' phase and
    // level differences there, and a frame this short cannot tell the bins apart.
    constexpr double parametricFrom = 200.0; // Hz

    // Band edges above it, Hz (critical bands): 22 bands up to 15.5 kHz and one above.
    constexpr double bandEdges[] = { 300, 400, 510, 630, 770, 920, 1080, 1270, 1480, 1720, 2000, 2320, 2700, 3150, 3700, 4400, 5300, 6400, 7700, 9500, 12000, 15500 };

    struct BandState
    {
        double direction[3] {};
        double intensity[3] {};
        double energy = 0.0;
    };

    void flush (double& value) noexcept
    {
        if (std::abs (value) < 1.0e-30)
            value = 0.0;
    }

    struct Analysis
    {
        float energy = 0.0f;   // (|W|^2 + |X|^2 + |Y|^2 + |Z|^2) / 2
        float intensity[3] {}; // Re{conj(W) [X Y Z]}
    };

    /** The energy and active intensity of bins first to last - 1, eight bins at a time. */
    CORVANE_VECTOR_CLONES
    Analysis analyse (const float* const* re, const float* const* im, int first, int last) noexcept
    {
        constexpr int lanes = 8;
        float energy[lanes] {}, ix[lanes] {}, iy[lanes] {}, iz[lanes] {};
        const float* __restrict wr = re[0];
        const float* __restrict wi = im[0];
        const float* __restrict yr = re[1];
        const float* __restrict yi = im[1];
        const float* __restrict zr = re[2];
        const float* __restrict zi = im[2];
        const float* __restrict xr = re[3];
        const float* __restrict xi = im[3];

        const auto bin = [&] (int i, int k) noexcept
        {
            energy[i] += wr[k] * wr[k] + wi[k] * wi[k] + xr[k] * xr[k] + xi[k] * xi[k] + yr[k] * yr[k] + yi[k] * yi[k] + zr[k] * zr[k] + zi[k] * zi[k];
            ix[i] += wr[k] * xr[k] + wi[k] * xi[k];
            iy[i] += wr[k] * yr[k] + wi[k] * yi[k];
            iz[i] += wr[k] * zr[k] + wi[k] * zi[k];
        };

        int k = first;

        for (; k + lanes <= last; k += lanes)
            for (int i = 0; i < lanes; ++i)
                bin (i, k + i);

        for (int i = 0; k < last; ++i, ++k)
            bin (i, k);

        Analysis result;

        for (int i = 0; i < lanes; ++i)
        {
            result.energy += 0.5f * energy[i];
            result.intensity[0] += ix[i];
            result.intensity[1] += iy[i];
            result.intensity[2] += iz[i];
        }

        return result;
    }

    /** The linear decode of bins first to last - 1 of the four channels' spectra. */
    CORVANE_VECTOR_CLONES
    void decodeLinear (const float* const* re, const float* const* im, const float* const* filterRe, const float* const* filterIm, int first, int last, float* __restrict outRe, float* __restrict outIm) noexcept
    {
        const float* __restrict r0 = re[0];
        const float* __restrict r1 = re[1];
        const float* __restrict r2 = re[2];
        const float* __restrict r3 = re[3];
        const float* __restrict i0 = im[0];
        const float* __restrict i1 = im[1];
        const float* __restrict i2 = im[2];
        const float* __restrict i3 = im[3];
        const float* __restrict a0 = filterRe[0];
        const float* __restrict a1 = filterRe[1];
        const float* __restrict a2 = filterRe[2];
        const float* __restrict a3 = filterRe[3];
        const float* __restrict b0 = filterIm[0];
        const float* __restrict b1 = filterIm[1];
        const float* __restrict b2 = filterIm[2];
        const float* __restrict b3 = filterIm[3];

        for (int k = first; k < last; ++k)
        {
            outRe[k] = a0[k] * r0[k] - b0[k] * i0[k] + a1[k] * r1[k] - b1[k] * i1[k] + a2[k] * r2[k] - b2[k] * i2[k] + a3[k] * r3[k] - b3[k] * i3[k];
            outIm[k] = a0[k] * i0[k] + b0[k] * r0[k] + a1[k] * i1[k] + b1[k] * r1[k] + a2[k] * i2[k] + b2[k] * r2[k] + a3[k] * i3[k] + b3[k] * r3[k];
        }
    }

    /** Three directions' magnitudes, weighted. */
    CORVANE_VECTOR_CLONES
    void interpolate (const float* __restrict m0, const float* __restrict m1, const float* __restrict m2, float g0, float g1, float g2, int first, int last, float* __restrict out) noexcept
    {
        for (int k = first; k < last; ++k)
            out[k] = g0 * m0[k] + g1 * m1[k] + g2 * m2[k];
    }

    struct Powers
    {
        float linear = 0.0f, direct = 0.0f, mixed = 0.0f;
    };

    /** W through the magnitudes with a linear phase (rotation at the first bin, advance from bin
        to bin), mixed into the linear decode (in out) scaled by diffuseGain; the three powers.
        Eight bins at a time, each lane advancing by eight bins' rotation. */
    CORVANE_VECTOR_CLONES
    Powers mixDirect (const float* __restrict wRe, const float* __restrict wIm, const float* __restrict magnitude, std::complex<double> rotation, std::complex<double> advance, float diffuseGain, int first, int last, float* __restrict outRe, float* __restrict outIm) noexcept
    {
        constexpr int lanes = 8;
        float rotationRe[lanes], rotationIm[lanes];
        float linearPower[lanes] {}, directPower[lanes] {}, mixedPower[lanes] {};

        for (int i = 0; i < lanes; ++i)
        {
            rotationRe[i] = (float) rotation.real();
            rotationIm[i] = (float) rotation.imag();
            rotation *= advance;
        }

        const auto jump = std::pow (advance, lanes);
        const float jumpRe = (float) jump.real(), jumpIm = (float) jump.imag();
        int k = first;

        const auto bin = [&] (int i, int at) noexcept
        {
            const float pr = magnitude[at] * rotationRe[i], pi_ = magnitude[at] * rotationIm[i];
            const float directRe = pr * wRe[at] - pi_ * wIm[at];
            const float directIm = pr * wIm[at] + pi_ * wRe[at];
            const float mixedRe = diffuseGain * outRe[at] + directRe;
            const float mixedIm = diffuseGain * outIm[at] + directIm;
            linearPower[i] += outRe[at] * outRe[at] + outIm[at] * outIm[at];
            directPower[i] += directRe * directRe + directIm * directIm;
            mixedPower[i] += mixedRe * mixedRe + mixedIm * mixedIm;
            outRe[at] = mixedRe;
            outIm[at] = mixedIm;
        };

        for (; k + lanes <= last; k += lanes)
        {
            for (int i = 0; i < lanes; ++i)
                bin (i, k + i);

            for (int i = 0; i < lanes; ++i)
            {
                const float nextRe = rotationRe[i] * jumpRe - rotationIm[i] * jumpIm;
                rotationIm[i] = rotationRe[i] * jumpIm + rotationIm[i] * jumpRe;
                rotationRe[i] = nextRe;
            }
        }

        for (int i = 0; k < last; ++i, ++k)
            bin (i, k);

        Powers result;

        for (int i = 0; i < lanes; ++i)
        {
            result.linear += linearPower[i];
            result.direct += directPower[i];
            result.mixed += mixedPower[i];
        }

        return result;
    }
} // namespace

struct SharpDecoder::Impl
{
    Impl (const HrtfSet& set, const BinauralFilters& filters);

    void processFrame() noexcept;
    std::vector<double> onsetsOf (const HrtfSet& set, const BinauralFilters& filters) const;

    double rate = 0.0;
    int frame = 0, hop = 0, fftSize = 0, bins = 0, filterLatency = 0;

    // The linear decode on the grid: per ear and channel, bins + 1 values (the last the Nyquist
    // frequency's), scaled for the transform's round trip.
    std::vector<float> linearReal, linearImag;
    std::unique_ptr<DirectionTable> table;
    float tableScale = 1.0f;
    std::vector<double> onsets; // samples, per direction: where the linear decode's main impulse comes, less its pre-delay
    std::vector<int> bandFirst; // each band's first bin; bands cover parametricFrom to bins - 1
    std::vector<float> window;
    double directionAlpha = 0.0, diffusenessAlpha = 0.0;

    PartitionTransform transform;
    AlignedFloats input[4], windowed[4], spectra[4], outSpectra[2], outTime[2];
    std::vector<float> directMagnitude; // one ear's, for one band at a time
    std::vector<float> accumulated[2], output[2];
    std::vector<BandState> bands;
    int fill = 0;

    const float* linear (int ear, int channel, bool imaginary) const noexcept
    {
        const auto& v = imaginary ? linearImag : linearReal;
        return v.data() + ((size_t) ear * 4 + (size_t) channel) * (size_t) (bins + 1);
    }
};

SharpDecoder::Impl::Impl (const HrtfSet& set, const BinauralFilters& filters)
{
    rate = filters.sampleRate;
    filterLatency = filters.latency;
    frame = std::max (16, 4 * (int) std::lround (rate * frameSeconds / 4.0));
    hop = frame / 2;
    fftSize = 16;

    while (fftSize < frame + filters.length() - 1)
        fftSize *= 2;

    bins = fftSize / 2;
    window.resize ((size_t) frame);

    for (int i = 0; i < frame; ++i)
        window[(size_t) i] = (float) (0.5 - 0.5 * std::cos (2.0 * pi * i / frame));

    // The filters' responses, and their diffuse-field power (SN3D: X, Y and Z each carry a third
    // of W's power in a diffuse field).
    RealFft realFft (fftSize);
    std::vector<std::complex<double>> spectrum ((size_t) bins + 1);
    linearReal.assign ((size_t) 8 * (size_t) (bins + 1), 0.0f);
    linearImag.assign ((size_t) 8 * (size_t) (bins + 1), 0.0f);
    std::vector<double> diffuse ((size_t) bins + 1, 0.0);
    // Planned here once (prepare finds it ready): the responses are scaled for its round trip.
    transform.prepare (fftSize);
    const double scale = 1.0 / transform.roundTripGain();
    tableScale = (float) scale;

    for (int ear = 0; ear < 2; ++ear)
        for (int c = 0; c < 4; ++c)
        {
            const bool mirrored = filters.isSymmetric() && ear == 1;
            const auto& taps = ear == 0 || filters.isSymmetric() ? filters.taps[(size_t) c] : filters.right[(size_t) c];
            const double sign = mirrored && c == BinauralFilters::y ? -1.0 : 1.0;
            realFft.forward (taps.data(), (int) taps.size(), spectrum.data());
            float* re = linearReal.data() + ((size_t) ear * 4 + (size_t) c) * (size_t) (bins + 1);
            float* im = linearImag.data() + ((size_t) ear * 4 + (size_t) c) * (size_t) (bins + 1);

            for (int k = 0; k <= bins; ++k)
            {
                re[k] = (float) (sign * scale * spectrum[(size_t) k].real());
                im[k] = (float) (sign * scale * spectrum[(size_t) k].imag());
                diffuse[(size_t) k] += 0.5 * std::norm (spectrum[(size_t) k]) * (c == BinauralFilters::w ? 1.0 : 1.0 / 3.0);
            }
        }

    table = std::make_unique<DirectionTable> (set, rate, fftSize, diffuse);
    onsets = onsetsOf (set, filters);

    bandFirst.push_back (std::clamp ((int) std::lround (parametricFrom * fftSize / rate), 1, bins - 1));

    for (double edge : bandEdges)
    {
        const int bin = (int) std::lround (edge * fftSize / rate);

        if (bin > bandFirst.back() && bin < bins)
            bandFirst.push_back (bin);
    }

    bandFirst.push_back (bins);
    bands.resize (bandFirst.size() - 1);

    const double hopSeconds = hop / rate;
    directionAlpha = std::exp (-hopSeconds / directionSeconds);
    diffusenessAlpha = std::exp (-hopSeconds / diffusenessSeconds);
}

/** The decode keeps each direction's interaural difference but not quite the set's onset (the
    set's common delay, the distance it was measured at, goes): per direction, where the decode's
    leading ear peaks (less the pre-delay), moved to the head's centre by half the set's ITD. The
    direct part is put there, so that the two renders stay aligned and mix without combing. */
std::vector<double> SharpDecoder::Impl::onsetsOf (const HrtfSet& set, const BinauralFilters& filters) const
{
    const auto& right = filters.isSymmetric() ? filters.taps : filters.right;
    const int taps = filters.length();
    std::vector<float> response ((size_t) taps);
    std::vector<double> result;

    for (int d = 0; d < set.numDirections(); ++d)
    {
        const auto g = ambixGains (set.azimuth[(size_t) d], set.elevation[(size_t) d]);
        const bool leftLeads = table->itd (d) >= 0.0;
        const auto& ear = leftLeads ? filters.taps : right;
        const double ySign = !leftLeads && filters.isSymmetric() ? -1.0 : 1.0;

        for (int t = 0; t < taps; ++t)
        {
            double sum = 0.0;

            for (size_t c = 0; c < 4; ++c)
                sum += (c == BinauralFilters::y ? ySign : 1.0) * g[c] * ear[c][(size_t) t];

            response[(size_t) t] = (float) sum;
        }

        const auto peak = std::max_element (response.begin(), response.end(), [] (float a, float b)
                                            { return std::abs (a) < std::abs (b); });
        result.push_back ((double) (peak - response.begin()) - filters.latency + 0.5 * std::abs (table->itd (d)));
    }

    return result;
}

void SharpDecoder::Impl::processFrame() noexcept
{
    for (int c = 0; c < 4; ++c)
    {
        const float* in = input[c].data();
        float* w = windowed[c].data();

        for (int i = 0; i < frame; ++i)
            w[i] = in[i] * window[(size_t) i];
    }

    transform.forward (windowed[0].data(), windowed[1].data(), 1, spectra[0].data(), spectra[1].data());
    transform.forward (windowed[2].data(), windowed[3].data(), 1, spectra[2].data(), spectra[3].data());

    const int offset = transform.imagOffset();
    const float* re[4];
    const float* im[4];

    for (int c = 0; c < 4; ++c)
    {
        re[c] = spectra[c].data();
        im[c] = spectra[c].data() + offset;
    }

    float* outRe[2] = { outSpectra[0].data(), outSpectra[1].data() };
    float* outIm[2] = { outSpectra[0].data() + offset, outSpectra[1].data() + offset };

    // The first and last bins (real, held in bin 0's two halves) and the lowest ones: the linear
    // decode alone.
    for (int ear = 0; ear < 2; ++ear)
    {
        for (int k = 1; k < bandFirst[0]; ++k)
        {
            float sumRe = 0.0f, sumIm = 0.0f;

            for (int c = 0; c < 4; ++c)
            {
                const float lr = linear (ear, c, false)[k], li = linear (ear, c, true)[k];
                sumRe += lr * re[c][k] - li * im[c][k];
                sumIm += lr * im[c][k] + li * re[c][k];
            }

            outRe[ear][k] = sumRe;
            outIm[ear][k] = sumIm;
        }

        float dc = 0.0f, nyquist = 0.0f;

        for (int c = 0; c < 4; ++c)
        {
            dc += linear (ear, c, false)[0] * re[c][0];
            nyquist += linear (ear, c, false)[bins] * im[c][0];
        }

        outRe[ear][0] = dc;
        outIm[ear][0] = nyquist;
    }

    for (size_t b = 0; b < bands.size(); ++b)
    {
        const int first = bandFirst[b], last = bandFirst[b + 1];
        const auto analysis = analyse (re, im, first, last);
        const double energy = analysis.energy;
        const double intensity[3] { analysis.intensity[0], analysis.intensity[1], analysis.intensity[2] };

        auto& state = bands[b];

        // A band that met a non-finite sample starts again rather than keep it for ever.
        if (!std::isfinite (state.energy + state.direction[0] + state.direction[1] + state.direction[2] + state.intensity[0] + state.intensity[1] + state.intensity[2]))
            state = BandState {};
        state.energy = diffusenessAlpha * state.energy + (1.0 - diffusenessAlpha) * energy;
        flush (state.energy);
        double magnitude = 0.0;

        for (int axis = 0; axis < 3; ++axis)
        {
            state.direction[axis] = directionAlpha * state.direction[axis] + (1.0 - directionAlpha) * intensity[axis];
            state.intensity[axis] = diffusenessAlpha * state.intensity[axis] + (1.0 - diffusenessAlpha) * intensity[axis];
            flush (state.direction[axis]);
            flush (state.intensity[axis]);
            magnitude += state.intensity[axis] * state.intensity[axis];
        }

        const double diffuseness = state.energy > 0.0 ? std::clamp (1.0 - std::sqrt (magnitude) / state.energy, 0.0, 1.0) : 1.0;
        const float directGain = (float) std::sqrt (1.0 - diffuseness);
        const float diffuseGain = (float) std::sqrt (diffuseness);

        const auto neighbours = table->nearest (state.direction[0], state.direction[1], state.direction[2]);
        double onset = 0.0, itd = 0.0;

        for (size_t j = 0; j < 3; ++j)
        {
            onset += neighbours.weight[j] * onsets[(size_t) neighbours.direction[j]];
            itd += neighbours.weight[j] * table->itd (neighbours.direction[j]);
        }

        for (int ear = 0; ear < 2; ++ear)
        {
            float* oRe = outRe[ear];
            float* oIm = outIm[ear];
            const float* filterRe[4] { linear (ear, 0, false), linear (ear, 1, false), linear (ear, 2, false), linear (ear, 3, false) };
            const float* filterIm[4] { linear (ear, 0, true), linear (ear, 1, true), linear (ear, 2, true), linear (ear, 3, true) };
            decodeLinear (re, im, filterRe, filterIm, first, last, oRe, oIm);

            const float gain = directGain * tableScale;
            interpolate (table->magnitudes (neighbours.direction[0], ear), table->magnitudes (neighbours.direction[1], ear), table->magnitudes (neighbours.direction[2], ear), neighbours.weight[0] * gain, neighbours.weight[1] * gain, neighbours.weight[2] * gain, first, last, directMagnitude.data());

            // Linear phase from the ear's own onset (the left ear leads by the ITD), W through
            // it, and the two renders mixed. At low frequencies they are nearly coherent, and
            // amplitudes that added there would lift a diffuse field's bass: the band is scaled
            // to the sum of the two renders' powers.
            const double delay = filterLatency + onset + (ear == 0 ? -0.5 : 0.5) * itd;
            const auto advance = std::polar (1.0, -2.0 * pi * delay / fftSize);
            const auto powers = mixDirect (re[0], im[0], directMagnitude.data(), std::pow (advance, first), advance, diffuseGain, first, last, oRe, oIm);

            const double wanted = powers.direct + diffuseness * powers.linear;
            const float balance = powers.mixed > 0.0f ? (float) std::clamp (std::sqrt (wanted / powers.mixed), 0.5, 2.0) : 1.0f;

            for (int k = first; k < last; ++k)
            {
                oRe[k] *= balance;
                oIm[k] *= balance;
            }
        }
    }

    transform.inverse (outSpectra[0].data(), outSpectra[1].data(), outTime[0].data(), outTime[1].data());

    for (int ear = 0; ear < 2; ++ear)
    {
        float* sum = accumulated[ear].data();
        const float* add = outTime[ear].data();

        for (int i = 0; i < fftSize; ++i)
            sum[i] += add[i];

        std::copy (sum, sum + hop, output[ear].data());
        std::memmove (sum, sum + hop, sizeof (float) * (size_t) (fftSize - hop));
        std::fill (sum + fftSize - hop, sum + fftSize, 0.0f);
    }

    for (int c = 0; c < 4; ++c)
        std::memmove (input[c].data(), input[c].data() + hop, sizeof (float) * (size_t) (frame - hop));
}

SharpDecoder::SharpDecoder (const HrtfSet& set, const BinauralFilters& linearFilters)
    : impl (std::make_unique<Impl> (set, linearFilters))
{
}

SharpDecoder::~SharpDecoder() = default;

void SharpDecoder::prepare (double, int)
{
    auto& d = *impl;
    d.transform.prepare (d.fftSize);

    for (int c = 0; c < 4; ++c)
    {
        d.input[c].assign ((size_t) d.frame);
        d.windowed[c].assign ((size_t) d.fftSize);
        d.spectra[c].assign ((size_t) d.transform.spectrumFloats());
    }

    for (int ear = 0; ear < 2; ++ear)
    {
        d.outSpectra[ear].assign ((size_t) d.transform.spectrumFloats());
        d.outTime[ear].assign ((size_t) d.fftSize);
        d.accumulated[ear].assign ((size_t) d.fftSize, 0.0f);
        d.output[ear].assign ((size_t) d.hop, 0.0f);
    }

    d.directMagnitude.assign ((size_t) d.bins, 0.0f);

    reset();
}

void SharpDecoder::reset() noexcept
{
    auto& d = *impl;

    for (int c = 0; c < 4; ++c)
        d.input[c].fill (0.0f);

    for (int ear = 0; ear < 2; ++ear)
    {
        std::fill (d.accumulated[ear].begin(), d.accumulated[ear].end(), 0.0f);
        std::fill (d.output[ear].begin(), d.output[ear].end(), 0.0f);
    }

    std::fill (d.bands.begin(), d.bands.end(), BandState {});
    d.fill = 0;
}

void SharpDecoder::process (const float* const* in4, float* const* out2, int numSamples) noexcept
{
    auto& d = *impl;

    for (int done = 0; done < numSamples;)
    {
        const int count = std::min (numSamples - done, d.hop - d.fill);

        for (int c = 0; c < 4; ++c)
            std::copy (in4[c] + done, in4[c] + done + count, d.input[c].data() + (d.frame - d.hop + d.fill));

        for (int ear = 0; ear < 2; ++ear)
            std::copy (d.output[ear].data() + d.fill, d.output[ear].data() + d.fill + count, out2[ear] + done);

        d.fill += count;
        done += count;

        if (d.fill == d.hop)
        {
            d.processFrame();
            d.fill = 0;
        }
    }
}

int SharpDecoder::getLatencySamples() const noexcept
{
    return impl->frame + impl->filterLatency;
}

} // namespace corvane::monitor
