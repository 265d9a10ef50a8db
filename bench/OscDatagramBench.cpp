// Corvane - first-order ambisonic panner
// Copyright (C) 2026 Kestrune
// SPDX-License-Identifier: GPL-3.0-or-later

// What one datagram can cost remote control, with 128 instances loaded: the bytes read and
// checked, handled, applied to the instances through the host's path and answered (through the
// reply limiter), all on one thread, as CPU time. The floor is a datagram of one plain message.
// The shapes are the costliest we know how to build within 64 kB.

#include "BenchReport.h"

#include "processor/QuellmarAudioProcessor.h"
#include "processor/SceneRegistry.h"
#include "remote/RemoteApplier.h"
#include "remote/RemoteMessageHandler.h"
#include "remote/RemoteReplyLimiter.h"
#include "tests/OscBytes.h"

#include <cstring>
#include <memory>

namespace
{
constexpr int instanceCount = 128;
constexpr size_t maxDatagram = 65507;

using corvane::test::osc::padded;

std::string bigEndian (uint32_t value) { return corvane::test::osc::int32 (value); }

std::string floatMessage (const std::string& address, float value) { return corvane::test::osc::floats (address, { value }); }

std::string bundleHeader() { return padded ("#bundle") + bigEndian (0) + bigEndian (1); }

/** A bundle of as many copies of the elements made by `next` as fit in one datagram. */
template<typename Next>
std::string fullBundle (Next next)
{
    auto bytes = bundleHeader();
    for (int i = 0;; ++i)
    {
        const auto element = next (i);
        if (bytes.size() + 4 + element.size() > maxDatagram)
            return bytes;
        bytes += bigEndian ((uint32_t) element.size()) + element;
    }
}

std::string deepestBundle()
{
    auto bytes = floatMessage ("/adm/obj/1/w", 1.0f);
    while (bytes.size() + 20 <= maxDatagram)
        bytes = bundleHeader() + bigEndian ((uint32_t) bytes.size()) + bytes;
    return bytes;
}

struct Scene
{
    Scene()
    {
        for (int i = 0; i < instanceCount; ++i)
        {
            instances.push_back (std::make_unique<QuellmarAudioProcessor>());
            instances.back()->prepareToPlay (48000.0, 512);
        }
    }

    std::vector<juce::uint64> serials() const
    {
        std::vector<juce::uint64> result;
        for (const auto& record : sceneRegistry.getRecords())
            result.push_back (record.serial);
        return result;
    }

