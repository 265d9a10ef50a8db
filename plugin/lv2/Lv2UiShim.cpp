// Corvane - first-order ambisonic panner
// Copyright (C) 2026 Kestrune
// SPDX-License-Identifier: GPL-3.0-or-later

#include "Lv2UiShim.h"

#include "Lv2PluginShim.h"
#include "Lv2UiParameterReporter.h"

#include "../../processor/QuellmarAudioProcessor.h"

#include <lv2/instance-access/instance-access.h>

#include <cstring>
#include <map>
#include <memory>
#include <vector>

// Puts a UI descriptor in front of the framework's, so that a parameter reporter lives alongside
// each UI opened on one of our plug-in instances. Instantiation swaps the instance in the feature
// list, lets the framework build its UI, then files a reporter under the returned handle. Cleanup
// uses that same handle to find and destroy the reporter before the framework's UI goes.
extern "C" const LV2UI_Descriptor* corvaneFrameworkLv2UiDescriptor (std::uint32_t index);

namespace corvane::lv2
{

namespace
{
    const LV2UI_Descriptor& framework()
    {
        return *corvaneFrameworkLv2UiDescriptor (0);
    }

    /** The reporter of each UI, by the framework's handle of that UI. UI thread only. */
    std::map<LV2UI_Handle, std::unique_ptr<UiParameterReporter>>& reporters()
    {
        static std::map<LV2UI_Handle, std::unique_ptr<UiParameterReporter>> map;
        return map;
    }

    // The list ends at a null entry, and a null list counts as empty. A feature present with null
    // data gives the same result as a missing one.
    const void* findFeature (const LV2_Feature* const* features, const char* uri)
    {
        for (auto* const* feature = features; feature != nullptr && *feature != nullptr; ++feature)
            if (std::strcmp ((*feature)->URI, uri) == 0)
                return (*feature)->data;

        return nullptr;
    }
} // namespace

const LV2UI_Descriptor* UiShim::getDescriptor() noexcept
{
    // Built on the first call and kept for the life of the process, so the returned pointer stays
    // valid.
    static const LV2UI_Descriptor descriptor {
        framework().URI,
        instantiate,
        cleanup,
        framework().port_event,
        framework().extension_data,
    };

    return &descriptor;
}

LV2UI_Handle UiShim::instantiate (const LV2UI_Descriptor*,
                                  const char* pluginUri,
                                  const char* bundlePath,
                                  LV2UI_Write_Function write,
                                  LV2UI_Controller controller,
                                  LV2UI_Widget* widget,
                                  const LV2_Feature* const* features)
{
    auto* instance = const_cast<void*> (findFeature (features, LV2_INSTANCE_ACCESS_URI));

    // Without an instance there is no processor to listen to, so this UI gets no reporter.
    if (instance == nullptr)
        return framework().instantiate (&framework(), pluginUri, bundlePath, write, controller, widget, features);

    // The same features, with the framework's own instance behind the instance access.
    const LV2_Feature frameworkInstance { LV2_INSTANCE_ACCESS_URI, PluginShim::getFrameworkHandle (instance) };
    std::vector<const LV2_Feature*> frameworkFeatures;

    // The list cannot be null here, since the instance was found in it. Order is kept: for A,
    // instance access, B the result is A, our replacement, B and the closing null.
    for (auto* const* feature = features; *feature != nullptr; ++feature)
        frameworkFeatures.push_back (std::strcmp ((*feature)->URI, LV2_INSTANCE_ACCESS_URI) == 0 ? &frameworkInstance : *feature);

    frameworkFeatures.push_back (nullptr);

    auto* handle = framework().instantiate (&framework(), pluginUri, bundlePath, write, controller, widget, frameworkFeatures.data());

    // A failed instantiation leaves no entry behind, as cleanup would have no handle to remove it
    // by.
    if (handle != nullptr)
        reporters()[handle] = std::make_unique<UiParameterReporter> (PluginShim::getProcessor (instance),
                                                                     PluginShim::getFirstParameterPort (instance),
                                                                     write,
                                                                     controller,
                                                                     static_cast<const LV2UI_Touch*> (findFeature (features, LV2_UI__touch)));

    return handle;
}

// Erasing a handle that has no reporter does nothing, which covers UIs made without instance
// access.
void UiShim::cleanup (LV2UI_Handle handle)
{
    // Stop reporting before the framework takes the editor down.
    reporters().erase (handle);
    framework().cleanup (handle);
}

} // namespace corvane::lv2
