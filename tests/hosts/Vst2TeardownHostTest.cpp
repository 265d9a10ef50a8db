// Corvane - first-order ambisonic panner
// Copyright (C) 2026 Kestrune
// SPDX-License-Identifier: GPL-3.0-or-later

// A VST 2 host that closes an instance from inside its own parameter callback (suspend, then
// effClose, in audioMasterBeginEdit, audioMasterAutomate or audioMasterEndEdit) while the scene
// window drags the instance's source or remote control changes it, with another instance beside
// it or as the last one. The plug-in must stop at once: the host hears nothing more about the
// closed instance, the others are still served, and nothing touches freed memory (the test also
// runs under AddressSanitizer). It loads a test build of the VST 2 module that also exports what
// a user does in the scene and through remote control (Vst2TeardownHooks.cpp).

#include <gtest/gtest.h>

#include "SharedLibrary.h"

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdlib>
#include <functional>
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

/** The module and what it exports, loaded once for the whole run, as hosts keep a library. */
struct Module
{
    Module()
    {
        library = corvane::test::openLibrary (CORVANE_VST2_TEST_MODULE);

        if (library == nullptr)
            return;

        using corvane::test::findFunction;
        pluginMain = findFunction<AEffect* (*) (audioMasterCallback)> (library, "VSTPluginMain");
        hostDrivesEvents = findFunction<void (*)()> (library, "corvaneTestHostDrivesEvents");
        hostStopsDrivingEvents = findFunction<void (*)()> (library, "corvaneTestHostStopsDrivingEvents");
        deliverEvents = findFunction<void (*)()> (library, "corvaneTestDeliverEvents");
        instances = findFunction<int (*)()> (library, "corvaneTestInstances");
        sceneWindowExists = findFunction<bool (*)()> (library, "corvaneTestSceneWindowExists");
        dragScene = findFunction<bool (*)()> (library, "corvaneTestDragScene");
        remoteChange = findFunction<void (*) (float, float)> (library, "corvaneTestRemoteChange");
    }

    bool isComplete() const
    {
        return pluginMain != nullptr && hostDrivesEvents != nullptr && hostStopsDrivingEvents != nullptr && deliverEvents != nullptr && instances != nullptr && sceneWindowExists != nullptr && dragScene != nullptr && remoteChange != nullptr;
    }

    void* library = nullptr;
    AEffect* (*pluginMain) (audioMasterCallback) = nullptr;
    void (*hostDrivesEvents)() = nullptr;
    void (*hostStopsDrivingEvents)() = nullptr;
    void (*deliverEvents)() = nullptr;
    int (*instances)() = nullptr;
    bool (*sceneWindowExists)() = nullptr;
    bool (*dragScene)() = nullptr;
    void (*remoteChange) (float, float) = nullptr;
};

Module& module()
{
    static Module loaded;
    return loaded;
}

/** One notification the host heard. */
struct Heard
{
    AEffect* effect;
    VstInt32 opcode;
    VstInt32 index;
};

/** Suspends and closes an instance, as a host does. */
void close (AEffect* effect)
{
    effect->dispatcher (effect, effMainsChanged, 0, 0, nullptr, 0.0f);
    effect->dispatcher (effect, effClose, 0, 0, nullptr, 0.0f);
}

/** The host: hears every notification and closes one instance at the one it was told, right
    there or through closeElsewhere (which may hand the close to another thread). */
struct Host
{
    std::vector<Heard> heard;
    AEffect* toClose = nullptr;
    size_t closeAtNotification = 0; // of toClose's notifications, counted from 1
    bool closed = false;
    std::function<void (AEffect*)> closeElsewhere;

    size_t notificationsOf (const AEffect* effect) const
    {
        return (size_t) std::count_if (heard.begin(), heard.end(), [effect] (const Heard& h)
                                       { return h.effect == effect; });
    }

    void hear (AEffect* effect, VstInt32 opcode, VstInt32 index)
    {
        heard.push_back ({ effect, opcode, index });

        if (effect != toClose || closed || notificationsOf (effect) != closeAtNotification)
            return;

        closed = true;

        if (closeElsewhere)
            closeElsewhere (effect);
        else
            close (effect);
    }
};

Host* host = nullptr;

VstIntPtr VSTCALLBACK hostCallback (AEffect* effect, VstInt32 opcode, VstInt32 index, VstIntPtr, void*, float)
{
    switch (opcode)
    {
        case audioMasterVersion:
            return kVstVersion;
        case audioMasterAutomate:
        case audioMasterBeginEdit:
        case audioMasterEndEdit:
            if (host != nullptr)
                host->hear (effect, opcode, index);
            return 1;
        default:
            return 0;
    }
}

/** What the user does, and the instances there are while they do it. */
struct Teardown
{
    const char* name;
    bool byScene;         // the scene's drag, else a remote change
    bool beside;          // another instance stays
    size_t notifications; // how many the user's action sends to a host that closes nothing
};

constexpr Teardown teardowns[] {
    { "SceneDragBesideAnother", true, true, 8 },
    { "SceneDragOfTheLastInstance", true, false, 8 },
    { "RemoteChangeBesideAnother", false, true, 6 },
    { "RemoteChangeOfTheLastInstance", false, false, 6 },
};

/** One case: the user's action, and the notification inside which the host closes the instance. */
struct Case
{
    Teardown teardown;
    size_t closeAt;
};

