// Corvane - first-order ambisonic panner
// Copyright (C) 2026 Kestrune
// SPDX-License-Identifier: GPL-3.0-or-later

// Corvane Monitor's VST 2 library loaded as a host loads it (dlopen, VSTPluginMain, the
// dispatcher), rendering audio through it: where sounds land, head rotation, latency, block
// sizes, bad input, saved state, and head trackers sending OSC with liblo's oscsend.

#include <gtest/gtest.h>

#include "MonitorSettingsFolder.h"
#include "Loopback.h"
#include "SharedLibrary.h"

#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <spawn.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <chrono>
#include <cmath>
#include <complex>
#include <cstring>
#include <fstream>
#include <functional>
#include <string>
#include <thread>
#include <vector>

namespace vst
{
#include "pluginterfaces/vst2.x/aeffectx.h"
} // namespace vst

extern char** environ;

namespace
{
using namespace vst;
using corvane::test::freePort;
using corvane::test::run;
using corvane::test::sendRaw;

constexpr float sampleRate = 48000.0f;
constexpr int maxBlockSize = 20000;
constexpr double pi = 3.14159265358979323846;

enum Parameter
{
    yaw = 0,
    pitch,
    roll,
    input,
    gain,
    bypass
};

VstIntPtr VSTCALLBACK hostCallback (AEffect*, VstInt32 opcode, VstInt32, VstIntPtr, void*, float)
{
    switch (opcode)
    {
        case audioMasterVersion:
            return kVstVersion;
        case audioMasterAutomate:
        case audioMasterBeginEdit:
        case audioMasterEndEdit:
        case audioMasterIOChanged:
            return 1;
        case audioMasterGetSampleRate:
            return (VstIntPtr) sampleRate;
        case audioMasterGetBlockSize:
            return maxBlockSize;
        case audioMasterGetCurrentProcessLevel:
            return kVstProcessLevelRealtime;
        default:
            return 0;
    }
}

using EntryPoint = AEffect* (*) (audioMasterCallback);

EntryPoint entryPoint()
{
    static EntryPoint entry = []() -> EntryPoint
    {
        void* library = corvane::test::openLibrary (CORVANE_MONITOR_VST2_LIBRARY);
        return library == nullptr ? nullptr : corvane::test::findFunction<EntryPoint> (library, "VSTPluginMain");
    }();
    return entry;
}

using Channels = std::vector<std::vector<float>>;

/** Deterministic white noise in -1..1. */
std::vector<float> noise (int numSamples, unsigned seed = 1)
{
    std::vector<float> samples ((size_t) numSamples);
    for (auto& sample : samples)
    {
        seed = seed * 1664525u + 1013904223u;
        sample = (float) ((double) (seed >> 8) / (double) (1u << 24) * 2.0 - 1.0);
    }
    return samples;
}

/** First-order ambiX (W Y Z X, SN3D) of a signal from a direction (azimuth positive to the left,
    as ambiX's Y, and elevation), in degrees. */
Channels planeWave (const std::vector<float>& signal, double azimuthLeft, double elevation = 0.0)
{
    const double a = azimuthLeft * pi / 180.0, e = elevation * pi / 180.0;
    const double gains[4] { 1.0, std::sin (a) * std::cos (e), std::sin (e), std::cos (a) * std::cos (e) };
    Channels channels (4, signal);
    for (int c = 0; c < 4; ++c)
        for (auto& sample : channels[(size_t) c])
            sample = (float) (sample * gains[c]);
    return channels;
}

/** The power of a signal in the third-octave band around centre, over [start, end). */
double bandPower (const std::vector<float>& signal, int start, int end, double centre)
{
    const double low = centre * std::pow (2.0, -1.0 / 6.0), high = centre * std::pow (2.0, 1.0 / 6.0);
    const int n = end - start;
    double power = 0.0;

    for (int k = (int) std::ceil (low * n / sampleRate); k <= (int) std::floor (high * n / sampleRate); ++k)
    {
        // One bin of a Hann-windowed DFT.
        std::complex<double> sum = 0.0;
        const std::complex<double> step = std::polar (1.0, -2.0 * pi * k / n);
        std::complex<double> turn = 1.0;
        for (int i = 0; i < n; ++i, turn *= step)
            sum += turn * (double) signal[(size_t) (start + i)] * (0.5 - 0.5 * std::cos (2.0 * pi * i / n));
        power += std::norm (sum);
    }

    return power;
}

double energy (const std::vector<float>& signal, int start, int end)
{
    double sum = 0.0;
    for (int i = start; i < end; ++i)
        sum += (double) signal[(size_t) i] * signal[(size_t) i];
    return sum;
}

//==============================================================================
/** One instance, opened, prepared at 48 kHz and switched on. */
class Monitor
{
public:
    Monitor()
    {
        effect = entryPoint() (hostCallback);
        if (effect == nullptr)
            return;
        dispatch (effOpen);
        dispatch (effSetSampleRate, 0, 0, nullptr, sampleRate);
        dispatch (effSetBlockSize, 0, maxBlockSize);
        dispatch (effMainsChanged, 0, 1);
    }

