// Corvane - first-order ambisonic panner
// Copyright (C) 2026 Kestrune
// SPDX-License-Identifier: GPL-3.0-or-later

// Loads Corvane Monitor's LV2 bundle as a host does (its description for the ports, dlopen,
// lv2_descriptor) and checks what a listener hears through it: sides, head rotation, latency,
// any block size, bad input and bypass; and where the listener faces in the shared scene, read
// from the segment as another process reads it. Only the LV2 C interface here.

#include <gtest/gtest.h>

#include "MonitorLv2Host.h"
#include "monitor/processor/MonitorParameterIds.h"
#include "scene/SharedSceneSegment.h"
#include "scene/SharedSceneView.h"
#include "tests/OscBytes.h"

#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <chrono>
#include <cmath>
#include <complex>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <limits>
#include <map>
#include <new>
#include <random>
#include <string>
#include <thread>
#include <vector>

// Allocations made on a thread while it counts, the module's included (it takes the program's
// operator new). Sanitizers bring an operator new of their own: there nothing is counted.
#if CORVANE_COUNT_ALLOCATIONS
void* operator new (std::size_t size)
{
    if (corvane::test::monitorlv2::countingAllocations)
        ++corvane::test::monitorlv2::allocationsCounted;

    if (void* p = std::malloc (size == 0 ? 1 : size))
        return p;

    throw std::bad_alloc();
}

void operator delete (void* p) noexcept { std::free (p); }
void operator delete (void* p, std::size_t) noexcept { std::free (p); }
#endif

namespace
{
using namespace corvane::test;
using namespace corvane::test::monitorlv2;

//==============================================================================
Signal noise (size_t length, unsigned seed, float amplitude = 0.25f)
{
    std::mt19937 random (seed);
    std::uniform_real_distribution<float> uniform (-amplitude, amplitude);
    Signal signal (length);
    for (auto& sample : signal)
        sample = uniform (random);
    return signal;
}

Signal scaled (const Signal& signal, float gain)
{
    Signal result (signal);
    for (auto& sample : result)
        sample *= gain;
    return result;
}

/** A plane wave from the horizontal direction azimuth (degrees, 0 front, 90 left), ambiX. */
BFormat planeWave (const Signal& signal, double azimuthDegrees)
{
    const double azimuth = azimuthDegrees * M_PI / 180.0;
    return { signal, scaled (signal, (float) std::sin (azimuth)), Signal (signal.size()), scaled (signal, (float) std::cos (azimuth)) };
}

/** Power in third-octave bands centred from 500 Hz to 16 kHz, in dB. */
std::vector<double> thirdOctaveLevels (const Signal& signal, size_t skip)
{
    constexpr size_t size = 1 << 16;
    std::vector<std::complex<double>> bins (size);
    for (size_t i = 0; i < size && skip + i < signal.size(); ++i)
        bins[i] = signal[skip + i];

    // Iterative radix-2 FFT.
    for (size_t i = 1, j = 0; i < size; ++i)
    {
        size_t bit = size >> 1;
        for (; (j & bit) != 0; bit >>= 1)
            j ^= bit;
        j ^= bit;
        if (i < j)
            std::swap (bins[i], bins[j]);
    }
    for (size_t length = 2; length <= size; length <<= 1)
    {
        const auto step = std::polar (1.0, -2.0 * M_PI / (double) length);
        for (size_t start = 0; start < size; start += length)
        {
            std::complex<double> w (1.0);
            for (size_t k = 0; k < length / 2; ++k, w *= step)
            {
                const auto odd = w * bins[start + k + length / 2];
                bins[start + k + length / 2] = bins[start + k] - odd;
                bins[start + k] += odd;
            }
        }
    }

    std::vector<double> levels;
    for (double centre = 500.0; centre < 17000.0; centre *= std::pow (2.0, 1.0 / 3.0))
    {
        const auto bin = [&] (double frequency)
        { return (size_t) (frequency / sampleRate * (double) size); };
        double power = 1.0e-30;
        for (size_t k = bin (centre * std::pow (2.0, -1.0 / 6.0)); k < bin (centre * std::pow (2.0, 1.0 / 6.0)); ++k)
            power += std::norm (bins[k]);
        levels.push_back (10.0 * std::log10 (power));
    }
    return levels;
}

double rms (const Signal& signal, size_t from, size_t to)
{
    double sum = 0.0;
    for (size_t i = from; i < to; ++i)
        sum += (double) signal[i] * signal[i];
    return std::sqrt (sum / (double) (to - from));
}

double largestStep (const Signal& signal, size_t from, size_t to)
{
    double step = 0.0;
    for (size_t i = std::max<size_t> (from, 1); i < to; ++i)
        step = std::max (step, (double) std::abs (signal[i] - signal[i - 1]));
    return step;
}

class MonitorLv2HostTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        ASSERT_NE (descriptor(), nullptr) << lastLibraryError();
        ASSERT_STREQ (descriptor()->URI, pluginUri);
        ASSERT_EQ (declaredPorts().size(), 15u) << "ports in " << CORVANE_MONITOR_LV2_BUNDLE;
    }
};

