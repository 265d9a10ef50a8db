// Corvane - first-order ambisonic panner
// Copyright (C) 2026 Kestrune
// SPDX-License-Identifier: GPL-3.0-or-later

#pragma once

#include "MixtureEvaluation.h"
#include "PlaneWaveEvaluation.h"

#include <string>
#include <vector>

namespace corvane::evaluation
{

/** The figures of every decoder under test, as Markdown tables. */
class Report
{
public:
    struct Decoder
    {
        std::string name;
        int latency = 0;
        std::vector<PlaneWaveEvaluation::Ring> rings;
        std::vector<MixtureEvaluation::Figures> scenes;
    };

    Report (const MixtureEvaluation& mixtures, std::vector<Decoder> decoders, std::vector<MixtureEvaluation::Figures> ideal);

    std::string markdown (const std::string& heading) const;

    /** Whether every figure is a finite number. */
    bool allFinite() const;

private:
    std::string planeWaves() const;
    std::string mixtures() const;
    std::string artefacts() const;
    std::string diffuseField() const;

    const MixtureEvaluation& evaluation;
    std::vector<Decoder> decoders;
    std::vector<MixtureEvaluation::Figures> ideal;
};

} // namespace corvane::evaluation
