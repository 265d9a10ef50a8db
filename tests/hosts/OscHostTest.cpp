// Corvane - first-order ambisonic panner
// Copyright (C) 2026 Kestrune
// SPDX-License-Identifier: GPL-3.0-or-later

// Remote control as a user meets it: one host process holding three instances of the VST 2
// library (dlopen, VSTPluginMain, the dispatcher), remote control turned on in a private
// settings file, driven from outside by liblo's oscsend and oscsendfile, and watched with
// oscdump. Each change must reach the right instance through the host's automation path
// (begin, value, end) and be heard in the audio; answers and feedback must come back.

#include <gtest/gtest.h>

#include "../OscBytes.h"
#include "Loopback.h"
#include "SharedLibrary.h"

#include <arpa/inet.h>
#include <pthread.h>
#include <sched.h>
#include <netinet/in.h>
#include <signal.h>
#include <spawn.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <iterator>
#include <mutex>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

extern char** environ;

namespace vst
{
#include "pluginterfaces/vst2.x/aeffectx.h"
} // namespace vst

namespace
{
using corvane::test::canBind;
using corvane::test::freePort;
using corvane::test::run;
using corvane::test::sendRaw;
using namespace vst;
namespace osc = corvane::test::osc;
using namespace std::chrono_literals;

constexpr float sampleRate = 48000.0f;
constexpr int blockSize = 512;
constexpr int replyPort = 4002; // ADM-OSC's port for answers

//==============================================================================
/** What the instances told the host, from whichever thread they called it on. */
struct HostCall
{
    AEffect* effect;
    VstInt32 opcode;
    VstInt32 index;
    float value;
};

std::mutex hostCallsLock;
std::vector<HostCall> hostCalls;

VstIntPtr VSTCALLBACK hostCallback (AEffect* effect, VstInt32 opcode, VstInt32 index, VstIntPtr, void*, float opt)
{
    switch (opcode)
    {
        case audioMasterVersion:
            return kVstVersion;
        case audioMasterAutomate:
        case audioMasterBeginEdit:
        case audioMasterEndEdit:
        {
            const std::lock_guard<std::mutex> guard (hostCallsLock);
            hostCalls.push_back ({ effect, opcode, index, opt });
            return 1;
        }
        case audioMasterGetSampleRate:
            return (VstIntPtr) sampleRate;
        case audioMasterGetBlockSize:
            return blockSize;
        default:
            return 0;
    }
}

std::vector<HostCall> callsTo (AEffect* effect)
{
    const std::lock_guard<std::mutex> guard (hostCallsLock);
    std::vector<HostCall> found;
    for (const auto& call : hostCalls)
        if (call.effect == effect)
            found.push_back (call);
    return found;
}

/** "begin 0, begin 1, set 0=0.416667, ..." */
std::string describe (const std::vector<HostCall>& calls)
{
    std::ostringstream text;
    for (const auto& call : calls)
    {
        if (text.tellp() > 0)
            text << ", ";
        if (call.opcode == audioMasterBeginEdit)
            text << "begin " << call.index;
        else if (call.opcode == audioMasterEndEdit)
            text << "end " << call.index;
        else
            text << "set " << call.index << "=" << call.value;
    }
    return text.str();
}

using EntryPoint = AEffect* (*) (audioMasterCallback);

EntryPoint entryPoint()
{
    static EntryPoint entry = []() -> EntryPoint
    {
        void* library = corvane::test::openLibrary (CORVANE_VST2_LIBRARY);
        return library != nullptr ? corvane::test::findFunction<EntryPoint> (library, "VSTPluginMain") : nullptr;
    }();
    return entry;
}

template<typename Condition>
bool waitFor (Condition condition, std::chrono::milliseconds timeout = 3000ms)
{
    const auto deadline = std::chrono::steady_clock::now() + timeout;
    while (!condition())
    {
        if (std::chrono::steady_clock::now() > deadline)
            return false;
        std::this_thread::sleep_for (5ms);
    }
    return true;
}

//==============================================================================
/** One OSC message with a single float, as bytes: for floods that a program per message would
    be too slow to make.
*/
std::string oscMessage (const std::string& address, float value)
{
    return osc::floats (address, { value });
}

void oscsend (int port, std::vector<std::string> message)
{
    message.insert (message.begin(), { "oscsend", "localhost", std::to_string (port) });
    ASSERT_EQ (run (message), 0) << message[3];
}

/** oscdump on a port, its lines collected as they come. */
class OscDump
{
public:
    explicit OscDump (int port)
    {
        int pipeEnds[2];
        if (pipe (pipeEnds) != 0)
            return;

        posix_spawn_file_actions_t actions;
        posix_spawn_file_actions_init (&actions);
        posix_spawn_file_actions_adddup2 (&actions, pipeEnds[1], STDOUT_FILENO);
        posix_spawn_file_actions_addclose (&actions, pipeEnds[0]);

        const auto portText = std::to_string (port);
        char* argv[] = { const_cast<char*> ("oscdump"), const_cast<char*> ("-L"), const_cast<char*> (portText.c_str()), nullptr };
        const bool started = posix_spawnp (&child, "oscdump", &actions, nullptr, argv, environ) == 0;
        posix_spawn_file_actions_destroy (&actions);
        close (pipeEnds[1]);

        if (!started)
        {
            close (pipeEnds[0]);
            child = 0;
            return;
        }

        reader = std::thread ([this, fd = pipeEnds[0]]
                              {
                                  std::string line;
                                  char c;
                                  while (read (fd, &c, 1) == 1)
                                  {
                                      if (c != '\n')
                                      {
                                          line += c;
                                          continue;
                                      }
                                      const std::lock_guard<std::mutex> guard (lock);
                                      // Without the time stamp oscdump writes first.
                                      lines.push_back (line.substr (line.find (' ') + 1));
                                      line.clear();
                                  }
                                  close (fd);
                                  ended = true; });

        // oscdump says nothing once it listens; a moment for it to bind, and to fail if the
        // port is taken.
        std::this_thread::sleep_for (300ms);
    }

