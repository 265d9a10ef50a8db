// Corvane - first-order ambisonic panner
// Copyright (C) 2026 Kestrune
// SPDX-License-Identifier: GPL-3.0-or-later

// How live a drag of another process's source feels: the time from a window's move request to
// the owner's parameter holding the new value, with both sides' scene threads running as in two
// hosts (one process stands in for both: the path is the same segment, slot and message thread).
// Beside it, the floor: one message posted to the message thread and delivered.

#include "BenchReport.h"

#include "processor/QuellmarAudioProcessor.h"
#include "processor/SceneRegistry.h"
#include "scene/MachineScene.h"
#include "scene/SharedSceneSegment.h"

#include <atomic>
#include <cmath>
#include <cstdio>
#include <map>
#include <thread>

namespace juce
{
bool dispatchNextMessageOnSystemQueue (bool returnIfNoPendingMessages);
} // namespace juce

namespace
{
const std::string group = "bench-" + std::to_string (SharedSceneSegment::currentProcessId());

template<typename Condition>
void pumpUntil (Condition condition)
{
    while (!condition())
        if (!juce::dispatchNextMessageOnSystemQueue (true))
            std::this_thread::yield();
}

void BM_SceneDrag_RequestToOwnersParameter (benchmark::State& state)
{
    QuellmarAudioProcessor processor;
    processor.prepareToPlay (48000.0, 512);
    SceneRegistry windowsRegistry; // the window's process holds no instance of its own
    MachineScene owner (sceneRegistry, group), window (windowsRegistry, group);
    owner.start();
    window.start();

    std::vector<SceneSource> others;
    pumpUntil ([&] { others.clear(); window.appendOthersInto (others); return others.size() == 1; });
    const auto serial = others[0].serial;
    int step = 0;

    for (auto _ : state)
    {
        const float target = (float) (++step % 100) / 100.0f;
        corvane::bench::timeOnce (state, [&]
                                  {
                                      window.requestMove (serial, target, 0.5f, MoveRequest::moving);
                                      pumpUntil ([&] { return std::abs (processor.getParameter (QuellmarAudioProcessor::azimuthIndex) - target) < 1.0e-6f; }); });
    }

    window.requestMove (serial, 0.5f, 0.5f, MoveRequest::last);
    pumpUntil ([&] { return processor.getParameter (QuellmarAudioProcessor::azimuthIndex) == 0.5f; });
    window.stop();
    owner.stop();
    processor.releaseResources();
}

void BM_SceneDrag_Floor_OneMessage (benchmark::State& state)
{
    for (auto _ : state)
    {
        corvane::bench::timeOnce (state, []
                                  {
                                      std::atomic<bool> delivered { false };
                                      juce::MessageManager::callAsync ([&delivered] { delivered = true; });
                                      pumpUntil ([&] { return delivered.load(); }); });
    }
}

/** The table, then the drag's delay against the aim and the floor. */
class DelayReporter : public benchmark::ConsoleReporter
{
public:
    void ReportRuns (const std::vector<Run>& runs) override
    {
        ConsoleReporter::ReportRuns (runs);

        for (const auto& run : runs)
            if (run.run_type == Run::RT_Iteration && run.iterations > 0)
                ms[run.benchmark_name()] = run.GetAdjustedRealTime() / (run.time_unit == benchmark::kMillisecond ? 1.0 : 1.0e6);
    }

    void printSummary() const
    {
        const auto find = [this] (const char* prefix)
        {
            for (const auto& [name, value] : ms)
                if (name.rfind (prefix, 0) == 0)
                    return value;

            return 0.0;
        };

        const double drag = find ("BM_SceneDrag_RequestToOwnersParameter"), floor = find ("BM_SceneDrag_Floor_OneMessage");
        std::printf ("\ndrag to owner's parameter: %.2f ms (aim: under 30 ms), %.1f times one message's delivery (%.3f ms)\n",
                     drag, floor > 0.0 ? drag / floor : 0.0, floor);
    }

private:
    std::map<std::string, double> ms;
};

BENCHMARK (BM_SceneDrag_Floor_OneMessage)->UseManualTime()->Unit (benchmark::kMillisecond);
BENCHMARK (BM_SceneDrag_RequestToOwnersParameter)->UseManualTime()->Unit (benchmark::kMillisecond)->Iterations (200);
} // namespace

int main (int argc, char** argv)
{
    corvane::bench::stayOffScreen();
    benchmark::Initialize (&argc, argv);

    {
        juce::ScopedJuceInitialiser_GUI framework;
        DelayReporter reporter;
        benchmark::RunSpecifiedBenchmarks (&reporter);
        reporter.printSummary();
    }

    SharedSceneSegment::removeGroup (group);
    benchmark::Shutdown();
    return 0;
}
