// Corvane - first-order ambisonic panner
// Copyright (C) 2026 Kestrune
// SPDX-License-Identifier: GPL-3.0-or-later

#pragma once

#include <atomic>
#include <cstddef>
#include <cstdint>

/** The bytes of the scene that every Corvane process of one user on one computer shares: a
    header, then a fixed number of slots, one per source.

    Every field is a lock-free atomic, read and written without any lock that spans processes
    (a process that died holding it would stop the scene for everyone). A slot's owner writes
    its values between two steps of the slot's sequence counter (odd while it writes); readers
    copy them out and keep the copy only when the counter was even and unchanged around it.
    Anyone may write a slot's request word, which only its owner acts on.

    The layout never changes within a version: a new one takes a new layoutVersion, and readers
    of another version leave the segment alone.
*/
namespace sharedscene
{
constexpr std::uint64_t magic = 0x00454e4543535643ull;        // "CVSCENE" and a zero, little-endian
constexpr std::uint64_t initialising = 0x0054494e49535643ull; // "CVSINIT": being set up
constexpr std::uint32_t layoutVersion = 1;
constexpr std::uint32_t slotCount = 1024;
constexpr std::size_t nameCapacity = 48;        // UTF-8 bytes
constexpr std::size_t processNameCapacity = 32; // UTF-8 bytes

// A slot whose heartbeat is older than this is shown nowhere; one older than reclaimAfterMs is
// free for another owner (its process has gone without letting go of it).
constexpr std::uint64_t heartbeatIntervalMs = 100;
constexpr std::uint64_t staleAfterMs = 600;
constexpr std::uint64_t reclaimAfterMs = 3000;

/** Where the values sit in a slot's payload, in 32-bit words. */
namespace word
{
    constexpr int idLow = 0, idHigh = 1;
    constexpr int objectNumber = 2;
    constexpr int flags = 3;
    constexpr int azimuth = 4, elevation = 5, distance = 6, width = 7, gain = 8; // float bits, 0..1
    constexpr int colour = 9;                                                    // ARGB
    constexpr int nameLength = 10;
    constexpr int name = 11; // nameCapacity bytes
    constexpr int processNameLength = name + (int) nameCapacity / 4;
    constexpr int processName = processNameLength + 1; // processNameCapacity bytes
    constexpr int outputConfig = processName + (int) processNameCapacity / 4; // 0 FuMa, 1 ambiX
    constexpr int attenuation = outputConfig + 1;                            // 0 .. 5
    constexpr int joinedLow = attenuation + 1, joinedHigh = joinedLow + 1;   // ms it joined the scene
    constexpr int used = joinedHigh + 1;
} // namespace word

namespace flag
{
    constexpr std::uint32_t present = 1u << 0;  // a source of an instance that is there
    constexpr std::uint32_t visible = 1u << 1;  // drawn in the scene (the instance's own choice)
    constexpr std::uint32_t movable = 1u << 2;  // its owner takes moves from the scene
    constexpr std::uint32_t listener = 1u << 3; // a listener's facing rather than a source
    constexpr std::uint32_t known = present | visible | movable | listener;
} // namespace flag

struct Header
{
    std::atomic<std::uint64_t> magicWord;
    std::atomic<std::uint32_t> version;
    std::atomic<std::uint32_t> slots;
    std::atomic<std::uint32_t> slotBytes;
    std::atomic<std::uint32_t> headerBytes;
    std::atomic<std::uint32_t> reserved[10];
};

struct Slot
{
    static constexpr int payloadWords = 42;
    static constexpr int changeWords = 8; // one per value remote control may set (see ChangeRequest)

    std::atomic<std::uint32_t> claim;     // process id of the owner; 0 while free
    std::atomic<std::uint32_t> sequence;  // odd while the owner writes the payload
    std::atomic<std::uint64_t> heartbeat; // the owner's last sign of life, in ms of the system's clock
    std::atomic<std::uint64_t> request;   // a move asked for by any scene window (see MoveRequest)
    std::atomic<std::uint64_t> changes[changeWords]; // values set by remote control elsewhere
    std::atomic<std::uint32_t> payload[payloadWords];
};

static_assert (std::atomic<std::uint32_t>::is_always_lock_free && std::atomic<std::uint64_t>::is_always_lock_free,
               "the scene is shared between processes only through lock-free atomics");
static_assert (sizeof (Header) == 64 && sizeof (Slot) == 256, "the layout of version 1");
static_assert (word::used <= Slot::payloadWords, "the values fit a slot");

constexpr std::size_t segmentBytes = sizeof (Header) + (std::size_t) slotCount * sizeof (Slot);

} // namespace sharedscene