//==============================================================================
TEST_F (MonitorLv2HostTest, ControlPortsMatchTheOtherFormatsParameters)
{
    using namespace corvane::monitor::parameterRanges;
    struct Expected
    {
        const char* symbol;
        float minimum, maximum, defaultValue;
    };
    const Expected expected[] {
        { "yaw", yawMin, yawMax, 0.0f },
        { "pitch", pitchMin, pitchMax, 0.0f },
        { "roll", rollMin, rollMax, 0.0f },
        { "input", 0.0f, 1.0f, 0.0f },
        { "gain", gainMin, gainMax, 0.0f },
        { "enabled", 0.0f, 1.0f, 1.0f },
    };

    for (const auto& control : expected)
    {
        SCOPED_TRACE (control.symbol);
        const auto& declared = port (control.symbol);
        EXPECT_EQ (declared.types, "lv2:InputPort , lv2:ControlPort ");
        EXPECT_EQ (declared.minimum, control.minimum);
        EXPECT_EQ (declared.maximum, control.maximum);
        EXPECT_EQ (declared.defaultValue, control.defaultValue);
    }

    EXPECT_EQ (port ("latency").types, "lv2:OutputPort , lv2:ControlPort ");
}

// Values a host may send that are not finite are ignored; the rest is clamped to the range.
TEST_F (MonitorLv2HostTest, ControlValuesOutsideTheRangeAreClampedAndNonFiniteIgnored)
{
    struct Case
    {
        const char* symbol;
        float sent, heard;
    };
    const float nan = std::numeric_limits<float>::quiet_NaN();
    const float inf = std::numeric_limits<float>::infinity();
    const Case cases[] {
        { "yaw", nan, 0.0f },
        { "yaw", 400.0f, 180.0f },
        { "pitch", -100.0f, -90.0f },
        { "roll", -inf, 0.0f },
        { "gain", 100.0f, 12.0f },
        { "gain", inf, 0.0f },
        { "input", 5.0f, 1.0f },
    };

    const BFormat in { noise (4096, 1), noise (4096, 2), noise (4096, 3), noise (4096, 4) };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (std::string (c.symbol) + " = " + std::to_string (c.sent));
        Host sent, heard;
        ASSERT_TRUE (sent.isValid() && heard.isValid());
        sent.control (c.symbol) = c.sent;
        heard.control (c.symbol) = c.heard;
        EXPECT_EQ (sent.render (in, 512), heard.render (in, 512));
    }
}

