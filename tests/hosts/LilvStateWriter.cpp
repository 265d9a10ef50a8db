// Corvane - first-order ambisonic panner
// Copyright (C) 2026 Kestrune
// SPDX-License-Identifier: GPL-3.0-or-later

// Saves a state of the LV2 plug-in the way lilv-based hosts save one: the plug-in is made
// through lilv, its control ports are set and it runs, then lilv_state_new_from_instance and
// lilv_state_save write a state folder (manifest.ttl, state.ttl) that jalv -l loads.
//
//   lilv_state_writer URI FOLDER [SYMBOL=VALUE ...] [--port SYMBOL=VALUE ...] [--no-port-values]
//                     [--path-property PROPERTY=PATH ...]
//
// SYMBOL=VALUE sets a control port before the plug-in runs, so the plug-in's own state holds
// it. --path-property sends patch:Set of that property (an atom:Path) on the plug-in's first
// atom input, as a host's file chooser does, and the plug-in runs until it tells the same
// value back on an atom output (it may load the file in the background first). --port SYMBOL=VALUE saves another value for that port than the plug-in's, as a host whose
// record of a port differs from what the plug-in used. --no-port-values saves no port values
// at all, as Ardour does (it keeps them in its session file).

#include <lilv/lilv.h>
#include <lv2/atom/atom.h>
#include <lv2/atom/forge.h>
#include <lv2/atom/util.h>
#include <lv2/buf-size/buf-size.h>
#include <lv2/options/options.h>
#include <lv2/patch/patch.h>
#include <lv2/state/state.h>
#include <lv2/urid/urid.h>

#include <chrono>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <map>
#include <memory>
#include <string>
#include <thread>
#include <vector>

namespace
{
struct UridMap
{
    std::map<std::string, LV2_URID> ids;
    std::vector<std::string> uris;

    static LV2_URID map (LV2_URID_Map_Handle handle, const char* uri)
    {
        auto& self = *static_cast<UridMap*> (handle);
        const auto found = self.ids.find (uri);

        if (found != self.ids.end())
            return found->second;

        self.uris.emplace_back (uri);
        return self.ids[uri] = (LV2_URID) self.uris.size();
    }

