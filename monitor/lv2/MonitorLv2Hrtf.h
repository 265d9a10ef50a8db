// Corvane - first-order ambisonic panner
// Copyright (C) 2026 Kestrune
// SPDX-License-Identifier: GPL-3.0-or-later

#pragma once

#include "encoder/RelaxedAtomic.h"
#include "monitor/MonitorEngine.h"
#include "monitor/hrtf/HrtfLoader.h"
#include "monitor/lv2/MonitorLv2PathMailbox.h"

#include <lv2/worker/worker.h>

#include <semaphore.h>

#include <atomic>
#include <cstdint>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

namespace corvane::monitor::lv2
{

/** The HRTF of one instance in an LV2 host: the file the host's property names, read and
    designed away from the audio thread, and the path in use told back to the host.

    The audio thread hands the newest chosen path to a job that gives it to the loader, and
    learns the path in use from the same job whenever the loader's status changes (its version).
    The job runs in a host's worker (work:schedule) when given one, otherwise on a thread of ours
    that the audio thread wakes through a semaphore (sem_post takes no lock). The plug-in gives
    it none: a host may run a worker's job after the instance is gone.

    Threads: choose, askForPath, update, shouldTell, getPathInUse and told on the audio thread
    (they never allocate, lock or wait); work on the host's worker (or our thread); the rest on
    any other thread but the audio thread. restore and useFile win over a choice run made before
    them that the job has not yet given to the loader.
*/
class MonitorLv2Hrtf
{
public:
    /** worker: the host's, or null for a thread of ours. */
    MonitorLv2Hrtf (MonitorEngine& engine, double sampleRate, const LV2_Worker_Schedule* worker);
    ~MonitorLv2Hrtf();

    MonitorLv2Hrtf (const MonitorLv2Hrtf&) = delete;
    MonitorLv2Hrtf& operator= (const MonitorLv2Hrtf&) = delete;

    //==============================================================================
    /** A path the host set (length bytes without the NUL; empty for the built-in set). Of
        choices made before the job takes one, the newest is the one loaded. */
    void choose (const char* path, uint32_t length) noexcept;

    /** The host asked for the path in use: it is told as soon as it is known. */
    void askForPath() noexcept { tellDue = true; }

    /** Hands the job what waits for it and takes what it sent back; once per run at least. */
    void update() noexcept;

    /** Whether the host is to be told the path in use: after it changed and the loader is done
        with every choice handed to it, or when the host asked. */
    bool shouldTell() const noexcept { return tellDue && known; }
    const MonitorLv2PathMailbox::Letter& getPathInUse() const noexcept { return inUse; }
    void told() noexcept { tellDue = false; }

    //==============================================================================
    /** The job: gives the loader the newest choice and sends back the path in use. */
    void work();

    //==============================================================================
    /** What a project keeps (HrtfLoader::save): empty for the built-in set. */
    std::vector<unsigned char> save() const { return loader.save(); }

    /** A project's HRTF, at once (null: the built-in set). */
    void restore (const HrtfStateChunk* chunk);

    /** A file named other than through run (a project's path without usable filters, the
        user's default set): read and designed. */
    void useFile (const std::string& path);

    /** Flags of the letters the job sends back. */
    enum : uint32_t
    {
        loaderIdle = 1, // nothing under way: a change the host may be told
        pathFits = 2    // the path in use fitted the letter (else the path known before stays)
    };

private:
    /** A project restored since the choice waiting was made: the choice is not to replace it. */
    void forgetChoicesBeforeRestore() noexcept;
    void wake() noexcept;
    void discardChoices();
    void runThread();

    HrtfLoader loader;
    const LV2_Worker_Schedule* const worker;

    MonitorLv2PathMailbox choices; // audio thread -> job
    MonitorLv2PathMailbox news;    // job -> audio thread

    // Audio thread only.
    MonitorLv2PathMailbox::Letter waiting; // the newest choice, while the box is full
    bool hasWaiting = false;
    MonitorLv2PathMailbox::Letter inUse, arrived;
    bool known = false, tellDue = false, asked = false, asking = false, needsWake = false;
    uint64_t askedVersion = 0;
    uint32_t handed = 0; // choices put in the box
    uint32_t seenRestores = 0;

    // The job's and restore's, under jobLock: one of them at a time takes choices and gives
    // the loader its orders.
    std::mutex jobLock;
    uint32_t taken = 0; // choices taken from the box (loaded or discarded)

    std::atomic<bool> newsWanted { false }; // orders the audio thread's take of news before the job's put
    RelaxedAtomic<uint32_t> restores { 0 };

    // Without the host's worker.
    sem_t semaphore {};
    bool hasSemaphore = false;
    RelaxedAtomic<bool> quitting { false };
    std::thread thread;
};

} // namespace corvane::monitor::lv2
