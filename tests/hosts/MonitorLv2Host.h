// Corvane - first-order ambisonic panner
// Copyright (C) 2026 Kestrune
// SPDX-License-Identifier: GPL-3.0-or-later

#pragma once

// A small LV2 host of the tests' own for Corvane Monitor's bundle: the description read for the
// ports, the module loaded with dlopen, one instance on the host's buffers with a URID map, the
// buffer size option, a worker and the state extension, patch messages written and read by hand
// (so that a test can also write them wrong). Only the LV2 C interface.

#include "Lv2Bundle.h"
#include "SharedLibrary.h"

#include <lv2/atom/atom.h>
#include <lv2/atom/util.h>
#include <lv2/buf-size/buf-size.h>
#include <lv2/core/lv2.h>
#include <lv2/options/options.h>
#include <lv2/patch/patch.h>
#include <lv2/state/state.h>
#include <lv2/urid/urid.h>
#include <lv2/worker/worker.h>

#include <algorithm>
#include <array>
#include <chrono>
#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <functional>
#include <map>
#include <string>
#include <thread>
#include <vector>

namespace corvane::test::monitorlv2
{

// Allocations made on a thread while it counts, the module's included (it takes the program's
// operator new, which the test replaces where it can).
inline thread_local bool countingAllocations = false;
inline thread_local long allocationsCounted = 0;

/** Stops the count while the host does its own bookkeeping on the audio thread. */
class UncountedScope
{
public:
    UncountedScope()
        : was (countingAllocations)
    {
        countingAllocations = false;
    }
    ~UncountedScope() { countingAllocations = was; }

private:
    bool was;
};

inline constexpr const char* pluginUri = "https://kestrune.example/plugins/corvane-monitor";
inline constexpr const char* hrtfUri = "https://kestrune.example/plugins/corvane-monitor#hrtf";
inline constexpr double sampleRate = 48000.0;

using Signal = std::vector<float>;
using BFormat = std::array<Signal, 4>;
using Stereo = std::array<Signal, 2>;

inline const std::string& pluginTtl()
{
    static const std::string text = readFile (std::string (CORVANE_MONITOR_LV2_BUNDLE) + "/CorvaneMonitor.ttl");
    return text;
}

inline const std::vector<PortDeclaration>& declaredPorts()
{
    static const auto ports = readPorts (pluginTtl());
    return ports;
}

inline const PortDeclaration& port (const std::string& symbol)
{
    static const PortDeclaration none;
    for (const auto& declared : declaredPorts())
        if (declared.symbol == symbol)
            return declared;
    return none;
}

inline const LV2_Descriptor* descriptor()
{
    static const LV2_Descriptor* instance = []() -> const LV2_Descriptor*
    {
        void* library = openLibrary (CORVANE_MONITOR_LV2_LIBRARY);
        if (library == nullptr)
            return nullptr;
        auto entry = findFunction<const LV2_Descriptor* (*) (uint32_t)> (library, "lv2_descriptor");
        return entry != nullptr ? entry (0) : nullptr;
    }();
    return instance;
}

struct UridMap
{
    static LV2_URID map (LV2_URID_Map_Handle handle, const char* uri)
    {
        auto& uris = static_cast<UridMap*> (handle)->uris;
        const auto found = std::find (uris.begin(), uris.end(), uri);
        if (found != uris.end())
            return (LV2_URID) (found - uris.begin() + 1);
        uris.emplace_back (uri);
        return (LV2_URID) uris.size();
    }

