// Corvane - first-order ambisonic panner
// Copyright (C) 2026 Kestrune
// SPDX-License-Identifier: GPL-3.0-or-later

// The scene of the computer on Windows, seen from a process of its own: the named mapping that
// every Corvane process of the user shares, and a host in another process (scene_peer_host,
// with Corvane.dll in it) whose source this one sees, moves and sees go when the host is killed.
// The scene is the group that CORVANE_SCENE_GROUP names, inherited by the host.

#include <gtest/gtest.h>

#include "scene/SharedSceneSegment.h"
#include "scene/SharedSceneView.h"

#ifndef NOMINMAX
    #define NOMINMAX
#endif
#define WIN32_LEAN_AND_MEAN
#include <windows.h>

#include <cmath>
#include <cstdlib>
#include <functional>
#include <memory>
#include <sstream>
#include <string>
#include <vector>

namespace
{
constexpr DWORD longestWaitMs = 120000; // a loaded machine's Wine starts a process slowly
constexpr DWORD hostLifetimeSeconds = 280;

std::string sceneGroup()
{
    return SharedSceneSegment::groupFromEnvironment();
}

/** Polls until the condition holds or the limit is reached; whether it held. */
bool waitUntil (const std::function<bool()>& condition, DWORD limitMs = longestWaitMs)
{
    const auto start = GetTickCount64();

    while (!condition())
    {
        if (GetTickCount64() - start > limitMs)
            return false;

        Sleep (20);
    }

    return true;
}

/** scene_peer_host in a process of its own, its standard output read through a pipe. Killed
    when it goes, whatever happened. */
class PeerHost
{
public:
    explicit PeerHost (float azimuth)
    {
        SECURITY_ATTRIBUTES inheritable { sizeof (SECURITY_ATTRIBUTES), nullptr, TRUE };
        HANDLE write = nullptr;

        if (!CreatePipe (&output, &write, &inheritable, 0))
            return;

        SetHandleInformation (output, HANDLE_FLAG_INHERIT, 0);

        STARTUPINFOA startup {};
        startup.cb = sizeof startup;
        startup.dwFlags = STARTF_USESTDHANDLES;
        startup.hStdInput = GetStdHandle (STD_INPUT_HANDLE);
        startup.hStdOutput = write;
        startup.hStdError = GetStdHandle (STD_ERROR_HANDLE);

        std::ostringstream command;
        command << '"' << CORVANE_SCENE_PEER_HOST << "\" \"" << CORVANE_DLL << "\" " << azimuth << ' ' << hostLifetimeSeconds;
        std::string line = command.str();

        // In a job that ends it when this process ends, however that happens, so that a test
        // that crashed leaves no host behind for Wine to wait for.
        job = CreateJobObjectA (nullptr, nullptr);
        JOBOBJECT_EXTENDED_LIMIT_INFORMATION limits {};
        limits.BasicLimitInformation.LimitFlags = JOB_OBJECT_LIMIT_KILL_ON_JOB_CLOSE;

        if (job != nullptr)
            SetInformationJobObject (job, JobObjectExtendedLimitInformation, &limits, sizeof limits);

        if (CreateProcessA (nullptr, &line[0], nullptr, nullptr, TRUE, CREATE_SUSPENDED, nullptr, nullptr, &startup, &process))
        {
            if (job != nullptr)
                AssignProcessToJobObject (job, process.hProcess);

            ResumeThread (process.hThread);
            CloseHandle (process.hThread);
        }
        else
        {
            process = {};
        }

        CloseHandle (write);
    }

    ~PeerHost()
    {
        kill();

        if (output != nullptr)
            CloseHandle (output);

        if (job != nullptr)
            CloseHandle (job);
    }

    bool isRunning() const { return process.hProcess != nullptr; }
    std::uint32_t processId() const { return (std::uint32_t) process.dwProcessId; }