    ~Monitor()
    {
        if (effect == nullptr)
            return;
        dispatch (effMainsChanged, 0, 0);
        dispatch (effClose);
    }

    VstIntPtr dispatch (VstInt32 opcode, VstInt32 index = 0, VstIntPtr value = 0, void* ptr = nullptr, float opt = 0.0f)
    {
        return effect->dispatcher (effect, opcode, index, value, ptr, opt);
    }

    void setDegrees (Parameter parameter, float degrees)
    {
        const float range = parameter == pitch ? 90.0f : 180.0f;
        effect->setParameter (effect, parameter, (degrees + range) / (2.0f * range));
    }

    float degrees (Parameter parameter) const
    {
        const float range = parameter == pitch ? 90.0f : 180.0f;
        return effect->getParameter (effect, parameter) * 2.0f * range - range;
    }

    /** Renders the four inputs in blocks of blockSize; before each block, beforeBlock (if any)
        is told the block's first sample. */
    Channels render (const Channels& in, int blockSize, const std::function<void (int)>& beforeBlock = {})
    {
        const int total = (int) in[0].size();
        Channels out (2, std::vector<float> ((size_t) total));
        std::vector<std::vector<float>> inBlock (4, std::vector<float> ((size_t) maxBlockSize));
        std::vector<std::vector<float>> outBlock (2, std::vector<float> ((size_t) maxBlockSize));

        for (int start = 0; start < total; start += blockSize)
        {
            const int n = std::min ({ blockSize, total - start, maxBlockSize });
            if (beforeBlock)
                beforeBlock (start);

            float* ins[4];
            float* outs[2] { outBlock[0].data(), outBlock[1].data() };
            for (int c = 0; c < 4; ++c)
            {
                std::copy_n (in[(size_t) c].begin() + start, n, inBlock[(size_t) c].begin());
                ins[c] = inBlock[(size_t) c].data();
            }

            effect->processReplacing (effect, ins, outs, n);

            for (int c = 0; c < 2; ++c)
                std::copy_n (outBlock[(size_t) c].begin(), n, out[(size_t) c].begin() + start);

            if (n < blockSize && start + n < total)
                start -= blockSize - n; // a block larger than the host's maximum goes in parts
        }

        return out;
    }

    AEffect* effect = nullptr;
};

/** A private settings folder, so that the instances listen where the test says (or nowhere). */
class MonitorHostTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        ASSERT_NE (entryPoint(), nullptr) << corvane::test::lastLibraryError();
        ASSERT_TRUE (settings.isMade());
        writeSettings (false, 7000);
    }

    void TearDown() override { ASSERT_TRUE (settings.remove()); }

    void writeSettings (bool enabled, int port) { settings.write (enabled, port); }

    corvane::test::MonitorSettingsFolder settings { "/tmp/corvane-monitor-host-XXXXXX" };
};