    std::vector<std::string> uris;
};

//==============================================================================
/** Atoms as bytes, each padded to 8 as in a sequence. */
using Bytes = std::vector<uint8_t>;

inline void append (Bytes& bytes, const void* data, size_t size)
{
    const auto* p = static_cast<const uint8_t*> (data);
    bytes.insert (bytes.end(), p, p + size);
}

inline void appendWord (Bytes& bytes, uint32_t word) { append (bytes, &word, sizeof (word)); }

inline void pad (Bytes& bytes) { bytes.resize ((bytes.size() + 7) & ~(size_t) 7, 0); }

/** An atom: header (with size as given, by default the body's) and body. */
inline Bytes atom (uint32_t type, const Bytes& body, int64_t claimedSize = -1)
{
    Bytes bytes;
    appendWord (bytes, claimedSize >= 0 ? (uint32_t) claimedSize : (uint32_t) body.size());
    appendWord (bytes, type);
    append (bytes, body.data(), body.size());
    pad (bytes);
    return bytes;
}

inline Bytes textBody (const std::string& text, bool terminated = true)
{
    Bytes body (text.begin(), text.end());
    if (terminated)
        body.push_back (0);
    return body;
}

inline Bytes wordBody (uint32_t word)
{
    Bytes body;
    appendWord (body, word);
    return body;
}

struct Property
{
    uint32_t key;
    Bytes value; // an atom
};

/** An object atom of the given type and properties; claimedSize overrides the header's size. */
inline Bytes object (uint32_t atomType, uint32_t objectType, const std::vector<Property>& properties, int64_t claimedSize = -1)
{
    Bytes body;
    appendWord (body, 0); // id
    appendWord (body, objectType);
    for (const auto& property : properties)
    {
        appendWord (body, property.key);
        appendWord (body, 0); // context
        append (body, property.value.data(), property.value.size());
    }
    return atom (atomType, body, claimedSize);
}

//==============================================================================
/** What a host keeps of the plug-in's state: key -> type, flags, bytes. */
struct SavedState
{
    struct Value
    {
        uint32_t type = 0, flags = 0;
        Bytes bytes;
    };

    std::map<uint32_t, Value> values;
};

/** A host's state:mapPath: saved paths relative to `savedFrom`, restored under `restoredInto`. */
struct PathMap
{
    std::string savedFrom, restoredInto;

    static char* copy (const std::string& text)
    {
        auto* result = static_cast<char*> (std::malloc (text.size() + 1));
        std::memcpy (result, text.c_str(), text.size() + 1);
        return result;
    }

    static char* abstractPath (LV2_State_Map_Path_Handle handle, const char* path)
    {
        const auto& self = *static_cast<const PathMap*> (handle);
        const std::string absolute (path);
        if (absolute.rfind (self.savedFrom + "/", 0) == 0)
            return copy (absolute.substr (self.savedFrom.size() + 1));
        return copy (absolute);
    }

    static char* absolutePath (LV2_State_Map_Path_Handle handle, const char* path)
    {
        const auto& self = *static_cast<const PathMap*> (handle);
        return copy (path[0] == '/' ? std::string (path) : self.restoredInto + "/" + path);
    }
};

//==============================================================================
struct HostOptions
{
    bool uridMap = true;
    bool worker = true; // the host's worker; without it the plug-in works on a thread of its own
};

/** One instance, its ports on the host's own buffers, rendering whole signals in blocks. Patch
    messages sent go out in the next run; what the plug-in tells on its notify port is kept;
    the work it schedules is done after each run, on this thread. */
class Host
{
public:
    explicit Host (int maxBlockLength = 512, HostOptions hostOptions = {})
        : maxBlock (maxBlockLength)
        , options (hostOptions)
    {
        optionList[0] = { LV2_OPTIONS_INSTANCE, 0, urid (LV2_BUF_SIZE__maxBlockLength), sizeof (int32_t), urid (LV2_ATOM__Int), &maxBlock };
        optionList[1] = { LV2_OPTIONS_INSTANCE, 0, 0, 0, 0, nullptr };
        std::vector<const LV2_Feature*> features;
        if (options.uridMap)
            features.insert (features.end(), { &mapFeature, &optionsFeature });
        if (options.worker)
            features.push_back (&scheduleFeature);
        features.push_back (nullptr);
        handle = descriptor()->instantiate (descriptor(), sampleRate, CORVANE_MONITOR_LV2_BUNDLE, features.data());
        if (handle == nullptr)
            return;

        stateInterface = static_cast<const LV2_State_Interface*> (descriptor()->extension_data (LV2_STATE__interface));
        workerInterface = static_cast<const LV2_Worker_Interface*> (descriptor()->extension_data (LV2_WORKER__interface));

        for (const auto& declared : declaredPorts())
            if (declared.types.find ("lv2:ControlPort") != std::string::npos)
                controls[declared.symbol] = std::isnan (declared.defaultValue) ? 0.0f : declared.defaultValue;

        for (auto& [symbol, value] : controls)
            descriptor()->connect_port (handle, (uint32_t) port (symbol).index, &value);

        for (auto& buffer : inputs)
            buffer.assign ((size_t) maxBlock, 0.0f);
        for (auto& buffer : outputs)
            buffer.assign ((size_t) maxBlock, 0.0f);
        for (int channel = 0; channel < 4; ++channel)
            descriptor()->connect_port (handle, (uint32_t) port ("in_" + std::to_string (channel + 1)).index, inputs[(size_t) channel].data());
        descriptor()->connect_port (handle, (uint32_t) port ("left").index, outputs[0].data());
        descriptor()->connect_port (handle, (uint32_t) port ("right").index, outputs[1].data());
        descriptor()->connect_port (handle, (uint32_t) port ("control").index, controlBuffer.data());
        descriptor()->connect_port (handle, (uint32_t) port ("notify").index, notifyBuffer.data());
        clearControl();
        descriptor()->activate (handle);
    }

