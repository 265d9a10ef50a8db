// Corvane - first-order ambisonic panner
// Copyright (C) 2026 Kestrune
// SPDX-License-Identifier: GPL-3.0-or-later

// What the GUI's timers cost per tick, painting included, without a display: the editor and the
// scene window each sit on an offscreen window that paints exactly the areas the framework is
// asked to repaint, as the X11 window does. Figures are given against a floor measured in the
// same run: one blit of the editor's background (editor) and one blit of an image the size of
// the scene window (scene). The machine is shared: run with --benchmark_repetitions=5 (or more),
// and the ratios use the medians.

#include "editor/HiDpiImages.h"
#include "editor/QuellmarAudioProcessorEditor.h"
#include "processor/QuellmarAudioProcessor.h"
#include "processor/SceneRegistry.h"
#include "scene/PadMulti.h"
#include "scene/TransparentPadGUI.h"
#include "scene/TransparentWindow.h"
#include "tests/OffscreenWindow.h"

#include <BinaryData.h>
#include <benchmark/benchmark.h>

#include <cmath>
#include <map>
#include <memory>
#include <random>
#include <set>
#include <vector>

namespace
{
constexpr int sceneInstances = 128;
constexpr double editorTicksPerSecond = 20.0; // its 50 ms timer
constexpr double sceneTicksPerSecond = 25.0;  // its 40 ms timer

using corvane::test::OffscreenWindow;

/** Where a host that sweeps every source round the scene puts instance i at time t (seconds). */
void placeSource (QuellmarAudioProcessor& processor, int i, double t)
{
    const double phase = (double) i / (double) sceneInstances;
    const double azimuth = std::fmod (phase + 0.1 * t, 1.0);
    const double elevation = 0.5 + 0.3 * std::sin (juce::MathConstants<double>::twoPi * (phase + 0.2 * t));
    processor.setParameter (QuellmarAudioProcessor::azimuthIndex, (float) azimuth);
    processor.setParameter (QuellmarAudioProcessor::elevationIndex, (float) elevation);
}

/** 128 prepared instances in assorted colours, distances and widths, and the scene window that
    preparing them made (off the desktop without a display), shown on an offscreen window. */
struct Scene
{
    Scene()
    {
        for (int i = 0; i < sceneInstances; ++i)
        {
            auto& p = *instances.emplace_back (std::make_unique<QuellmarAudioProcessor>());
            p.widgetColour = juce::Colour::fromHSV ((float) i / (float) sceneInstances, 0.8f, 0.9f, 1.0f).getARGB();
            p.setParameter (QuellmarAudioProcessor::distanceIndex, 0.2f + 0.6f * (float) (i % 7) / 6.0f);
            p.setParameter (QuellmarAudioProcessor::widthIndex, 0.1f * (float) (i % 5));
            placeSource (p, i, 0.0);
            p.prepareToPlay (48000.0, 512);
        }

        window = std::make_unique<OffscreenWindow> (*sceneWindow);
        tick();
    }

    ~Scene()
    {
        window.reset();
        instances.clear();
    }

    /** Moves every source to where it is at frame n (20 ms apart). */
    void moveAll (int frame)
    {
        for (int i = 0; i < sceneInstances; ++i)
            placeSource (*instances[(size_t) i], i, frame * 0.02);
    }

    /** One tick of the scene's timer and the paint it asked for; the number of pixels painted. */
    int tick()
    {
        sceneWindowContent->timerCallback();
        int pixels = 0;
        for (const auto& r : window->paintPending())
            pixels += r.getWidth() * r.getHeight();
        return pixels;
    }

    std::vector<std::unique_ptr<QuellmarAudioProcessor>> instances;
    std::unique_ptr<OffscreenWindow> window;
};

/** One instance with its editor open on an offscreen window. */
struct EditorSetup
{
    EditorSetup()
    {
        processor.prepareToPlay (48000.0, 512);
        editor = std::make_unique<QuellmarAudioProcessorEditor> (processor);
        window = std::make_unique<OffscreenWindow> (*editor);
        tick();
    }

    ~EditorSetup()
    {
        window.reset();
        editor.reset();
    }

    int tick()
    {
        editor->timerCallback();
        int pixels = 0;
        for (const auto& r : window->paintPending())
            pixels += r.getWidth() * r.getHeight();
        return pixels;
    }

