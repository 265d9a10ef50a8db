// Corvane - first-order ambisonic panner
// Copyright (C) 2026 Kestrune
// SPDX-License-Identifier: GPL-3.0-or-later

#pragma once

#include "DecoderUnderTest.h"
#include "FieldRender.h"

#include <memory>
#include <string>
#include <vector>

namespace corvane::evaluation
{

/** Scenes of plane-wave sources and a diffuse field, rendered through a decoder and ideally
    (each source convolved with its HRIRs, the diffuse field as many uncorrelated plane waves
    from all of the set's directions), then compared in short-time third-octave frames. */
class MixtureEvaluation
{
public:
    struct Scene
    {
        std::string name;
        double diffuseDb = 0.0; // against the sources' summed power at W; -inf for none
        bool hasDiffuse = false, hasSources = true;
        bool steady = false; // no speech: its band energies should not move
        std::unique_ptr<FieldRender> field;
    };

    struct Figures
    {
        double ildError = 0.0, coherenceError = 0.0; // dB, 0..1
        double fluctuation = 0.0;                    // dB from frame to frame
        std::vector<double> diffusePowers;           // per band, long-term, the ears averaged
        std::vector<double> diffuseCoherence;        // per band, long-term
        int lag = 0;                                 // samples the decoder's output was behind the ideal's
    };

    /** reference: the set at the rate, equalised; seconds of signal per scene. */
    MixtureEvaluation (const monitor::HrtfSet& reference, double seconds);

    const std::vector<Scene>& scenes() const noexcept { return sceneList; }

    /** Per scene (in the order of scenes()). */
    std::vector<Figures> measure (DecoderUnderTest& decoder) const;

    /** The ideal render's frame-to-frame fluctuation and long-term band powers per scene. */
    std::vector<Figures> measureIdeal() const;

    std::vector<double> bandCentres() const;

private:
    int alignment (DecoderUnderTest& decoder) const;
    int offset() const noexcept;

    const monitor::HrtfSet& reference;
    int length;
    std::vector<Scene> sceneList;
};

} // namespace corvane::evaluation
