// Corvane - first-order ambisonic panner
// Copyright (C) 2026 Kestrune
// SPDX-License-Identifier: GPL-3.0-or-later

// A plain host program, as small hosts and render servers are: it installs no X error handler of
// its own, loads one of the built plug-in libraries, makes two instances, prepares them (which
// is when the plug-in makes its scene window), processes a few blocks, gives the plug-in's
// message thread time to act, removes the instances and unloads the library, several times
// over. Run without a display and on an X server without a window manager, where a stray
// request from the plug-in would kill the process.
//
//   load_cycle_host vst2|vst3|lv2 <library> <cycles>
//
// Exits with 0 when every cycle went through.

#include <pluginterfaces/vst2.x/aeffectx.h>

#include <pluginterfaces/base/ipluginbase.h>
#include <pluginterfaces/vst/ivstaudioprocessor.h>
#include <pluginterfaces/vst/ivstcomponent.h>

#include <lv2/atom/atom.h>
#include <lv2/buf-size/buf-size.h>
#include <lv2/core/lv2.h>
#include <lv2/options/options.h>
#include <lv2/urid/urid.h>

#include <dlfcn.h>

#include <array>
#include <chrono>
#include <cstdio>
#include <cstring>
#include <functional>
#include <map>
#include <memory>
#include <string>
#include <thread>
#include <vector>

namespace Steinberg::Vst
{
DEF_CLASS_IID (IComponent)
DEF_CLASS_IID (IAudioProcessor)
} // namespace Steinberg::Vst

namespace
{
constexpr int blockSize = 256;
constexpr int instancesPerCycle = 2;

void letThePluginWork()
{
    // The plug-in makes its window on its own message thread, shortly after preparing.
    std::this_thread::sleep_for (std::chrono::milliseconds (300));
}

bool fail (const std::string& what)
{
    std::fprintf (stderr, "load_cycle_host: %s\n", what.c_str());
    return false;
}

/** Two inputs and four outputs of silence-ish audio. */
struct Buffers
{
    std::array<std::array<float, blockSize>, 6> channels {};
    std::array<float*, 2> inputs { channels[0].data(), channels[1].data() };
    std::array<float*, 4> outputs { channels[2].data(), channels[3].data(), channels[4].data(), channels[5].data() };

    void refill()
    {
        for (auto& channel : channels)
            channel.fill (0.125f);
    }
};

//==============================================================================
namespace vst2
{
    VstIntPtr VSTCALLBACK hostCallback (AEffect*, VstInt32 opcode, VstInt32, VstIntPtr, void*, float)
    {
        switch (opcode)
        {
            case audioMasterVersion:
                return kVstVersion;
            case audioMasterGetSampleRate:
                return 48000;
            case audioMasterGetBlockSize:
                return blockSize;
            default:
                return 0;
        }
    }

    bool cycle (void* library)
    {
        auto entry = reinterpret_cast<AEffect* (*) (audioMasterCallback)> (dlsym (library, "VSTPluginMain"));

        if (entry == nullptr)
            return fail ("no VSTPluginMain");

        std::vector<AEffect*> effects;
        Buffers buffers;

        for (int i = 0; i < instancesPerCycle; ++i)
        {
            auto* effect = entry (hostCallback);

            if (effect == nullptr || effect->magic != kEffectMagic)
                return fail ("VST 2 instance not made");

            effect->dispatcher (effect, effOpen, 0, 0, nullptr, 0.0f);
            effect->dispatcher (effect, effSetSampleRate, 0, 0, nullptr, 48000.0f);
            effect->dispatcher (effect, effSetBlockSize, 0, blockSize, nullptr, 0.0f);
            effect->dispatcher (effect, effMainsChanged, 0, 1, nullptr, 0.0f);
            effects.push_back (effect);
        }

        for (int block = 0; block < 4; ++block)
        {
            for (auto* effect : effects)
            {
                buffers.refill();
                effect->processReplacing (effect, buffers.inputs.data(), buffers.outputs.data(), blockSize);
            }
        }

        letThePluginWork();

        for (auto* effect : effects)
        {
            effect->dispatcher (effect, effMainsChanged, 0, 0, nullptr, 0.0f);
            effect->dispatcher (effect, effClose, 0, 0, nullptr, 0.0f);
        }

        return true;
    }
} // namespace vst2

//==============================================================================
namespace vst3
{
    using namespace Steinberg;
    using namespace Steinberg::Vst;