    ~OscDump()
    {
        if (child != 0)
        {
            kill (child, SIGTERM);
            waitpid (child, nullptr, 0);
        }
        if (reader.joinable())
            reader.join();
    }

    bool isListening() const { return child != 0 && !ended; }

    std::vector<std::string> linesTo (const std::string& address)
    {
        const std::lock_guard<std::mutex> guard (lock);
        std::vector<std::string> found;
        for (const auto& line : lines)
            if (line.compare (0, address.size() + 1, address + " ") == 0)
                found.push_back (line);
        return found;
    }

    bool has (const std::string& line)
    {
        const std::lock_guard<std::mutex> guard (lock);
        return std::find (lines.begin(), lines.end(), line) != lines.end();
    }

    bool waitForLine (const std::string& line)
    {
        return waitFor ([&]
                        { return has (line); });
    }

    std::string all()
    {
        const std::lock_guard<std::mutex> guard (lock);
        std::string text;
        for (const auto& line : lines)
            text += line + "\n";
        return text;
    }

private:
    pid_t child = 0;
    std::thread reader;
    std::atomic<bool> ended { false };
    std::mutex lock;
    std::vector<std::string> lines;
};

//==============================================================================
class OscHostTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        ASSERT_NE (entryPoint(), nullptr) << corvane::test::lastLibraryError();

        char folderTemplate[] = "/tmp/corvane-osc-host-XXXXXX";
        ASSERT_NE (mkdtemp (folderTemplate), nullptr);
        configFolder = folderTemplate;
        setenv ("XDG_CONFIG_HOME", configFolder.c_str(), 1);
        port = freePort();

        const std::lock_guard<std::mutex> guard (hostCallsLock);
        hostCalls.clear();
    }

    void TearDown() override
    {
        closeInstances();
        run ({ "rm", "-rf", configFolder });
    }

    /** The settings file as a script would write it. */
    void writeSettings (const std::string& feedback = {})
    {
        writeSettingsFile (std::to_string (port), feedback);
    }

    void writeSettingsFile (const std::string& portText, const std::string& feedback, const std::string& bindAddress = "127.0.0.1")
    {
        run ({ "mkdir", "-p", configFolder + "/Kestrune" });
        std::ofstream file (configFolder + "/Kestrune/Corvane.settings");
        file << "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n"
             << "<PROPERTIES>\n"
             << "  <VALUE name=\"oscEnabled\" val=\"1\"/>\n"
             << "  <VALUE name=\"oscPort\" val=\"" << portText << "\"/>\n"
             << "  <VALUE name=\"oscBindAddress\" val=\"" << bindAddress << "\"/>\n"
             << "  <VALUE name=\"oscFeedback\" val=\"" << feedback << "\"/>\n"
             << "</PROPERTIES>\n";
    }

    void openInstances()
    {
        for (auto*& effect : effects)
        {
            effect = entryPoint() (hostCallback);
            ASSERT_NE (effect, nullptr);
            dispatch (effect, effOpen);
            dispatch (effect, effSetSampleRate, 0, 0, nullptr, sampleRate);
            dispatch (effect, effSetBlockSize, 0, blockSize);
            dispatch (effect, effMainsChanged, 0, 1);
        }
    }

    void closeInstances()
    {
        for (auto*& effect : effects)
        {
            if (effect == nullptr)
                continue;
            dispatch (effect, effMainsChanged, 0, 0);
            dispatch (effect, effClose);
            effect = nullptr;
        }
    }

    static VstIntPtr dispatch (AEffect* effect, VstInt32 opcode, VstInt32 index = 0, VstIntPtr value = 0, void* ptr = nullptr, float opt = 0.0f)
    {
        return effect->dispatcher (effect, opcode, index, value, ptr, opt);
    }

    /** The four outputs' last samples for a steady input on both channels, once every glide
        has settled.
    */
    static std::vector<float> render (AEffect* effect, float input)
    {
        std::vector<float> in (blockSize, input), out[4];
        for (auto& channel : out)
            channel.assign (blockSize, 0.0f);
        float* inputs[2] = { in.data(), in.data() };
        float* outputs[4] = { out[0].data(), out[1].data(), out[2].data(), out[3].data() };

        for (int i = 0; i < 16; ++i)
            effect->processReplacing (effect, inputs, outputs, blockSize);

        return { out[0].back(), out[1].back(), out[2].back(), out[3].back() };
    }

    std::string configFolder;
    int port = 0;
    AEffect* effects[3] = {};
};