//==============================================================================
TEST_F (MonitorLv2HostTest, SidesReachTheirEarsInEveryBandFrom500Hz)
{
    const auto source = noise (96000, 7);
    struct Case
    {
        const char* what;
        double azimuth;
        float yaw;
        int louder;
    };
    const Case cases[] {
        { "a source on the left", 90.0, 0.0f, 0 },
        { "a source on the right", -90.0, 0.0f, 1 },
        // The head turned to the left leaves a source ahead on the right.
        { "a source ahead, head turned 90 to the left", 0.0, 90.0f, 1 },
        { "a source ahead, head turned 90 to the right", 0.0, -90.0f, 0 },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.what);
        Host host;
        ASSERT_TRUE (host.isValid());
        host.control ("yaw") = c.yaw;
        const auto out = host.render (planeWave (source, c.azimuth), 512);

        const auto& near = out[(size_t) c.louder];
        const auto& far = out[(size_t) (1 - c.louder)];
        const double broadband = 20.0 * std::log10 (rms (near, 4096, near.size()) / rms (far, 4096, far.size()));
        EXPECT_GT (broadband, 6.0);

        const auto nearLevels = thirdOctaveLevels (near, 4096);
        const auto farLevels = thirdOctaveLevels (far, 4096);
        for (size_t band = 0; band < nearLevels.size(); ++band)
            EXPECT_GT (nearLevels[band] - farLevels[band], 1.0) << "band " << band << " above 500 Hz";
    }
}

TEST_F (MonitorLv2HostTest, TheLatencyPortIsTheMeasuredLatency)
{
    constexpr size_t impulseAt = 1000, length = 16384;
    Signal impulse (length);
    impulse[impulseAt] = 1.0f;

    float reported = -1.0f;
    const auto measure = [&] (float enabled)
    {
        Host host;
        EXPECT_TRUE (host.isValid());
        host.control ("enabled") = enabled;
        auto out = host.render (planeWave (impulse, 0.0), 512);
        reported = host.control ("latency");
        const auto peak = std::max_element (out[0].begin(), out[0].end(), [] (float a, float b)
                                            { return std::abs (a) < std::abs (b); });
        return (int) (peak - out[0].begin()) - (int) impulseAt;
    };

    // The bypass pair is the plain cardioids delayed by exactly the latency; the decoded
    // sound's main peak from straight ahead comes within a few samples of it.
    const int bypassed = measure (0.0f);
    EXPECT_GT (reported, 0.0f);
    EXPECT_EQ (bypassed, (int) reported);

    const int decoded = measure (1.0f);
    EXPECT_NEAR (decoded, reported, 4.0);
}

TEST_F (MonitorLv2HostTest, EveryBlockSizeSoundsTheSame)
{
    constexpr size_t length = 40000;
    const BFormat in { noise (length, 11), noise (length, 12), noise (length, 13), noise (length, 14) };
    const std::vector<Host::Change> changes {
        { 3000, "yaw", 40.0f },
        { 9001, "yaw", -75.5f },
        { 17777, "pitch", 20.0f },
        { 25000, "yaw", 170.0f },
        { 31234, "gain", -6.0f },
    };

    Host reference (512), unchanged (512);
    ASSERT_TRUE (reference.isValid() && unchanged.isValid());
    const auto expected = reference.render (in, 512, changes);

    // The changes are heard at all.
    const auto without = unchanged.render (in, 512);
    double heard = 0.0;
    for (size_t i = 0; i < 9000; ++i)
        heard = std::max (heard, (double) std::abs (expected[0][i] - without[0][i]));
    EXPECT_GT (heard, 0.01);

    for (const int blockSize : { 1, 2, 3, 31, 32, 33, 255, 256, 257, 511, 1000, 4096, 8192, 20000 })
    {
        SCOPED_TRACE ("block size " + std::to_string (blockSize));
        Host host (blockSize);
        ASSERT_TRUE (host.isValid());
        const auto out = host.render (in, blockSize, changes);

        double difference = 0.0;
        for (size_t channel = 0; channel < 2; ++channel)
            for (size_t i = 0; i < length; ++i)
                difference = std::max (difference, (double) std::abs (out[channel][i] - expected[channel][i]));
        EXPECT_LT (difference, 1.0e-5);
    }
}