//==============================================================================
TEST_F (MonitorHostTest, HostsSeeCorvaneMonitor)
{
    Monitor monitor;
    ASSERT_NE (monitor.effect, nullptr);
    EXPECT_EQ (monitor.effect->uniqueID, ('K' << 24) | ('s' << 16) | ('M' << 8) | 'n');
    EXPECT_EQ (monitor.effect->numInputs, 4);
    EXPECT_EQ (monitor.effect->numOutputs, 2);
    EXPECT_EQ (monitor.effect->numParams, 6);
    EXPECT_EQ (monitor.effect->initialDelay, 36); // the filters' pre-delay at 48 kHz

    char name[64] {};
    monitor.dispatch (effGetEffectName, 0, 0, name);
    EXPECT_STREQ (name, "Corvane Monitor");

    const char* names[] { "Yaw", "Pitch", "Roll", "Input", "Gain", "Bypass" };
    for (int i = 0; i < 6; ++i)
    {
        char text[64] {};
        monitor.dispatch (effGetParamName, i, 0, text);
        EXPECT_STREQ (text, names[i]);
    }
}

// A source on the left is louder at the left ear in every third-octave band from 500 Hz up, one
// on the right at the right ear; with the head turned 90 degrees to the left, a source in front
// is on the right; pitch and roll together agree with the same turn of the source.
TEST_F (MonitorHostTest, SourcesLandWhereTheyAreHeardFromTheHead)
{
    struct Case
    {
        const char* what;
        double sourceAzimuthLeft, sourceElevation;
        float headYaw, headPitch, headRoll;
        int louderEar; // 0 left, 1 right
    };

    const Case cases[] {
        { "source left", 90.0, 0.0, 0.0f, 0.0f, 0.0f, 0 },
        { "source right", -90.0, 0.0, 0.0f, 0.0f, 0.0f, 1 },
        { "head turned left, source in front", 0.0, 0.0, 90.0f, 0.0f, 0.0f, 1 },
        { "head turned right, source in front", 0.0, 0.0, -90.0f, 0.0f, 0.0f, 0 },
        { "head rolled right ear down, source above", 0.0, 90.0, 0.0f, 0.0f, 90.0f, 0 },
        { "head pitched up then yawed, source left behind", 150.0, 0.0, 120.0f, 30.0f, 0.0f, 0 },
    };

    const auto signal = noise (12288);
    const double centres[] { 500, 630, 800, 1000, 1250, 1600, 2000, 2500, 3150, 4000, 5000, 6300, 8000, 10000, 12500, 16000 };

    for (const auto& c : cases)
    {
        Monitor monitor;
        ASSERT_NE (monitor.effect, nullptr);
        monitor.setDegrees (yaw, c.headYaw);
        monitor.setDegrees (pitch, c.headPitch);
        monitor.setDegrees (roll, c.headRoll);
        const auto out = monitor.render (planeWave (signal, c.sourceAzimuthLeft, c.sourceElevation), 512);

        const auto& louder = out[(size_t) c.louderEar];
        const auto& quieter = out[(size_t) (1 - c.louderEar)];
        EXPECT_GT (energy (louder, 4096, 12288), 1.5 * energy (quieter, 4096, 12288)) << c.what;

        // Lateral sources: every band.
        if (c.sourceElevation == 0.0 && std::abs (std::remainder (c.sourceAzimuthLeft - c.headYaw, 360.0)) == 90.0)
            for (const double centre : centres)
                EXPECT_GT (bandPower (louder, 4096, 12288, centre), bandPower (quieter, 4096, 12288, centre)) << c.what << ", " << centre << " Hz";
    }
}