    void kill()
    {
        if (process.hProcess == nullptr)
            return;

        TerminateProcess (process.hProcess, 9);
        WaitForSingleObject (process.hProcess, longestWaitMs);
        CloseHandle (process.hProcess);
        process = {};
    }

    /** Whether it has said this line so far; reads what it said meanwhile. */
    bool hasSaid (const std::string& line)
    {
        DWORD available = 0;

        while (output != nullptr && PeekNamedPipe (output, nullptr, 0, nullptr, &available, nullptr) && available > 0)
        {
            char buffer[512];
            DWORD got = 0;

            if (!ReadFile (output, buffer, std::min<DWORD> (available, sizeof buffer), &got, nullptr) || got == 0)
                break;

            said.append (buffer, got);
        }

        return said.find (line + "\n") != std::string::npos || said.find (line + "\r\n") != std::string::npos;
    }

    const std::string& everythingSaid() const { return said; }

private:
    PROCESS_INFORMATION process {};
    HANDLE output = nullptr, job = nullptr;
    std::string said;
};

/** The shared scene as this process sees it: the group's segment, ready for use. */
class ScenePeersTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        group = sceneGroup();
        ASSERT_FALSE (group.empty() || group == "off") << "CORVANE_SCENE_GROUP names no scene of the test's own";

        segment = std::make_unique<SharedSceneSegment> (group);
        ASSERT_TRUE (segment->isOpen()) << segment->getProblem();
        view = std::make_unique<SharedSceneView> (segment->data(), segment->size());
        ASSERT_EQ (view->prepare(), SharedSceneView::State::ready);
    }

    /** The sources of one process, as a read finds them now. */
    std::vector<SharedSource> sourcesOf (std::uint32_t processId)
    {
        std::vector<SharedSource> all, found;
        view->read (SharedSceneSegment::nowMs(), {}, all);

        for (const auto& source : all)
            if (source.processId == processId)
                found.push_back (source);

        return found;
    }

    std::string group;
    std::unique_ptr<SharedSceneSegment> segment;
    std::unique_ptr<SharedSceneView> view;
};

TEST_F (ScenePeersTest, SeesMovesAndLosesTheSourceOfAHostInAnotherProcess)
{
    PeerHost host (0.25f);
    ASSERT_TRUE (host.isRunning()) << "cannot start " << CORVANE_SCENE_PEER_HOST << " (error " << GetLastError() << ")";

    std::vector<SharedSource> seen;
    const bool appeared = waitUntil ([&]
                                     {
                                         seen = sourcesOf (host.processId());
                                         return seen.size() == 1 && seen[0].azimuth == 0.25f; });
    host.hasSaid ("ready");
    ASSERT_TRUE (appeared) << seen.size() << " sources of the host; it said:\n"
                           << host.everythingSaid();

    const auto source = seen[0];
    EXPECT_EQ (source.processName, "scene_peer_host");
    EXPECT_EQ (source.objectNumber, 1u);
    EXPECT_EQ (source.flags & sharedscene::flag::present, sharedscene::flag::present);
    EXPECT_EQ (source.flags & sharedscene::flag::movable, sharedscene::flag::movable) << "a prepared instance takes moves";

    // A move asked for from here: the host's message loop applies it, inside a gesture, and
    // tells the host of it as a change from the plug-in's side.
    ASSERT_TRUE (view->requestMove (source.slot, source.id, 0.75f, 0.5f, MoveRequest::last));
    EXPECT_TRUE (waitUntil ([&]
                            { return host.hasSaid ("automate 0 0.750000"); }))
        << "the host said:\n"
        << host.everythingSaid();

    const auto& said = host.everythingSaid();
    const auto moved = said.find ("automate 0 0.750000");
    EXPECT_LT (said.find ("begin 0"), moved);
    EXPECT_TRUE (waitUntil ([&]
                            { return host.hasSaid ("end 0"); }));

    EXPECT_TRUE (waitUntil ([&]
                            {
                                seen = sourcesOf (host.processId());
                                return seen.size() == 1 && seen[0].azimuth == 0.75f; }))
        << "the scene does not show the move";

    // Gone without letting its slot go: the heartbeat stops, and the source is shown nowhere.
    host.kill();
    EXPECT_TRUE (waitUntil ([&]
                            { return sourcesOf (source.processId).empty(); }));
}

