// Corvane - first-order ambisonic panner
// Copyright (C) 2026 Kestrune
// SPDX-License-Identifier: GPL-3.0-or-later

// The shared scene's reader and writer on whatever bytes another process of the user may have
// left in the segment: random bytes, words of a torn write, absurd counts, values that are not
// numbers, names without an end, ids that repeat. Nothing may crash or read outside the segment,
// and every source read back passes the checks a scene window relies on.

#include "scene/SharedSceneView.h"

#include <cmath>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <set>

using namespace sharedscene;

namespace
{
bool isShowable (const std::string& text, std::size_t capacity)
{
    if (text.size() > capacity)
        return false;

    for (const unsigned char c : text)
        if (c < 0x20 || c == 0x7f)
            return false;

    return true;
}

void checkRead (const SharedSceneView& view, std::uint64_t now, const std::vector<bool>& own)
{
    std::vector<SharedSource> sources;
    view.read (now, own, sources);
    std::set<std::uint64_t> ids;

    for (const auto& s : sources)
    {
        for (const float value : { s.azimuth, s.elevation, s.distance, s.width, s.gain })
            if (!std::isfinite (value) || value < 0.0f || value > 1.0f)
                std::abort();

        if (s.id == 0 || !ids.insert (s.id).second || s.slot < 0 || s.slot >= (int) slotCount || s.processId == 0 || (s.flags & ~flag::known) != 0 || (s.flags & flag::present) == 0 || ((std::size_t) s.slot < own.size() && own[(std::size_t) s.slot]) || !isShowable (s.name, nameCapacity) || !isShowable (s.processName, processNameCapacity))
            std::abort();
    }
}
} // namespace

extern "C" int LLVMFuzzerTestOneInput (const uint8_t* data, size_t size)
{
    static std::unique_ptr<std::uint64_t[]> storage (new std::uint64_t[segmentBytes / 8]);
    auto* bytes = reinterpret_cast<unsigned char*> (storage.get());
    std::memset (bytes, 0, segmentBytes);

    SharedSceneView view (bytes, segmentBytes);
    std::uint64_t now = 1'000'000;

    if (size > 0 && (data[0] & 1) != 0)
    {
        // Random bytes: the input over the whole segment, again and again.
        for (std::size_t at = 0; at < segmentBytes; at += size)
            std::memcpy (bytes + at, data, std::min (size, segmentBytes - at));
    }
    else
    {
        // A live scene, then the input as edits of its words: (offset, value) pairs, as a
        // torn or hostile writer leaves them.
        view.prepare();

        for (std::uint64_t i = 0; i < 8; ++i)
        {
            SharedSource source;
            source.id = 100 + i;
            source.flags = flag::present | flag::visible;
            source.name = "source";
            view.publish (view.claim (1000 + (std::uint32_t) i, now), source);
        }

        for (std::size_t at = 1; at + 7 <= size; at += 7)
        {
            std::uint32_t offset = 0, value = 0;
            std::memcpy (&offset, data + at, 3);
            std::memcpy (&value, data + at + 3, 4);
            offset = offset % (std::uint32_t) (segmentBytes / 4) * 4;
            std::memcpy (bytes + offset, &value, 4);
        }

        if (size >= 9)
            std::memcpy (&now, data + 1, 4); // any clock, wrapped or not
    }

    view.check();
    view.headerVersion();
    std::vector<bool> own (slotCount, false);
    checkRead (view, now, {});

    // What a process of ours does on such a segment: take a slot, publish, ask for moves,
    // read again, let go.
    const int slot = view.claim (4242, now);

    if (slot >= (int) slotCount)
        std::abort();

    if (slot >= 0)
    {
        own[(std::size_t) slot] = true;
        SharedSource mine;
        mine.id = 7;
        mine.flags = flag::present;
        mine.name = std::string (reinterpret_cast<const char*> (data), std::min<std::size_t> (size, 64));
        view.publish (slot, mine);
        view.beat (slot, now);
        const auto request = view.pendingRequest (slot, 7);

        for (int field = 0; field < ChangeRequest::fields; ++field)
            if (const auto change = view.pendingChange (slot, 7, field); change.valid && !std::isfinite (change.value))
                std::abort();

        if (!std::isfinite (request.azimuth) || request.azimuth < 0.0f || request.azimuth > 1.0f || request.elevation < 0.0f || request.elevation > 1.0f)
            std::abort();
    }

    std::vector<SharedSource> sources;
    view.read (now, own, sources);

    for (const auto& s : sources)
        view.requestMove (s.slot, s.id, 0.5f, 0.5f, MoveRequest::last);

    checkRead (view, now, own);
    view.release (slot, 4242);
    return 0;
}