    ~Host()
    {
        if (handle != nullptr)
        {
            descriptor()->deactivate (handle);
            descriptor()->cleanup (handle);
        }
    }

    Host (const Host&) = delete;
    Host& operator= (const Host&) = delete;

    bool isValid() const { return handle != nullptr; }

    float& control (const std::string& symbol) { return controls.at (symbol); }

    LV2_URID urid (const char* uri) { return UridMap::map (&urids, uri); }
    const std::string& uri (LV2_URID id) const { return urids.uris.at (id - 1); }

    /** Control changes at sample positions: a host cuts its blocks there, as hosts do for
        automation, so that every block size hears them at the same samples. */
    struct Change
    {
        size_t position;
        std::string symbol;
        float value;
    };

    Stereo render (const BFormat& in, int blockSize, const std::vector<Change>& changes = {})
    {
        const size_t length = in[0].size();
        Stereo out { Signal (length), Signal (length) };
        size_t nextChange = 0;

        for (size_t position = 0; position < length;)
        {
            while (nextChange < changes.size() && changes[nextChange].position <= position)
            {
                control (changes[nextChange].symbol) = changes[nextChange].value;
                ++nextChange;
            }

            size_t end = std::min (length, position + (size_t) blockSize);
            if (nextChange < changes.size())
                end = std::min (end, changes[nextChange].position);

            const auto n = end - position;
            for (size_t channel = 0; channel < 4; ++channel)
                std::copy_n (in[channel].begin() + (long) position, n, inputs[channel].begin());

            run ((int) n);

            for (size_t channel = 0; channel < 2; ++channel)
                std::copy_n (outputs[channel].begin(), n, out[channel].begin() + (long) position);
            position = end;
        }

        return out;
    }

    /** One run on the buffers as they are, then what the plug-in told and asked for. */
    void run (int numSamples)
    {
        {
            const UncountedScope uncounted;
            auto* notify = reinterpret_cast<LV2_Atom*> (notifyBuffer.data());
            notify->type = urid (LV2_ATOM__Chunk);
            notify->size = (uint32_t) (notifyBuffer.size() * sizeof (uint64_t) - sizeof (LV2_Atom));
        }

        descriptor()->run (handle, (uint32_t) numSamples);

        const UncountedScope uncounted;
        clearControl();
        readNotifications();

        for (; workScheduled > 0; --workScheduled)
            workerInterface->work (handle, respond, this, (uint32_t) lastWork.size(), lastWork.data());
    }

    /** Deactivates and activates again: the engine starts from silence. */
    void reactivate()
    {
        descriptor()->deactivate (handle);
        descriptor()->activate (handle);
    }