//==============================================================================
TEST_F (OscHostTest, InstancesComeAndGoOnAHostThreadWhileMessagesAndAudioFlow)
{
    writeSettings();
    openInstances();

    std::atomic<bool> running { true };

    // The host's audio thread, on the three instances that stay.
    std::thread audio ([&]
                       {
                           std::vector<float> in (blockSize, 0.1f), out[4];
                           for (auto& channel : out)
                               channel.assign (blockSize, 0.0f);
                           float* inputs[2] = { in.data(), in.data() };
                           float* outputs[4] = { out[0].data(), out[1].data(), out[2].data(), out[3].data() };
                           while (running)
                               for (auto* effect : effects)
                                   effect->processReplacing (effect, inputs, outputs, blockSize); });

    // A thread of the host's own that loads and unloads a fourth instance, again and again.
    std::thread loader ([&]
                        {
                            for (int i = 0; i < 20; ++i)
                            {
                                AEffect* extra = entryPoint() (hostCallback);
                                dispatch (extra, effOpen);
                                dispatch (extra, effSetSampleRate, 0, 0, nullptr, sampleRate);
                                dispatch (extra, effSetBlockSize, 0, blockSize);
                                dispatch (extra, effMainsChanged, 0, 1);
                                std::this_thread::sleep_for (10ms);
                                dispatch (extra, effMainsChanged, 0, 0);
                                dispatch (extra, effClose);
                            } });

    // Messages for every object, the coming and going one included, as fast as they can go.
    for (int i = 0; i < 2000; ++i)
    {
        sendRaw (port, oscMessage ("/adm/obj/*/gain", 0.001f * (float) (i % 1000)));
        sendRaw (port, oscMessage ("/adm/obj/*/azim", (float) (i % 360) - 180.0f));
        if (i % 100 == 0)
            std::this_thread::sleep_for (5ms);
    }

    loader.join();
    sendRaw (port, oscMessage ("/adm/obj/*/w", 0.25f));
    ASSERT_TRUE (waitFor ([&]
                          { return std::all_of (std::begin (effects), std::end (effects), [] (AEffect* e)
                                                { return e->getParameter (e, 3) == 0.25f; }); }));
    running = false;
    audio.join();

    // Every gesture the instances opened, they closed.
    for (auto* effect : effects)
    {
        int open[5] = {};
        for (const auto& call : callsTo (effect))
            if (call.opcode != audioMasterAutomate)
                open[call.index] += call.opcode == audioMasterBeginEdit ? 1 : -1;
        for (int index = 0; index < 5; ++index)
            EXPECT_EQ (open[index], 0) << "parameter " << index;
    }
}

