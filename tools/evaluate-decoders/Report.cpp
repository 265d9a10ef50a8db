// Corvane - first-order ambisonic panner
// Copyright (C) 2026 Kestrune
// SPDX-License-Identifier: GPL-3.0-or-later

#include "Report.h"

#include <cmath>
#include <cstdio>

namespace corvane::evaluation
{

namespace
{
    // The pattern has to take exactly one double. A text that does not fit the buffer is cut
    // short.
    std::string format (const char* pattern, double value)
    {
        char text[64];
        std::snprintf (text, sizeof (text), pattern, value);
        return text;
    }

    // Takes a ratio of powers, hence the factor 10: 2 gives "+3.01" and 0.5 gives "-3.01".
    std::string decibels (double power) { return format ("%+.2f", 10.0 * std::log10 (power)); }
} // namespace

// The decoders' scenes and the ideal's figures have to be in the order of the evaluation's scenes,
// because the tables pair them by index. The first decoder is the reference of the diffuse table.
Report::Report (const MixtureEvaluation& mixtures, std::vector<Decoder> d, std::vector<MixtureEvaluation::Figures> i)
    : evaluation (mixtures)
    , decoders (std::move (d))
    , ideal (std::move (i))
{
}

bool Report::allFinite() const
{
    for (const auto& decoder : decoders)
    {
        for (const auto& ring : decoder.rings)
            if (!std::isfinite (ring.itdError) || !std::isfinite (ring.ildError) || !std::isfinite (ring.colourationError))
                return false;

        for (const auto& scene : decoder.scenes)
        {
            if (!std::isfinite (scene.ildError) || !std::isfinite (scene.coherenceError) || !std::isfinite (scene.fluctuation))
                return false;

            // A power of zero is finite but its level in dB is not, so it fails as well.
            for (const double p : scene.diffusePowers)
                if (!std::isfinite (p) || p <= 0.0)
                    return false;
        }
    }

    // A report without decoders has measured nothing and does not pass.
    return !decoders.empty();
}

std::string Report::planeWaves() const
{
    std::string text = "### Single plane waves\n\nMean absolute errors against the set's own responses, per ring of the set's directions.\n\n"
                       "| ring | directions | decoder | ITD (µs) | ILD (dB) | colouration (dB) |\n|---|---|---|---|---|---|\n";

    // The first decoder's rings serve for all: which rings exist depends only on the set's
    // directions, so each decoder has the same ones in the same order.
    for (size_t r = 0; !decoders.empty() && r < decoders[0].rings.size(); ++r)
    {
        for (const auto& decoder : decoders)
        {
            const auto& ring = decoder.rings[r];
            // The sign is printed even for the horizontal plane, which reads +0°. The ITD error
            // turns from seconds to microseconds here.
            text += "| " + format ("%+.0f°", ring.elevation) + " | " + std::to_string (ring.directions) + " | " + decoder.name + " | " + format ("%.1f", ring.itdError * 1.0e6) + " | " + format ("%.2f", ring.ildError) + " | " + format ("%.2f", ring.colourationError) + " |\n";
        }
    }

    return text;
}

std::string Report::mixtures() const
{
    std::string text = "### Mixtures against the ideal render\n\nMean absolute per-band ILD error (dB, 1-16 kHz, frames of about 21 ms) and "
                       "interaural-coherence error (250 Hz-16 kHz, segments of about 100 ms).\n\n| scene |";
    // The rule under the header is built alongside it, because a Markdown table needs as many
    // cells in one as in the other: one for the scene and two per decoder.
    std::string rule = "|---|";

    for (const auto& decoder : decoders)
    {
        text += " " + decoder.name + " ILD | " + decoder.name + " coherence |";
        rule += "---|---|";
    }

    text += "\n" + rule + "\n";
    const auto& scenes = evaluation.scenes();

    for (size_t s = 0; s < scenes.size(); ++s)
    {
        text += "| " + scenes[s].name + " |";

        for (const auto& decoder : decoders)
            text += " " + format ("%.2f", decoder.scenes[s].ildError) + " | " + format ("%.3f", decoder.scenes[s].coherenceError) + " |";

        text += "\n";
    }

    return text;
}

std::string Report::artefacts() const
{
    std::string text = "### Artefacts in steady scenes\n\nMean absolute change of each band's level at each ear from one frame to the next (dB, "
                       "250 Hz-16 kHz); the ideal render's is what the signals themselves give.\n\n| scene | ideal |";
    std::string rule = "|---|---|";

    for (const auto& decoder : decoders)
    {
        text += " " + decoder.name + " | " + decoder.name + " - ideal |";
        rule += "---|---|";
    }

    text += "\n" + rule + "\n";
    const auto& scenes = evaluation.scenes();

    for (size_t s = 0; s < scenes.size(); ++s)
    {
        // The index s still counts the skipped scenes, so it stays valid for the figures of the
        // ideal and of the decoders.
        if (!scenes[s].steady)
            continue;

        text += "| " + scenes[s].name + " | " + format ("%.3f", ideal[s].fluctuation) + " |";

        // The second figure is what the decoder adds to the signals' own movement: 1.250 against
        // an ideal of 1.200 prints +0.050. A negative one means that its bands move less than the
        // ideal's.
        for (const auto& decoder : decoders)
            text += " " + format ("%.3f", decoder.scenes[s].fluctuation) + " | " + format ("%+.3f", decoder.scenes[s].fluctuation - ideal[s].fluctuation) + " |";

        text += "\n";
    }

    return text;
}

// Sets each band's level in the ideal and in the other decoders against the first decoder's, and
// lists the coherences as they are. Gives an empty text when there is no scene without sources or
// no decoder.
std::string Report::diffuseField() const
{
    const auto& scenes = evaluation.scenes();
    size_t alone = 0;

    while (alone < scenes.size() && scenes[alone].hasSources)
        ++alone;

    if (alone == scenes.size() || decoders.empty())
        return {};

    std::string text = "### The diffuse field\n\nLong-term level per third octave of the diffuse field alone (the ears averaged), "
                       "against Linear's (dB), and its interaural coherence.\n\n| band (Hz) | level, ideal |";
    std::string rule = "|---|---|";

    // Starts at 1, as the first decoder's level against itself would be 0 dB in each band.
    for (size_t d = 1; d < decoders.size(); ++d)
    {
        text += " level, " + decoders[d].name + " |";
        rule += "---|";
    }

    text += " coherence, ideal |";
    rule += "---|";

    for (const auto& decoder : decoders)
    {
        text += " coherence, " + decoder.name + " |";
        rule += "---|";
    }

    text += "\n" + rule + "\n";
    const auto centres = evaluation.bandCentres();
    const auto& linear = decoders[0].scenes[alone].diffusePowers;
    // Gathered for the last row. Since the first decoder has no level column, largest[0] holds the
    // ideal's largest difference instead; coherenceError[0] is the first decoder's own.
    std::vector<double> largest (decoders.size(), 0.0), coherenceError (decoders.size(), 0.0);

    for (size_t b = 0; b < centres.size(); ++b)
    {
        const double idealRatio = ideal[alone].diffusePowers[b] / linear[b];
        text += "| " + format ("%.0f", centres[b]) + " | " + decibels (idealRatio) + " |";
        // The size of the difference counts, not its sign: bands at -1.5 and +1.0 dB leave 1.50.
        largest[0] = std::max (largest[0], std::abs (10.0 * std::log10 (idealRatio)));

        for (size_t d = 1; d < decoders.size(); ++d)
        {
            const double ratio = decoders[d].scenes[alone].diffusePowers[b] / linear[b];
            text += " " + decibels (ratio) + " |";
            largest[d] = std::max (largest[d], std::abs (10.0 * std::log10 (ratio)));
        }

        const double idealCoherence = ideal[alone].diffuseCoherence[b];
        text += " " + format ("%.2f", idealCoherence) + " |";

        for (size_t d = 0; d < decoders.size(); ++d)
        {
            const double coherence = decoders[d].scenes[alone].diffuseCoherence[b];
            text += " " + format ("%.2f", coherence) + " |";
            // Each band adds its share of the mean, so the sum needs no division afterwards:
            // errors of 0.1 and 0.3 in two bands add 0.05 and 0.15, which makes 0.2.
            coherenceError[d] += std::abs (coherence - idealCoherence) / (double) centres.size();
        }

        text += "\n";
    }

    // The last row: the largest level difference, and each decoder's mean coherence error.
    text += "| largest / mean error | " + format ("%.2f", largest[0]) + " |";

    for (size_t d = 1; d < decoders.size(); ++d)
        text += " " + format ("%.2f", largest[d]) + " |";

    // An empty cell under the ideal's coherence, which has no error against itself; it keeps the
    // decoders' means in their columns.
    text += " |";

    for (size_t d = 0; d < decoders.size(); ++d)
        text += " " + format ("%.3f", coherenceError[d]) + " |";

    return text + "\n";
}

std::string Report::markdown (const std::string& heading) const
{
    std::string text = "## " + heading + "\n\nLatency:";

    // The lag of the first scene stands for all, as measure() finds it once per decoder and copies
    // it into every scene's figures. It can differ from the reported latency, since it comes from
    // matching the frontal responses.
    for (const auto& decoder : decoders)
        text += " " + decoder.name + " " + std::to_string (decoder.latency) + " samples (its output against the ideal render: " + std::to_string (decoder.scenes.empty() ? 0 : decoder.scenes[0].lag) + " samples);";

    // Turns the semicolon after the last decoder into a full stop.
    text.back() = '.';
    return text + "\n\n" + planeWaves() + "\n" + mixtures() + "\n" + artefacts() + "\n" + diffuseField();
}

} // namespace corvane::evaluation
