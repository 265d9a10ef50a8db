// Corvane - first-order ambisonic panner
// Copyright (C) 2026 Kestrune
// SPDX-License-Identifier: GPL-3.0-or-later

// Time of the binaural filter design at 48 kHz, on one thread: the KEMAR set (710 directions, its
// own mirror image: four filters) and a denser set of 2,000 directions on a Fibonacci lattice with
// KEMAR's nearest responses (not a mirror image: eight filters). The floor is what any design
// must do: resample every response and transform it once.

#include "tests/HrtfTestSets.h"

#include "monitor/hrtf/BinauralDesigner.h"
#include "monitor/hrtf/HrtfResampler.h"

#include <benchmark/benchmark.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>

namespace
{
using namespace corvane::monitor;

const HrtfSet& kemarSet()
{
    static const HrtfSet set = []
    {
        auto s = test::loadKemar();

        if (s.numDirections() == 0)
        {
            std::fprintf (stderr, "no KEMAR set at %s\n", test::kemarPath);
            std::exit (1);
        }

        return s;
    }();
    return set;
}

const HrtfSet& denseSet()
{
    static const HrtfSet set = test::nearestResponses (kemarSet(), test::fibonacciDirections (2000));
    return set;
}

void runDesign (benchmark::State& state, const HrtfSet& set)
{
    for (auto _ : state)
    {
        const auto result = BinauralDesigner::design (set, 48000.0);

        if (!result.ok)
        {
            state.SkipWithError (result.error.c_str());
            return;
        }

        benchmark::DoNotOptimize (result.filters.taps[0].data());
    }

    state.counters["directions"] = set.numDirections();
}

void BM_TransformEveryResponse (benchmark::State& state)
{
    const auto& set = denseSet();
    const HrtfResampler resampler (set.sampleRate, 48000.0);
    const int length = resampler.outputLength (set.taps);
    RealFft fft (2048);
    std::vector<double> samples ((size_t) length);
    std::vector<std::complex<double>> spectrum ((size_t) fft.bins());

    for (auto _ : state)
    {
        for (int d = 0; d < set.numDirections(); ++d)
        {
            for (int ear = 0; ear < 2; ++ear)
            {
                resampler.process (set.response (d, ear), set.taps, samples.data(), length);
                fft.forward (samples.data(), length, spectrum.data());
                benchmark::DoNotOptimize (spectrum.data());
            }
        }
    }
}

void BM_DesignKemar (benchmark::State& state) { runDesign (state, kemarSet()); }
void BM_Design2000Directions (benchmark::State& state) { runDesign (state, denseSet()); }
} // namespace

BENCHMARK (BM_TransformEveryResponse)->Unit (benchmark::kMillisecond)->ComputeStatistics ("min", [] (const std::vector<double>& v)
                                                                                          { return *std::min_element (v.begin(), v.end()); });
BENCHMARK (BM_DesignKemar)->Unit (benchmark::kMillisecond)->ComputeStatistics ("min", [] (const std::vector<double>& v)
                                                                               { return *std::min_element (v.begin(), v.end()); });
BENCHMARK (BM_Design2000Directions)->Unit (benchmark::kMillisecond)->ComputeStatistics ("min", [] (const std::vector<double>& v)
                                                                                        { return *std::min_element (v.begin(), v.end()); });

BENCHMARK_MAIN();