    //==============================================================================
    /** Atoms the next run finds on the control port, each as an event at frame 0; raw bytes
        are put after them as they are. */
    void send (const std::vector<Bytes>& atoms, const Bytes& raw = {})
    {
        const UncountedScope uncounted;
        Bytes events;
        for (const auto& body : atoms)
        {
            const int64_t frames = 0;
            append (events, &frames, sizeof (frames));
            append (events, body.data(), body.size());
        }
        append (events, raw.data(), raw.size());

        auto* sequence = reinterpret_cast<LV2_Atom_Sequence*> (controlBuffer.data());
        std::memcpy (sequence + 1, events.data(), std::min (events.size(), controlBuffer.size() * 8 - sizeof (LV2_Atom_Sequence)));
        sequence->atom.size = (uint32_t) (sizeof (LV2_Atom_Sequence_Body) + events.size());
    }

    Bytes pathAtom (const std::string& path) { return atom (urid (LV2_ATOM__Path), textBody (path)); }

    Bytes setHrtf (const std::string& path)
    {
        return object (urid (LV2_ATOM__Object), urid (LV2_PATCH__Set), { { urid (LV2_PATCH__property), atom (urid (LV2_ATOM__URID), wordBody (urid (hrtfUri))) }, { urid (LV2_PATCH__value), pathAtom (path) } });
    }

    Bytes getHrtf() { return object (urid (LV2_ATOM__Object), urid (LV2_PATCH__Get), { { urid (LV2_PATCH__property), atom (urid (LV2_ATOM__URID), wordBody (urid (hrtfUri))) } }); }

    /** The paths the plug-in told in patch:Set of the HRTF property, in order. */
    const std::vector<std::string>& told() const { return toldPaths; }

    /** Runs on until the plug-in has told the path (at or after told()[from]); the limit only
        keeps a broken build from hanging. */
    bool waitUntilTold (const std::string& path, size_t from = 0)
    {
        const auto deadline = std::chrono::steady_clock::now() + std::chrono::minutes (2);

        while (std::chrono::steady_clock::now() < deadline)
        {
            run (256);
            if (std::find (toldPaths.begin() + (long) std::min (from, toldPaths.size()), toldPaths.end(), path) != toldPaths.end())
                return true;
            std::this_thread::sleep_for (std::chrono::milliseconds (1));
        }

        return false;
    }

    /** Runs on until the plug-in tells a path after told()[from - 1]; that path, or "(none)". */
    std::string waitForNextTell (size_t from)
    {
        const auto deadline = std::chrono::steady_clock::now() + std::chrono::minutes (2);

        while (toldPaths.size() <= from && std::chrono::steady_clock::now() < deadline)
        {
            run (256);
            std::this_thread::sleep_for (std::chrono::milliseconds (1));
        }

        return toldPaths.size() > from ? toldPaths[from] : "(none)";
    }

    /** The work the plug-in asked the host for (zero without the host's worker). */
    long getWorkScheduled() const { return workDone; }

    //==============================================================================
    SavedState save (const PathMap* paths = nullptr)
    {
        SavedState state;
        LV2_State_Map_Path map { const_cast<PathMap*> (paths), PathMap::abstractPath, PathMap::absolutePath };
        const LV2_Feature mapPath { LV2_STATE__mapPath, &map };
        const LV2_Feature* features[] { paths != nullptr ? &mapPath : nullptr, nullptr };
        lastStatus = stateInterface->save (handle, store, &state, LV2_STATE_IS_POD | LV2_STATE_IS_PORTABLE, features);
        return state;
    }

    LV2_State_Status restore (const SavedState& state, const PathMap* paths = nullptr)
    {
        LV2_State_Map_Path map { const_cast<PathMap*> (paths), PathMap::abstractPath, PathMap::absolutePath };
        const LV2_Feature mapPath { LV2_STATE__mapPath, &map };
        const LV2_Feature* features[] { paths != nullptr ? &mapPath : nullptr, nullptr };
        return stateInterface->restore (handle, retrieve, const_cast<SavedState*> (&state), 0, features);
    }

    LV2_State_Status getLastSaveStatus() const { return lastStatus; }

private:
    void clearControl()
    {
        auto* sequence = reinterpret_cast<LV2_Atom_Sequence*> (controlBuffer.data());
        sequence->atom.type = options.uridMap ? urid (LV2_ATOM__Sequence) : 0;
        sequence->atom.size = sizeof (LV2_Atom_Sequence_Body);
        sequence->body.unit = 0;
        sequence->body.pad = 0;
    }