    static const char* unmap (LV2_URID_Unmap_Handle handle, LV2_URID id)
    {
        auto& self = *static_cast<UridMap*> (handle);
        return id >= 1 && id <= self.uris.size() ? self.uris[id - 1].c_str() : nullptr;
    }
};

constexpr std::uint32_t blockSize = 512;

struct SavedPorts
{
    const LilvPlugin* plugin = nullptr;
    std::map<std::string, float> controls;
    std::map<std::string, float> overrides;
    LV2_URID floatType = 0;
    float value = 0;
};

const void* portValue (const char* symbol, void* userData, std::uint32_t* size, std::uint32_t* type)
{
    auto& saved = *static_cast<SavedPorts*> (userData);
    const auto override = saved.overrides.find (symbol);
    const auto control = saved.controls.find (symbol);

    if (override != saved.overrides.end())
        saved.value = override->second;
    else if (control != saved.controls.end())
        saved.value = control->second;
    else
        return nullptr;

    *size = sizeof (float);
    *type = saved.floatType;
    return &saved.value;
}

bool parseAssignment (const std::string& text, std::map<std::string, float>& into)
{
    const auto equals = text.find ('=');

    if (equals == std::string::npos || equals == 0)
        return false;

    into[text.substr (0, equals)] = std::strtof (text.c_str() + equals + 1, nullptr);
    return true;
}

/** patch:Set of each property to its path, as the events of an input sequence. */
void writePatchSets (LV2_Atom_Sequence* sequence, std::size_t capacity, LV2_URID_Map& map, const std::map<std::string, std::string>& properties)
{
    LV2_Atom_Forge forge;
    lv2_atom_forge_init (&forge, &map);
    lv2_atom_forge_set_buffer (&forge, reinterpret_cast<std::uint8_t*> (sequence), capacity);
    LV2_Atom_Forge_Frame sequenceFrame;
    lv2_atom_forge_sequence_head (&forge, &sequenceFrame, 0);

    for (const auto& [property, path] : properties)
    {
        LV2_Atom_Forge_Frame objectFrame;
        lv2_atom_forge_frame_time (&forge, 0);
        lv2_atom_forge_object (&forge, &objectFrame, 0, map.map (map.handle, LV2_PATCH__Set));
        lv2_atom_forge_key (&forge, map.map (map.handle, LV2_PATCH__property));
        lv2_atom_forge_urid (&forge, map.map (map.handle, property.c_str()));
        lv2_atom_forge_key (&forge, map.map (map.handle, LV2_PATCH__value));
        lv2_atom_forge_path (&forge, path.c_str(), (std::uint32_t) path.size());
        lv2_atom_forge_pop (&forge, &objectFrame);
    }

    lv2_atom_forge_pop (&forge, &sequenceFrame);
}

/** Removes from `waiting` each property an output sequence tells at the value waited for. */
void readPatchSets (const LV2_Atom_Sequence* sequence, LV2_URID_Map& map, UridMap& uris, std::map<std::string, std::string>& waiting)
{
    if (sequence->atom.type != map.map (map.handle, LV2_ATOM__Sequence))
        return;

    LV2_ATOM_SEQUENCE_FOREACH (sequence, event)
    {
        const auto* object = reinterpret_cast<const LV2_Atom_Object*> (&event->body);

        if (event->body.type != map.map (map.handle, LV2_ATOM__Object) || object->body.otype != map.map (map.handle, LV2_PATCH__Set))
            continue;

        const LV2_Atom* property = nullptr;
        const LV2_Atom* value = nullptr;
        lv2_atom_object_get (object, map.map (map.handle, LV2_PATCH__property), &property, map.map (map.handle, LV2_PATCH__value), &value, 0);

        if (property == nullptr || property->type != map.map (map.handle, LV2_ATOM__URID) || value == nullptr || value->type != map.map (map.handle, LV2_ATOM__Path))
            continue;

        const char* uri = UridMap::unmap (&uris, reinterpret_cast<const LV2_Atom_URID*> (property)->body);
        const auto found = uri != nullptr ? waiting.find (uri) : waiting.end();

        if (found != waiting.end() && found->second == static_cast<const char*> (LV2_ATOM_BODY_CONST (value)))
            waiting.erase (found);
    }
}

int fail (const std::string& message)
{
    std::fprintf (stderr, "lilv_state_writer: %s\n", message.c_str());
    return 1;
}
} // namespace

