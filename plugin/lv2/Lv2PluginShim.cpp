// Corvane - first-order ambisonic panner
// Copyright (C) 2026 Kestrune
// SPDX-License-Identifier: GPL-3.0-or-later

#include "Lv2PluginShim.h"

#include "Lv2BundleTurtle.h"
#include "Lv2DspTurtle.h"
#include "Lv2ParameterPorts.h"
#include "Lv2UiShim.h"

#include "../../processor/QuellmarAudioProcessor.h"
#include "../../processor/SceneRegistry.h"

#include <cstring>
#include <filesystem>
#include <fstream>
#include <iostream>
#include <iterator>

extern "C" const LV2_Descriptor* corvaneFrameworkLv2Descriptor (std::uint32_t index);

namespace corvane::lv2
{

namespace
{
    const LV2_Descriptor& framework()
    {
        return *corvaneFrameworkLv2Descriptor (0);
    }

    /** The framework's ports after its audio ports: event input and output, latency,
        free-wheeling and enabled. Ours follow them. */
    constexpr std::uint32_t frameworkControlPorts = 5;

    /** The framework's build-time hook that writes the bundle's description, and ours around it. */
    constexpr const char* turtleRecallUri = "https://lv2-extensions.juce.com/turtle_recall";

    struct TurtleRecall
    {
        int (*doRecall) (const char* libraryPath);
    };

    int writeDescription (const char* libraryPath)
    {
        const auto* frameworkRecall = static_cast<const TurtleRecall*> (framework().extension_data (turtleRecallUri));

        if (frameworkRecall == nullptr || frameworkRecall->doRecall == nullptr)
            return 1;

        if (const int result = frameworkRecall->doRecall (libraryPath); result != 0)
            return result;

        const auto bundle = std::filesystem::absolute (libraryPath).parent_path();
        const auto dspTtl = bundle / "dsp.ttl";
        std::string text;

        {
            // A file that cannot be read comes out empty, which the rewrite reports.
            std::ifstream in (dspTtl, std::ios::binary);
            text.assign (std::istreambuf_iterator<char> (in), std::istreambuf_iterator<char>());
        }

        const auto rewritten = DspTurtle::addParameterPorts (text);

        if (!rewritten.error.empty())
        {
            std::cerr << dspTtl.string() << ": " << rewritten.error << '\n';
            return 1;
        }

        const std::string pluginUri = framework().URI;

        // The UI's description is ours whole; the manifest gets the definition of the property
        // that the framework's preset sets (the framework names it "Program" after the URI).
        std::ofstream dsp (dspTtl, std::ios::binary | std::ios::trunc);
        dsp << rewritten.text;
        std::ofstream ui (bundle / "ui.ttl", std::ios::binary | std::ios::trunc);
        ui << BundleTurtle::uiDescription (UiShim::getDescriptor()->URI);
        std::ofstream manifest (bundle / "manifest.ttl", std::ios::binary | std::ios::app);
        manifest << BundleTurtle::programProperty (pluginUri + ":Program");

        for (auto* out : { &dsp, &ui, &manifest })
            out->close();

        return dsp && ui && manifest ? 0 : 1;
    }

    const TurtleRecall turtleRecall { writeDescription };
} // namespace

struct PluginShim::Instance
{
    Instance (LV2_Handle frameworkInstance, QuellmarAudioProcessor& owner) noexcept
        : handle (frameworkInstance)
        , processor (owner)
        , ports (owner, (std::uint32_t) (owner.getTotalNumInputChannels() + owner.getTotalNumOutputChannels()) + frameworkControlPorts)
    {
    }

