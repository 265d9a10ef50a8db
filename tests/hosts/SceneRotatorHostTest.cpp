// Corvane - first-order ambisonic panner
// Copyright (C) 2026 Kestrune
// SPDX-License-Identifier: GPL-3.0-or-later

// Head trackers set up for the scene rotator of Debian's iem-plugin-suite-vst send it
// /SceneRotator/... messages, which Corvane Monitor takes too. The peer decides what they mean:
// its VST 2 library, loaded beside Corvane Monitor's, turns a first-order scene with its
// parameters set to a message's values, and the Monitor at rest decodes it; the Monitor given the
// same message over OSC must give the same ears. Nothing but the peer's behaviour is used: its
// parameters are found by name, their mapping by what it shows for them.

#include <gtest/gtest.h>

#include "MonitorSettingsFolder.h"
#include "Loopback.h"
#include "OscBytes.h"
#include "SharedLibrary.h"

#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <chrono>
#include <cmath>
#include <complex>
#include <cstdlib>
#include <fstream>
#include <functional>
#include <map>
#include <memory>
#include <string>
#include <thread>
#include <vector>

namespace vst
{
#include "pluginterfaces/vst2.x/aeffectx.h"
} // namespace vst

namespace
{
using namespace vst;

constexpr const char* rotatorLibrary = "/usr/lib/x86_64-linux-gnu/iem-plugin-suite/vst/libSceneRotator.so";
constexpr float sampleRate = 48000.0f;
constexpr int blockSize = 512;
constexpr double pi = 3.14159265358979323846;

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
            return blockSize;
        case audioMasterGetCurrentProcessLevel:
            return kVstProcessLevelRealtime;
        default:
            return 0;
    }
}

using Channels = std::vector<std::vector<float>>;

/** One instance of a VST 2 library, opened, prepared at 48 kHz and switched on. */
class Plugin
{
public:
    explicit Plugin (const char* libraryPath)
        : path (libraryPath)
    {
        using EntryPoint = AEffect* (*) (audioMasterCallback);
        void* library = corvane::test::openLibrary (libraryPath);
        const auto entry = library == nullptr ? nullptr : corvane::test::findFunction<EntryPoint> (library, "VSTPluginMain");
        effect = entry == nullptr ? nullptr : entry (hostCallback);

        if (effect == nullptr)
            return;

        dispatch (effOpen);
        dispatch (effSetSampleRate, 0, 0, nullptr, sampleRate);
        dispatch (effSetBlockSize, 0, blockSize);
    }

    ~Plugin()
    {
        if (effect == nullptr)
            return;

        dispatch (effMainsChanged, 0, 0);
        dispatch (effClose);
    }

    void start() { dispatch (effMainsChanged, 0, 1); }

    VstIntPtr dispatch (VstInt32 opcode, VstInt32 index = 0, VstIntPtr value = 0, void* ptr = nullptr, float opt = 0.0f)
    {
        return effect->dispatcher (effect, opcode, index, value, ptr, opt);
    }

    int parameter (const std::string& name)
    {
        for (int index = 0; index < effect->numParams; ++index)
        {
            char text[256] {};
            dispatch (effGetParamName, index, 0, text);
            if (name == text)
                return index;
        }

        ADD_FAILURE() << "no parameter named " << name;
        return 0;
    }

    std::string shown (int index)
    {
        char text[256] {};
        dispatch (effGetParamDisplay, index, 0, text);
        return text;
    }

    /** Sets the parameter to the first value that shows as `wanted`. */
    bool choose (const std::string& name, const std::string& wanted)
    {
        const int index = parameter (name);

        for (int step = 0; step <= 100; ++step)
        {
            effect->setParameter (effect, index, (float) step / 100.0f);
            if (shown (index) == wanted)
                return true;
        }

        return false;
    }

    /** A number parameter's values at its two ends, as the plug-in shows them: learnt once, on
        an instance of its own, so that no instance in use is moved to find them. */
    std::pair<double, double> range (int index)
    {
        static std::map<std::pair<std::string, int>, std::pair<double, double>> known;
        const auto key = std::make_pair (path, index);

        if (known.count (key) == 0)
        {
            Plugin probe (path.c_str());
            probe.effect->setParameter (probe.effect, index, 0.0f);
            const double low = std::atof (probe.shown (index).c_str());
            probe.effect->setParameter (probe.effect, index, 1.0f);
            known[key] = { low, std::atof (probe.shown (index).c_str()) };
        }

        return known[key];
    }

