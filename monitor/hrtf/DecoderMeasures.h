// Corvane - first-order ambisonic panner
// Copyright (C) 2026 Kestrune
// SPDX-License-Identifier: GPL-3.0-or-later

#pragma once

#include "monitor/BinauralFilters.h"
#include "monitor/hrtf/HrtfSet.h"
#include "monitor/hrtf/RealFft.h"

#include <complex>
#include <vector>

namespace corvane::monitor
{

/** What a binaural decode is judged by, measured on both ears' impulse responses for a direction
    (a decoded plane wave or the HRTF set's own), on an FFT of 4096 points up to 48 kHz and 8192
    above:

    - the ITD by GCC-PHAT: the whitened cross-correlation over 50 Hz-1.5 kHz (unless told),
      interpolated 16 times, its peak within +-maxLag (1 ms unless told);
    - the ILD in third-octave bands from 1 to 16 kHz (those below the Nyquist frequency);
    - the diffuse field: the solid-angle-weighted power average over directions and ears in
      third-octave bands from 100 Hz to 16 kHz, compared as a deviation with its mean removed.
*/
class DecoderMeasures
{
public:
    explicit DecoderMeasures (double sampleRate, double maxLagSeconds = 1.0e-3, double itdLow = 50.0, double itdHigh = 1500.0);

    int fftSize() const noexcept { return fft.size(); }

    /** Seconds, positive when the left ear leads. */
    double itd (const float* left, const float* right, int length);

    /** dB, left over right, per band of ildCentres(). */
    std::vector<double> ild (const float* left, const float* right, int length);
    const std::vector<double>& ildCentres() const noexcept { return ildBands; }

    /** Band powers, per band of diffuseCentres(). */
    std::vector<double> diffuseBands (const HrtfSet& ears, const std::vector<double>& weights);
    const std::vector<double>& diffuseCentres() const noexcept { return diffuseBandCentres; }

    /** 10 log10(a / b) per band, less its mean. */
    static std::vector<double> deviation (const std::vector<double>& a, const std::vector<double>& b);

    /** The ears of plane waves from the set's directions decoded by the filters. */
    static HrtfSet decode (const BinauralFilters& filters, const HrtfSet& directions);

    /** The set through its own diffuse-field equaliser, which a design also applies: what a
        design is compared with. */
    static HrtfSet equalised (const HrtfSet& set);

    /** 1 kHz * 2^(n/3) from low to high (each within 1 %). */
    static std::vector<double> thirdOctaveCentres (double low, double high);

private:
    void bandPowers (const std::vector<double>& power, const std::vector<double>& centres, std::vector<double>& result) const;
    void transform (const float* samples, int length, std::vector<std::complex<double>>& spectrum);

    double rate;
    RealFft fft;
    int maxLag = 0;
    int firstBin = 0, lastBin = 0;               // the cross-correlation's band
    std::vector<std::complex<double>> rotations; // e^(2 pi i m / (16 n))
    std::vector<double> ildBands, diffuseBandCentres;
    std::vector<std::complex<double>> leftSpectrum, rightSpectrum;
};

} // namespace corvane::monitor