    QuellmarAudioProcessor processor;
    std::unique_ptr<QuellmarAudioProcessorEditor> editor;
    std::unique_ptr<OffscreenWindow> window;
};

//==============================================================================
void BM_EditorFloor_BackgroundBlit (benchmark::State& state)
{
    const auto background = HiDpiImages::load (BinaryData::GUI_top_jpg, BinaryData::GUI_top_jpgSize, BinaryData::GUI_top_2x_jpg, BinaryData::GUI_top_2x_jpgSize);
    juce::Image target (juce::Image::ARGB, 556, 503, true);
    juce::Graphics g (target);

    for (auto _ : state)
    {
        g.drawImageAt (background, 0, 0);
        benchmark::ClobberMemory();
    }
}

void runEditorTicks (benchmark::State& state, bool metersMove, bool parametersMove)
{
    EditorSetup setup;
    std::mt19937 random (3);
    std::uniform_real_distribution<float> step (-0.04f, 0.04f);
    float levels[6] { 0.5f, 0.55f, 0.6f, 0.45f, 0.5f, 0.4f };
    int frame = 0;
    double pixels = 0.0;

    for (auto _ : state)
    {
        if (metersMove)
        {
            // About 3 dB up or down per tick on each meter, as music does.
            for (int m = 0; m < 6; ++m)
            {
                levels[m] = juce::jlimit (0.2f, 0.95f, levels[m] + step (random));
                (m < 2 ? setup.processor.inputLevels[m] : setup.processor.outputLevels[m - 2]) = levels[m];
            }
        }

        if (parametersMove)
            placeSource (setup.processor, 0, ++frame * 0.05);

        pixels += setup.tick();
    }

    state.counters["px/tick"] = pixels / (double) state.iterations();
}

void BM_EditorTick_Idle (benchmark::State& state) { runEditorTicks (state, false, false); }
void BM_EditorTick_MetersMoving (benchmark::State& state) { runEditorTicks (state, true, false); }
void BM_EditorTick_MetersAndSourceMoving (benchmark::State& state) { runEditorTicks (state, true, true); }

//==============================================================================
std::unique_ptr<Scene> scene;

void BM_SceneFloor_WindowBlit (benchmark::State& state)
{
    const auto size = sceneWindow->getBounds();
    juce::Image source (juce::Image::ARGB, size.getWidth(), size.getHeight(), true);
    source.clear (source.getBounds(), juce::Colour (0x19ffffff));
    juce::Image target (juce::Image::ARGB, size.getWidth(), size.getHeight(), true);
    juce::Graphics g (target);

    for (auto _ : state)
    {
        g.drawImageAt (source, 0, 0);
        benchmark::ClobberMemory();
    }
}

/** The multi-source pad alone, painted whole into a cleared image, as one frame. */
void BM_ScenePad128_FullPaint (benchmark::State& state)
{
    auto& pad = sceneWindowContent->getPad();
    juce::Image target (juce::Image::ARGB, pad.getWidth(), pad.getHeight(), true);
    int frame = 0;

    for (auto _ : state)
    {
        state.PauseTiming();
        scene->moveAll (++frame);
        refreshSceneSources();
        state.ResumeTiming();

        target.clear (target.getBounds());
        juce::Graphics g (target);
        pad.paint (g);
        benchmark::ClobberMemory();
    }
}

void runSceneTicks (benchmark::State& state, int movingSources)
{
    int frame = 0;
    double pixels = 0.0;
    scene->tick();

    for (auto _ : state)
    {
        // The host moves its sources every 20 ms; the scene ticks every 40 ms.
        for (int step = 0; step < 2 && movingSources > 0; ++step)
        {
            ++frame;
            for (int i = 0; i < movingSources; ++i)
                placeSource (*scene->instances[(size_t) i], i, frame * 0.02);
        }

        pixels += scene->tick();
    }

    state.counters["px/tick"] = pixels / (double) state.iterations();
}

void BM_SceneTick128_AllMoving (benchmark::State& state) { runSceneTicks (state, sceneInstances); }
void BM_SceneTick128_OneMoving (benchmark::State& state) { runSceneTicks (state, 1); }
void BM_SceneTick128_Still (benchmark::State& state) { runSceneTicks (state, 0); }

//==============================================================================
/** Prints the usual table, then each benchmark against its floor and as a share of a core at
    its timer's rate. */
class RatioReporter : public benchmark::ConsoleReporter
{
public:
    void ReportRuns (const std::vector<Run>& runs) override
    {
        ConsoleReporter::ReportRuns (runs);

        // With --benchmark_repetitions the median stands for the benchmark.
        for (const auto& run : runs)
        {
            if (run.run_type == Run::RT_Iteration && run.iterations > 0 && medians.count (run.run_name.str()) == 0)
                nanoseconds[run.run_name.str()] = run.GetAdjustedCPUTime();

            if (run.run_type == Run::RT_Aggregate && run.aggregate_name == "median")
            {
                nanoseconds[run.run_name.str()] = run.GetAdjustedCPUTime();
                medians.insert (run.run_name.str());
            }
        }
    }

    void printRatios() const
    {
        std::printf ("\n%-36s %12s %10s %14s\n", "benchmark", "us/frame", "x floor", "% core/timer");

        for (const auto& [name, ns] : nanoseconds)
        {
            const bool isEditor = name.rfind ("BM_Editor", 0) == 0;
            const auto floor = nanoseconds.find (isEditor ? "BM_EditorFloor_BackgroundBlit" : "BM_SceneFloor_WindowBlit");
            const double ratio = floor != nanoseconds.end() ? ns / floor->second : 0.0;
            const double share = ns * 1.0e-9 * (isEditor ? editorTicksPerSecond : sceneTicksPerSecond) * 100.0;
            std::printf ("%-36s %12.2f %10.2f %13.3f%%\n", name.c_str(), ns / 1000.0, ratio, share);
        }
    }

private:
    std::map<std::string, double> nanoseconds;
    std::set<std::string> medians;
};
} // namespace

BENCHMARK (BM_EditorFloor_BackgroundBlit);
BENCHMARK (BM_EditorTick_Idle);
BENCHMARK (BM_EditorTick_MetersMoving);
BENCHMARK (BM_EditorTick_MetersAndSourceMoving);
BENCHMARK (BM_SceneFloor_WindowBlit);
BENCHMARK (BM_ScenePad128_FullPaint);
BENCHMARK (BM_SceneTick128_AllMoving);
BENCHMARK (BM_SceneTick128_OneMoving);
BENCHMARK (BM_SceneTick128_Still);

int main (int argc, char** argv)
{
    benchmark::Initialize (&argc, argv);

    {
        juce::ScopedJuceInitialiser_GUI framework;
        scene = std::make_unique<Scene>();

        RatioReporter reporter;
        benchmark::RunSpecifiedBenchmarks (&reporter);
        reporter.printRatios();

        scene.reset();
    }

    benchmark::Shutdown();
    return 0;
}