    /** Sets a number parameter, mapped linearly between what its ends show. */
    void set (const std::string& name, double value)
    {
        const int index = parameter (name);
        const auto [low, high] = range (index);
        effect->setParameter (effect, index, (float) ((value - low) / (high - low)));
    }

    double get (const std::string& name)
    {
        const int index = parameter (name);
        const auto [low, high] = range (index);
        return low + effect->getParameter (effect, index) * (high - low);
    }

    /** Renders the inputs (any channels the plug-in has beyond them silent); the outputs that
        it has, up to `outputs`. */
    Channels render (const Channels& in, int outputs)
    {
        const int total = (int) in[0].size();
        std::vector<std::vector<float>> inBlock ((size_t) effect->numInputs, std::vector<float> (blockSize));
        std::vector<std::vector<float>> outBlock ((size_t) effect->numOutputs, std::vector<float> (blockSize));
        std::vector<float*> ins, outs;
        for (auto& channel : inBlock)
            ins.push_back (channel.data());
        for (auto& channel : outBlock)
            outs.push_back (channel.data());

        Channels out ((size_t) outputs, std::vector<float> ((size_t) total));

        for (int start = 0; start < total; start += blockSize)
        {
            const int n = std::min (blockSize, total - start);
            for (size_t c = 0; c < in.size(); ++c)
                std::copy_n (in[c].begin() + start, n, inBlock[c].begin());

            effect->processReplacing (effect, ins.data(), outs.data(), n);

            for (size_t c = 0; c < out.size(); ++c)
                std::copy_n (outBlock[c].begin(), n, out[c].begin() + start);
        }

        return out;
    }

    std::string path;
    AEffect* effect = nullptr;
};

/** The scene rotator at first order with SN3D, as the Monitor's ambiX input. */
std::unique_ptr<Plugin> openRotator()
{
    auto rotator = std::make_unique<Plugin> (rotatorLibrary);
    EXPECT_NE (rotator->effect, nullptr);
    EXPECT_TRUE (rotator->choose ("Ambisonics Order", "1st"));
    EXPECT_TRUE (rotator->choose ("Normalization", "SN3D"));
    rotator->start();
    return rotator;
}

//==============================================================================
/** Deterministic white noise in -1..1. */
std::vector<float> noise (int numSamples, unsigned seed)
{
    std::vector<float> samples ((size_t) numSamples);
    for (auto& sample : samples)
    {
        seed = seed * 1664525u + 1013904223u;
        sample = (float) ((double) (seed >> 8) / (double) (1u << 24) * 2.0 - 1.0);
    }
    return samples;
}

/** First-order ambiX (W Y Z X, SN3D) of a signal from a direction, in degrees (azimuth positive
    to the left). */
Channels planeWave (const std::vector<float>& signal, double azimuthLeft, double elevation)
{
    const double a = azimuthLeft * pi / 180.0, e = elevation * pi / 180.0;
    const double gains[4] { 1.0, std::sin (a) * std::cos (e), std::sin (e), std::cos (a) * std::cos (e) };
    Channels channels (4, signal);
    for (int c = 0; c < 4; ++c)
        for (auto& sample : channels[(size_t) c])
            sample = (float) (sample * gains[c]);
    return channels;
}

constexpr int analysisStart = 4096, analysisLength = 8192;

using Spectrum = std::vector<std::complex<double>>;

/** An in-place radix-2 FFT. */
void transform (Spectrum& x)
{
    for (size_t i = 1, j = 0; i < x.size(); ++i)
    {
        size_t bit = x.size() >> 1;
        for (; (j & bit) != 0; bit >>= 1)
            j ^= bit;
        j ^= bit;
        if (i < j)
            std::swap (x[i], x[j]);
    }

    for (size_t length = 2; length <= x.size(); length <<= 1)
    {
        const auto turn = std::polar (1.0, -2.0 * pi / (double) length);
        for (size_t start = 0; start < x.size(); start += length)
        {
            std::complex<double> w = 1.0;
            for (size_t k = 0; k < length / 2; ++k, w *= turn)
            {
                const auto odd = w * x[start + k + length / 2];
                x[start + k + length / 2] = x[start + k] - odd;
                x[start + k] += odd;
            }
        }
    }
}

