// Corvane - first-order ambisonic panner
// Copyright (C) 2026 Kestrune
// SPDX-License-Identifier: GPL-3.0-or-later

#include "SceneRoundThread.h"

// Runs a callback on its own thread, waiting one period after each round ends, until stop() raises
// the flag both share under the lock and joins.
void SceneRoundThread::start (std::function<void()> round)
{
    const std::lock_guard<std::mutex> guard (lock);

    if (thread.joinable())
        return;

    stopping = false;
    thread = std::thread ([this, round = std::move (round)]
                          {
                              std::unique_lock<std::mutex> held (lock);

                              while (!stopping)
                              {
                                  // The round runs unlocked, so stop() can set the flag meanwhile;
                                  // the wait then returns at once.
                                  held.unlock();
                                  round();
                                  held.lock();
                                  wake.wait_for (held, roundPeriod, [this] { return stopping; });
                              } });
}

void SceneRoundThread::stop()
{
    // Joining happens outside the lock, which the ending thread must take again.
    std::thread finished;

    {
        const std::lock_guard<std::mutex> guard (lock);
        stopping = true;
        finished = std::move (thread);
    }

    wake.notify_all();

    if (finished.joinable())
        finished.join();
}