    void readNotifications()
    {
        const auto* sequence = reinterpret_cast<const LV2_Atom_Sequence*> (notifyBuffer.data());
        if (!options.uridMap || sequence->atom.type != urid (LV2_ATOM__Sequence))
            return;

        LV2_ATOM_SEQUENCE_FOREACH (sequence, event)
        {
            const auto* body = reinterpret_cast<const LV2_Atom_Object*> (&event->body);
            if (event->body.type != urid (LV2_ATOM__Object) || body->body.otype != urid (LV2_PATCH__Set))
                continue;

            const LV2_Atom* property = nullptr;
            const LV2_Atom* value = nullptr;
            LV2_ATOM_OBJECT_FOREACH (body, p)
            {
                if (p->key == urid (LV2_PATCH__property))
                    property = &p->value;
                else if (p->key == urid (LV2_PATCH__value))
                    value = &p->value;
            }

            if (property != nullptr && property->type == urid (LV2_ATOM__URID) && reinterpret_cast<const LV2_Atom_URID*> (property)->body == urid (hrtfUri) && value != nullptr && value->type == urid (LV2_ATOM__Path))
                toldPaths.emplace_back (static_cast<const char*> (LV2_ATOM_BODY_CONST (value)));
        }
    }

    static LV2_Worker_Status scheduleWork (LV2_Worker_Schedule_Handle self, uint32_t size, const void* data)
    {
        auto& host = *static_cast<Host*> (self);
        const UncountedScope uncounted;
        host.lastWork.assign (static_cast<const uint8_t*> (data), static_cast<const uint8_t*> (data) + size);
        ++host.workScheduled;
        ++host.workDone;
        return LV2_WORKER_SUCCESS;
    }

    static LV2_Worker_Status respond (LV2_Worker_Respond_Handle self, uint32_t size, const void* data)
    {
        auto& host = *static_cast<Host*> (self);
        return host.workerInterface->work_response (host.handle, size, data);
    }

    static LV2_State_Status store (LV2_State_Handle self, uint32_t key, const void* value, size_t size, uint32_t type, uint32_t flags)
    {
        auto& state = *static_cast<SavedState*> (self);
        state.values[key] = { type, flags, Bytes (static_cast<const uint8_t*> (value), static_cast<const uint8_t*> (value) + size) };
        return LV2_STATE_SUCCESS;
    }

    static const void* retrieve (LV2_State_Handle self, uint32_t key, size_t* size, uint32_t* type, uint32_t* flags)
    {
        const auto& state = *static_cast<const SavedState*> (self);
        const auto found = state.values.find (key);
        if (found == state.values.end())
            return nullptr;
        *size = found->second.bytes.size();
        *type = found->second.type;
        *flags = found->second.flags;
        return found->second.bytes.data();
    }

    int32_t maxBlock;
    HostOptions options;
    UridMap urids;
    LV2_URID_Map map { &urids, UridMap::map };
    LV2_Options_Option optionList[2] {};
    LV2_Feature mapFeature { LV2_URID__map, &map };
    LV2_Feature optionsFeature { LV2_OPTIONS__options, optionList };
    LV2_Worker_Schedule schedule { this, scheduleWork };
    LV2_Feature scheduleFeature { LV2_WORKER__schedule, &schedule };

    LV2_Handle handle = nullptr;
    const LV2_State_Interface* stateInterface = nullptr;
    const LV2_Worker_Interface* workerInterface = nullptr;
    LV2_State_Status lastStatus = LV2_STATE_SUCCESS;
    std::map<std::string, float> controls;
    std::array<Signal, 4> inputs;
    std::array<Signal, 2> outputs;
    std::vector<uint64_t> controlBuffer = std::vector<uint64_t> (2048);
    std::vector<uint64_t> notifyBuffer = std::vector<uint64_t> (1024);
    std::vector<std::string> toldPaths;
    Bytes lastWork;
    long workScheduled = 0, workDone = 0;
};

} // namespace corvane::test::monitorlv2