/** The spectrum of the Hann-windowed stretch that is analysed, after the glides have settled. */
Spectrum spectrumOf (const std::vector<float>& signal)
{
    Spectrum x ((size_t) analysisLength);
    for (int i = 0; i < analysisLength; ++i)
        x[(size_t) i] = signal[(size_t) (analysisStart + i)] * (0.5 - 0.5 * std::cos (2.0 * pi * i / analysisLength));
    transform (x);
    return x;
}

int binOf (double frequency)
{
    return (int) std::lround (frequency * analysisLength / sampleRate);
}

/** The power in each third-octave band from 100 Hz to 16 kHz. */
std::vector<double> bandPowers (const std::vector<float>& signal)
{
    const auto x = spectrumOf (signal);
    std::vector<double> powers;

    for (int band = -10; band <= 12; ++band)
    {
        const double centre = 1000.0 * std::pow (2.0, band / 3.0);
        double power = 0.0;
        for (int k = binOf (centre * std::pow (2.0, -1.0 / 6.0)); k < binOf (centre * std::pow (2.0, 1.0 / 6.0)); ++k)
            power += std::norm (x[(size_t) k]);
        powers.push_back (power);
    }

    return powers;
}

/** The interaural time difference, in microseconds (positive: the left ear first): the peak of
    the cross-correlation of the ears below 1.5 kHz, where a first-order scene carries it, within a
    millisecond and between samples by a parabola. */
double interauralDelay (const Channels& ears)
{
    const auto left = spectrumOf (ears[0]), right = spectrumOf (ears[1]);
    Spectrum cross ((size_t) analysisLength);
    for (int k = 1; k < binOf (1500.0); ++k)
        cross[(size_t) k] = std::conj (left[(size_t) k] * std::conj (right[(size_t) k])); // conjugated: the inverse transform

    transform (cross);
    const auto correlationAt = [&cross] (int lag)
    { return cross[(size_t) ((lag + analysisLength) % analysisLength)].real(); };

    constexpr int maxLag = 48;
    int peak = -maxLag + 1;
    for (int lag = -maxLag + 1; lag < maxLag; ++lag)
        if (correlationAt (lag) > correlationAt (peak))
            peak = lag;

    const double before = correlationAt (peak - 1), at = correlationAt (peak), after = correlationAt (peak + 1);
    const double offset = 0.5 * (before - after) / (before - 2.0 * at + after);
    return -(peak + offset) / sampleRate * 1.0e6;
}

struct Direction
{
    double azimuthLeft, elevation;
};

const Direction directions[] { { 20.0, 10.0 }, { 100.0, -20.0 }, { -135.0, 35.0 }, { -60.0, 70.0 } };

//==============================================================================
/** A message to the scene rotator, and the scene rotator's parameters that the message sets. */
struct Message
{
    enum Form
    {
        ypr,
        quaternions,
        yaw,
        pitch,
        roll
    };

    Form form;
    double values[4];
};

struct Case
{
    const char* what;
    std::vector<Message> messages;
};

/** What the scene rotator's parameters hold after each message, as a tracker's messages set them. */
struct RotatorSettings
{
    double angles[3] {};
    double quaternion[4] { 1.0, 0.0, 0.0, 0.0 };
    bool byQuaternion = false;

    void take (const Message& message)
    {
        if (message.form == Message::quaternions)
        {
            std::copy_n (message.values, 4, quaternion);
            byQuaternion = true;
        }
        else
        {
            byQuaternion = false;
            if (message.form == Message::ypr)
                std::copy_n (message.values, 3, angles);
            else
                angles[message.form - Message::yaw] = message.values[0];
        }
    }

    void applyTo (Plugin& rotator) const
    {
        if (byQuaternion)
        {
            const char* names[] { "Quaternion W", "Quaternion X", "Quaternion Y", "Quaternion Z" };
            for (int i = 0; i < 4; ++i)
                rotator.set (names[i], quaternion[i]);
            for (int i = 0; i < 4; ++i)
                EXPECT_NEAR (rotator.get (names[i]), quaternion[i], 1.0e-3) << names[i] << " took its value";
        }
        else
        {
            const char* names[] { "Yaw Angle", "Pitch Angle", "Roll Angle" };
            for (int i = 0; i < 3; ++i)
            {
                rotator.set (names[i], angles[i]);
                EXPECT_NEAR (rotator.get (names[i]), angles[i], 0.01) << names[i] << " took its value";
            }
        }
    }
};

