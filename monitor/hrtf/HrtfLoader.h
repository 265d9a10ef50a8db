// Corvane - first-order ambisonic panner
// Copyright (C) 2026 Kestrune
// SPDX-License-Identifier: GPL-3.0-or-later

#pragma once

#include "encoder/RelaxedAtomic.h"
#include "monitor/BinauralFilterSet.h"
#include "monitor/hrtf/HrtfStateChunk.h"

#include <atomic>
#include <condition_variable>
#include <functional>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

namespace corvane::monitor
{

/** Which HRTF a Monitor decodes with, and the work of changing it.

    A file is read (in a process of its own where the platform allows) and designed into filters
    on a thread of the loader's, never on the caller's; the filters then go to the engine through
    apply, which swaps them in while the audio plays. A project's saved filters are restored at
    once, on the caller's thread, so that a host rendering straight after loading a project hears
    them from the first sample. The newest request wins: one under way is cancelled, and its
    result, if it comes anyway, is dropped. A file that cannot be used changes nothing but the
    problem line; the filters playing go on.

    Every member may be called from any thread but the audio thread.
*/
class HrtfLoader
{
public:
    /** Gives the engine filters; false, with a reason, when it cannot take them. */
    using Apply = std::function<bool (const BinauralFilterSet& filters, std::string& reason)>;

    explicit HrtfLoader (Apply apply);
    ~HrtfLoader();

    /** The rate new designs are made at (the host's, once it has said). */
    void setDesignRate (double sampleRate);

    void loadFile (const std::string& path);
    void useBuiltIn();

    /** A project's HRTF: the saved one, or the built-in one for null. */
    void restore (const HrtfStateChunk* chunk);

    /** What a project keeps: empty for the built-in set. */
    std::vector<unsigned char> save() const;

    struct Status
    {
        HrtfSource source;
        bool fromProject = false; // restored from a project rather than designed here
        bool fileMissing = false; // ... and its file is not where it was
        bool fileChanged = false; // ... or is no longer the file it was designed from
        std::string busyWith;     // the file being read and designed, if any
        std::string problem;      // why the last file could not be used, if it could not
    };

    Status getStatus() const;

    /** Counts every change of the status, for a display that polls. */
    uint64_t getVersion() const noexcept { return version.load(); }
    bool isBusy() const;

    /** The HRTF line: the set's name and how much of the sphere it covers, or what is under way. */
    static std::string describe (const Status& status);

private:
    struct Request
    {
        uint64_t generation = 0;
        bool builtIn = false;
        std::string path;
    };

    void run();
    void work (const Request& request);
    bool applyIfCurrent (uint64_t generation, const BinauralFilterSet& filters, std::string& reason);
    void changed() noexcept { version = version.load() + 1; }

    const Apply apply;

    mutable std::mutex lock; // guards everything below but the thread's own locals
    std::condition_variable wake;
    Status status;
    BinauralFilters designedFilters; // a user's set as designed, for save
    bool hasPending = false, quitting = false;
    Request pending;
    uint64_t generation = 0;
    double designRate = 48000.0;
    std::thread thread;

    // Held while a result is checked against the newest request and given to the engine, so
    // that an older result can never land after a newer one.
    std::mutex applyLock;

    std::atomic<bool> cancel { false };
    RelaxedAtomic<uint64_t> version { 0 };
};

} // namespace corvane::monitor
