// Corvane - first-order ambisonic panner
// Copyright (C) 2026 Kestrune
// SPDX-License-Identifier: GPL-3.0-or-later

// Corvane Monitor's head-tracking endpoint, one per process: hosts make and remove instances on
// any thread while head trackers send. Run under ThreadSanitizer by the test command as well.

#include <gtest/gtest.h>

#include "OscBytes.h"
#include "Unprivileged.h"
#include "monitor/remote/HeadTrackerEndpoint.h"
#include "monitor/remote/HeadTrackerMessage.h"
#include "remote/UdpSocket.h"

#include <atomic>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <thread>
#include <vector>

namespace
{
using corvane::monitor::HeadTrackerEndpoint;

/** An OSC message of float arguments, as bytes. */
std::string oscMessage (const std::string& address, std::initializer_list<float> values)
{
    return corvane::test::osc::floats (address, values);
}

class Counter : public HeadTrackerEndpoint::Client
{
public:
    void headTrackerMoved() override { calls.fetch_add (1, std::memory_order_relaxed); }
    bool getCurrentHead (float&, float&, float&) override { return false; }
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

// Instances come and go on four threads while a tracker sends: one endpoint at a time, each one
// listening (never finding the one before it still on the port), every holder hears of
// movements, and the port is free again once the last holder has gone.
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
                                    EXPECT_TRUE (endpoint->isListening()) << endpoint->getStatusLine();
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

// The last holder lets go on one thread while another opens: the new endpoint waits for the old
// one to close its socket rather than finding the port taken (as an LV2 host does that cleans up
// one instance while it makes the next on another thread).
TEST_F (MonitorEndpointTest, AnEndpointOpenedWhileTheLastOneClosesListens)
{
    std::atomic<bool> sending { true };
    std::thread tracker ([this, &sending]
                         {
                             juce::DatagramSocket socket;
                             const auto bytes = oscMessage ("/SceneRotator/yaw", { 30.0f });
                             while (sending.load())
                             {
                                 socket.write ("127.0.0.1", port, bytes.data(), (int) bytes.size());
                                 std::this_thread::yield();
                             } });

    std::atomic<int> notListening { 0 };
    std::vector<std::thread> hosts;
    for (int h = 0; h < 3; ++h)
        hosts.emplace_back ([&notListening]
                            {
                                for (int round = 0; round < 150; ++round)
                                    if (!HeadTrackerEndpoint::acquire()->isListening())
                                        notListening.fetch_add (1); });

    for (auto& host : hosts)
        host.join();

    sending = false;
    tracker.join();
    EXPECT_EQ (notListening.load(), 0);
}

// The head as the tracker set it: every angle, and which of them it has set; a pattern sets
// every address it matches. The scene rotator's addresses turn the scene, the head the other way.
TEST_F (MonitorEndpointTest, TheHeadKeepsWhatEachMessageSet)
{
    auto settings = HeadTrackerEndpoint::defaultSettings();
    settings.enabled = false;
    const auto endpoint = HeadTrackerEndpoint::openForTesting (settings);
    EXPECT_FALSE (HeadTrackerEndpoint::unpack (endpoint->getPackedHead()).hasAny());

    const auto send = [&endpoint] (const std::string& address, std::initializer_list<float> values)
    {
        const auto bytes = oscMessage (address, values);
        endpoint->handleDatagram (bytes.data(), bytes.size());
        return HeadTrackerEndpoint::unpack (endpoint->getPackedHead());
    };

    auto head = send ("/SceneRotator/yaw", { 370.0f });
    EXPECT_NEAR (head.yaw, -10.0f, 0.001f) << "the scene turned left: the head turned right";
    EXPECT_TRUE (head.hasYaw && !head.hasPitch && !head.hasRoll);

    head = send ("/corvane/monitor/ypr", { -30.0f, 100.0f, 179.5f });
    EXPECT_NEAR (head.yaw, -30.0f, 0.001f);
    EXPECT_NEAR (head.pitch, 90.0f, 0.001f);
    EXPECT_NEAR (head.roll, 179.5f, 0.001f);
    EXPECT_TRUE (head.hasYaw && head.hasPitch && head.hasRoll);

    head = send ("/corvane/monitor/pitch", { std::numeric_limits<float>::quiet_NaN() });
    EXPECT_NEAR (head.pitch, 90.0f, 0.001f);
    EXPECT_TRUE (endpoint->getLastProblem().contains ("not a finite number")) << endpoint->getLastProblem();

    head = send ("/corvane/monitor/{yaw,roll}", { 20.0f });
    EXPECT_NEAR (head.yaw, 20.0f, 0.001f);
    EXPECT_NEAR (head.pitch, 90.0f, 0.001f);
    EXPECT_NEAR (head.roll, 20.0f, 0.001f);

    // Of the addresses a pattern matches, those that take its arguments.
    head = send ("/corvane/monitor/*", { 5.0f });
    EXPECT_NEAR (head.yaw, 5.0f, 0.001f);
    EXPECT_NEAR (head.pitch, 5.0f, 0.001f);
    EXPECT_NEAR (head.roll, 5.0f, 0.001f);

    // One of the scene's angles keeps the others as the scene has them: here the head's own.
    send ("/corvane/monitor/ypr", { -30.0f, 0.0f, 0.0f });
    for (const auto* address : { "/SceneRotator/yaw", "/SceneRotator/pitch", "/SceneRotator/roll" })
    {
        head = send (address, { std::string (address) == "/SceneRotator/yaw" ? 30.0f : 0.0f });
        EXPECT_NEAR (head.yaw, -30.0f, 0.001f) << address;
        EXPECT_NEAR (head.pitch, 0.0f, 0.001f) << address;
        EXPECT_NEAR (head.roll, 0.0f, 0.001f) << address;
    }

    EXPECT_EQ (endpoint->getMessagesReceived(), 9u);
    EXPECT_EQ (endpoint->getMessagesRefused(), 1u);
}

// Every message that arrives counts, questions and refused ones too, and refused ones apart:
// bad values, addresses that are none of ours, and datagrams that are no OSC.
TEST_F (MonitorEndpointTest, EveryMessageCountsAndRefusedOnesApart)
{
    auto settings = HeadTrackerEndpoint::defaultSettings();
    settings.enabled = false;
    const auto endpoint = HeadTrackerEndpoint::openForTesting (settings);

    std::string bundle ("#bundle\0\0\0\0\0\0\0\0\1", 16);
    for (const auto& message : { oscMessage ("/corvane/monitor/yaw", { 10.0f }),
                                 oscMessage ("/corvane/monitor/ypr", {}),
                                 oscMessage ("/corvane/monitor/ypr", { 1.0f, 2.0f }),
                                 oscMessage ("/corvane/monitor/yawn", { 10.0f }) })
    {
        for (int shift = 24; shift >= 0; shift -= 8)
            bundle.push_back ((char) (message.size() >> shift));
        bundle += message;
    }

    endpoint->handleDatagram (bundle.data(), bundle.size());
    EXPECT_EQ (endpoint->getMessagesReceived(), 4u);
    EXPECT_EQ (endpoint->getMessagesRefused(), 2u);
    EXPECT_EQ (endpoint->getLastProblem(), "/corvane/monitor/yawn: not an address of Corvane Monitor");
    EXPECT_NEAR (HeadTrackerEndpoint::unpack (endpoint->getPackedHead()).yaw, 10.0f, 0.001f);

    endpoint->handleDatagram ("not osc", 7);
    EXPECT_EQ (endpoint->getMessagesReceived(), 5u);
    EXPECT_EQ (endpoint->getMessagesRefused(), 3u);

    // An address as long as a datagram is named by its start.
    const auto longAddress = oscMessage ("/" + std::string (60000, 'a'), { 1.0f });
    endpoint->handleDatagram (longAddress.data(), longAddress.size());
    EXPECT_EQ (endpoint->getMessagesRefused(), 4u);
    EXPECT_LT (endpoint->getLastProblem().length(), 200);
}

// A question is answered to its sender: the head as the first Monitor that can say has it, as
// angles or as a quaternion; never more than a few answers for one datagram.
TEST_F (MonitorEndpointTest, QuestionsAreAnsweredToTheSenderAndNoMore)
{
    class Turned : public HeadTrackerEndpoint::Client
    {
    public:
        void headTrackerMoved() override {}
        bool getCurrentHead (float& yaw, float& pitch, float& roll) override
        {
            yaw = 90.0f;
            pitch = 0.0f;
            roll = 0.0f;
            return true;
        }
    } turned;

    auto settings = HeadTrackerEndpoint::defaultSettings();
    settings.enabled = false;
    const auto endpoint = HeadTrackerEndpoint::openForTesting (settings);
    endpoint->addClient (turned);

    juce::DatagramSocket listener;
    ASSERT_TRUE (listener.bindToPort (0, "127.0.0.1"));
    const auto ask = [&] (const std::string& bytes)
    { endpoint->handleDatagram (bytes.data(), bytes.size(), "127.0.0.1", listener.getBoundPort()); };
    const auto readAnswer = [&listener]() -> std::string
    {
        char buffer[256];
        if (listener.waitUntilReady (true, 500) != 1)
            return {};
        const int size = listener.read (buffer, sizeof (buffer), false);
        return size > 0 ? std::string (buffer, (size_t) size) : std::string();
    };
    const auto floatAt = [] (const std::string& bytes, size_t offset)
    {
        uint32_t word = 0;
        for (size_t i = 0; i < 4; ++i)
            word = (word << 8) | (unsigned char) bytes[offset + i];
        float value;
        std::memcpy (&value, &word, 4);
        return value;
    };

    ask (oscMessage ("/corvane/monitor/ypr", {}));
    const auto angles = readAnswer();
    ASSERT_EQ (angles.size(), 24u + 8u + 12u);
    EXPECT_EQ (angles.substr (0, 20), "/corvane/monitor/ypr");
    EXPECT_EQ (floatAt (angles, 32), 90.0f);

    ask (oscMessage ("/corvane/monitor/quaternion", {}));
    const auto quaternion = readAnswer();
    ASSERT_EQ (quaternion.size(), 28u + 8u + 16u);
    EXPECT_NEAR (floatAt (quaternion, 36), std::sqrt (0.5f), 1.0e-6f);
    EXPECT_NEAR (floatAt (quaternion, 48), std::sqrt (0.5f), 1.0e-6f);

    // Twenty questions in one bundle: eight answers.
    std::string bundle ("#bundle\0\0\0\0\0\0\0\0\1", 16);
    const auto question = oscMessage ("/corvane/monitor/ypr", {});
    for (int i = 0; i < 20; ++i)
    {
        for (int shift = 24; shift >= 0; shift -= 8)
            bundle.push_back ((char) (question.size() >> shift));
        bundle += question;
    }
    ask (bundle);
    int answers = 0;
    while (!readAnswer().empty())
        ++answers;
    EXPECT_EQ (answers, HeadTrackerEndpoint::maxAnswersPerDatagram);

    // The scene rotators' addresses ask nothing.
    ask (oscMessage ("/SceneRotator/ypr", {}));
    EXPECT_TRUE (readAnswer().empty());

    // A pattern asks each question it matches.
    ask (oscMessage ("/corvane/monitor/{ypr,quaternion}", {}));
    EXPECT_EQ (readAnswer().size(), angles.size());
    EXPECT_EQ (readAnswer().size(), quaternion.size());
    EXPECT_TRUE (readAnswer().empty());

    endpoint->removeClient (turned);
}

// The same keys, read and told as Corvane reads and tells them: an address that is not this
// computer's falls back to the loopback, and what cannot be used is named on the standard error.
TEST_F (MonitorEndpointTest, SettingsAreReadAndToldAsCorvaneDoes)
{
    const auto file = folder.getChildFile ("Kestrune/CorvaneMonitor.settings");
    const auto portText = juce::String (port);

    const struct
    {
        juce::String values, status, problem;
    } cases[] = {
        { "<VALUE name=\"oscBindAddress\" val=\"192.0.2.1\"/>", "listening on 127.0.0.1:" + portText, "oscBindAddress \"192.0.2.1\" is not an address of this computer: listening on 127.0.0.1 instead" },
        { "<VALUE name=\"oscEnabled\" val=\"maybe\"/>", "listening on 127.0.0.1:" + portText, "oscEnabled \"maybe\" is not 0 or 1: using 1" },
        { "<VALUE name=\"oscEnabled\" val=\"no\"/>", "off (oscEnabled is off in " + file.getFullPathName() + ")", "" },
    };

    for (const auto& c : cases)
    {
        ASSERT_TRUE (file.replaceWithText ("<PROPERTIES><VALUE name=\"oscPort\" val=\"" + portText + "\"/>" + c.values + "</PROPERTIES>"));
        testing::internal::CaptureStderr();
        const auto endpoint = HeadTrackerEndpoint::acquire();
        const auto told = testing::internal::GetCapturedStderr();

        EXPECT_EQ (endpoint->getStatusLine(), "Head tracking: " + c.status);
        EXPECT_EQ (endpoint->getLastProblem(), c.problem);
        EXPECT_EQ (told, c.problem.isEmpty() ? std::string() : ("Corvane Monitor head tracking: " + c.problem + "\n").toStdString());
    }
}

// A port below 1024, for an ordinary user: it needs permission, nobody else has it.
TEST_F (MonitorEndpointTest, APortThatNeedsPermissionIsToldSo)
{
    const int result = corvane::test::runAsOrdinaryUser ([]
                                                         {
                                                             auto settings = HeadTrackerEndpoint::defaultSettings();
                                                             settings.port = 80;
                                                             const auto endpoint = HeadTrackerEndpoint::openForTesting (settings);

                                                             if (endpoint->isListening())
                                                                 return corvane::test::couldNotDropPrivileges; // this system lets anyone have it

                                                             const auto line = endpoint->getStatusLine();

                                                             if (line == "Head tracking: not listening: port 80 needs permission (ports below 1024 are reserved)")
                                                                 return 0;

                                                             std::fprintf (stderr, "status: %s\n", line.toRawUTF8());
                                                             return 1; });

    if (result == corvane::test::couldNotDropPrivileges)
        GTEST_SKIP() << "cannot be refused a port here";

    EXPECT_EQ (result, 0);
}

} // namespace
