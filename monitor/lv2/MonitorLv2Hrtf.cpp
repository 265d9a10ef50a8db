// Corvane - first-order ambisonic panner
// Copyright (C) 2026 Kestrune
// SPDX-License-Identifier: GPL-3.0-or-later

#include "monitor/lv2/MonitorLv2Hrtf.h"

#include <cerrno>
#include <cstring>
#include <stdexcept>

namespace corvane::monitor::lv2
{

namespace
{
    // What the audio thread asks of the host's worker: the job's message carries nothing else.
    constexpr uint32_t wakeMessage = 0x43564d48; // "CVMH"
} // namespace

// Keeps a reference to the engine in the loader's callback, so the engine must outlive this
// object. A worker without schedule_work counts as none, and the thread is started instead.
MonitorLv2Hrtf::MonitorLv2Hrtf (MonitorEngine& engine, double sampleRate, const LV2_Worker_Schedule* workerToUse)
    : loader ([&engine] (const BinauralFilterSet& filters, std::string& reason)
              { return engine.setFilterSet (filters, &reason); })
    , worker (workerToUse != nullptr && workerToUse->schedule_work != nullptr ? workerToUse : nullptr)
{
    // Set before the thread starts, so its first job already designs at this rate.
    loader.setDesignRate (sampleRate);

    if (worker != nullptr)
        return;

    if (sem_init (&semaphore, 0, 0) != 0)
        throw std::runtime_error ("no semaphore for the HRTF's thread");

    hasSemaphore = true;

    try
    {
        thread = std::thread ([this]
                              { runThread(); });
    }
    catch (...)
    {
        // The destructor does not run when a constructor throws, so the semaphore has to go here.
        sem_destroy (&semaphore);
        throw;
    }
}

MonitorLv2Hrtf::~MonitorLv2Hrtf()
{
    if (thread.joinable())
    {
        // Set before the post: the thread tests it right after waking and leaves without running
        // another job.
        quitting = true;
        sem_post (&semaphore);
        thread.join();
    }

    if (hasSemaphore)
        sem_destroy (&semaphore);
}

//==============================================================================
void MonitorLv2Hrtf::forgetChoicesBeforeRestore() noexcept
{
    if (const auto restored = restores.load(); restored != seenRestores)
    {
        seenRestores = restored;
        hasWaiting = false;
    }
}

void MonitorLv2Hrtf::choose (const char* path, uint32_t length) noexcept
{
    // A length equal to the capacity would leave no room for the NUL. Such a choice is dropped and
    // one already waiting stays.
    if (length >= MonitorLv2PathMailbox::capacity)
        return;

    // Done before the new text is stored, so that an earlier restore drops the older choice and
    // not this one.
    forgetChoicesBeforeRestore();

    if (length > 0)
        std::memcpy (waiting.text.data(), path, length);

    waiting.text[length] = '\0';
    waiting.length = length;
    hasWaiting = true;
}

void MonitorLv2Hrtf::update() noexcept
{
    forgetChoicesBeforeRestore();

    // When the box does not take the choice, it stays in waiting and the next update tries again,
    // unless a newer choice overwrites it first.
    if (hasWaiting && choices.put (waiting.text.data(), waiting.length, 0, 0))
    {
        hasWaiting = false;
        ++handed;
        needsWake = true;
    }

    // One question about the status at a time; a change while it is out is asked after it.
    if (const auto version = loader.getVersion(); !asking && (!asked || version != askedVersion))
    {
        asking = asked = true;
        // This version was read before the job is asked for the status, so a change that comes
        // later differs from it and leads to another question.
        askedVersion = version;
        newsWanted.store (true, std::memory_order_release);
        needsWake = true;
    }

    if (news.take (arrived))
    {
        asking = false;

        if ((arrived.flags & pathFits) != 0)
        {
            inUse = arrived;
            known = true;
        }

        // Told once the loader is done with every choice handed to it: a change while one is
        // under way would show the host the path that is about to go.
        if ((arrived.flags & loaderIdle) != 0 && arrived.tag == handed)
            tellDue = true;
    }

    if (needsWake)
        wake();
}

void MonitorLv2Hrtf::wake() noexcept
{
    if (worker != nullptr)
    {
        // If the host refuses the job, needsWake stays true and the next update schedules it
        // again.
        needsWake = worker->schedule_work (worker->handle, sizeof (wakeMessage), &wakeMessage) != LV2_WORKER_SUCCESS;
        return;
    }

    sem_post (&semaphore);
    needsWake = false;
}

//==============================================================================
void MonitorLv2Hrtf::work()
{
    const std::lock_guard<std::mutex> guard (jobLock);
    MonitorLv2PathMailbox::Letter choice;

    if (choices.take (choice))
    {
        // Sent back as the letter's tag and compared with handed. With three choices handed over
        // and two taken, the tag is 2, so update does not yet have the host told.
        ++taken;

        if (choice.length == 0)
            loader.useBuiltIn();
        else
            loader.loadFile (std::string (choice.text.data(), choice.length));
    }

    // Clears the request as it reads it, so each question gets one letter. The audio thread asks
    // again only after taking that letter, which leaves the box free for the put below.
    if (newsWanted.exchange (false, std::memory_order_acq_rel))
    {
        const auto status = loader.getStatus();
        const std::string path = status.source.builtIn ? std::string() : status.source.path;
        const bool fits = path.size() < MonitorLv2PathMailbox::capacity;
        const uint32_t flags = (status.busyWith.empty() ? loaderIdle : 0u) | (fits ? pathFits : 0u);
        // A path too long for the letter goes out as empty without pathFits, so the receiver can
        // tell it from the built-in set's empty path.
        news.put (path.data(), fits ? path.size() : 0, taken, flags);
    }
}

void MonitorLv2Hrtf::runThread()
{
    for (;;)
    {
        // A signal can interrupt the wait without a post, so it is simply resumed.
        while (sem_wait (&semaphore) != 0 && errno == EINTR)
        {
        }

        if (quitting)
            return;

        work();
    }
}

//==============================================================================
void MonitorLv2Hrtf::discardChoices()
{
    MonitorLv2PathMailbox::Letter choice;

    // Discarded choices count too: otherwise taken would stay behind handed and the test in update
    // could not succeed again.
    if (choices.take (choice))
        ++taken;

    // A separate load and store are enough, since both callers hold jobLock and nothing else
    // writes the counter.
    restores = restores.load() + 1;
}

void MonitorLv2Hrtf::restore (const HrtfStateChunk* chunk)
{
    // Held until the loader has its order, so the job cannot slip an older choice in between the
    // discard and the restore.
    const std::lock_guard<std::mutex> guard (jobLock);
    discardChoices();
    loader.restore (chunk);
}

void MonitorLv2Hrtf::useFile (const std::string& path)
{
    const std::lock_guard<std::mutex> guard (jobLock);
    discardChoices();
    loader.loadFile (path);
}

} // namespace corvane::monitor::lv2