TEST_F (MonitorLv2HostTest, NonFiniteInputLeavesNoTrace)
{
    constexpr size_t length = 48000, badFrom = 10000, badTo = 10512, filterLength = 8192;
    BFormat clean { noise (length, 21), noise (length, 22), noise (length, 23), noise (length, 24) };
    for (auto& channel : clean)
        std::fill (channel.begin() + badFrom, channel.begin() + badTo, 0.0f);

    auto bad = clean;
    const float values[] { std::numeric_limits<float>::quiet_NaN(), std::numeric_limits<float>::infinity(), -std::numeric_limits<float>::infinity() };
    for (size_t i = badFrom; i < badTo; ++i)
        for (size_t channel = 0; channel < 4; ++channel)
            bad[channel][i] = values[(i + channel) % 3];

    for (const float enabled : { 1.0f, 0.0f })
    {
        SCOPED_TRACE (enabled != 0.0f ? "decoding" : "bypassed");
        Host badHost, cleanHost;
        ASSERT_TRUE (badHost.isValid() && cleanHost.isValid());
        badHost.control ("enabled") = cleanHost.control ("enabled") = enabled;
        const auto out = badHost.render (bad, 512);
        const auto expected = cleanHost.render (clean, 512);

        for (size_t channel = 0; channel < 2; ++channel)
        {
            EXPECT_TRUE (std::all_of (out[channel].begin() + badTo + filterLength, out[channel].end(), [] (float x)
                                      { return std::isfinite (x); }));
            double difference = 0.0;
            for (size_t i = badTo + filterLength; i < length; ++i)
                difference = std::max (difference, (double) std::abs (out[channel][i] - expected[channel][i]));
            EXPECT_LT (difference, 1.0e-6);
            EXPECT_GT (rms (out[channel], badTo + filterLength, length), 0.01);
        }
    }
}

TEST_F (MonitorLv2HostTest, BypassCrossfadesToThePlainPairAndBack)
{
    constexpr size_t length = 48000, bypassAt = 12000, enableAt = 30000;
    Signal tone (length);
    for (size_t i = 0; i < length; ++i)
        tone[i] = 0.5f * (float) std::sin (2.0 * M_PI * 1000.0 * (double) i / sampleRate);
    const auto in = planeWave (tone, 60.0);

    Host host;
    ASSERT_TRUE (host.isValid());
    const auto out = host.render (in, 512, { { bypassAt, "enabled", 0.0f }, { enableAt, "enabled", 1.0f } });
    const auto latency = (size_t) host.control ("latency");

    // Bypassed and settled: the left- and right-facing cardioids, delayed by the latency.
    const size_t settled = bypassAt + 2400;
    double difference = 0.0;
    for (size_t i = settled; i < enableAt; ++i)
    {
        const float w = in[0][i - latency], y = in[1][i - latency];
        difference = std::max ({ difference, (double) std::abs (out[0][i] - 0.5f * (w + y)), (double) std::abs (out[1][i] - 0.5f * (w - y)) });
    }
    EXPECT_LT (difference, 1.0e-6);

    for (size_t channel = 0; channel < 2; ++channel)
    {
        SCOPED_TRACE (channel == 0 ? "left" : "right");
        const double decodedStep = largestStep (out[channel], 4096, bypassAt);
        const double plainStep = largestStep (out[channel], settled, enableAt);
        const double ownStep = std::max (decodedStep, plainStep);
        EXPECT_LE (largestStep (out[channel], bypassAt, settled), ownStep * 1.05);
        EXPECT_LE (largestStep (out[channel], enableAt, enableAt + 2400), ownStep * 1.05);

        // Decoding again after the crossfade.
        EXPECT_NEAR (rms (out[channel], enableAt + 2400, length), rms (out[channel], 4096, bypassAt), 1.0e-3);
    }
}