TEST_F (OscHostTest, ChangesReachTheRightInstanceThroughTheHostAndTheAudioFollows)
{
    writeSettings();
    ASSERT_TRUE (canBind (port));
    openInstances();
    ASSERT_FALSE (canBind (port)) << "no endpoint on port " << port;

    // ADM-OSC: object 2, 30 degrees to the left, 10 up, half way out (2 m).
    oscsend (port, { "/adm/obj/2/aed", "fff", "30", "10", "0.5" });
    ASSERT_TRUE (waitFor ([&]
                          { return callsTo (effects[1]).size() == 9; }))
        << describe (callsTo (effects[1]));
    EXPECT_EQ (describe (callsTo (effects[1])), "begin 0, begin 1, begin 2, set 0=0.416667, set 1=0.555556, set 2=0.5, end 0, end 1, end 2");
    EXPECT_NEAR (effects[1]->getParameter (effects[1], 0), 0.5f - 30.0f / 360.0f, 1e-6f);

    // Every object at once, linear gain one half (-6.02 dB).
    oscsend (port, { "/adm/obj/*/gain", "f", "0.5" });
    for (int i = 0; i < 3; ++i)
    {
        ASSERT_TRUE (waitFor ([&]
                              { return describe (callsTo (effects[i])).find ("end 4") != std::string::npos; }))
            << i;
        EXPECT_EQ (effects[i]->getParameter (effects[i], 4), (float) ((20.0 * std::log10 (0.5) + 90.0) / 100.0)) << i;
    }

    // Corvane's own address, in percent.
    oscsend (port, { "/corvane/3/width", "f", "50" });
    ASSERT_TRUE (waitFor ([&]
                          { return effects[2]->getParameter (effects[2], 3) == 0.5f; }));
    EXPECT_EQ (describe (callsTo (effects[2])), "begin 4, set 4=0.839794, end 4, begin 3, set 3=0.5, end 3");
    EXPECT_EQ (describe (callsTo (effects[0])), "begin 4, set 4=0.839794, end 4");

    // The audio: every instance at -6 dB on W; object 2 turned 30 degrees left and 10 up.
    constexpr double degrees = 3.14159265358979323846 / 180.0;
    const float input = 0.25f;
    for (int i = 0; i < 3; ++i)
    {
        const auto out = render (effects[i], input);
        EXPECT_NEAR (out[0], 0.5f * input, 1e-4f) << "W of instance " << i + 1;
    }

    const auto turned = render (effects[1], input);
    EXPECT_NEAR (turned[1] / turned[0], std::sin (30 * degrees) * std::cos (10 * degrees), 1e-3) << "Y";
    EXPECT_NEAR (turned[2] / turned[0], std::sin (10 * degrees), 1e-3) << "Z";
    EXPECT_NEAR (turned[3] / turned[0], std::cos (30 * degrees) * std::cos (10 * degrees), 1e-3) << "X";

    const auto front = render (effects[0], input);
    EXPECT_NEAR (front[1], 0.0f, 1e-5f);
    EXPECT_NEAR (front[3], front[0], 1e-5f);

    // Garbage: not OSC, an object that does not exist, words for numbers, not a number.
    const auto before = hostCalls.size();
    sendRaw (port, std::string ("\x00\x01\x02\x03 garbage \xff\xfe", 16));
    sendRaw (port, "#bundle");
    oscsend (port, { "/adm/obj/7/gain", "f", "1" });
    oscsend (port, { "/adm/obj/1/azim", "s", "left" });
    oscsend (port, { "/adm/obj/1/azim", "f", "nan" });
    oscsend (port, { "/adm/obj/1/elev", "f", "inf" });
    std::this_thread::sleep_for (200ms);
    {
        const std::lock_guard<std::mutex> guard (hostCallsLock);
        EXPECT_EQ (hostCalls.size(), before);
    }
    EXPECT_EQ (effects[0]->getParameter (effects[0], 0), 0.5f);
    EXPECT_EQ (effects[0]->getParameter (effects[0], 1), 0.5f);

    // The endpoint goes with the last instance.
    closeInstances();
    EXPECT_TRUE (canBind (port));
}

TEST_F (OscHostTest, QuestionsAreAnsweredOnPort4002OfTheSender)
{
    OscDump answers (replyPort);
    if (!answers.isListening())
        GTEST_SKIP() << "port " << replyPort << " is taken on this machine";

    writeSettings();
    openInstances();
    effects[2]->setParameter (effects[2], 0, 0.25f); // the host's automation: Corvane's -90, ADM's +90

    oscsend (port, { "/adm/obj/3/aed" });
    oscsend (port, { "/adm/obj/[1-2]/gain" });
    oscsend (port, { "/corvane/list" });

    EXPECT_TRUE (answers.waitForLine ("/adm/obj/3/aed fff 90.000000 0.000000 0.250000")) << answers.all();
    EXPECT_TRUE (answers.waitForLine ("/adm/obj/1/gain f 1.000000")) << answers.all();
    EXPECT_TRUE (answers.waitForLine ("/adm/obj/2/gain f 1.000000")) << answers.all();
    EXPECT_TRUE (answers.waitForLine ("/corvane/list ifffff 3 -90.000000 0.000000 1.000000 0.000000 0.000000")) << answers.all();
    EXPECT_EQ (answers.linesTo ("/corvane/list").size(), 3u);
    EXPECT_TRUE (answers.linesTo ("/adm/obj/3/gain").empty());
}

