// Corvane - first-order ambisonic panner
// Copyright (C) 2026 Kestrune
// SPDX-License-Identifier: GPL-3.0-or-later

#pragma once

#include "SharedSceneLayout.h"

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

/** One source as a slot of the shared scene holds it. */
struct SharedSource
{
    std::uint64_t id = 0; // stable for the instance's life, never 0
    std::uint32_t objectNumber = 0;
    std::uint32_t flags = 0;
    float azimuth = 0.5f, elevation = 0.5f, distance = 0.25f, width = 0.0f, gain = 0.5f; // normalised
    std::uint32_t colour = 0;
    std::uint32_t outputConfig = 1, attenuation = 0;
    std::uint64_t joinedMs = 0; // when it joined the scene: the scene's order
    std::string name;        // at most nameCapacity bytes of UTF-8
    std::string processName; // at most processNameCapacity bytes of UTF-8

    // Filled by a reader: where it was found and whose it is.
    int slot = -1;
    std::uint32_t processId = 0;

    bool operator== (const SharedSource& other) const;
    bool operator!= (const SharedSource& other) const { return !operator== (other); }
};

/** A move of one source asked for by a scene window: the direction, whether the drag goes on,
    and a count that tells the owner it is a new request. All of it in one 64-bit word, so that
    any number of windows may ask at once without a lock: the owner looks every few
    milliseconds, far sooner than 256 requests can come. A check made with the source's id
    closes the word, so that whatever else lands in it moves nothing.
*/
struct MoveRequest
{
    enum Phase : std::uint8_t
    {
        none = 0,
        moving = 1, // a drag goes on: in a gesture until one with `last` comes
        last = 2    // the drag ends here (a single move, a double-click, is only this)
    };

    float azimuth = 0.5f, elevation = 0.5f; // normalised
    std::uint8_t count = 0;
    Phase phase = none;

    static std::uint64_t encode (const MoveRequest& request, std::uint64_t id);

    /** The request in a word, for the source with this id; phase none if it does not check out. */
    static MoveRequest decode (std::uint64_t word, std::uint64_t id);

private:
    static constexpr std::uint64_t checkMask = (1ull << 14) - 1;
    static std::uint64_t checkOf (std::uint64_t fields, std::uint64_t id);
};

/** A value that remote control in another process (the one holding the port) sets on a source:
    one word per value, each with its own count, and a check made with the source's id.
*/
struct ChangeRequest
{
    enum Field
    {
        azimuth,
        elevation,
        distance,
        width,
        gain, // normalised parameters, as the processor's indices
        outputConfig,
        attenuation,
        showInScene,
        fields
    };

    float value = 0.0f;
    std::uint8_t count = 0;
    bool valid = false; // whether it checks out for the source

    static std::uint64_t encode (float value, std::uint8_t count, int field, std::uint64_t id);
    static ChangeRequest decode (std::uint64_t word, int field, std::uint64_t id);
};

/** What a read of the shared scene found besides the sources. */
struct SharedSceneReading
{
    int torn = 0;       // changed under the reader every time it looked
    int invalid = 0;    // failed a check: values out of range, lengths, flags, heartbeat from the future
    int duplicates = 0; // an id already seen in this read
    int stale = 0;      // no heartbeat for a while: a process that has gone
};

/** The operations on the bytes of a shared scene, wherever they are mapped. The bytes may be
    written by any process of the user at any time, with anything: every value read is checked
    before it is used, and nothing here loops for longer than the slots it reads.
*/
class SharedSceneView
{
public:
    enum class State
    {
        ready,        // version 1, usable
        notReady,     // being set up by a process that has not finished: try again later
        otherLayout,  // a known scene of another version: left alone
        unrecognised, // something else, or counts that cannot be right: left alone
    };

    SharedSceneView (void* base, std::size_t bytes) noexcept;

    /** Sets up a segment that is still empty (all zero) or half set up, then checks it. */
    State prepare() noexcept;

    /** What the header says, without changing anything. */
    State check() const noexcept;

    /** The layout version the header names (meaningful for otherLayout). */
    std::uint32_t headerVersion() const noexcept;

    /** Takes a free slot, or one whose owner has long stopped beating, for a source of this
        process; -1 when every slot is taken. */
    int claim (std::uint32_t processId, std::uint64_t nowMs) noexcept;

    /** Whether the slot is still this process's: anyone may have taken it over in the meantime. */
    bool isClaimedBy (int slot, std::uint32_t processId) const noexcept;

    void publish (int slot, const SharedSource& source) noexcept;
    void beat (int slot, std::uint64_t nowMs) noexcept;

    /** Marks the source gone and frees the slot, if it is still this process's. */
    void release (int slot, std::uint32_t processId) noexcept;

    /** Copies out every source that passes the checks, skipping the slots this process owns.
        `isOwnSlot` may be empty (none are). The output's strings keep their storage between
        calls when the caller reuses the vector.
    */
    SharedSceneReading read (std::uint64_t nowMs, const std::vector<bool>& isOwnSlot, std::vector<SharedSource>& sources) const;

    /** Asks the owner of the slot to move its source, if the slot still holds the source with
        this id; false when it does not. */
    bool requestMove (int slot, std::uint64_t id, float azimuth, float elevation, MoveRequest::Phase phase) noexcept;

    /** Asks the owner of the slot to set one value of the source with this id; false when the
        slot no longer holds it. */
    bool requestChange (int slot, std::uint64_t id, int field, float value) noexcept;

    /** The slot's last request for a value, for its owner. */
    ChangeRequest pendingChange (int slot, std::uint64_t id, int field) const noexcept;

    /** The slot's last move request for the source with this id, for its owner. */
    MoveRequest pendingRequest (int slot, std::uint64_t id) const noexcept;

private:
    sharedscene::Header* header() const noexcept;
    sharedscene::Slot* slotAt (int slot) const noexcept;
    bool readSlot (const sharedscene::Slot& slot, std::uint32_t (&words)[sharedscene::Slot::payloadWords]) const noexcept;

    unsigned char* base;
    std::size_t bytes;
};