    bool cycle (void* library)
    {
        auto moduleEntry = reinterpret_cast<bool (*) (void*)> (dlsym (library, "ModuleEntry"));
        auto moduleExit = reinterpret_cast<bool (*)()> (dlsym (library, "ModuleExit"));
        auto getFactory = reinterpret_cast<IPluginFactory* (*) ()> (dlsym (library, "GetPluginFactory"));

        if (moduleEntry == nullptr || moduleExit == nullptr || getFactory == nullptr || !moduleEntry (library))
            return fail ("VST 3 module not entered");

        auto* factory = getFactory();
        std::vector<std::pair<IComponent*, IAudioProcessor*>> instances;

        for (int32 c = 0; c < factory->countClasses(); ++c)
        {
            PClassInfo info {};

            if (factory->getClassInfo (c, &info) != kResultOk || std::strcmp (info.category, kVstAudioEffectClass) != 0)
                continue;

            for (int i = 0; i < instancesPerCycle; ++i)
            {
                void* object = nullptr;

                if (factory->createInstance (info.cid, IComponent::iid, &object) != kResultOk)
                    return fail ("VST 3 instance not made");

                auto* component = static_cast<IComponent*> (object);
                IAudioProcessor* processor = nullptr;
                component->initialize (nullptr);
                component->queryInterface (IAudioProcessor::iid, reinterpret_cast<void**> (&processor));

                if (processor == nullptr)
                    return fail ("VST 3 instance has no audio processor");

                ProcessSetup setup { kRealtime, kSample32, blockSize, 48000.0 };
                processor->setupProcessing (setup);
                component->activateBus (kAudio, kInput, 0, true);
                component->activateBus (kAudio, kOutput, 0, true);
                component->setActive (true);
                processor->setProcessing (true);
                instances.emplace_back (component, processor);
            }
        }

        factory->release();

        if (instances.empty())
            return fail ("no VST 3 effect class");

        Buffers buffers;
        AudioBusBuffers inputBus, outputBus;
        inputBus.numChannels = 2;
        inputBus.channelBuffers32 = buffers.inputs.data();
        outputBus.numChannels = 4;
        outputBus.channelBuffers32 = buffers.outputs.data();

        ProcessData data;
        data.numSamples = blockSize;
        data.numInputs = 1;
        data.numOutputs = 1;
        data.inputs = &inputBus;
        data.outputs = &outputBus;

        for (int block = 0; block < 4; ++block)
        {
            for (auto& instance : instances)
            {
                buffers.refill();
                instance.second->process (data);
            }
        }

        letThePluginWork();

        for (auto& [component, processor] : instances)
        {
            processor->setProcessing (false);
            component->setActive (false);
            processor->release();
            component->terminate();
            component->release();
        }

        return moduleExit();
    }
} // namespace vst3

//==============================================================================
namespace lv2
{
    class UridMap
    {
    public:
        LV2_URID map (const char* uri) { return ids.emplace (uri, (LV2_URID) ids.size() + 1).first->second; }

        LV2_URID_Map feature { this, [] (LV2_URID_Map_Handle handle, const char* uri)
                               { return static_cast<UridMap*> (handle)->map (uri); } };

    private:
        std::map<std::string, LV2_URID> ids;
    };

    struct Instance
    {
        const LV2_Descriptor* descriptor = nullptr;
        LV2_Handle handle = nullptr;
        Buffers buffers;
        std::array<uint64_t, 2048> input {}, output {};
        float latency = 0.0f, freeWheeling = 0.0f, enabled = 1.0f;
    };