TEST_F (OscHostTest, FeedbackFollowsAutomationAndBundlesAndCountsTheGarbage)
{
    const int feedbackPort = freePort();
    OscDump feedback (feedbackPort);
    ASSERT_TRUE (feedback.isListening());

    writeSettings ("localhost:" + std::to_string (feedbackPort)); // a name, looked up off the message thread
    openInstances();

    // Every instance's position and gain once, to begin with.
    EXPECT_TRUE (feedback.waitForLine ("/adm/obj/3/aed fff 0.000000 0.000000 0.250000")) << feedback.all();
    EXPECT_TRUE (feedback.waitForLine ("/adm/obj/3/gain f 1.000000")) << feedback.all();

    // The host's automation.
    effects[0]->setParameter (effects[0], 0, 0.75f);
    EXPECT_TRUE (feedback.waitForLine ("/adm/obj/1/aed fff -90.000000 0.000000 0.250000")) << feedback.all();

    // A bundle from oscsendfile: its messages take effect together.
    const auto bundleFile = configFolder + "/bundle.txt";
    std::ofstream (bundleFile) << "00000000.00000001 /adm/obj/2/gain f 0.25\n"
                               << "00000000.00000001 /adm/obj/3/azim f -45\n";
    ASSERT_EQ (run ({ "oscsendfile", "localhost", std::to_string (port), bundleFile }), 0);
    EXPECT_TRUE (feedback.waitForLine ("/adm/obj/2/gain f 0.250000")) << feedback.all();
    EXPECT_TRUE (feedback.waitForLine ("/adm/obj/3/aed fff -45.000000 0.000000 0.250000")) << feedback.all();
    EXPECT_EQ (describe (callsTo (effects[2])), "begin 0, set 0=0.625, end 0");

    // A host automating quickly: feedback keeps up, at most 30 times a second.
    const auto start = std::chrono::steady_clock::now();
    const auto linesBefore = feedback.linesTo ("/adm/obj/1/aed").size();
    for (int i = 0; i < 500; ++i)
    {
        effects[0]->setParameter (effects[0], 0, 0.5f + 0.0005f * (float) i);
        std::this_thread::sleep_for (2ms);
    }
    const auto seconds = std::chrono::duration<double> (std::chrono::steady_clock::now() - start).count();
    const auto lastAzimuth = [&]
    {
        const auto lines = feedback.linesTo ("/adm/obj/1/aed");
        return lines.empty() ? 0.0 : std::atof (lines.back().c_str() + std::strlen ("/adm/obj/1/aed fff "));
    };
    EXPECT_TRUE (waitFor ([&]
                          { return std::abs (lastAzimuth() - -89.82) < 1e-3; }))
        << "the last value: " << lastAzimuth();
    const auto sent = feedback.linesTo ("/adm/obj/1/aed").size() - linesBefore;
    RecordProperty ("feedbackMessagesPerSecond", std::to_string ((double) sent / seconds));
    EXPECT_LE ((double) sent, 30.0 * (seconds + 0.2) + 2.0) << seconds << " s";
    EXPECT_GE ((double) sent, 10.0 * seconds) << seconds << " s";

    // Garbage, counted; answers go to the feedback destination.
    sendRaw (port, "not OSC");
    oscsend (port, { "/adm/obj/4/gain", "f", "1" });
    oscsend (port, { "/adm/obj/1/gain", "s", "loud" });
    oscsend (port, { "/corvane/status" });
    EXPECT_TRUE (feedback.waitForLine ("/corvane/status ii 6 3")) << feedback.all();
}

//==============================================================================
/** The answer to /corvane/status on the feedback port: "received ignored". */
std::string statusLine (OscDump& feedback, int port, size_t before)
{
    sendRaw (port, osc::padded ("/corvane/status") + osc::padded (","));
    waitFor ([&]
             { return feedback.linesTo ("/corvane/status").size() > before; });
    const auto lines = feedback.linesTo ("/corvane/status");
    return lines.size() > before ? lines.back().substr (std::strlen ("/corvane/status ii ")) : std::string ("no answer");
}

/** Keeps the calling thread on the processor it is on, while it lives. */
class OneProcessor
{
public:
    OneProcessor()
    {
        pthread_getaffinity_np (pthread_self(), sizeof (before), &before);
        cpu_set_t one;
        CPU_ZERO (&one);
        CPU_SET (sched_getcpu(), &one);
        pthread_setaffinity_np (pthread_self(), sizeof (one), &one);
    }

    ~OneProcessor() { pthread_setaffinity_np (pthread_self(), sizeof (before), &before); }

private:
    cpu_set_t before;
};

/** The kernel's count of UDP datagrams dropped for a full receive buffer, this machine's. */
long long udpReceiveBufferErrors()
{
    std::ifstream snmp ("/proc/net/snmp");
    std::string names, values, line;
    while (std::getline (snmp, line))
        if (line.rfind ("Udp:", 0) == 0)
            (names.empty() ? names : values) = line;

    std::istringstream nameWords (names), valueWords (values);
    for (std::string name, value; nameWords >> name && valueWords >> value;)
        if (name == "RcvbufErrors")
            return std::stoll (value);
    return 0;
}