    const LV2_Handle handle;
    QuellmarAudioProcessor& processor;
    ParameterPorts ports;
};

//==============================================================================
const LV2_Descriptor* PluginShim::getDescriptor() noexcept
{
    static const LV2_Descriptor descriptor {
        framework().URI,
        instantiate,
        connectPort,
        activate,
        run,
        deactivate,
        cleanup,
        extensionData,
    };

    return &descriptor;
}

LV2_Handle PluginShim::getFrameworkHandle (LV2_Handle instance) noexcept
{
    return static_cast<Instance*> (instance)->handle;
}

QuellmarAudioProcessor& PluginShim::getProcessor (LV2_Handle instance) noexcept
{
    return static_cast<Instance*> (instance)->processor;
}

std::uint32_t PluginShim::getFirstParameterPort (LV2_Handle instance) noexcept
{
    return static_cast<Instance*> (instance)->ports.getFirstPortIndex();
}

//==============================================================================
LV2_Handle PluginShim::instantiate (const LV2_Descriptor*, double sampleRate, const char* bundlePath, const LV2_Feature* const* features)
{
    // The framework creates the processor inside its instantiate, on this thread.
    QuellmarAudioProcessor::takeLastCreatedOnThisThread();
    LV2_Handle handle = framework().instantiate (&framework(), sampleRate, bundlePath, features);
    auto* processor = QuellmarAudioProcessor::takeLastCreatedOnThisThread();

    if (handle == nullptr)
        return nullptr;

    if (processor == nullptr)
    {
        framework().cleanup (handle);
        return nullptr;
    }

    // The host keeps the parameters as control ports, which only the plug-in's window can
    // change for it.
    processor->setHostKeepsParameters (true);
    return new Instance (handle, *processor);
}

void PluginShim::connectPort (LV2_Handle instance, std::uint32_t port, void* data)
{
    auto* ours = static_cast<Instance*> (instance);

    if (!ours->ports.connect (port, data))
        framework().connect_port (ours->handle, port, data);
}

void PluginShim::activate (LV2_Handle instance)
{
    if (framework().activate != nullptr)
        framework().activate (static_cast<Instance*> (instance)->handle);
}

void PluginShim::run (LV2_Handle instance, std::uint32_t numSamples)
{
    auto* ours = static_cast<Instance*> (instance);
    ours->ports.applyChangedValues();
    framework().run (ours->handle, numSamples);
}

void PluginShim::deactivate (LV2_Handle instance)
{
    if (framework().deactivate != nullptr)
        framework().deactivate (static_cast<Instance*> (instance)->handle);
}

void PluginShim::cleanup (LV2_Handle instance)
{
    auto* ours = static_cast<Instance*> (instance);

    // The framework takes its parameter listeners off the processor before it deletes it, on
    // this thread, and the framework's listener list is not guarded against a parameter change
    // made meanwhile on the message thread. Releasing the instance first stops the scene and
    // remote control from changing its parameters, and waits for a change in progress.
    ours->processor.releaseResources();

    // The framework's instance is one of the processor's listeners and goes with it. Releasing
    // does not wait for a call that is inside a listener (that may be the host, which could be
    // waiting for this thread); here the listeners are the framework's instance, which calls no
    // host, and the UI's reporter, which hosts take down before the instance: so wait for it.
    sceneRegistry.waitUntilNoCallInto (ours->processor);

    framework().cleanup (ours->handle);
    delete ours;
}

//==============================================================================
namespace
{
    const LV2_State_Interface& frameworkState()
    {
        return *static_cast<const LV2_State_Interface*> (framework().extension_data (LV2_STATE__interface));
    }
} // namespace

LV2_State_Status PluginShim::saveState (LV2_Handle instance, LV2_State_Store_Function store, LV2_State_Handle state, std::uint32_t flags, const LV2_Feature* const* features)
{
    return frameworkState().save (static_cast<Instance*> (instance)->handle, store, state, flags, features);
}

LV2_State_Status PluginShim::restoreState (LV2_Handle instance, LV2_State_Retrieve_Function retrieve, LV2_State_Handle state, std::uint32_t flags, const LV2_Feature* const* features)
{
    auto* ours = static_cast<Instance*> (instance);
    const auto status = frameworkState().restore (ours->handle, retrieve, state, flags, features);

    // The host's ports are its record of the parameters: after a restore, the values it shows
    // (lilv hosts write the saved ones after this call) are what the audio uses.
    if (status == LV2_STATE_SUCCESS)
        ours->ports.applyAllOnNextRun();

    return status;
}

const void* PluginShim::extensionData (const char* uri)
{
    if (uri == nullptr)
        return nullptr;

    static const LV2_State_Interface stateInterface { saveState, restoreState };

    if (std::strcmp (uri, LV2_STATE__interface) == 0)
        return &stateInterface;

    if (std::strcmp (uri, turtleRecallUri) == 0)
        return &turtleRecall;

    // The framework offers nothing else; anything it might would expect its own handle.
    return nullptr;
}

} // namespace corvane::lv2