//==============================================================================
/** Someone else's mapping under the scene's name, of a size Corvane does not give it. */
struct MappingSize
{
    const char* name;
    DWORD bytes;
    bool opens;
    SharedSceneView::State state;
};

class SceneMappingSizeTest : public ::testing::TestWithParam<MappingSize>
{
};

TEST_P (SceneMappingSizeTest, UsesOnlyAMappingTheLayoutFits)
{
    const auto group = sceneGroup() + "-size";
    const auto name = SharedSceneSegment::nameFor (group);
    HANDLE existing = CreateFileMappingA (INVALID_HANDLE_VALUE, nullptr, PAGE_READWRITE, 0, GetParam().bytes, name.c_str());
    ASSERT_NE (existing, nullptr) << GetLastError();
    ASSERT_NE (GetLastError(), (DWORD) ERROR_ALREADY_EXISTS) << "a mapping of an earlier case is still there";

    {
        SharedSceneSegment segment (group);
        ASSERT_EQ (segment.isOpen(), GetParam().opens) << segment.getProblem();

        if (segment.isOpen())
        {
            EXPECT_GE (segment.size(), (size_t) GetParam().bytes);
            EXPECT_LT (segment.size(), (size_t) GetParam().bytes + 65536) << "no more than its last page";

            SharedSceneView view (segment.data(), segment.size());
            EXPECT_EQ (view.prepare(), GetParam().state);

            // One the layout does not fit is left as it was.
            if (GetParam().state != SharedSceneView::State::ready)
                EXPECT_EQ (static_cast<const sharedscene::Header*> (segment.data())->magicWord.load(), 0u);
        }
        else
        {
            EXPECT_FALSE (segment.getProblem().empty());
        }
    }

    CloseHandle (existing);
}

INSTANTIATE_TEST_SUITE_P (Sizes,
                          SceneMappingSizeTest,
                          ::testing::Values (MappingSize { "OnePage", 4096, true, SharedSceneView::State::unrecognised },
                                             MappingSize { "WholePagesShortOfTheLayout", (DWORD) (sharedscene::segmentBytes / 4096 * 4096), true, SharedSceneView::State::unrecognised },
                                             MappingSize { "ExactlyTheLayout", (DWORD) sharedscene::segmentBytes, true, SharedSceneView::State::ready },
                                             MappingSize { "LargerThanTheLayout", 1u << 20, true, SharedSceneView::State::ready },
                                             MappingSize { "LargerThanAnyScene", 128u << 20, false, SharedSceneView::State::unrecognised }),
                          [] (const auto& info)
                          { return std::string (info.param.name); });

TEST (SceneName, CarriesTheUsersIdInTheSessionsNamespace)
{
    const auto name = SharedSceneSegment::nameFor ("");
    EXPECT_EQ (name.rfind ("Local\\corvane-scene-S-1-", 0), 0u) << name;
    EXPECT_EQ (SharedSceneSegment::nameFor ("abc"), name + "-abc");
    EXPECT_EQ (name.find_first_of (" \\/", sizeof "Local\\" - 1), std::string::npos) << name;

    SharedSceneSegment unnamed ("no name!");
    EXPECT_FALSE (unnamed.isOpen());
    EXPECT_FALSE (unnamed.getProblem().empty());
    EXPECT_EQ (SharedSceneSegment::currentProcessName(), "scene_peers_test");
}

TEST (SceneName, SharesNothingWhenOff)
{
    SharedSceneSegment off ("off");
    EXPECT_FALSE (off.isOpen());
    EXPECT_TRUE (off.getProblem().empty());
}
} // namespace