/** Asks for the status until the endpoint has counted `messages` besides the questions
    themselves, and gives "received ignored" without them. Datagrams on loopback can arrive out of
    the order they were sent in (each goes through the queue of the processor that sent it), so
    a question right after a burst may overtake its last datagrams: lost ones never come. */
template<typename Answers>
std::string statusAfter (Answers& feedback, int port, int messages, int& asked)
{
    std::string status = "no answer";
    const auto deadline = std::chrono::steady_clock::now() + 10s;

    while (std::chrono::steady_clock::now() < deadline)
    {
        const auto before = feedback.linesTo ("/corvane/status").size();
        sendRaw (port, osc::padded ("/corvane/status") + osc::padded (","));
        ++asked;

        if (!waitFor ([&]
                      { return feedback.linesTo ("/corvane/status").size() > before; }))
            break;

        // Answers only ever count up: the largest is the latest.
        long long received = 0, ignored = 0;
        for (const auto& line : feedback.linesTo ("/corvane/status"))
        {
            long long r = 0, i = 0;
            if (std::sscanf (line.c_str(), "/corvane/status ii %lld %lld", &r, &i) == 2 && r >= received)
                received = r, ignored = i;
        }

        status = std::to_string (received - asked) + " " + std::to_string (ignored);
        if (received - asked >= messages)
            break;
    }

    return status;
}

std::string statusAfter (OscDump& feedback, int port, int messages)
{
    int asked = 0;
    return statusAfter (feedback, port, messages, asked);
}

TEST_F (OscHostTest, NoDatagramHurtsTheHostOrHoldsItUp)
{
    const int feedbackPort = freePort();
    OscDump feedback (feedbackPort);
    ASSERT_TRUE (feedback.isListening());
    writeSettings ("127.0.0.1:" + std::to_string (feedbackPort));
    openInstances();

    // Bytes the framework's own reader would misread, and the worst shapes that fit in one
    // datagram: bundles nested as deep as they go, every value of every object again and again,
    // the list asked a thousand times.
    std::string deep = oscMessage ("/adm/obj/1/w", 1.0f);
    while (deep.size() + 20 <= 65507)
        deep = osc::bundle ({ deep });
    std::vector<std::string> everything, lists;
    while (everything.size() * 28 < 65000)
        everything.push_back (oscMessage ("/adm/obj/*/*", 0.5f));
    for (int i = 0; i < 1000; ++i)
        lists.push_back (osc::padded ("/corvane/list") + osc::padded (","));

    const std::string hostile[] = {
        std::string ("/\xaf\0\0", 4),
        oscMessage ("/adm/obj/1/az\xaf", 1.0f),
        osc::padded ("/adm/obj/\xc0\xaf/gain") + osc::padded (",f") + osc::int32 (0),
        deep,
        osc::bundle (everything),
        osc::bundle (lists),
        std::string (65507, '#'),
        osc::padded ("/corvane/1/format") + osc::padded (",s") + osc::padded ("\xff\xfe"),
    };
    for (const auto& datagram : hostile)
        sendRaw (port, datagram);

    // The host is still here and listening, and each datagram counted.
    // Six datagrams refused whole; the rest counted message by message, the question too.
    EXPECT_EQ (statusLine (feedback, port, 0), std::to_string (6 + everything.size() + lists.size() + 1) + " 6");
    EXPECT_EQ (feedback.linesTo ("/corvane/list").size(), 3u) << "the list is answered once per datagram";

    sendRaw (port, oscMessage ("/adm/obj/2/w", 0.75f));
    EXPECT_TRUE (waitFor ([&]
                          { return effects[1]->getParameter (effects[1], 3) == 0.75f; }));
}

TEST_F (OscHostTest, ABurstLosesNothingAndEndsAsTheSameMessagesSpacedOut)
{
    const int feedbackPort = freePort();
    OscDump feedback (feedbackPort);
    ASSERT_TRUE (feedback.isListening());
    writeSettings ("127.0.0.1:" + std::to_string (feedbackPort));
    openInstances();

    // From one processor, so that loopback keeps the burst's order (a datagram waits in the
    // queue of the processor that sent it), as a network between two computers would.
    const OneProcessor pinned;
    const auto droppedBefore = udpReceiveBufferErrors();
    for (int i = 0; i < 1000; ++i)
        sendRaw (port, oscMessage ("/adm/obj/3/w", 0.001f * (float) i));
    EXPECT_EQ (statusAfter (feedback, port, 1000), "1000 0") << udpReceiveBufferErrors() - droppedBefore << " datagrams dropped by the kernel for full receive buffers meanwhile";
    EXPECT_TRUE (waitFor ([&]
                          { return std::abs (effects[2]->getParameter (effects[2], 3) - 0.999f) < 1e-6f; }));

    // Straight up keeps the azimuth before it, in a burst as spaced out.
    sendRaw (port, oscMessage ("/corvane/1/azimuth", 30.0f));
    std::this_thread::sleep_for (100ms);
    sendRaw (port, osc::padded ("/adm/obj/1/xyz") + osc::padded (",fff") + osc::int32 (0) + osc::int32 (0) + osc::int32 (0x3f800000));
    sendRaw (port, osc::bundle ({ oscMessage ("/corvane/2/azimuth", 30.0f), osc::padded ("/adm/obj/2/xyz") + osc::padded (",fff") + osc::int32 (0) + osc::int32 (0) + osc::int32 (0x3f800000) }));
    EXPECT_TRUE (waitFor ([&]
                          { return effects[0]->getParameter (effects[0], 1) > 0.9999f && effects[1]->getParameter (effects[1], 1) > 0.9999f; }));
    EXPECT_NEAR (effects[0]->getParameter (effects[0], 0), 0.5f + 30.0f / 360.0f, 1e-6f);
    EXPECT_EQ (effects[1]->getParameter (effects[1], 0), effects[0]->getParameter (effects[0], 0));
}

