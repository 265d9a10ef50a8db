// Corvane - first-order ambisonic panner
// Copyright (C) 2026 Kestrune
// SPDX-License-Identifier: GPL-3.0-or-later

#include "monitor/lv2/MonitorLv2State.h"

#include "monitor/hrtf/HrtfStateChunk.h"
#include "monitor/lv2/MonitorLv2PatchReader.h"

#include <cstdlib>
#include <cstring>
#include <string>

namespace corvane::monitor::lv2
{

namespace
{
    // Saves the HRTF in use into a host's state as a path and a block of filter bytes, and brings
    // it back from them. On the way out both values come from one chunk; on the way in each is
    // checked on its own, the filters are preferred and the path is the fallback. PathFeatures
    // finds the host's optional path functions and serves both directions.
    constexpr std::size_t maxChunkBytes = HrtfStateChunk::headerSize + HrtfStateChunk::maxNameBytes + HrtfStateChunk::maxPathBytes + HrtfStateChunk::maxFilterBytes;

    struct PathFeatures
    {
        const LV2_State_Map_Path* map = nullptr;
        const LV2_State_Free_Path* free = nullptr;

        // The host's list ends with a null entry; a null list counts as an empty one.
        explicit PathFeatures (const LV2_Feature* const* features)
        {
            for (auto* const* feature = features; feature != nullptr && *feature != nullptr; ++feature)
            {
                if (std::strcmp ((*feature)->URI, LV2_STATE__mapPath) == 0)
                    map = static_cast<const LV2_State_Map_Path*> ((*feature)->data);
                else if (std::strcmp ((*feature)->URI, LV2_STATE__freePath) == 0)
                    free = static_cast<const LV2_State_Free_Path*> ((*feature)->data);
            }

            // A mapper that lacks either function counts as none, so save and restore need to test
            // only map before they call through it.
            if (map != nullptr && (map->abstract_path == nullptr || map->absolute_path == nullptr))
                map = nullptr;
        }

        /** A path the host made, as a string of ours; the host's copy goes back to it. */
        std::string take (char* path) const
        {
            if (path == nullptr)
                return {};

            // Copied before the release below, after which the host's text may no longer be read.
            std::string copy (path);

            if (free != nullptr && free->free_path != nullptr)
                free->free_path (free->handle, path);
            else
                std::free (path);

            return copy;
        }
    };

    /** A saved path's text: NUL-terminated, nothing after the NUL, within the bound (before the
        host maps it back it may be relative). */
    bool isSavedPath (const void* value, std::size_t size)
    {
        // The size counts the NUL, so 2 is the smallest that holds a character; an empty path
        // (size 1) is refused.
        if (value == nullptr || size < 2 || size > MonitorLv2Uris::maxPathBytes)
            return false;

        const auto* text = static_cast<const char*> (value);
        // "abc" with its NUL has size 4: byte 3 is the NUL and the search of bytes 0 to 2 finds
        // none, so it passes. A NUL in the middle would cut the path short when it is read as a C
        // string.
        return text[size - 1] == '\0' && std::memchr (text, '\0', size - 1) == nullptr;
    }
} // namespace

LV2_State_Status MonitorLv2State::save (MonitorLv2Hrtf& hrtf,
                                        const MonitorLv2Uris& uris,
                                        LV2_State_Store_Function store,
                                        LV2_State_Handle handle,
                                        const LV2_Feature* const* features)
{
    if (!uris.isValid() || store == nullptr)
        return LV2_STATE_SUCCESS;

    const auto bytes = hrtf.save();

    if (bytes.empty())
        return LV2_STATE_SUCCESS;

    // The path from the saved bytes themselves: the two values always describe the same set.
    HrtfStateChunk chunk;

    // Checked before the first store, so a chunk that cannot be read leaves no half-saved pair.
    if (!chunk.read (bytes.data(), bytes.size()).ok)
        return LV2_STATE_ERR_UNKNOWN;

    const auto& path = chunk.source.path;

    // A path too long for the bound drops out alone; the filters below are still saved.
    if (!path.empty() && path.size() < MonitorLv2Uris::maxPathBytes)
    {
        const PathFeatures paths (features);
        const auto saved = paths.map != nullptr ? paths.take (paths.map->abstract_path (paths.map->handle, path.c_str())) : path;

        if (!saved.empty())
            store (handle, uris.hrtf, saved.c_str(), saved.size() + 1, uris.atomPath, LV2_STATE_IS_POD | LV2_STATE_IS_PORTABLE);
    }

    return store (handle, uris.hrtfFilters, bytes.data(), bytes.size(), uris.hrtfFiltersType, LV2_STATE_IS_POD | LV2_STATE_IS_PORTABLE);
}

LV2_State_Status MonitorLv2State::restore (MonitorLv2Hrtf& hrtf,
                                           const MonitorLv2Uris& uris,
                                           LV2_State_Retrieve_Function retrieve,
                                           LV2_State_Handle handle,
                                           const LV2_Feature* const* features)
{
    if (!uris.isValid() || retrieve == nullptr)
        return LV2_STATE_SUCCESS;

    std::size_t pathSize = 0, filtersSize = 0;
    uint32_t pathType = 0, filtersType = 0, valueFlags = 0;
    const void* savedPath = retrieve (handle, uris.hrtf, &pathSize, &pathType, &valueFlags);
    const void* savedFilters = retrieve (handle, uris.hrtfFilters, &filtersSize, &filtersType, &valueFlags);

    // The built-in set saves nothing, so two missing values ask for it; a single missing value
    // does not.
    if (savedPath == nullptr && savedFilters == nullptr)
    {
        hrtf.restore (nullptr);
        return LV2_STATE_SUCCESS;
    }

    std::string path;

    if (pathType == uris.atomPath && isSavedPath (savedPath, pathSize))
    {
        const PathFeatures paths (features);
        path = paths.map != nullptr ? paths.take (paths.map->absolute_path (paths.map->handle, static_cast<const char*> (savedPath)))
                                    : std::string (static_cast<const char*> (savedPath));

        // The text is checked again because the host may have mapped it to something else. The
        // size passed includes the NUL. A path that fails is only cleared, so that good filters
        // can still be used without it.
        if (path.empty() || path.size() >= MonitorLv2Uris::maxPathBytes || !MonitorLv2PatchReader::isPath (path.c_str(), (uint32_t) path.size() + 1))
            path.clear();
    }

    // The size is bounded by the largest chunk the format allows before any byte is parsed.
    if (savedFilters != nullptr && filtersType == uris.hrtfFiltersType && filtersSize <= maxChunkBytes)
    {
        HrtfStateChunk chunk;

        if (chunk.read (savedFilters, filtersSize).ok)
        {
            // Where the host says the file is now, for the check of whether it is still there.
            if (!path.empty())
                chunk.source.path = path;

            hrtf.restore (&chunk);
            return LV2_STATE_SUCCESS;
        }
    }

    // Reached when the filters are missing or failed a check: the set is then designed again from
    // the file.
    if (!path.empty())
    {
        hrtf.useFile (path);
        return LV2_STATE_SUCCESS;
    }

    // Damaged: the filters playing stay.
    return LV2_STATE_ERR_BAD_TYPE;
}

} // namespace corvane::monitor::lv2
