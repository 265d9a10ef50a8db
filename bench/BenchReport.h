// Corvane - first-order ambisonic panner
// Copyright (C) 2026 Kestrune
// SPDX-License-Identifier: GPL-3.0-or-later

#pragma once

#include <benchmark/benchmark.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <map>
#include <string>
#include <vector>

namespace corvane::bench
{

/** Keeps the benchmark off every display. prepareToPlay makes the scene window, and with DISPLAY
    unset the framework still tries display :0, where another program's X server may be running:
    a window there would tie the figures to it (and a bare server without a window manager
    ends the program with an X error). A display that cannot exist keeps the run headless. */
inline void stayOffScreen()
{
#if !defined(_WIN32)
    setenv ("DISPLAY", ":65535", 1);
#endif
}

/** Times one call for a benchmark that uses manual time, so that set-up between calls (restoring
    the input, moving a parameter) stays out of the figure. */
template<typename Body>
void timeOnce (benchmark::State& state, Body&& body)
{
    const auto start = std::chrono::steady_clock::now();
    body();
    state.SetIterationTime (std::chrono::duration<double> (std::chrono::steady_clock::now() - start).count());
}

/** An empty timed region: what reading the clock twice adds to every manually timed call. */
inline void timerOverhead (benchmark::State& state)
{
    int nothing = 0;

    for (auto _ : state)
        timeOnce (state, [&]
                  { benchmark::DoNotOptimize (nothing); });
}

/** The fastest of a benchmark's repetitions: on a shared machine other work only ever adds time. */
inline double fastest (const std::vector<double>& values)
{
    return values.empty() ? 0.0 : *std::min_element (values.begin(), values.end());
}

/** Prints the usual table, then ns per sample and ratios to floors measured in the same run.
    With repetitions, each benchmark's fastest repetition ("min") is the one used.

    Manually timed benchmarks (names ending in "/manual_time") have the timer's own overhead,
    measured by the benchmark named timerName, taken off before the ratios are formed.
*/
class RatioReporter : public benchmark::ConsoleReporter
{
public:
    struct Floor
    {
        std::string name;
        std::string heading;
    };

    RatioReporter (int samplesPerIteration, std::string timerName, std::vector<Floor> floorsToShow)
        : samples (samplesPerIteration)
        , timer (std::move (timerName))
        , floors (std::move (floorsToShow))
    {
    }

    void ReportRuns (const std::vector<Run>& runs) override
    {
        ConsoleReporter::ReportRuns (runs);

        for (const auto& run : runs)
        {
            const auto name = run.run_name.str();

            if (run.run_type == Run::RT_Aggregate && run.aggregate_name == "min")
                fastestSeen[name] = nsPerIteration[name] = run.GetAdjustedRealTime();
            else if (run.run_type == Run::RT_Iteration && run.iterations > 0 && fastestSeen.count (name) == 0)
                nsPerIteration[name] = run.GetAdjustedRealTime();
        }
    }

    /** A benchmark's time per iteration, less the timer's overhead if it is timed manually. */
    double netNsPerIteration (const std::string& name) const
    {
        const double ns = find (name);
        return name.find ("/manual_time") != std::string::npos ? ns - find (timer + "/manual_time") : ns;
    }

    void printRatios() const
    {
        std::printf ("\ntimer overhead taken off manually timed figures: %.1f ns per call\n", find (timer + "/manual_time"));
        std::printf ("%-40s %12s", "benchmark", "ns/sample");

        for (const auto& floor : floors)
            std::printf (" %14s", floor.heading.c_str());

        std::printf ("\n");

        for (const auto& entry : nsPerIteration)
        {
            const auto& name = entry.first;

            if (name.rfind (timer, 0) == 0)
                continue;

            const double net = netNsPerIteration (name);
            std::printf ("%-40s %12.3f", name.c_str(), net / samples);

            for (const auto& floor : floors)
                std::printf (" %14.2f", net / netNsPerIteration (floor.name));

            std::printf ("\n");
        }
    }

private:
    double find (const std::string& name) const
    {
        const auto found = nsPerIteration.find (name);
        return found != nsPerIteration.end() ? found->second : 0.0;
    }

    int samples;
    std::string timer;
    std::vector<Floor> floors;
    std::map<std::string, double> nsPerIteration, fastestSeen;
};

} // namespace corvane::bench
