// Corvane - first-order ambisonic panner
// Copyright (C) 2026 Kestrune
// SPDX-License-Identifier: GPL-3.0-or-later

// How live a drag of another process's source feels: the time from a window's move request to
// the owner's parameter holding the new value, with both sides' scene threads running as in two
// hosts (one process stands in for both: the path is the same segment, slot and message thread).
// Beside it, the floor: one message posted to the message thread and delivered. And how soon a
// process killed with SIGKILL leaves another's scene: a real second process, this program run
// as a bare member of the scene, killed, and watched go.

#include "BenchReport.h"

#include "processor/QuellmarAudioProcessor.h"
#include "processor/SceneRegistry.h"
#include "scene/MachineScene.h"
#include "scene/SharedSceneSegment.h"

#include <atomic>
#include <csignal>
#include <spawn.h>
#include <sys/wait.h>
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

const char* programPath = nullptr;

/** The second process: one source in the scene, beating as a Corvane process does, until killed. */
int runAsPeer (const std::string& peerGroup)
{
    SharedSceneSegment segment (peerGroup);
    SharedSceneView view (segment.data(), segment.size());

    if (view.prepare() != SharedSceneView::State::ready)
        return 1;

    const auto me = SharedSceneSegment::currentProcessId();
    const int slot = view.claim (me, SharedSceneSegment::nowMs());
    SharedSource source;
    source.id = 42;
    source.flags = sharedscene::flag::present | sharedscene::flag::visible;
    source.processName = "peer";
    view.publish (slot, source);

    for (;;)
    {
        view.beat (slot, SharedSceneSegment::nowMs());
        std::this_thread::sleep_for (std::chrono::milliseconds (sharedscene::heartbeatIntervalMs));
    }
}

void BM_SceneKilledProcessLeaves (benchmark::State& state)
{
    SceneRegistry windowsRegistry;
    MachineScene window (windowsRegistry, group);
    window.start();
    std::vector<SceneSource> others;
    const auto count = [&]
    {
        others.clear();
        window.appendOthersInto (others);
        return others.size();
    };

    for (auto _ : state)
    {
        pid_t peer = 0;
        char* arguments[] = { const_cast<char*> (programPath), const_cast<char*> ("--scene-peer"), const_cast<char*> (group.c_str()), nullptr };

        if (posix_spawn (&peer, programPath, nullptr, nullptr, arguments, environ) != 0)
        {
            state.SkipWithError ("the second process did not start");
            break;
        }

        pumpUntil ([&] { return count() == 1; });
        corvane::bench::timeOnce (state, [&]
                                  {
                                      kill (peer, SIGKILL);
                                      pumpUntil ([&] { return count() == 0; }); });
        waitpid (peer, nullptr, 0);
    }

    window.stop();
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

        const double gone = find ("BM_SceneKilledProcessLeaves");
        std::printf ("a killed process leaves the scene in %.0f ms (aim: under 1000 ms), %.2f times the heartbeat limit (%d ms)\n",
                     gone, gone / (double) sharedscene::staleAfterMs, (int) sharedscene::staleAfterMs);
    }

private:
    std::map<std::string, double> ms;
};

BENCHMARK (BM_SceneDrag_Floor_OneMessage)->UseManualTime()->Unit (benchmark::kMillisecond);
BENCHMARK (BM_SceneDrag_RequestToOwnersParameter)->UseManualTime()->Unit (benchmark::kMillisecond)->Iterations (200);
BENCHMARK (BM_SceneKilledProcessLeaves)->UseManualTime()->Unit (benchmark::kMillisecond)->Iterations (5);
} // namespace

int main (int argc, char** argv)
{
    if (argc == 3 && std::string (argv[1]) == "--scene-peer")
        return runAsPeer (argv[2]);

    programPath = argv[0];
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