// The latency the host is told is where the sound comes out: exactly for the bypassed pair, and
// at the decoded impulse's peak.
TEST_F (MonitorHostTest, ReportedLatencyIsMeasuredLatency)
{
    Channels impulse = planeWave (std::vector<float> (4096, 0.0f), 0.0);
    for (int c : { 0, 3 })
        impulse[(size_t) c][1000] = 1.0f;

    Monitor monitor;
    ASSERT_NE (monitor.effect, nullptr);
    const int latency = monitor.effect->initialDelay;

    const auto decoded = monitor.render (impulse, 256);
    const auto peak = std::max_element (decoded[0].begin(), decoded[0].end(), [] (float a, float b)
                                        { return std::abs (a) < std::abs (b); });
    EXPECT_NEAR ((int) (peak - decoded[0].begin()) - 1000, latency, 2);

    monitor.effect->setParameter (monitor.effect, bypass, 1.0f);
    const auto settle = monitor.render (Channels (4, std::vector<float> (4096, 0.0f)), 256);
    const auto bypassed = monitor.render (impulse, 256);
    EXPECT_FLOAT_EQ (bypassed[0][(size_t) (1000 + latency)], 0.5f);
    EXPECT_FLOAT_EQ (bypassed[1][(size_t) (1000 + latency)], 0.5f);
    EXPECT_NEAR (energy (bypassed[0], 0, 4096), 0.25, 1.0e-6);
}

// Whatever block sizes the host uses, the audio is the same.
TEST_F (MonitorHostTest, EveryBlockSizeGivesTheSameAudio)
{
    const auto in = planeWave (noise (24000, 7), 60.0, 20.0);
    const auto renderWith = [&in] (int blockSize)
    {
        Monitor monitor;
        monitor.setDegrees (yaw, 30.0f);
        monitor.setDegrees (pitch, -10.0f);
        monitor.effect->setParameter (monitor.effect, gain, (-6.0f + 24.0f) / 36.0f);
        return monitor.render (in, blockSize);
    };

    const auto reference = renderWith (512);

    for (int blockSize : { 1, 2, 3, 31, 32, 33, 255, 256, 257, 1000, 4096, 8192, 20000 })
    {
        const auto out = renderWith (blockSize);
        float worst = 0.0f;
        for (int c = 0; c < 2; ++c)
            for (size_t i = 0; i < reference[0].size(); ++i)
                worst = std::max (worst, std::abs (out[(size_t) c][i] - reference[(size_t) c][i]));
        EXPECT_LT (worst, 1.0e-5f) << "block size " << blockSize;
    }
}

// Not-a-number or infinity in the input never sticks: finite input brings finite output back
// within one filter length.
TEST_F (MonitorHostTest, NonFiniteInputDoesNotStick)
{
    Monitor monitor;
    ASSERT_NE (monitor.effect, nullptr);
    auto in = planeWave (noise (16384, 3), 45.0);
    for (int i = 2000; i < 2100; ++i)
        in[(size_t) (i % 4)][(size_t) i] = i % 2 == 0 ? std::nanf ("") : INFINITY;

    const auto out = monitor.render (in, 128);
    for (int c = 0; c < 2; ++c)
        for (size_t i = 2100 + 1024; i < out[0].size(); ++i)
            ASSERT_TRUE (std::isfinite (out[(size_t) c][i])) << "sample " << i;

    EXPECT_GT (energy (out[0], 8192, 16384), 1.0);
}

// Bypass and back: no step larger than the signal's own steps.
TEST_F (MonitorHostTest, BypassSwitchesWithoutAStep)
{
    Monitor monitor;
    ASSERT_NE (monitor.effect, nullptr);
    std::vector<float> tone (48000);
    for (size_t i = 0; i < tone.size(); ++i)
        tone[i] = (float) (0.5 * std::sin (2.0 * pi * 200.0 * (double) i / sampleRate));

    const auto out = monitor.render (planeWave (tone, 30.0), 480, [&monitor] (int start)
                                     {
                                         if (start == 12000 || start == 36000)
                                             monitor.effect->setParameter (monitor.effect, bypass, start == 12000 ? 1.0f : 0.0f); });

    float steadyStep = 0.0f, switchingStep = 0.0f;
    for (size_t i = 4001; i < out[0].size(); ++i)
    {
        const float step = std::abs (out[0][i] - out[0][i - 1]);
        const bool nearSwitch = (i >= 12000 && i < 13000) || (i >= 36000 && i < 37000);
        (nearSwitch ? switchingStep : steadyStep) = std::max (nearSwitch ? switchingStep : steadyStep, step);
    }

    EXPECT_LT (switchingStep, 1.5f * steadyStep);
}