TEST_F (MonitorLv2HostTest, RunAllocatesNothing)
{
    if (!CORVANE_COUNT_ALLOCATIONS)
        GTEST_SKIP() << "allocations are not counted under sanitizers";

    // With the host's worker and with the plug-in's own thread: run only hands the path over.
    for (const bool worker : { true, false })
    {
        SCOPED_TRACE (worker ? "the host's worker" : "the plug-in's thread");
        HostOptions options;
        options.worker = worker;
        Host host (4096, options);
        ASSERT_TRUE (host.isValid());
        host.run (512);

        // A file chosen and asked for in every run (one that is not there: the loader refuses it
        // off the audio thread).
        std::vector<std::vector<Bytes>> messages;
        for (int i = 0; i < 6; ++i)
            messages.push_back ({ host.setHrtf ("/nonexistent/set-" + std::to_string (i) + ".sofa"), host.getHrtf() });

        countingAllocations = true;
        allocationsCounted = 0;
        int step = 0;
        for (const int blockSize : { 1, 7, 256, 257, 4096, 0 })
        {
            // Every control moved, so that each is applied during the count.
            ++step;
            host.control ("yaw") = 10.0f * (float) step;
            host.control ("pitch") = -5.0f * (float) step;
            host.control ("roll") = 3.0f * (float) step;
            host.control ("input") = (float) (step % 2);
            host.control ("gain") = -1.0f * (float) step;
            host.control ("enabled") = (float) (step % 2);
            host.send (messages[(size_t) step - 1]);
            host.run (blockSize);
        }
        countingAllocations = false;
        EXPECT_EQ (allocationsCounted, 0);
    }
}

//==============================================================================
/** A head tracker on this machine: sends to the port that the module's settings file names, in
    a configuration folder of the test's own. */
class HeadTracker
{
public:
    HeadTracker()
    {
        // A port nobody holds now.
        const int probe = socket (AF_INET, SOCK_DGRAM, 0);
        sockaddr_in address {};
        address.sin_family = AF_INET;
        address.sin_addr.s_addr = htonl (INADDR_LOOPBACK);
        socklen_t size = sizeof (address);
        bind (probe, reinterpret_cast<sockaddr*> (&address), size);
        getsockname (probe, reinterpret_cast<sockaddr*> (&address), &size);
        port = ntohs (address.sin_port);
        close (probe);

        const char* previous = std::getenv ("XDG_CONFIG_HOME");
        previousConfig = previous != nullptr ? previous : "";
        config = std::filesystem::temp_directory_path() / ("corvane-monitor-lv2-" + std::to_string (getpid()));
        std::filesystem::create_directories (config / "Kestrune");
        std::ofstream (config / "Kestrune" / "CorvaneMonitor.settings")
            << "<PROPERTIES><VALUE name=\"oscEnabled\" val=\"1\"/><VALUE name=\"oscPort\" val=\"" << port
            << "\"/><VALUE name=\"oscBindAddress\" val=\"127.0.0.1\"/></PROPERTIES>\n";
        setenv ("XDG_CONFIG_HOME", config.c_str(), 1);

        sender = socket (AF_INET, SOCK_DGRAM, 0);
    }

    ~HeadTracker()
    {
        close (sender);
        if (previousConfig.empty())
            unsetenv ("XDG_CONFIG_HOME");
        else
            setenv ("XDG_CONFIG_HOME", previousConfig.c_str(), 1);
        std::filesystem::remove_all (config);
    }

    void send (const std::string& address, float degrees)
    {
        const auto packet = corvane::test::osc::floats (address, { degrees });
        sockaddr_in destination {};
        destination.sin_family = AF_INET;
        destination.sin_addr.s_addr = htonl (INADDR_LOOPBACK);
        destination.sin_port = htons ((uint16_t) port);
        sendto (sender, packet.data(), packet.size(), 0, reinterpret_cast<sockaddr*> (&destination), sizeof (destination));
    }

private:
    int port = 0, sender = -1;
    std::filesystem::path config;
    std::string previousConfig;
};