std::string bytesOf (const Message& message)
{
    using corvane::test::osc::floats;

    switch (message.form)
    {
        case Message::ypr:
            return floats ("/SceneRotator/ypr", { (float) message.values[0], (float) message.values[1], (float) message.values[2] });
        case Message::quaternions:
            return floats ("/SceneRotator/quaternions", { (float) message.values[0], (float) message.values[1], (float) message.values[2], (float) message.values[3] });
        case Message::yaw:
            return floats ("/SceneRotator/yaw", { (float) message.values[0] });
        case Message::pitch:
            return floats ("/SceneRotator/pitch", { (float) message.values[0] });
        case Message::roll:
            return floats ("/SceneRotator/roll", { (float) message.values[0] });
    }
    return {};
}

/** Waits (at most 5 s) until the condition holds, as the Monitor's message thread applies what came. */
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

class SceneRotatorHostTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        if (access (rotatorLibrary, R_OK) != 0)
            GTEST_SKIP() << rotatorLibrary << " is not installed (Debian's iem-plugin-suite-vst)";

        settings = std::make_unique<corvane::test::MonitorSettingsFolder> ("/tmp/corvane-scene-rotator-XXXXXX");
        ASSERT_TRUE (settings->isMade());
        settings->write (false, 0);
    }

    void TearDown() override
    {
        if (settings != nullptr)
            settings->remove();
    }

    std::unique_ptr<corvane::test::MonitorSettingsFolder> settings;
};

//==============================================================================
// The scene rotator reads ambiX as the Monitor does: ACN order (W Y Z X) with the same
// normalisation on every first-order channel, so a quarter turn about the vertical moves a plane
// wave from the front's X wholly into Y, and one about y wholly into Z, W untouched.
TEST_F (SceneRotatorHostTest, TheRotatorTakesTheMonitorsChannels)
{
    const auto front = planeWave (noise (4096, 1), 0.0, 0.0);

    for (const char* angle : { "Yaw Angle", "Pitch Angle" })
    {
        SCOPED_TRACE (angle);
        auto rotator = openRotator();
        rotator->set (angle, 90.0);
        rotator->render (front, 4); // past any smoothing of the change
        const auto out = rotator->render (front, 4);
        const size_t into = std::string (angle) == "Yaw Angle" ? 1 : 2;

        for (size_t i = 0; i < 4096; i += 97)
        {
            EXPECT_NEAR (out[0][i], front[0][i], 1.0e-4f);
            EXPECT_NEAR (std::abs (out[into][i]), std::abs (front[0][i]), 1.0e-3f);
            EXPECT_NEAR (out[3][i], 0.0f, 1.0e-3f);
            EXPECT_NEAR (out[3 - into][i], 0.0f, 1.0e-3f);
        }
    }
}