    juce::ScopedJuceInitialiser_GUI framework;
    std::vector<std::unique_ptr<QuellmarAudioProcessor>> instances;
};

Scene& scene()
{
    static Scene s;
    return s;
}

/** The whole way of one datagram through remote control, on this thread. */
void runDatagram (benchmark::State& state, const std::string& bytes, const char* sender = "127.0.0.1")
{
    const auto serials = scene().serials();
    corvane::RemoteReplyLimiter limiter;
    double seconds = 0.0;

    for (auto _ : state)
    {
        corvane::RemoteBatch batch;
        const auto now = juce::Time::getCurrentTime();
        corvane::RemoteMessageHandler (serials, sender, now).handleDatagram (bytes.data(), bytes.size(), batch);

        // Bundles held for later run as they fall due, here all at once: their work too.
        for (const auto& held : batch.scheduled)
        {
            corvane::RemoteBatch due;
            corvane::RemoteMessageHandler (serials, held.senderHost, held.due).handleHeld (held, due);
            batch.append (std::move (due));
        }

        corvane::RemoteApplier::applyChanges (batch);

        seconds += 1.0;
        const auto mayAnswer = [&] (const corvane::RemoteQueryRequest& query, const juce::OSCMessage& reply)
        { return limiter.allow (query, corvane::RemoteReplyLimiter::sizeOf (reply), false, seconds); };
        benchmark::DoNotOptimize (corvane::RemoteApplier::answerQueries (batch, 0, 0, mayAnswer));
    }

    state.counters["bytes"] = (double) bytes.size();
}

void BM_OnePlainMessage (benchmark::State& state) { runDatagram (state, floatMessage ("/adm/obj/1/gain", 0.5f)); }

void BM_DeepestBundle (benchmark::State& state) { runDatagram (state, deepestBundle()); }

void BM_EveryValueOfEveryObject (benchmark::State& state)
{
    runDatagram (state, fullBundle ([] (int i)
                                    { return floatMessage ("/adm/obj/*/*", 0.001f * (float) (i % 1000)); }));
}

/** The costliest datagram again, as 64 bundles held for one time a minute ahead: they share the
    datagram's allowance, so holding them buys no more work. */
void BM_HeldBundlesOfEveryValue (benchmark::State& state)
{
    const auto due = juce::OSCTimeTag (juce::Time::getCurrentTime() + juce::RelativeTime::seconds (59.0)).getRawTimeTag();
    const size_t perBundle = (maxDatagram - 16) / 64 - 4;
    auto bytes = bundleHeader();

    for (int b = 0; b < 64; ++b)
    {
        auto bundle = padded ("#bundle") + bigEndian ((uint32_t) (due >> 32)) + bigEndian ((uint32_t) due);
        for (int i = 0; bundle.size() + 4 + 28 <= perBundle; ++i)
        {
            const auto element = floatMessage ("/adm/obj/*/*", 0.001f * (float) (i % 1000));
            bundle += bigEndian ((uint32_t) element.size()) + element;
        }
        bytes += bigEndian ((uint32_t) bundle.size()) + bundle;
    }

    runDatagram (state, bytes);
}

void BM_DistinctObjectPatterns (benchmark::State& state)
{
    runDatagram (state, fullBundle ([] (int i)
                                    { return floatMessage ("/adm/obj/[1-" + std::to_string (1 + i % 9) + "]*{" + std::to_string (i) + ",?}/w", 0.5f); }));
}

void BM_CartesianPartsForEveryObject (benchmark::State& state)
{
    runDatagram (state, fullBundle ([] (int i)
                                    { return floatMessage (i % 2 == 0 ? "/adm/obj/*/x" : "/adm/obj/*/elev", 0.01f * (float) (i % 100)); }));
}

void BM_QuestionsAboutEveryObject (benchmark::State& state)
{
    runDatagram (state, fullBundle ([] (int)
                                    { return padded ("/adm/obj/*/aed") + padded (","); }));
}

void BM_ListAskedOverAndOver (benchmark::State& state)
{
    runDatagram (state, fullBundle ([] (int)
                                    { return padded ("/corvane/list") + padded (","); }));
}

void BM_ListFromAnotherComputer (benchmark::State& state)
{
    runDatagram (state, padded ("/corvane/list") + padded (","), "192.0.2.7");
}

void BM_LongestAddress (benchmark::State& state)
{
    std::string address = "/adm/obj/";
    while (address.size() < maxDatagram - 16)
        address += "*";
    runDatagram (state, padded (address.substr (0, maxDatagram - 12)) + padded (","));
}

void BM_MostArguments (benchmark::State& state)
{
    const size_t count = (maxDatagram - 32) / 5;
    std::string types = ",";
    types.append (count, 'f');
    std::string arguments;
    for (size_t i = 0; i < count; ++i)
        arguments += bigEndian (0x3f000000);
    auto bytes = padded ("/adm/obj/*/aed") + padded (types) + arguments;
    runDatagram (state, bytes);
}

void BM_Refused (benchmark::State& state) { runDatagram (state, std::string (maxDatagram - 3, '/')); }

/** Prints each datagram's CPU time and its ratio to the floor after the usual table. */
class Reporter : public benchmark::ConsoleReporter
{
public:
    void ReportRuns (const std::vector<Run>& runs) override
    {
        ConsoleReporter::ReportRuns (runs);
        for (const auto& run : runs)
            if (run.run_type == Run::RT_Aggregate && run.aggregate_name == "min")
                cpuNs[run.run_name.function_name] = run.GetAdjustedCPUTime();
            else if (run.run_type == Run::RT_Iteration && cpuNs.count (run.run_name.function_name) == 0)
                cpuNs[run.run_name.function_name] = run.GetAdjustedCPUTime();
    }

    void printRatios() const
    {
        const auto floor = cpuNs.count ("BM_OnePlainMessage") ? cpuNs.at ("BM_OnePlainMessage") : 0.0;
        std::printf ("\none datagram, %d instances loaded\n%-36s %14s %14s\n", instanceCount, "datagram", "CPU us", "x one message");
        for (const auto& [name, ns] : cpuNs)
            std::printf ("%-36s %14.1f %14.1f\n", name.c_str(), ns / 1000.0, floor > 0.0 ? ns / floor : 0.0);
    }

private:
    std::map<std::string, double> cpuNs;
};
} // namespace

BENCHMARK (BM_OnePlainMessage)->ComputeStatistics ("min", corvane::bench::fastest);
BENCHMARK (BM_DeepestBundle)->ComputeStatistics ("min", corvane::bench::fastest);
BENCHMARK (BM_EveryValueOfEveryObject)->ComputeStatistics ("min", corvane::bench::fastest);
BENCHMARK (BM_HeldBundlesOfEveryValue)->ComputeStatistics ("min", corvane::bench::fastest);
BENCHMARK (BM_DistinctObjectPatterns)->ComputeStatistics ("min", corvane::bench::fastest);
BENCHMARK (BM_CartesianPartsForEveryObject)->ComputeStatistics ("min", corvane::bench::fastest);
BENCHMARK (BM_QuestionsAboutEveryObject)->ComputeStatistics ("min", corvane::bench::fastest);
BENCHMARK (BM_ListAskedOverAndOver)->ComputeStatistics ("min", corvane::bench::fastest);
BENCHMARK (BM_ListFromAnotherComputer)->ComputeStatistics ("min", corvane::bench::fastest);
BENCHMARK (BM_LongestAddress)->ComputeStatistics ("min", corvane::bench::fastest);
BENCHMARK (BM_MostArguments)->ComputeStatistics ("min", corvane::bench::fastest);
BENCHMARK (BM_Refused)->ComputeStatistics ("min", corvane::bench::fastest);

int main (int argc, char** argv)
{
    corvane::bench::stayOffScreen();
    benchmark::Initialize (&argc, argv);
    scene(); // the instances first, outside every figure
    Reporter reporter;
    benchmark::RunSpecifiedBenchmarks (&reporter);
    reporter.printRatios();
    benchmark::Shutdown();
    return 0;
}