    bool cycle (void* library, const std::string& bundle)
    {
        auto entry = reinterpret_cast<const LV2_Descriptor* (*) (uint32_t)> (dlsym (library, "lv2_descriptor"));
        const auto* descriptor = entry != nullptr ? entry (0) : nullptr;

        if (descriptor == nullptr)
            return fail ("no LV2 descriptor");

        UridMap uridMap;
        int32_t maxBlockLength = blockSize;
        LV2_Options_Option options[] {
            { LV2_OPTIONS_INSTANCE, 0, uridMap.map (LV2_BUF_SIZE__maxBlockLength), sizeof (int32_t), uridMap.map (LV2_ATOM__Int), &maxBlockLength },
            { LV2_OPTIONS_INSTANCE, 0, 0, 0, 0, nullptr },
        };
        const LV2_Feature mapFeature { LV2_URID__map, &uridMap.feature };
        const LV2_Feature boundedFeature { LV2_BUF_SIZE__boundedBlockLength, nullptr };
        const LV2_Feature optionsFeature { LV2_OPTIONS__options, options };
        const LV2_Feature* features[] { &mapFeature, &boundedFeature, &optionsFeature, nullptr };
        const auto sequenceType = uridMap.map (LV2_ATOM__Sequence);
        const auto chunkType = uridMap.map (LV2_ATOM__Chunk);

        std::vector<std::unique_ptr<Instance>> instances;

        for (int i = 0; i < instancesPerCycle; ++i)
        {
            auto instance = std::make_unique<Instance>();
            instance->descriptor = descriptor;
            instance->handle = descriptor->instantiate (descriptor, 48000.0, bundle.c_str(), features);

            if (instance->handle == nullptr)
                return fail ("LV2 instance not made");

            for (uint32_t port = 0; port < 6; ++port)
                descriptor->connect_port (instance->handle, port, instance->buffers.channels[port].data());

            descriptor->connect_port (instance->handle, 6, instance->input.data());
            descriptor->connect_port (instance->handle, 7, instance->output.data());
            descriptor->connect_port (instance->handle, 8, &instance->latency);
            descriptor->connect_port (instance->handle, 9, &instance->freeWheeling);
            descriptor->connect_port (instance->handle, 10, &instance->enabled);
            descriptor->activate (instance->handle);
            instances.push_back (std::move (instance));
        }

        for (int block = 0; block < 4; ++block)
        {
            for (auto& instance : instances)
            {
                auto* in = reinterpret_cast<LV2_Atom_Sequence*> (instance->input.data());
                in->atom = { sizeof (LV2_Atom_Sequence_Body), sequenceType };
                in->body = { 0, 0 };
                auto* out = reinterpret_cast<LV2_Atom*> (instance->output.data());
                *out = { (uint32_t) (instance->output.size() * sizeof (uint64_t) - sizeof (LV2_Atom)), chunkType };
                instance->buffers.refill();
                descriptor->run (instance->handle, blockSize);
            }
        }

        letThePluginWork();

        for (auto& instance : instances)
        {
            descriptor->deactivate (instance->handle);
            descriptor->cleanup (instance->handle);
        }

        return true;
    }
} // namespace lv2
} // namespace

int main (int argc, char** argv)
{
    if (argc != 4)
    {
        std::fprintf (stderr, "usage: load_cycle_host vst2|vst3|lv2 <library> <cycles>\n");
        return 2;
    }

    const std::string format = argv[1];
    const std::string path = argv[2];
    const int cycles = std::atoi (argv[3]);

    for (int cycle = 0; cycle < cycles; ++cycle)
    {
        void* library = dlopen (path.c_str(), RTLD_NOW | RTLD_LOCAL);

        if (library == nullptr)
            return fail (dlerror()) ? 0 : 1;

        bool ok = false;

        if (format == "vst2")
            ok = vst2::cycle (library);
        else if (format == "vst3")
            ok = vst3::cycle (library);
        else if (format == "lv2")
            ok = lv2::cycle (library, path.substr (0, path.find_last_of ('/') + 1));

        dlclose (library);

        if (!ok)
            return 1;

        std::printf ("%s: cycle %d of %d done\n", format.c_str(), cycle + 1, cycles);
    }

    return 0;
}