// Every message form a tracker sends to the scene rotator, for turns about each axis, mixed
// turns (one with a pitch beyond the poles, which the scene rotator takes) and single angles on
// top of a mixed turn: the Monitor given the message hears what the scene rotator turned by it
// makes the Monitor at rest hear, within 0.1 dB in every third-octave band and with the same
// interaural delay, for sources in four directions.
TEST_F (SceneRotatorHostTest, TheMonitorGivenAMessageHearsWhatTheRotatorMakesOfIt)
{
    const double turns[][3] { { 30, 0, 0 }, { 0, 30, 0 }, { 0, 0, 30 }, { 40, -25, 15 }, { -120, 110, -60 } };
    const char* turnNames[] { "yaw", "pitch", "roll", "mixed", "mixed beyond the pole" };

    std::vector<Case> cases;
    for (size_t t = 0; t < std::size (turns); ++t)
    {
        cases.push_back ({ turnNames[t], { { Message::ypr, { turns[t][0], turns[t][1], turns[t][2] } } } });

        // The quaternion the scene rotator itself pairs with these angles.
        auto rotator = openRotator();
        const char* angleNames[] { "Yaw Angle", "Pitch Angle", "Roll Angle" };
        for (int i = 0; i < 3; ++i)
            rotator->set (angleNames[i], turns[t][i]);
        Message quaternion { Message::quaternions, {} };
        const char* names[] { "Quaternion W", "Quaternion X", "Quaternion Y", "Quaternion Z" };
        for (int i = 0; i < 4; ++i)
            quaternion.values[i] = rotator->get (names[i]);
        cases.push_back ({ turnNames[t], { quaternion } });
    }

    const Message base { Message::ypr, { -120, 110, -60 } };
    cases.push_back ({ "single yaw on a mixed turn", { base, { Message::yaw, { 35 } } } });
    cases.push_back ({ "single pitch on a mixed turn", { base, { Message::pitch, { -40 } } } });
    cases.push_back ({ "single roll on a mixed turn", { base, { Message::roll, { 20 } } } });

    const auto signal = noise (analysisStart + analysisLength, 5);
    std::vector<Channels> scenes;
    for (const auto& direction : directions)
        scenes.push_back (planeWave (signal, direction.azimuthLeft, direction.elevation));

    // The scene rotator, then the Monitor at rest (which listens to no tracker).
    std::vector<std::vector<Channels>> expected;
    {
        Plugin atRest (CORVANE_MONITOR_VST2_LIBRARY);
        ASSERT_NE (atRest.effect, nullptr) << corvane::test::lastLibraryError();
        atRest.start();
        for (const char* name : { "Yaw", "Pitch", "Roll" })
            atRest.range (atRest.parameter (name));

        for (const auto& c : cases)
        {
            RotatorSettings settings;
            for (const auto& message : c.messages)
                settings.take (message);

            auto rotator = openRotator();
            settings.applyTo (*rotator);
            rotator->render (scenes[0], 4); // past any smoothing of the change

            expected.emplace_back();
            for (const auto& scene : scenes)
                expected.back().push_back (atRest.render (rotator->render (scene, 4), 2));
        }
    }

    // The Monitor given the messages over OSC.
    const int port = corvane::test::freePort();
    settings->write (true, port);
    Plugin monitor (CORVANE_MONITOR_VST2_LIBRARY);
    monitor.start();

    const char* angleNames[] { "Yaw", "Pitch", "Roll" };
    const auto head = [&monitor, &angleNames]
    {
        std::array<double, 3> angles;
        for (size_t i = 0; i < 3; ++i)
            angles[i] = monitor.get (angleNames[i]);
        return angles;
    };

    // Each message here turns every one of the three angles, so the Monitor has applied it once
    // none is where it was. It starts each case from a head that no case gives.
    const auto sendAndWait = [&] (const std::string& bytes)
    {
        const auto before = head();
        corvane::test::sendRaw (port, bytes);
        return eventually ([&]
                           {
                               const auto now = head();
                               for (size_t i = 0; i < 3; ++i)
                                   if (std::abs (now[i] - before[i]) < 0.01)
                                       return false;
                               return true; });
    };

    for (size_t n = 0; n < cases.size(); ++n)
    {
        const auto& c = cases[n];
        SCOPED_TRACE (std::string (c.what) + (c.messages.back().form == Message::quaternions ? ", as a quaternion" : ""));

        ASSERT_TRUE (sendAndWait (corvane::test::osc::floats ("/corvane/monitor/ypr", { 1.5f, 2.5f, 3.5f })));
        for (const auto& message : c.messages)
            ASSERT_TRUE (sendAndWait (bytesOf (message))) << "the Monitor's angles: " << head()[0] << " " << head()[1] << " " << head()[2];

        for (size_t d = 0; d < std::size (directions); ++d)
        {
            SCOPED_TRACE ("source at " + std::to_string (directions[d].azimuthLeft) + ", " + std::to_string (directions[d].elevation));
            const auto heard = monitor.render (scenes[d], 2);
            const auto& reference = expected[n][d];

            for (size_t ear = 0; ear < 2; ++ear)
            {
                const auto want = bandPowers (reference[ear]), got = bandPowers (heard[ear]);
                for (size_t band = 0; band < want.size(); ++band)
                    EXPECT_NEAR (10.0 * std::log10 (got[band] / want[band]), 0.0, 0.1) << (ear == 0 ? "left" : "right") << " ear, band " << band;
            }

            EXPECT_NEAR (interauralDelay (heard), interauralDelay (reference), 1.0);
        }
    }
}

} // namespace
