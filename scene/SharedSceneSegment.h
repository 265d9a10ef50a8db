// Corvane - first-order ambisonic panner
// Copyright (C) 2026 Kestrune
// SPDX-License-Identifier: GPL-3.0-or-later

#pragma once

#include <cstddef>
#include <cstdint>
#include <string>

/** The shared scene's memory, mapped into this process: POSIX shared memory on Linux, a named
    file mapping in the session's own namespace on Windows. Its name carries the user's id, and
    only that user may open it.

    A group (CORVANE_SCENE_GROUP: letters, digits, '-' and '_', up to 32) gives a scene of its
    own, so that test runs never meet the user's real scene; "off" shares nothing.
*/
class SharedSceneSegment
{
public:
    /** Opens the user's scene, creating it when it is not there yet. */
    explicit SharedSceneSegment (const std::string& group);
    ~SharedSceneSegment();

    SharedSceneSegment (const SharedSceneSegment&) = delete;
    SharedSceneSegment& operator= (const SharedSceneSegment&) = delete;

    bool isOpen() const noexcept { return base != nullptr; }
    void* data() const noexcept { return base; }
    std::size_t size() const noexcept { return bytes; }

    /** Why it is not open, in a few words; empty when it is, or when sharing is off. */
    const std::string& getProblem() const noexcept { return problem; }

    /** The group named by the environment, or "" for the user's own scene. */
    static std::string groupFromEnvironment();

    /** The segment's name for a group: carries the user's id. */
    static std::string nameFor (const std::string& group);

    /** Removes a group's segment (tests clean up theirs); the user's own is never removed. */
    static void removeGroup (const std::string& group);

    /** Milliseconds of a clock every process of this computer shares. */
    static std::uint64_t nowMs();

    static std::uint32_t currentProcessId();

    /** The program's short name (the host's), for tooltips elsewhere. */
    static std::string currentProcessName();

private:
    /** False for "off" and for a name no group can have (which is said as the problem). */
    bool isUsableGroup (const std::string& group);

    void* base = nullptr;
    std::size_t bytes = 0;
    std::string problem;
#if defined(_WIN32)
    void* mapping = nullptr;
#endif
};