std::vector<Case> allCases()
{
    std::vector<Case> cases;

    for (const auto& teardown : teardowns)
        for (size_t at = 1; at <= teardown.notifications; ++at)
            cases.push_back ({ teardown, at });

    return cases;
}

/** A host with the module loaded, driving the plug-in's events on the test's thread. */
class Vst2TeardownHost : public ::testing::Test
{
protected:
    void SetUp() override
    {
        ASSERT_NE (module().library, nullptr) << corvane::test::lastLibraryError();
        ASSERT_TRUE (module().isComplete());

        host = &recorder;
        module().hostDrivesEvents();
    }

    void TearDown() override
    {
        for (auto* effect : open)
            if (!(recorder.closed && effect == recorder.toClose))
                close (effect);

        module().hostStopsDrivingEvents();
        host = nullptr;
    }

    AEffect* openInstance()
    {
        auto* effect = module().pluginMain (hostCallback);

        if (effect == nullptr)
            return nullptr;

        open.push_back (effect);
        effect->dispatcher (effect, effOpen, 0, 0, nullptr, 0.0f);
        effect->dispatcher (effect, effSetSampleRate, 0, 0, nullptr, 48000.0f);
        effect->dispatcher (effect, effSetBlockSize, 0, 512, nullptr, 0.0f);
        effect->dispatcher (effect, effMainsChanged, 0, 1, nullptr, 0.0f);
        return effect;
    }

    Host recorder;
    std::vector<AEffect*> open;
};

class Vst2Teardown : public Vst2TeardownHost, public ::testing::WithParamInterface<Case>
{
};

TEST_P (Vst2Teardown, TheInstanceClosedInsideTheCallbackHearsNothingMore)
{
    const auto [teardown, closeAt] = GetParam();

    // The scene drags the source in front, the newest instance's; remote control changes the
    // instances in the order they came, so the other one comes after the closed one there.
    AEffect* other = nullptr;

    if (teardown.beside && teardown.byScene)
        ASSERT_NE (other = openInstance(), nullptr);

    auto* target = openInstance();
    ASSERT_NE (target, nullptr);

    if (teardown.beside && !teardown.byScene)
        ASSERT_NE (other = openInstance(), nullptr);

    ASSERT_TRUE (module().sceneWindowExists());

    recorder.toClose = target;
    recorder.closeAtNotification = closeAt;

    if (teardown.byScene)
        EXPECT_EQ (module().dragScene(), teardown.beside);
    else
        module().remoteChange (0.5f, 0.6f);

    EXPECT_TRUE (recorder.closed);
    EXPECT_EQ (recorder.notificationsOf (target), closeAt);
    EXPECT_EQ (module().instances(), teardown.beside ? 1 : 0);
    EXPECT_EQ (module().sceneWindowExists(), teardown.beside);

    // Remote control goes on to the next instance with the whole change.
    if (other != nullptr)
        EXPECT_EQ (recorder.notificationsOf (other), teardown.byScene ? 0u : teardown.notifications);
}

INSTANTIATE_TEST_SUITE_P (Vst2Host, Vst2Teardown, ::testing::ValuesIn (allCases()), [] (const auto& info)
                          { return std::string (info.param.teardown.name) + "ClosedAtNotification" + std::to_string (info.param.closeAt); });

/** The host's other thread suspends and closes the instance while the message thread is inside
    the scene's call into it, in the host's callback, which waits for the suspend to return. The
    plug-in waits for its own code only, never for the host: the suspend returns while the
    callback waits, and the call stops when the callback returns. The close itself then waits in
    the framework's wrapper for the message thread to deliver its events. Deadlines of 10 s tell a
    deadlock from a slow machine. */
TEST_F (Vst2TeardownHost, ClosingOnAnotherThreadNeverWaitsForTheHostsCallback)
{
    using namespace std::chrono_literals;

    auto* target = openInstance();
    ASSERT_NE (target, nullptr);
    ASSERT_TRUE (module().sceneWindowExists());

    std::atomic<bool> suspended { false }, closedThere { false };
    bool suspendedWhileInCallback = false;
    std::thread closer;

    recorder.toClose = target;
    recorder.closeAtNotification = 1;
    recorder.closeElsewhere = [&] (AEffect* effect)
    {
        closer = std::thread ([&, effect]
                              {
                                  effect->dispatcher (effect, effMainsChanged, 0, 0, nullptr, 0.0f);
                                  suspended = true;
                                  effect->dispatcher (effect, effClose, 0, 0, nullptr, 0.0f);
                                  closedThere = true; });

        const auto deadline = std::chrono::steady_clock::now() + 10s;

        while (!suspended && std::chrono::steady_clock::now() < deadline)
            std::this_thread::sleep_for (1ms);

        suspendedWhileInCallback = suspended;
    };

    module().dragScene();
    EXPECT_TRUE (suspendedWhileInCallback);

    const auto deadline = std::chrono::steady_clock::now() + 10s;

    while (!closedThere && std::chrono::steady_clock::now() < deadline)
    {
        module().deliverEvents();
        std::this_thread::sleep_for (1ms);
    }

    if (!closedThere)
    {
        ADD_FAILURE() << "the close on the host's thread did not return within 10 s";
        std::quick_exit (1); // the closing thread cannot be joined
    }

    closer.join();
    EXPECT_EQ (recorder.notificationsOf (target), 1u);
    EXPECT_EQ (module().instances(), 0);
    EXPECT_FALSE (module().sceneWindowExists());
}
} // namespace