/** Left over right in dB, for a source straight ahead, after the glides have settled. */
double frontSourceBalance (Host& host)
{
    const auto out = host.render (planeWave (noise (8192, 31), 0.0), 512);
    return 20.0 * std::log10 (rms (out[0], 4096, 8192) / rms (out[1], 4096, 8192));
}

/** Renders until the balance passes the threshold (the tracker's datagram is on its way). */
bool waitForBalance (Host& host, bool leftLouder)
{
    for (int attempt = 0; attempt < 100; ++attempt)
    {
        const double balance = frontSourceBalance (host);
        if (leftLouder ? balance > 6.0 : balance < -6.0)
            return true;
        std::this_thread::sleep_for (std::chrono::milliseconds (20));
    }
    return false;
}

// A tracker's head is live input, like audio: it turns the sound without writing the host's
// ports, and per axis the latest of a port change and a tracker message wins.
TEST_F (MonitorLv2HostTest, HeadTrackerTurnsTheHeadAndTheLatestChangeWinsPerAxis)
{
    HeadTracker tracker;
    Host host;
    ASSERT_TRUE (host.isValid());
    EXPECT_NEAR (frontSourceBalance (host), 0.0, 0.5);

    tracker.send ("/corvane/monitor/yaw", 90.0f);
    EXPECT_TRUE (waitForBalance (host, false)) << "the tracker's yaw was not heard";
    EXPECT_EQ (host.control ("yaw"), 0.0f);

    host.control ("yaw") = -90.0f;
    EXPECT_GT (frontSourceBalance (host), 6.0) << "the port's later yaw lost";

    // A message that moves another axis leaves the port's yaw; a message that moves yaw wins.
    tracker.send ("/corvane/monitor/pitch", 0.0f);
    std::this_thread::sleep_for (std::chrono::milliseconds (200));
    EXPECT_GT (frontSourceBalance (host), 6.0) << "a pitch message moved yaw";

    tracker.send ("/corvane/monitor/yaw", 89.0f);
    EXPECT_TRUE (waitForBalance (host, false)) << "the tracker's later yaw lost";
    EXPECT_EQ (host.control ("yaw"), -90.0f);
}

//==============================================================================
/** A scene of the test's own (CTest runs cases side by side, and a user's scene may be live),
    named to the instances made while it lasts. */
class TestScene
{
public:
    TestScene()
    {
        const char* previous = std::getenv ("CORVANE_SCENE_GROUP");
        previousGroup = previous != nullptr ? previous : "";
        setenv ("CORVANE_SCENE_GROUP", group.c_str(), 1);
    }

    ~TestScene()
    {
        if (previousGroup.empty())
            unsetenv ("CORVANE_SCENE_GROUP");
        else
            setenv ("CORVANE_SCENE_GROUP", previousGroup.c_str(), 1);
        SharedSceneSegment::removeGroup (group);
    }

    bool isReady() { return segment.isOpen() && view.prepare() == SharedSceneView::State::ready; }

    /** The listeners the scene holds now, as any scene window reads them. */
    std::vector<SharedSource> listeners() const
    {
        std::vector<SharedSource> all;
        view.read (SharedSceneSegment::nowMs(), {}, all);
        all.erase (std::remove_if (all.begin(), all.end(), [] (const SharedSource& s)
                                   { return (s.flags & sharedscene::flag::listener) == 0; }),
                   all.end());
        return all;
    }

    /** Runs the host until the scene holds exactly one listener facing there (the panner's
        units); the limit only keeps a broken build from hanging. */
    bool waitForOneListenerFacing (Host& host, float azimuth, float elevation) const
    {
        const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds (20);

        while (std::chrono::steady_clock::now() < deadline)
        {
            host.run (64);
            const auto found = listeners();
            if (found.size() == 1 && std::abs (found[0].elevation - elevation) < 1.0e-4f && std::abs (std::remainder ((found[0].azimuth - azimuth) * 360.0, 360.0)) < 0.05)
                return true;
            std::this_thread::sleep_for (std::chrono::milliseconds (1));
        }

        return false;
    }

