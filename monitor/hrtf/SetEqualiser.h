// Corvane - first-order ambisonic panner
// Copyright (C) 2026 Kestrune
// SPDX-License-Identifier: GPL-3.0-or-later

#pragma once

#include <complex>
#include <vector>

namespace corvane::monitor
{

/** The minimum-phase inverse of an HRTF set's diffuse field: third-octave smooth, normalised to
    its 100-500 Hz plateau, held below 125 Hz (a 512-tap filter cannot hold a longer bass lift)
    and above holdAbove (where a measurement loudspeaker gives little). Measured sets carry their
    loudspeaker's and microphones' response in it; a decoder equalised by it sounds neutral.

    Its gain stays within +-maxGainDb, which no measured set comes near; that bounds what a set
    with silent bands can ask for.
*/
class SetEqualiser
{
public:
    /** diffusePower: the set's solid-angle-weighted power per bin of an fftSize FFT at sampleRate
        (both ears' mean). */
    static std::vector<std::complex<double>> design (const std::vector<double>& diffusePower, int fftSize, double sampleRate, double holdAbove);

    /** Where design holds the gain for a set at setRate: 16 kHz, or less when the set's own
        band ends sooner. */
    static double holdFrequency (double setRate) noexcept;

    static constexpr double maxGainDb = 40.0;
};

} // namespace corvane::monitor
