// Corvane - first-order ambisonic panner
// Copyright (C) 2026 Kestrune
// SPDX-License-Identifier: GPL-3.0-or-later

#include "monitor/hrtf/HrtfLoader.h"

#include "monitor/ShippedFilters.h"
#include "monitor/hrtf/BinauralDesigner.h"
#include "monitor/hrtf/SofaReader.h"

#include <cmath>
#include <cstdio>

namespace corvane::monitor
{

namespace
{
    // Files are hashed to tell later whether they changed; SofaReader refuses larger ones anyway.
    constexpr long maxHashedBytes = 256L << 20;

    /** The file's hash, or false when it cannot be read whole. */
    bool hashFile (const std::string& path, Sha256::Digest& digest)
    {
        std::FILE* file = std::fopen (path.c_str(), "rb");

        if (file == nullptr)
            return false;

        Sha256 hash;
        // Read in pieces of 64 KiB, so that a file of hundreds of megabytes never sits in memory
        // whole.
        std::vector<unsigned char> buffer (1 << 16);
        long total = 0;
        bool ok = true;

        for (;;)
        {
            const auto got = std::fread (buffer.data(), 1, buffer.size(), file);
            hash.add (buffer.data(), got);
            total += (long) got;

            // Past the limit the digest covers only part of the file, so the function returns
            // false and the caller must not use it.
            if (total > maxHashedBytes)
                ok = false;

            if (got < buffer.size() || !ok)
                break;
        }

        // A short read ends the loop at the end of the file and on an error alike; only ferror
        // tells them apart.
        ok = ok && std::ferror (file) == 0;
        std::fclose (file);
        digest = hash.finish();
        return ok;
    }