    std::string describeListeners() const
    {
        std::string text;
        for (const auto& listener : listeners())
            text += "(" + std::to_string (listener.azimuth) + ", " + std::to_string (listener.elevation) + ") ";
        return text.empty() ? "no listener" : text;
    }

private:
    const std::string group = "test-lv2-" + std::to_string (SharedSceneSegment::currentProcessId()) + "-" + std::to_string (std::hash<std::string>() (::testing::UnitTest::GetInstance()->current_test_info()->name()) % 1000000);
    std::string previousGroup;
    SharedSceneSegment segment { group };
    mutable SharedSceneView view { segment.data(), segment.size() };
};

// From instantiation to cleanup an instance is a listener in the scene, facing where the head it
// renders faces, in the panner's units: azimuth 0.5 ahead and smaller to the left, elevation 0.5
// the horizon. Roll turns nothing of the facing.
TEST_F (MonitorLv2HostTest, AnInstanceIsAListenerInTheSceneFacingWhereItsHeadFacesUntilCleanup)
{
    TestScene scene;
    ASSERT_TRUE (scene.isReady());

    auto host = std::make_unique<Host>();
    ASSERT_TRUE (host->isValid());
    ASSERT_TRUE (scene.waitForOneListenerFacing (*host, 0.5f, 0.5f)) << scene.describeListeners();

    const auto listener = scene.listeners()[0];
    EXPECT_EQ (listener.processId, SharedSceneSegment::currentProcessId());
    EXPECT_EQ (listener.flags & sharedscene::flag::visible, 0u); // drawn as no source
    EXPECT_EQ (listener.processName, SharedSceneSegment::currentProcessName());

    struct Case
    {
        float yaw, pitch;
        float azimuth, elevation;
    };
    // The last is out of the ports' range: the facing is the clamped value the engine renders.
    const Case cases[] { { 90.0f, 0.0f, 0.25f, 0.5f }, { -90.0f, 30.0f, 0.75f, 2.0f / 3.0f }, { 180.0f, -90.0f, 0.0f, 0.0f }, { -45.0f, 200.0f, 0.625f, 1.0f } };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (std::to_string (c.yaw) + " / " + std::to_string (c.pitch));
        host->control ("yaw") = c.yaw;
        host->control ("pitch") = c.pitch;
        host->control ("roll") = 30.0f;
        EXPECT_TRUE (scene.waitForOneListenerFacing (*host, c.azimuth, c.elevation)) << scene.describeListeners();
    }

    // Gone with its instance, at once rather than when its heartbeat is old; the host cleans up
    // on a thread of its own.
    std::thread ([&]
                 { host.reset(); })
        .join();
    EXPECT_TRUE (scene.listeners().empty()) << scene.describeListeners();
}

// A tracker turns the head without writing the host's ports: the facing is the tracker's.
TEST_F (MonitorLv2HostTest, AHeadTrackerTurnsTheFacingInTheScene)
{
    HeadTracker tracker;
    TestScene scene;
    ASSERT_TRUE (scene.isReady());
    Host host;
    ASSERT_TRUE (host.isValid());
    host.control ("pitch") = 20.0f;
    ASSERT_TRUE (scene.waitForOneListenerFacing (host, 0.5f, 0.5f + 20.0f / 180.0f)) << scene.describeListeners();

    tracker.send ("/corvane/monitor/yaw", 90.0f);
    EXPECT_TRUE (scene.waitForOneListenerFacing (host, 0.25f, 0.5f + 20.0f / 180.0f)) << scene.describeListeners();
    EXPECT_EQ (host.control ("yaw"), 0.0f);
}

} // namespace
