// Corvane - first-order ambisonic panner
// Copyright (C) 2026 Kestrune
// SPDX-License-Identifier: GPL-3.0-or-later

#pragma once

#include <chrono>
#include <condition_variable>
#include <functional>
#include <mutex>
#include <thread>

/** A thread that runs one round of work every period until it is stopped: what keeps a process
    in the shared scene (its heartbeat, its publishing and reading) whatever its message thread
    is doing. Start and stop from any thread but the round's own.
*/
class SceneRoundThread
{
public:
    explicit SceneRoundThread (std::chrono::milliseconds period) : roundPeriod (period) {}
    ~SceneRoundThread() { stop(); }

    SceneRoundThread (const SceneRoundThread&) = delete;
    SceneRoundThread& operator= (const SceneRoundThread&) = delete;

    /** Starts the rounds unless they run already. */
    void start (std::function<void()> round);

    /** Returns once the round under way, if any, has ended and no other will start. */
    void stop();

private:
    const std::chrono::milliseconds roundPeriod;
    std::mutex lock;
    std::condition_variable wake;
    bool stopping = false;
    std::thread thread;
};
