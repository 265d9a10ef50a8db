// Corvane - first-order ambisonic panner
// Copyright (C) 2026 Kestrune
// SPDX-License-Identifier: GPL-3.0-or-later

// The scene of the whole computer across real processes: a VST 2 host of ours renders an
// instance in a process of its own; this process, as another Corvane process's scene window
// does, sees its source in the shared scene, moves it, hears the move in the host's rendered
// B-format, and sees the source go when the host is killed.

#include "scene/SharedSceneSegment.h"
#include "scene/SharedSceneView.h"

#include <gtest/gtest.h>

#include <cerrno>
#include <cmath>
#include <chrono>
#include <csignal>
#include <cstdlib>
#include <fcntl.h>
#include <mutex>
#include <spawn.h>
#include <string>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>

extern char** environ;

namespace
{
/** The host, its standard output read on a thread of the test's own. */
class PeerHost
{
public:
    explicit PeerHost (float azimuth)
    {
        int pipeEnds[2];

        if (pipe (pipeEnds) != 0)
            return;

        posix_spawn_file_actions_t actions;
        posix_spawn_file_actions_init (&actions);
        posix_spawn_file_actions_adddup2 (&actions, pipeEnds[1], STDOUT_FILENO);
        posix_spawn_file_actions_addclose (&actions, pipeEnds[0]);

        const auto azimuthText = std::to_string (azimuth);
        char* arguments[] = { const_cast<char*> (CORVANE_SCENE_PEER_HOST), const_cast<char*> (CORVANE_VST2_LIBRARY),
                              const_cast<char*> (azimuthText.c_str()), const_cast<char*> ("120"), nullptr };

        if (posix_spawn (&pid, CORVANE_SCENE_PEER_HOST, &actions, nullptr, arguments, environ) != 0)
            pid = 0;

        posix_spawn_file_actions_destroy (&actions);
        close (pipeEnds[1]);
        output = pipeEnds[0];
        reader = std::thread ([this] { readAll(); });
    }

    ~PeerHost()
    {
        kill();

        if (reader.joinable())
            reader.join();

        if (output >= 0)
            close (output);
    }

    bool isRunning() const { return pid > 0; }
    pid_t processId() const { return pid; }

    void kill()
    {
        if (pid > 0)
        {
            ::kill (pid, SIGKILL);
            waitpid (pid, nullptr, 0);
            pid = 0;
        }
    }

    /** The last direction the host said its rendered B-format points to, or NaN. */
    double lastHeard() const
    {
        const std::lock_guard<std::mutex> guard (lock);
        const auto at = said.rfind ("heard ");
        return at == std::string::npos ? std::nan ("") : std::atof (said.c_str() + at + 6);
    }

    std::string everythingSaid() const
    {
        const std::lock_guard<std::mutex> guard (lock);
        return said;
    }

private:
    void readAll()
    {
        char buffer[256];

        for (ssize_t got; (got = read (output, buffer, sizeof buffer)) > 0 || (got < 0 && errno == EINTR);)
        {
            if (got > 0)
            {
                const std::lock_guard<std::mutex> guard (lock);
                said.append (buffer, (size_t) got);
            }
        }
    }

    pid_t pid = 0;
    int output = -1;
    std::thread reader;
    mutable std::mutex lock;
    std::string said;
};

template<typename Condition>
bool waitUntil (Condition condition)
{
    // A generous limit, only so that a broken build does not hang.
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds (60);

    while (!condition())
    {
        if (std::chrono::steady_clock::now() > deadline)
            return false;

        std::this_thread::sleep_for (std::chrono::milliseconds (5));
    }

    return true;
}

class ScenePeerAudio : public ::testing::Test
{
protected:
    void SetUp() override
    {
        // A scene of the test's own, for the host too (it inherits the environment).
        setenv ("CORVANE_SCENE_GROUP", group.c_str(), 1);
        segment = std::make_unique<SharedSceneSegment> (group);
        ASSERT_TRUE (segment->isOpen()) << segment->getProblem();
        view = std::make_unique<SharedSceneView> (segment->data(), segment->size());
        view->prepare();
    }

    void TearDown() override { SharedSceneSegment::removeGroup (group); }

    std::vector<SharedSource> sourcesOf (pid_t process)
    {
        std::vector<SharedSource> all, found;
        view->read (SharedSceneSegment::nowMs(), {}, all);

        for (const auto& source : all)
            if (source.processId == (std::uint32_t) process)
                found.push_back (source);

        return found;
    }

    const std::string group = "peer-audio-" + std::to_string (getpid());
    std::unique_ptr<SharedSceneSegment> segment;
    std::unique_ptr<SharedSceneView> view;
};
} // namespace

TEST_F (ScenePeerAudio, AMoveFromAnotherProcessIsHeardInTheHostsAudioAndAKilledHostLeaves)
{
    PeerHost host (0.25f); // 90 degrees to the left
    ASSERT_TRUE (host.isRunning());

    std::vector<SharedSource> seen;
    ASSERT_TRUE (waitUntil ([&] { seen = sourcesOf (host.processId()); return seen.size() == 1 && seen[0].azimuth == 0.25f; }))
        << "the host said:\n" << host.everythingSaid();
    ASSERT_TRUE (waitUntil ([&] { return std::abs (host.lastHeard() - 90.0) < 0.5; })) << host.everythingSaid();

    // Moved from here, as another process's scene window moves it: the host's audio follows.
    ASSERT_TRUE (view->requestMove (seen[0].slot, seen[0].id, 0.75f, 0.5f, MoveRequest::last));
    EXPECT_TRUE (waitUntil ([&] { return std::abs (host.lastHeard() + 90.0) < 0.5; })) << host.everythingSaid();
    EXPECT_TRUE (waitUntil ([&] { seen = sourcesOf (host.processId()); return seen.size() == 1 && seen[0].azimuth == 0.75f; }));

    // Killed, it stops beating: its source is shown nowhere from then on.
    const auto id = seen[0].processId;
    host.kill();
    EXPECT_TRUE (waitUntil ([&] { return sourcesOf ((pid_t) id).empty(); }));
}