// The state a host saves comes back; bytes that are not a state change nothing.
TEST_F (MonitorHostTest, SavedStateComesBackAndGarbageChangesNothing)
{
    std::vector<unsigned char> saved;
    {
        Monitor monitor;
        monitor.setDegrees (yaw, 45.0f);
        monitor.setDegrees (roll, -20.0f);
        monitor.effect->setParameter (monitor.effect, input, 1.0f);
        void* chunk = nullptr;
        const auto size = monitor.dispatch (effGetChunk, 0, 0, &chunk);
        ASSERT_GT (size, 0);
        saved.assign (static_cast<unsigned char*> (chunk), static_cast<unsigned char*> (chunk) + size);
    }

    Monitor monitor;
    monitor.dispatch (effSetChunk, 0, (VstIntPtr) saved.size(), saved.data());
    EXPECT_NEAR (monitor.degrees (yaw), 45.0f, 0.01f);
    EXPECT_NEAR (monitor.degrees (roll), -20.0f, 0.01f);
    EXPECT_EQ (monitor.effect->getParameter (monitor.effect, input), 1.0f);

    for (auto garbage : { std::vector<unsigned char> (3, 0xff), std::vector<unsigned char> (4096, 0x41), std::vector<unsigned char> { 'C', 'V', 'M', 'S', 1, 0, 0, 0, 0xff, 0xff, 0xff, 0xff } })
    {
        monitor.dispatch (effSetChunk, 0, (VstIntPtr) garbage.size(), garbage.data());
        EXPECT_NEAR (monitor.degrees (yaw), 45.0f, 0.01f);
    }

    const auto out = monitor.render (planeWave (noise (4096), 0.0), 512);
    EXPECT_GT (energy (out[1], 0, 4096), 1.0);
}

//==============================================================================
/** Waits (at most 5 s) until the condition holds, as the message thread applies what came. */
bool eventually (const std::function<bool()>& condition)
{
    for (int i = 0; i < 500; ++i)
    {
        if (condition())
            return true;
        std::this_thread::sleep_for (std::chrono::milliseconds (10));
    }
    return condition();
}

