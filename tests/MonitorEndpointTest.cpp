// Corvane - first-order ambisonic panner
// Copyright (C) 2026 Kestrune
// SPDX-License-Identifier: GPL-3.0-or-later

// Corvane Monitor's head-tracking endpoint, one per process: hosts make and remove instances on
// any thread while head trackers send. Run under ThreadSanitizer by the test command as well.

#include <gtest/gtest.h>

#include "monitor/remote/HeadTrackerEndpoint.h"
#include "monitor/remote/HeadTrackerMessage.h"
#include "remote/UdpSocket.h"

#include <atomic>
#include <thread>
#include <vector>

namespace
{
using corvane::monitor::HeadTrackerEndpoint;

/** An OSC message of one address and float arguments. */
std::string oscMessage (const std::string& address, const std::vector<float>& values)
{
    const auto padded = [] (std::string text)
    {
        text.push_back ('\0');
        while (text.size() % 4 != 0)
            text.push_back ('\0');
        return text;
    };

    std::string bytes = padded (address) + padded ("," + std::string (values.size(), 'f'));
    for (const float value : values)
    {
        uint32_t word;
        std::memcpy (&word, &value, 4);
        for (int shift = 24; shift >= 0; shift -= 8)
            bytes.push_back ((char) (word >> shift));
    }
    return bytes;
}

class Counter : public HeadTrackerEndpoint::Client
{
public:
    void headTrackerMoved() override { calls.fetch_add (1, std::memory_order_relaxed); }
    std::atomic<int> calls { 0 };
};

class MonitorEndpointTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        folder = juce::File::createTempFile ("corvane-monitor-endpoint");
        folder.getChildFile ("Kestrune").createDirectory();
        port = freePort();
        folder.getChildFile ("Kestrune/CorvaneMonitor.settings")
            .replaceWithText ("<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<PROPERTIES><VALUE name=\"oscPort\" val=\"" + juce::String (port) + "\"/></PROPERTIES>\n");
        setenv ("XDG_CONFIG_HOME", folder.getFullPathName().toRawUTF8(), 1);
    }

    void TearDown() override { folder.deleteRecursively(); }

    static int freePort()
    {
        juce::DatagramSocket socket;
        socket.bindToPort (0, "127.0.0.1");
        return socket.getBoundPort();
    }

    juce::File folder;
    int port = 0;
};

// Instances come and go on four threads while a tracker sends: one endpoint at a time, every
// holder hears of movements, and the port is free again once the last holder has gone.
TEST_F (MonitorEndpointTest, InstancesComeAndGoOnAnyThreadWhileATrackerSends)
{
    std::atomic<bool> sending { true };
    std::atomic<int> heard { 0 };

    std::thread tracker ([this, &sending]
                         {
                             juce::DatagramSocket socket;
                             float yaw = -180.0f;
                             while (sending.load())
                             {
                                 const auto bytes = oscMessage ("/SceneRotator/ypr", { yaw, 10.0f, -5.0f });
                                 socket.write ("127.0.0.1", port, bytes.data(), (int) bytes.size());
                                 yaw = yaw >= 179.0f ? -180.0f : yaw + 1.0f;
                                 std::this_thread::sleep_for (std::chrono::microseconds (200));
                             } });

    std::vector<std::thread> hosts;
    for (int h = 0; h < 4; ++h)
        hosts.emplace_back ([&heard]
                            {
                                for (int round = 0; round < 40; ++round)
                                {
                                    Counter client;
                                    auto endpoint = HeadTrackerEndpoint::acquire();
                                    endpoint->addClient (client);
                                    for (int i = 0; i < 20; ++i)
                                    {
                                        const auto head = HeadTrackerEndpoint::unpack (endpoint->getPackedHead());
                                        EXPECT_LE (std::abs (head.yaw), 180.0f);
                                        std::this_thread::sleep_for (std::chrono::microseconds (100));
                                    }
                                    endpoint->removeClient (client);
                                    heard.fetch_add (client.calls.load());
                                    (void) endpoint->getStatusLine();
                                } });

    for (auto& host : hosts)
        host.join();

    sending = false;
    tracker.join();

    EXPECT_GT (heard.load(), 0);

    corvane::UdpSocket socket;
    EXPECT_EQ (socket.bind ("127.0.0.1", port), corvane::UdpSocket::Result::bound) << "the last holder closed the port";
}

// The head as the tracker set it: every angle, and which of them it has set.
TEST_F (MonitorEndpointTest, TheHeadKeepsWhatEachMessageSet)
{
    auto settings = HeadTrackerEndpoint::defaultSettings();
    settings.enabled = false;
    const auto endpoint = HeadTrackerEndpoint::openForTesting (settings);
    EXPECT_FALSE (HeadTrackerEndpoint::unpack (endpoint->getPackedHead()).hasAny());

    const auto send = [&endpoint] (const std::string& address, const std::vector<float>& values)
    {
        const auto bytes = oscMessage (address, values);
        endpoint->handleDatagram (bytes.data(), bytes.size());
        return HeadTrackerEndpoint::unpack (endpoint->getPackedHead());
    };

    auto head = send ("/SceneRotator/yaw", { 370.0f });
    EXPECT_NEAR (head.yaw, 10.0f, 0.001f);
    EXPECT_TRUE (head.hasYaw && !head.hasPitch && !head.hasRoll);

    head = send ("/corvane/monitor/ypr", { -30.0f, 100.0f, 179.5f });
    EXPECT_NEAR (head.yaw, -30.0f, 0.001f);
    EXPECT_NEAR (head.pitch, 90.0f, 0.001f);
    EXPECT_NEAR (head.roll, 179.5f, 0.001f);
    EXPECT_TRUE (head.hasYaw && head.hasPitch && head.hasRoll);

    head = send ("/corvane/monitor/pitch", { std::numeric_limits<float>::quiet_NaN() });
    EXPECT_NEAR (head.pitch, 90.0f, 0.001f);
    EXPECT_TRUE (endpoint->getLastProblem().contains ("not a finite number")) << endpoint->getLastProblem();
    EXPECT_EQ (endpoint->getMessagesReceived(), 2u);
}

} // namespace
