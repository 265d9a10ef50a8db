// Corvane - first-order ambisonic panner
// Copyright (C) 2026 Kestrune
// SPDX-License-Identifier: GPL-3.0-or-later

// corvane-evaluate-decoders: Corvane Monitor's decoders measured against an HRTF set, through
// their own code: single plane waves, mixtures against an ideal render, artefacts and the
// diffuse field.
//
//     corvane-evaluate-decoders [--sofa FILE] [--rate 48000] [--seconds 4] [--markdown OUT.md]
//                               [--check-linear-horizontal ITD_US ILD_DB]
//
// prints Markdown tables (and writes them to OUT.md). The check fails (exit 1) unless Linear's
// mean horizontal ITD and ILD errors are within 1 us and 0.01 dB of the figures given; any
// figure that is not a finite number fails too.

#include "LinearUnderTest.h"
#include "MixtureEvaluation.h"
#include "PlaneWaveEvaluation.h"
#include "Report.h"
#if CORVANE_EVALUATE_SHARP
    #include "SharpUnderTest.h"
#endif

#include "monitor/hrtf/BinauralDesigner.h"
#include "monitor/hrtf/DecoderMeasures.h"
#include "monitor/hrtf/HrtfResampler.h"
#include "monitor/hrtf/SofaReader.h"

#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <memory>
#include <string>

namespace
{
// Gives back the exit status as well as printing, so that main can end with "return fail (...)"
// wherever it stops. The message goes to stderr, apart from the tables on stdout.
int fail (const std::string& message)
{
    std::fprintf (stderr, "corvane-evaluate-decoders: %s\n", message.c_str());
    return 1;
}

const char* const usage = "usage: corvane-evaluate-decoders [--sofa FILE] [--rate HZ] [--seconds S] [--markdown OUT.md] [--check-linear-horizontal ITD_US ILD_DB]";

// Takes the text only as a whole: "48000" passes, while "48k" stops strtod before the end, an
// empty text leaves end at its start, and "nan" or "inf" is not finite. The limits themselves are
// accepted. On failure value keeps what it had, so the defaults in main survive until the usage
// error.
bool parseNumber (const char* text, double low, double high, double& value)
{
    char* end = nullptr;
    const double v = std::strtod (text, &end);

    if (end == text || *end != '\0' || !std::isfinite (v) || v < low || v > high)
        return false;

    value = v;
    return true;
}
} // namespace

