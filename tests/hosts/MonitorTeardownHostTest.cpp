// Corvane - first-order ambisonic panner
// Copyright (C) 2026 Kestrune
// SPDX-License-Identifier: GPL-3.0-or-later

// Corvane Monitor's VST 2 library in a host that lets go of an instance from inside its own
// parameter callback (suspends it, or suspends and closes it) while a head tracker's message
// turns the head, with another instance beside it. The instance must stop at once: the host
// hears nothing more of the message for it, the other is still served, nothing waits for a lock
// of the instance that the host's call holds, and nothing touches freed memory (the test also
// runs under AddressSanitizer).

#include <gtest/gtest.h>

#include "MonitorSettingsFolder.h"
#include "../OscBytes.h"
#include "Loopback.h"
#include "SharedLibrary.h"

#include <sys/stat.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <cstdlib>
#include <fstream>
#include <mutex>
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
namespace osc = corvane::test::osc;
using namespace std::chrono_literals;

enum class LetGo
{
    suspends,
    closes
};

/** What the host heard and does: the first notification for the chosen instance lets go of it. */
struct Host
{
    std::mutex lock;
    AEffect* chosen = nullptr;
    LetGo how = LetGo::suspends;
    bool hasLetGo = false;
    std::vector<int> chosenHeard, otherHeard; // parameter indices, in order
};

Host host;

VstIntPtr VSTCALLBACK hostCallback (AEffect* effect, VstInt32 opcode, VstInt32 index, VstIntPtr, void*, float)
{
    switch (opcode)
    {
        case audioMasterVersion:
            return kVstVersion;
        case audioMasterAutomate:
        {
            bool letGoNow = false;

            {
                const std::lock_guard<std::mutex> guard (host.lock);
                (effect == host.chosen ? host.chosenHeard : host.otherHeard).push_back (index);
                letGoNow = effect == host.chosen && !host.hasLetGo;
                host.hasLetGo = host.hasLetGo || letGoNow;
            }

            // As hosts do when a track is removed: suspend, then close, inside the callback.
            if (letGoNow)
            {
                effect->dispatcher (effect, effMainsChanged, 0, 0, nullptr, 0.0f);

                if (host.how == LetGo::closes)
                    effect->dispatcher (effect, effClose, 0, 0, nullptr, 0.0f);
            }

            return 1;
        }
        case audioMasterBeginEdit:
        case audioMasterEndEdit:
        case audioMasterIOChanged:
            return 1;
        case audioMasterGetSampleRate:
            return 48000;
        case audioMasterGetBlockSize:
            return 512;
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

AEffect* openMonitor()
{
    auto* effect = entryPoint() (hostCallback);
    if (effect == nullptr)
        return nullptr;
    effect->dispatcher (effect, effOpen, 0, 0, nullptr, 0.0f);
    effect->dispatcher (effect, effSetSampleRate, 0, 0, nullptr, 48000.0f);
    effect->dispatcher (effect, effSetBlockSize, 0, 512, nullptr, 0.0f);
    effect->dispatcher (effect, effMainsChanged, 0, 1, nullptr, 0.0f);
    return effect;
}

void closeMonitor (AEffect* effect)
{
    effect->dispatcher (effect, effMainsChanged, 0, 0, nullptr, 0.0f);
    effect->dispatcher (effect, effClose, 0, 0, nullptr, 0.0f);
}

template<typename Condition>
bool eventually (Condition condition)
{
    const auto deadline = std::chrono::steady_clock::now() + 10s;
    while (!condition())
    {
        if (std::chrono::steady_clock::now() > deadline)
            return false;
        std::this_thread::sleep_for (2ms);
    }
    return true;
}

size_t heardByOther()
{
    const std::lock_guard<std::mutex> guard (host.lock);
    return host.otherHeard.size();
}

class MonitorTeardownHostTest : public ::testing::TestWithParam<LetGo>
{
protected:
    void SetUp() override
    {
        ASSERT_NE (entryPoint(), nullptr) << corvane::test::lastLibraryError();
        ASSERT_TRUE (settings.isMade());
        port = corvane::test::freePort();
        settings.write (true, port);
    }

    void TearDown() override { ASSERT_TRUE (settings.remove()); }

    corvane::test::MonitorSettingsFolder settings { "/tmp/corvane-monitor-teardown-XXXXXX" };
    int port = 0;
};

TEST_P (MonitorTeardownHostTest, AnInstanceLetGoInsideItsNotificationHearsNoMore)
{
    {
        const std::lock_guard<std::mutex> guard (host.lock);
        host.chosen = nullptr;
        host.how = GetParam();
        host.hasLetGo = false;
        host.chosenHeard.clear();
        host.otherHeard.clear();
    }

    // The instance beside it keeps the framework's message thread alive while the other goes.
    AEffect* other = openMonitor();
    AEffect* chosen = openMonitor();
    ASSERT_NE (other, nullptr);
    ASSERT_NE (chosen, nullptr);

    {
        const std::lock_guard<std::mutex> guard (host.lock);
        host.chosen = chosen;
    }

    // Each message moves all three angles: three notifications for each instance.
    corvane::test::sendRaw (port, osc::floats ("/SceneRotator/ypr", { 30.0f, 10.0f, -5.0f }));
    ASSERT_TRUE (eventually ([]
                             { return heardByOther() >= 3; }));

    // The next message is applied on the same thread after the first: by the time the other has
    // heard of it, the chosen one has heard all it ever will of the first.
    corvane::test::sendRaw (port, osc::floats ("/SceneRotator/ypr", { -40.0f, 20.0f, 15.0f }));
    ASSERT_TRUE (eventually ([]
                             { return heardByOther() >= 6; }));

    {
        const std::lock_guard<std::mutex> guard (host.lock);
        ASSERT_TRUE (host.hasLetGo);

        // Of the first message only yaw, in whose notification the host let go. A closed
        // instance hears nothing more; a suspended one is still the host's and follows the next.
        const std::vector<int> expected = GetParam() == LetGo::closes ? std::vector<int> { 0 } : std::vector<int> { 0, 0, 1, 2 };
        EXPECT_EQ (host.chosenHeard, expected);
        EXPECT_EQ (host.otherHeard.size(), 6u);
    }

    if (GetParam() == LetGo::suspends)
        closeMonitor (chosen);

    closeMonitor (other);
}

INSTANTIATE_TEST_SUITE_P (Hosts, MonitorTeardownHostTest, ::testing::Values (LetGo::suspends, LetGo::closes), [] (const auto& info)
                          { return info.param == LetGo::closes ? "Closes" : "Suspends"; });

} // namespace