TEST_F (OscHostTest, SettingsThatCannotBeUsedAreNamedOnTheStandardError)
{
    writeSettingsFile ("abc", "nowhere");

    // What the instances write to the standard error, while they open.
    fflush (stderr);
    const int saved = dup (STDERR_FILENO);
    char path[] = "/tmp/corvane-osc-stderr-XXXXXX";
    const int captured = mkstemp (path);
    dup2 (captured, STDERR_FILENO);
    openInstances();
    fflush (stderr);
    dup2 (saved, STDERR_FILENO);
    close (saved);
    close (captured);

    std::ifstream file (path);
    const std::string text ((std::istreambuf_iterator<char> (file)), std::istreambuf_iterator<char>());
    std::remove (path);
    EXPECT_NE (text.find ("Corvane remote control: oscPort \"abc\" is not a port number (1 to 65535): using 4001\n"), std::string::npos) << text;
    EXPECT_NE (text.find ("Corvane remote control: oscFeedback \"nowhere\" is not host:port: no feedback is sent\n"), std::string::npos) << text;
}

//==============================================================================
/** A computer on the network, as far as the endpoint can tell: a socket on an address of this
    test's own network namespace (not loopback), on port 4002, where answers to it go. */
class OtherComputer
{
public:
    explicit OtherComputer (const char* address)
    {
        sockaddr_in self {};
        self.sin_family = AF_INET;
        self.sin_port = htons ((uint16_t) replyPort);
        inet_pton (AF_INET, address, &self.sin_addr);
        handle = socket (AF_INET, SOCK_DGRAM, 0);
        bound = bind (handle, (sockaddr*) &self, sizeof (self)) == 0;
        target = self;
    }

    ~OtherComputer() { close (handle); }

    void send (int port, const std::string& bytes)
    {
        target.sin_port = htons ((uint16_t) port);
        sendto (handle, bytes.data(), bytes.size(), 0, (sockaddr*) &target, sizeof (target));
    }

    /** The answers that have come since the last call: how many, and their bytes. */
    std::pair<int, int> takeAnswers()
    {
        int count = 0, bytes = 0;
        char buffer[65536];
        for (ssize_t size; (size = recv (handle, buffer, sizeof (buffer), MSG_DONTWAIT)) >= 0;)
        {
            ++count;
            bytes += (int) size;
            lines.push_back (describe (buffer, (size_t) size));
        }
        return { count, bytes };
    }

    /** As OscDump's: the answers of two integers to `address` so far, "address ii a b". */
    std::vector<std::string> linesTo (const std::string& address)
    {
        takeAnswers();
        std::vector<std::string> found;
        for (const auto& line : lines)
            if (line.compare (0, address.size() + 1, address + " ") == 0)
                found.push_back (line);
        return found;
    }

    bool bound = false;

private:
    static std::string describe (const char* bytes, size_t size)
    {
        const std::string address (bytes, strnlen (bytes, size));
        const size_t tags = (address.size() + 4) & ~(size_t) 3;
        if (size != tags + 12 || std::memcmp (bytes + tags, ",ii", 4) != 0)
            return address;

        const auto word = [bytes] (size_t at)
        { return (int32_t) (((uint32_t) (uint8_t) bytes[at] << 24) | ((uint32_t) (uint8_t) bytes[at + 1] << 16) | ((uint32_t) (uint8_t) bytes[at + 2] << 8) | (uint8_t) bytes[at + 3]); };
        return address + " ii " + std::to_string (word (tags + 4)) + " " + std::to_string (word (tags + 8));
    }

    int handle = -1;
    sockaddr_in target {};
    std::vector<std::string> lines;
};