int main (int argc, char** argv)
{
    using namespace corvane;
    const auto started = std::chrono::steady_clock::now();
    std::string sofa = "/usr/share/libmysofa/MIT_KEMAR_normal_pinna.sofa", markdownPath;
    // The expected errors start at -1, which the options cannot give as their lowest value is 0; a
    // figure of 0 or more therefore means that the check was asked for.
    double rate = 48000.0, seconds = 4.0, expectedItd = -1.0, expectedIld = -1.0;

    // An option that lacks its value, or whose value is out of range, falls through to the last
    // branch and ends with the usage, just as an unknown one does.
    for (int i = 1; i < argc; ++i)
    {
        const std::string argument = argv[i];

        if ((argument == "--sofa" || argument == "--markdown") && i + 1 < argc)
            (argument == "--sofa" ? sofa : markdownPath) = argv[++i];
        else if (argument == "--rate" && i + 1 < argc && parseNumber (argv[i + 1], 8000.0, 384000.0, rate))
            ++i;
        else if (argument == "--seconds" && i + 1 < argc && parseNumber (argv[i + 1], 0.3, 600.0, seconds))
            ++i;
        else if (argument == "--check-linear-horizontal" && i + 2 < argc && parseNumber (argv[i + 1], 0.0, 1.0e4, expectedItd) && parseNumber (argv[i + 2], 0.0, 100.0, expectedIld))
            i += 2;
        else
            return fail (usage);
    }

    const auto read = monitor::SofaReader::read (sofa);

    if (!read.ok)
        return fail (sofa + ": " + read.error);

    // The design starts from the set as it was read, at its own rate, and gives filters at the
    // evaluation's rate.
    const auto designed = monitor::BinauralDesigner::design (read.set, rate);

    if (!designed.ok)
        return fail ("the design failed: " + designed.error);

    const auto atRate = monitor::HrtfResampler (read.set.sampleRate, rate).resample (read.set, rate);
    // Both evaluations below keep a C++ reference to this set instead of a copy, so it has to
    // outlive them.
    const auto reference = monitor::DecoderMeasures::equalised (atRate);

    std::vector<std::unique_ptr<evaluation::DecoderUnderTest>> decoders;
    // Linear has to come first: the check below reads figures[0] as Linear's, and the report's
    // diffuse table takes its first decoder as the level that the others are compared with.
    decoders.push_back (std::make_unique<evaluation::LinearUnderTest> (designed.filters, rate));
#if CORVANE_EVALUATE_SHARP
    decoders.push_back (std::make_unique<evaluation::SharpUnderTest> (read.set, designed.filters, rate));
#endif

    evaluation::PlaneWaveEvaluation planeWaves (reference);
    const evaluation::MixtureEvaluation mixtures (reference, seconds);
    std::vector<evaluation::Report::Decoder> figures;

    for (const auto& decoder : decoders)
        figures.push_back ({ decoder->name(), decoder->latencySamples(), planeWaves.measure (*decoder), mixtures.measure (*decoder) });

    const evaluation::Report report (mixtures, figures, mixtures.measureIdeal());
    char heading[256];
    // A set without a name is headed by its file's path. snprintf cuts a heading that does not fit
    // the buffer.
    std::snprintf (heading, sizeof (heading), "%s at %.0f Hz, %d directions, %.1f s per scene", read.set.name.empty() ? sofa.c_str() : read.set.name.c_str(), rate, read.set.numDirections(), seconds);
    const auto text = report.markdown (heading);
    std::fputs (text.c_str(), stdout);

    if (!markdownPath.empty())
    {
        std::ofstream file (markdownPath, std::ios::trunc);

        // The flush brings out errors that buffering would hide until the file is closed, such as
        // a full disk, while they can still change the exit status.
        if (!(file << text) || !file.flush())
            return fail ("cannot write " + markdownPath);
    }

    const double elapsed = std::chrono::duration<double> (std::chrono::steady_clock::now() - started).count();
    std::fprintf (stderr, "corvane-evaluate-decoders: %.1f s\n", elapsed);

    // Checked only after the tables are out, so that a run that fails here still shows which
    // figure is wrong.
    if (!report.allFinite())
        return fail ("a figure is not a finite number");

    if (expectedItd >= 0.0)
    {
        // ringElevations begins with 0, so a horizontal ring is the first one when the set has it.
        // Otherwise rings[0] may be the ring at 40 degrees, or there may be none and an empty Ring
        // stands in; the test below rejects both.
        const auto& horizontal = figures[0].rings.empty() ? evaluation::PlaneWaveEvaluation::Ring {} : figures[0].rings[0];

        if (horizontal.directions == 0 || horizontal.elevation != 0.0)
            return fail ("no horizontal ring in the set");

        // The ITD error is in seconds and is compared in microseconds: 2.56e-5 s is 25.6 us, which
        // passes against an expected 25.0 and fails against 24.0.
        if (std::abs (horizontal.itdError * 1.0e6 - expectedItd) > 1.0 || std::abs (horizontal.ildError - expectedIld) > 0.01)
        {
            std::fprintf (stderr, "corvane-evaluate-decoders: Linear's horizontal ITD error %.2f us, ILD error %.3f dB, expected %.2f us and %.3f dB\n", horizontal.itdError * 1.0e6, horizontal.ildError, expectedItd, expectedIld);
            return 1;
        }
    }

    return 0;
}