int main (int argc, char** argv)
{
    if (argc < 3)
        return fail ("usage: lilv_state_writer URI FOLDER [SYMBOL=VALUE ...] [--port SYMBOL=VALUE ...] [--no-port-values]");

    const std::string uri = argv[1];
    const std::string folder = argv[2];
    std::map<std::string, float> settings, overrides;
    std::map<std::string, std::string> pathProperties;
    bool savePortValues = true;

    for (int i = 3; i < argc; ++i)
    {
        const std::string argument = argv[i];

        if (argument == "--no-port-values")
            savePortValues = false;
        else if (argument == "--path-property" && i + 1 < argc)
        {
            const std::string assignment = argv[++i];
            const auto equals = assignment.find ('=');

            if (equals == std::string::npos || equals == 0)
                return fail ("bad --path-property " + assignment);

            pathProperties[assignment.substr (0, equals)] = assignment.substr (equals + 1);
        }
        else if (argument == "--port" && i + 1 < argc)
        {
            if (!parseAssignment (argv[++i], overrides))
                return fail ("bad --port " + std::string (argv[i]));
        }
        else if (!parseAssignment (argument, settings))
            return fail ("bad argument " + argument);
    }

    std::unique_ptr<LilvWorld, decltype (&lilv_world_free)> world (lilv_world_new(), lilv_world_free);
    lilv_world_load_all (world.get());

    LilvNode* uriNode = lilv_new_uri (world.get(), uri.c_str());
    const LilvPlugin* plugin = lilv_plugins_get_by_uri (lilv_world_get_all_plugins (world.get()), uriNode);
    lilv_node_free (uriNode);

    if (plugin == nullptr)
        return fail ("no plug-in " + uri + " on LV2_PATH");

    UridMap uridMap;
    LV2_URID_Map map { &uridMap, UridMap::map };
    LV2_URID_Unmap unmap { &uridMap, UridMap::unmap };
    const auto atomInt = UridMap::map (&uridMap, LV2_ATOM__Int);
    const std::int32_t minBlock = 1, maxBlock = (std::int32_t) blockSize;
    const LV2_Options_Option options[] = {
        { LV2_OPTIONS_INSTANCE, 0, UridMap::map (&uridMap, LV2_BUF_SIZE__minBlockLength), sizeof (minBlock), atomInt, &minBlock },
        { LV2_OPTIONS_INSTANCE, 0, UridMap::map (&uridMap, LV2_BUF_SIZE__maxBlockLength), sizeof (maxBlock), atomInt, &maxBlock },
        { LV2_OPTIONS_INSTANCE, 0, 0, 0, 0, nullptr },
    };

    const LV2_Feature mapFeature { LV2_URID__map, &map };
    const LV2_Feature unmapFeature { LV2_URID__unmap, &unmap };
    const LV2_Feature optionsFeature { LV2_OPTIONS__options, const_cast<LV2_Options_Option*> (options) };
    const LV2_Feature boundedFeature { LV2_BUF_SIZE__boundedBlockLength, nullptr };
    const LV2_Feature* features[] = { &mapFeature, &unmapFeature, &optionsFeature, &boundedFeature, nullptr };

    LilvInstance* instance = lilv_plugin_instantiate (plugin, 48000.0, features);

    if (instance == nullptr)
        return fail ("the plug-in cannot be made");

    LilvNode* audioClass = lilv_new_uri (world.get(), LV2_CORE__AudioPort);
    LilvNode* controlClass = lilv_new_uri (world.get(), LV2_CORE__ControlPort);
    LilvNode* inputClass = lilv_new_uri (world.get(), LV2_CORE__InputPort);
    LilvNode* atomClass = lilv_new_uri (world.get(), LV2_ATOM__AtomPort);

    const auto numPorts = lilv_plugin_get_num_ports (plugin);
    std::vector<float> defaults (numPorts, 0.0f);
    lilv_plugin_get_port_ranges_float (plugin, nullptr, nullptr, defaults.data());

    std::vector<std::vector<float>> audio;
    std::vector<std::vector<std::uint64_t>> atoms;
    std::vector<float> controls (numPorts, 0.0f);
    SavedPorts saved;
    saved.plugin = plugin;
    saved.overrides = overrides;
    saved.floatType = UridMap::map (&uridMap, LV2_ATOM__Float);

    for (std::uint32_t index = 0; index < numPorts; ++index)
    {
        const LilvPort* port = lilv_plugin_get_port_by_index (plugin, index);
        const std::string symbol = lilv_node_as_string (lilv_port_get_symbol (plugin, port));
        const bool input = lilv_port_is_a (plugin, port, inputClass);

        if (lilv_port_is_a (plugin, port, audioClass))
        {
            audio.emplace_back (blockSize, input ? 0.25f : 0.0f);
            lilv_instance_connect_port (instance, index, audio.back().data());
        }
        else if (lilv_port_is_a (plugin, port, controlClass))
        {
            controls[index] = std::isnan (defaults[index]) ? 0.0f : defaults[index];

            if (const auto set = settings.find (symbol); set != settings.end())
                controls[index] = set->second;

            lilv_instance_connect_port (instance, index, &controls[index]);
        }
        else if (lilv_port_is_a (plugin, port, atomClass))
        {
            atoms.emplace_back (1024, 0);
            auto* sequence = reinterpret_cast<LV2_Atom_Sequence*> (atoms.back().data());
            sequence->atom.type = UridMap::map (&uridMap, input ? LV2_ATOM__Sequence : LV2_ATOM__Chunk);
            sequence->atom.size = input ? (std::uint32_t) sizeof (LV2_Atom_Sequence_Body) : (std::uint32_t) (atoms.back().size() * 8 - sizeof (LV2_Atom));
            lilv_instance_connect_port (instance, index, sequence);
        }
        else
        {
            lilv_instance_connect_port (instance, index, nullptr);
        }
    }

    lilv_instance_activate (instance);

    // The atom ports in index order, inputs and outputs apart.
    std::vector<LV2_Atom_Sequence*> atomInputs, atomOutputs;

    for (std::uint32_t index = 0, atom = 0; index < numPorts; ++index)
    {
        const LilvPort* port = lilv_plugin_get_port_by_index (plugin, index);

        if (lilv_port_is_a (plugin, port, atomClass) && atom < atoms.size())
        {
            auto* sequence = reinterpret_cast<LV2_Atom_Sequence*> (atoms[atom++].data());
            (lilv_port_is_a (plugin, port, inputClass) ? atomInputs : atomOutputs).push_back (sequence);
        }
    }

    if (!pathProperties.empty() && (atomInputs.empty() || atomOutputs.empty()))
        return fail ("the plug-in has no atom ports for --path-property");

    if (!pathProperties.empty())
        writePatchSets (atomInputs[0], 1024 * 8, map, pathProperties);

    auto waiting = pathProperties;
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::minutes (2);

    for (int block = 0; block < 4 || !waiting.empty(); ++block)
    {
        if (std::chrono::steady_clock::now() > deadline)
            return fail ("the plug-in never told " + waiting.begin()->first + " back");

        // The output sequence is the plug-in's to fill again each run.
        for (auto* sequence : atomOutputs)
        {
            sequence->atom.type = UridMap::map (&uridMap, LV2_ATOM__Chunk);
            sequence->atom.size = (std::uint32_t) (1024 * 8 - sizeof (LV2_Atom));
        }

        lilv_instance_run (instance, blockSize);

        for (auto* sequence : atomInputs)
        {
            sequence->atom.type = UridMap::map (&uridMap, LV2_ATOM__Sequence);
            sequence->atom.size = (std::uint32_t) sizeof (LV2_Atom_Sequence_Body);
        }

        for (auto* sequence : atomOutputs)
            readPatchSets (sequence, map, uridMap, waiting);

        // The plug-in may read and design a file on a thread of its own meanwhile.
        if (!waiting.empty())
            std::this_thread::sleep_for (std::chrono::milliseconds (2));
    }

    for (std::uint32_t index = 0; index < numPorts; ++index)
    {
        const LilvPort* port = lilv_plugin_get_port_by_index (plugin, index);

        if (lilv_port_is_a (plugin, port, controlClass) && lilv_port_is_a (plugin, port, inputClass))
            saved.controls[lilv_node_as_string (lilv_port_get_symbol (plugin, port))] = controls[index];
    }

    // Files the state names are linked from the folder, as jalv saves them (without a link
    // folder lilv removes a file outside the state's folder to put its link there).
    LilvState* state = lilv_state_new_from_instance (plugin, instance, &map, nullptr, folder.c_str(), folder.c_str(), folder.c_str(), savePortValues ? portValue : nullptr, &saved, LV2_STATE_IS_POD | LV2_STATE_IS_PORTABLE, features);
    int result = 0;

    if (state == nullptr || lilv_state_save (world.get(), &map, &unmap, state, nullptr, folder.c_str(), "state.ttl") != 0)
        result = fail ("cannot save the state in " + folder);

    if (state != nullptr)
        lilv_state_free (state);

    lilv_instance_deactivate (instance);
    lilv_instance_free (instance);

    for (auto* node : { audioClass, controlClass, inputClass, atomClass })
        lilv_node_free (node);

    return result;
}