    // Judged by opening the file for reading, so one that exists but may not be opened counts as
    // missing, as does an empty path.
    bool fileExists (const std::string& path)
    {
        std::FILE* file = path.empty() ? nullptr : std::fopen (path.c_str(), "rb");

        if (file == nullptr)
            return false;

        std::fclose (file);
        return true;
    }
} // namespace

HrtfLoader::HrtfLoader (Apply applyToUse)
    : apply (std::move (applyToUse))
{
}

// Raising the generation makes a result still on its way stale, and cancel cuts the work short.
// The lock must be released before the join, since the thread needs it to see quitting and leave.
HrtfLoader::~HrtfLoader()
{
    {
        const std::lock_guard<std::mutex> guard (lock);
        quitting = true;
        ++generation;
        cancel = true;
    }

    wake.notify_all();

    if (thread.joinable())
        thread.join();
}

void HrtfLoader::setDesignRate (double sampleRate)
{
    // Written as a negated range so that NaN is refused too; a refused rate leaves the previous
    // one standing.
    if (!(sampleRate >= 8000.0 && sampleRate <= 768000.0))
        return;

    const std::lock_guard<std::mutex> guard (lock);
    designRate = sampleRate;
}

// Only one request waits at a time: a second call before the thread wakes overwrites the first.
// The thread is started by the first call, so a loader that never reads a file never has one.
void HrtfLoader::loadFile (const std::string& path)
{
    {
        const std::lock_guard<std::mutex> guard (lock);
        // Set under the lock: the thread clears it as it takes the newest request, never after.
        cancel = true;
        pending = { ++generation, false, path };
        hasPending = true;
        status.busyWith = HrtfSource { false, {}, path }.fileName();
        status.problem.clear();

        if (!thread.joinable())
            thread = std::thread ([this]
                                  { run(); });
    }

    changed();
    wake.notify_all();
}

void HrtfLoader::useBuiltIn()
{
    restore (nullptr);
}

// Runs wholly on the caller's thread. It takes a generation first, works without the lock, and
// takes the lock again to publish the status only if no newer request came meanwhile.
void HrtfLoader::restore (const HrtfStateChunk* chunk)
{
    uint64_t mine = 0;

    {
        const std::lock_guard<std::mutex> guard (lock);
        mine = ++generation;
        // Drops a file still waiting for the thread; cancel deals with one it has already taken.
        hasPending = false;
        cancel = true;
    }

    BinauralFilterSet filters;
    Status restored;

    if (chunk == nullptr)
    {
        filters = ShippedFilters::load();
    }
    else
    {
        filters.add (chunk->filters);
        restored.source = chunk->source;
        restored.fromProject = true;
        Sha256::Digest digest;

        // The filters come from the chunk whatever happened to the file; these checks only set
        // flags for the display. A file that opens but cannot be hashed gets neither flag.
        if (!fileExists (chunk->source.path))
            restored.fileMissing = true;
        else if (hashFile (chunk->source.path, digest) && digest != chunk->source.hash)
            restored.fileChanged = true;
    }

    std::string reason;
    const bool ok = applyIfCurrent (mine, filters, reason);

    {
        const std::lock_guard<std::mutex> guard (lock);

        if (mine != generation)
            return;

        if (ok)
        {
            restored.busyWith.clear();
            status = restored;
            designedFilters = chunk != nullptr ? chunk->filters : BinauralFilters {};
        }
        else
        {
            // The generation taken above has already displaced any load under way, so its busy
            // text must go even though the restore failed. Source and filters stay as they were.
            status.busyWith.clear();
            status.problem = "HRTF not restored: " + reason;
        }
    }

    changed();
}

std::vector<unsigned char> HrtfLoader::save() const
{
    // One lock over both copies keeps the source and its filters a matching pair, as they are also
    // stored together.
    const std::lock_guard<std::mutex> guard (lock);

    if (status.source.builtIn)
        return {};

    HrtfStateChunk chunk;
    chunk.source = status.source;
    chunk.filters = designedFilters;
    return chunk.write();
}

HrtfLoader::Status HrtfLoader::getStatus() const
{
    const std::lock_guard<std::mutex> guard (lock);
    return status;
}

bool HrtfLoader::isBusy() const
{
    const std::lock_guard<std::mutex> guard (lock);
    return !status.busyWith.empty();
}

// Locks are taken in the order applyLock, then lock. The second is released before apply runs, so
// status calls don't wait for the engine. A request arriving during apply waits at applyLock for
// its own turn and so lands later. For the same reason apply must not call restore, which would
// lock applyLock again on the same thread.
bool HrtfLoader::applyIfCurrent (uint64_t mine, const BinauralFilterSet& filters, std::string& reason)
{
    const std::lock_guard<std::mutex> applying (applyLock);

    {
        const std::lock_guard<std::mutex> guard (lock);

        if (mine != generation)
        {
            reason = "a newer choice came first";
            return false;
        }
    }

    return apply (filters, reason);
}

void HrtfLoader::run()
{
    for (;;)
    {
        Request request;

        {
            std::unique_lock<std::mutex> guard (lock);
            wake.wait (guard, [this]
                       { return quitting || hasPending; });

            if (quitting)
                return;

            // Taking the request and clearing cancel under one lock means a cancel set by a later
            // request can't be wiped out.
            request = pending;
            hasPending = false;
            cancel = false;
        }

        work (request);
    }
}

// Hashes, reads, designs and applies in turn, and reports through finish. The design rate is
// copied once at the start, so a change of rate during the work affects only later requests.
void HrtfLoader::work (const Request& request)
{
    double rate = 48000.0;

    {
        const std::lock_guard<std::mutex> guard (lock);
        rate = designRate;
    }

    const auto finish = [&] (const std::string& problem, const HrtfSource* source, const BinauralFilters* filters)
    {
        {
            const std::lock_guard<std::mutex> guard (lock);

            // A newer request owns the status now.
            if (request.generation != generation)
                return;

            status.busyWith.clear();
            status.problem = problem;

            // Without a source this is a failure: only the texts change, so the display and save
            // go on describing the set loaded before.
            if (source != nullptr)
            {
                status.source = *source;
                status.fromProject = status.fileMissing = status.fileChanged = false;
                designedFilters = *filters;
            }
        }

        changed();
    };

    HrtfSource source;
    source.builtIn = false;
    source.path = request.path;
    const auto fileName = source.fileName();

    // The hash fails for an unreadable or oversized file. The reader is then asked only for its
    // more exact reason; should it succeed after all, the general message is used.
    if (!hashFile (request.path, source.hash))
    {
        const auto read = SofaReader::readIsolated (request.path);
        finish ("HRTF not loaded from " + fileName + ": " + (read.ok ? std::string ("the file could not be read") : read.error), nullptr, nullptr);
        return;
    }

    auto read = SofaReader::readIsolated (request.path, &cancel);

    // A cancelled read may end up here as well; finish then drops the message, because whoever set
    // cancel also raised the generation.
    if (!read.ok)
    {
        finish ("HRTF not loaded from " + fileName + ": " + read.error, nullptr, nullptr);
        return;
    }

    // Returning without finish leaves no busy text behind: the request that cancelled this one has
    // taken over the status.
    if (cancel.load())
        return;

    const auto designed = BinauralDesigner::design (read.set, rate, &cancel);

    if (!designed.ok)
    {
        if (!cancel.load())
            finish ("HRTF not loaded from " + fileName + ": " + designed.error, nullptr, nullptr);

        return;
    }

    source.name = read.set.name.empty() ? fileName : read.set.name;
    source.coverage = (float) designed.coverage;
    source.lowestElevation = (float) designed.lowestElevation;
    source.highestElevation = (float) designed.highestElevation;

    BinauralFilterSet filters;
    filters.add (designed.filters);
    std::string reason;

    // The status is published only after the engine has accepted the filters, so a refusal leaves
    // the old source in place. If the cause was a newer request, finish discards the message.
    if (!applyIfCurrent (request.generation, filters, reason))
    {
        finish ("HRTF not loaded from " + fileName + ": " + reason, nullptr, nullptr);
        return;
    }

    finish ({}, &source, &designed.filters);
}

std::string HrtfLoader::describe (const Status& status)
{
    if (!status.busyWith.empty())
        return "HRTF: reading and designing " + status.busyWith + "\xe2\x80\xa6";

    if (status.source.builtIn)
        return std::string ("HRTF: ") + HrtfSource::builtInName;

    // Coverage is a fraction: 0.874 gives 87.
    const int percent = (int) std::lround (100.0 * status.source.coverage);
    std::string line = "HRTF: " + status.source.name + " (" + std::to_string (percent) + "% of the sphere)";

    if (status.fileMissing)
        line += ", kept in the project: " + status.source.fileName() + " is not on this computer";
    else if (status.fileChanged)
        line += ", as designed from an earlier " + status.source.fileName();

    return line;
}

} // namespace corvane::monitor