/** An OSC time tag `seconds` from now. */
uint64_t timeTagIn (double seconds)
{
    const auto since1970 = std::chrono::duration<double> (std::chrono::system_clock::now().time_since_epoch()).count() + seconds;
    const double since1900 = since1970 + 2208988800.0;
    const auto whole = (uint64_t) since1900;
    return (whole << 32) | (uint64_t) ((since1900 - (double) whole) * 4294967296.0);
}

// A datagram of bundles held for later, each asking about every value of every object, from
// another computer (an address of a network namespace of the test's own: see
// private-network.sh): it gets no more answers, and no more bytes, than the same datagram with
// every bundle due at once. Run by CTest in that namespace.
TEST_F (OscHostTest, DISABLED_HeldBundlesFromAnotherComputerGetNoMoreAnswers)
{
    const char* address = std::getenv ("CORVANE_PRIVATE_ADDRESS");
    ASSERT_NE (address, nullptr);
    OtherComputer other (address), thisComputer ("127.0.0.1");
    ASSERT_TRUE (other.bound) << "cannot bind " << address << ":" << replyPort;
    ASSERT_TRUE (thisComputer.bound) << "cannot bind 127.0.0.1:" << replyPort;

    writeSettingsFile (std::to_string (port), "", "0.0.0.0");
    openInstances();

    const auto question = osc::padded ("/adm/obj/*/*") + osc::padded (",");
    const auto datagram = [&question] (bool timed)
    {
        std::vector<std::string> bundles;
        for (int i = 0; i < 16; ++i)
            bundles.push_back (osc::bundle ({ question }, timed ? timeTagIn (0.3 + 0.1 * i) : 1));
        return osc::bundle (bundles);
    };

    // Everything the datagram asked has been answered once the endpoint has counted its sixteen
    // questions and answered a question of this computer's after them.
    int counted = 0, asked = 0;
    const auto answersTo = [&] (const std::string& bytes)
    {
        other.send (port, bytes);
        counted += 16;
        const auto status = statusAfter (thisComputer, port, counted, asked);
        EXPECT_EQ (status.substr (0, status.find (' ')), std::to_string (counted));
        statusAfter (thisComputer, port, counted, asked);
        return other.takeAnswers();
    };

    ASSERT_EQ (datagram (true).size(), datagram (false).size());
    const auto atOnce = answersTo (datagram (false));
    const auto held = answersTo (datagram (true));

    EXPECT_GE (atOnce.first, 1);
    EXPECT_LE (held.first, atOnce.first);
    EXPECT_LE (held.second, atOnce.second);
    EXPECT_LE (held.second, (int) datagram (true).size() + 64) << "beyond its first answer, no more bytes than it sent";
    std::printf ("at once: %d answers, %d bytes; held: %d answers, %d bytes; datagram %d bytes\n", atOnce.first, atOnce.second, held.first, held.second, (int) datagram (true).size());
}

// A name service that never answers, for the feedback host's name: run by CTest in a mount
// namespace of its own whose resolver points at a silent port (see CMakeLists.txt).
TEST_F (OscHostTest, DISABLED_AFeedbackNameThatIsNeverAnsweredHoldsUpNothing)
{
    const char* silent = std::getenv ("CORVANE_SILENT_NAME_SERVER");
    ASSERT_NE (silent, nullptr);

    // The name server's address, bound and never read: questions to it wait for ever.
    const int server = socket (AF_INET, SOCK_DGRAM, 0);
    sockaddr_in address {};
    address.sin_family = AF_INET;
    address.sin_port = htons (53);
    inet_pton (AF_INET, silent, &address.sin_addr);
    ASSERT_EQ (bind (server, (sockaddr*) &address, sizeof (address)), 0) << "cannot bind " << silent << ":53";

    writeSettings ("studio-pc.example:9000");
    openInstances();

    // Messages keep arriving while the lookup waits, however many come.
    for (int i = 0; i < 500; ++i)
        sendRaw (port, oscMessage ("/adm/obj/1/w", 0.001f * (float) i));
    EXPECT_TRUE (waitFor ([&]
                          { return std::abs (effects[0]->getParameter (effects[0], 3) - 0.499f) < 1e-6f; }));
    std::this_thread::sleep_for (1s);
    sendRaw (port, oscMessage ("/adm/obj/1/w", 0.25f));
    EXPECT_TRUE (waitFor ([&]
                          { return effects[0]->getParameter (effects[0], 3) == 0.25f; }));

    // Closing the last instance closes the endpoint at once; the lookup is left to itself.
    std::atomic<bool> closed { false };
    std::thread closer ([&]
                        { closeInstances();
                          closed = true; });
    EXPECT_TRUE (waitFor ([&]
                          { return closed.load(); },
                          5000ms));
    closer.join();
    EXPECT_TRUE (canBind (port));
    close (server);
}
} // namespace