// Head trackers send to every Monitor of the process through one port, with Corvane Monitor's
// own addresses (the head) or those that trackers send to scene rotators (the scene's turn, the
// head's inverse); bad values and bytes are ignored.
TEST_F (MonitorHostTest, HeadTrackersTurnEveryMonitorOfTheProcess)
{
    const int port = freePort();
    writeSettings (true, port);

    Monitor first, second;
    ASSERT_NE (second.effect, nullptr);
    const auto near = [] (float a, float b)
    { return std::abs (a - b) < 0.02f; };
    const auto both = [&] (Parameter parameter, float degrees)
    { return eventually ([&]
                         { return near (first.degrees (parameter), degrees) && near (second.degrees (parameter), degrees); }); };

    const std::string to = std::to_string (port);
    ASSERT_EQ (run ({ "oscsend", "localhost", to, "/corvane/monitor/ypr", "fff", "30", "10", "-5" }), 0);
    EXPECT_TRUE (both (yaw, 30.0f) && both (pitch, 10.0f) && both (roll, -5.0f));

    ASSERT_EQ (run ({ "oscsend", "localhost", to, "/corvane/monitor/yaw", "f", "250" }), 0);
    EXPECT_TRUE (both (yaw, -110.0f)) << "yaw is taken round the circle";
    EXPECT_TRUE (both (pitch, 10.0f)) << "a single angle leaves the others";

    // The scene turned 90 to the left about the vertical, as a quaternion: the head turned right.
    const auto halfTurn = std::to_string (std::sqrt (0.5));
    ASSERT_EQ (run ({ "oscsend", "localhost", to, "/SceneRotator/quaternions", "ffff", halfTurn, "0", "0", halfTurn }), 0);
    EXPECT_TRUE (both (yaw, -90.0f) && both (pitch, 0.0f) && both (roll, 0.0f));

    ASSERT_EQ (run ({ "oscsend", "localhost", to, "/corvane/monitor/ypr", "fff", "90", "120", "0" }), 0);
    EXPECT_TRUE (both (pitch, 90.0f)) << "pitch is held to the pole";

    // Refused: not numbers, not finite, a quaternion of no length, too few values, garbage bytes.
    for (const std::vector<std::string>& message : std::vector<std::vector<std::string>> {
             { "/SceneRotator/yaw", "s", "left" },
             { "/SceneRotator/yaw", "f", "nan" },
             { "/corvane/monitor/quaternion", "ffff", "0", "0", "0", "0" },
             { "/SceneRotator/ypr", "ff", "1", "2" } })
    {
        auto arguments = message;
        arguments.insert (arguments.begin(), { "oscsend", "localhost", to });
        ASSERT_EQ (run (arguments), 0);
    }
    sendRaw (port, std::string ("/SceneRotator/yaw\0\0\0,f\0\0\x7f\xff", 26));
    sendRaw (port, "\x00\x01\x02");

    ASSERT_EQ (run ({ "oscsend", "localhost", to, "/corvane/monitor/roll", "f", "12" }), 0);
    EXPECT_TRUE (both (roll, 12.0f));
    EXPECT_TRUE (near (first.degrees (yaw), 90.0f)) << "nothing refused moved the head";

    // The turned scene is heard: a source in front lands at the left ear once the scene has
    // turned 90 to the left.
    ASSERT_EQ (run ({ "oscsend", "localhost", to, "/SceneRotator/ypr", "fff", "90", "0", "0" }), 0);
    ASSERT_TRUE (both (yaw, -90.0f) && both (pitch, 0.0f) && both (roll, 0.0f));
    const auto out = first.render (planeWave (noise (8192), 0.0), 512);
    EXPECT_GT (energy (out[0], 2048, 8192), 2.0 * energy (out[1], 2048, 8192));

    // Asked with no arguments, the endpoint answers the sender with the head as the Monitors have it.
    const int asker = socket (AF_INET, SOCK_DGRAM, 0);
    sockaddr_in address {};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl (INADDR_LOOPBACK);
    ASSERT_EQ (bind (asker, (sockaddr*) &address, sizeof (address)), 0);
    address.sin_port = htons ((uint16_t) port);
    const std::string question ("/corvane/monitor/ypr\0\0\0\0,\0\0\0", 28);
    sendto (asker, question.data(), question.size(), 0, (sockaddr*) &address, sizeof (address));

    pollfd ready { asker, POLLIN, 0 };
    ASSERT_EQ (poll (&ready, 1, 5000), 1) << "no answer";
    unsigned char answer[64] {};
    const auto size = recv (asker, answer, sizeof (answer), 0);
    close (asker);
    ASSERT_EQ (size, 44);
    EXPECT_EQ (std::string ((const char*) answer, 20), "/corvane/monitor/ypr");
    const uint32_t word = ((uint32_t) answer[32] << 24) | ((uint32_t) answer[33] << 16) | ((uint32_t) answer[34] << 8) | answer[35];
    float yawAnswered;
    std::memcpy (&yawAnswered, &word, 4);
    EXPECT_NEAR (yawAnswered, -90.0f, 0.02f);
}

} // namespace
