// Corvane - first-order ambisonic panner
// Copyright (C) 2026 Kestrune
// SPDX-License-Identifier: GPL-3.0-or-later

// Coverage-guided fuzzing of remote control's message handling: messages and bundles of any
// shape (addresses from the real vocabulary and from noise, patterns, every argument type,
// any numbers including NaN and infinities, time tags anywhere), read into a batch, applied to
// two live instances and answered. Nothing may crash, hit undefined behaviour or take long,
// and every parameter must stay a number within 0..1.

#include "processor/QuellmarAudioProcessor.h"
#include "processor/SceneRegistry.h"
#include "remote/RemoteApplier.h"
#include "remote/RemoteFeedback.h"
#include "remote/RemoteMessageHandler.h"

#include <fuzzer/FuzzedDataProvider.h>

#include <cmath>
#include <limits>

namespace
{
const char* const vocabulary[] = {
    "adm", "obj", "corvane", "1", "2", "3", "4", "0", "01", "*", "?", "[1-2]", "[!1]", "{1,3}", "{,}", "**", "[", "azim", "elev", "dist", "aed", "x", "y", "z", "xy", "xyz", "w", "gain", "mute", "name", "azimuth", "elevation", "distance", "width", "format", "attenuation", "scene", "list", "status", ""
};

const float specialNumbers[] = {
    0.0f, -0.0f, 1.0f, -1.0f, 0.5f, 90.0f, -180.0f, 1.0e-30f, 3.0e38f, -3.0e38f, std::numeric_limits<float>::quiet_NaN(), std::numeric_limits<float>::infinity(), -std::numeric_limits<float>::infinity(), std::numeric_limits<float>::denorm_min()
};

juce::String makeAddress (FuzzedDataProvider& data)
{
    juce::String address;
    const int parts = data.ConsumeIntegralInRange (0, 6);

    for (int i = 0; i < parts; ++i)
    {
        address << "/";

        if (data.ConsumeBool())
            address << data.PickValueInArray (vocabulary);
        else
            address << juce::String (data.ConsumeRandomLengthString (24));
    }

    return address.isEmpty() ? juce::String ("/") : address;
}

void addArgument (FuzzedDataProvider& data, juce::OSCMessage& message)
{
    switch (data.ConsumeIntegralInRange (0, 5))
    {
        case 0:
            message.addInt32 (data.ConsumeIntegral<juce::int32>());
            break;
        case 1:
            message.addFloat32 (data.ConsumeFloatingPoint<float>());
            break;
        case 2:
            message.addFloat32 (data.PickValueInArray (specialNumbers));
            break;
        case 3:
            message.addString (data.ConsumeBool() ? juce::String (data.ConsumeBool() ? "ambix" : "fuma") : juce::String (data.ConsumeRandomLengthString (16)));
            break;
        case 4:
        {
            const auto bytes = data.ConsumeBytes<char> (data.ConsumeIntegralInRange (0, 8));
            message.addBlob (juce::MemoryBlock (bytes.data(), bytes.size()));
            break;
        }
        default:
            message.addColour (juce::OSCColour::fromInt32 (data.ConsumeIntegral<juce::uint32>()));
            break;
    }
}

juce::OSCTimeTag makeTimeTag (FuzzedDataProvider& data, juce::Time now)
{
    switch (data.ConsumeIntegralInRange (0, 4))
    {
        case 0:
            return juce::OSCTimeTag::immediately;
        case 1:
            return juce::OSCTimeTag (now - juce::RelativeTime::seconds (data.ConsumeFloatingPointInRange (0.0, 1.0e6)));
        case 2:
            return juce::OSCTimeTag (now + juce::RelativeTime::seconds (data.ConsumeFloatingPointInRange (0.0, 120.0)));
        default:
            return juce::OSCTimeTag (data.ConsumeIntegral<juce::uint64>());
    }
}

std::optional<juce::OSCBundle::Element> makeElement (FuzzedDataProvider& data, juce::Time now, int depth)
{
    if (depth < 20 && data.ConsumeBool())
    {
        juce::OSCBundle bundle (makeTimeTag (data, now));
        const int elements = data.ConsumeIntegralInRange (0, 4);

        for (int i = 0; i < elements; ++i)
            if (auto element = makeElement (data, now, depth + 1))
                bundle.addElement (*element);

        return juce::OSCBundle::Element (bundle);
    }

    // The framework's reader refuses what its address rules refuse, so the handler never sees it.
    try
    {
        juce::OSCMessage message { juce::OSCAddressPattern (makeAddress (data)) };
        const int arguments = data.ConsumeIntegralInRange (0, 4);

        for (int i = 0; i < arguments; ++i)
            addArgument (data, message);

        return juce::OSCBundle::Element (message);
    }
    catch (const juce::OSCException&)
    {
        return std::nullopt;
    }
}

struct Scene
{
    Scene()
    {
        first = std::make_unique<QuellmarAudioProcessor>();
        second = std::make_unique<QuellmarAudioProcessor>();
    }

    juce::ScopedJuceInitialiser_GUI framework;
    std::unique_ptr<QuellmarAudioProcessor> first, second;
    corvane::RemoteFeedback feedback;
};

void checkParameters (QuellmarAudioProcessor& processor)
{
    for (int i = 0; i < QuellmarAudioProcessor::numParameters; ++i)
    {
        const float value = processor.getParameter (i);

        if (!(value >= 0.0f && value <= 1.0f))
            __builtin_trap();
    }

    if (processor.idxOutputConfig < 0 || processor.idxOutputConfig > 1 || processor.idxDistAttenuationFactor < 0 || processor.idxDistAttenuationFactor > 5)
        __builtin_trap();
}
} // namespace

extern "C" int LLVMFuzzerTestOneInput (const uint8_t* bytes, size_t size)
{
    static Scene scene;

    FuzzedDataProvider data (bytes, size);
    const auto now = juce::Time::getCurrentTime();

    // The two live instances, a third that has gone, or none at all.
    std::vector<juce::uint64> objects;
    for (const auto& record : sceneRegistry.getRecords())
        objects.push_back (record.serial);
    if (data.ConsumeBool())
        objects.push_back (999999);
    if (data.ConsumeIntegralInRange (0, 7) == 0)
        objects.clear();

    corvane::RemoteBatch pending;
    const int packets = data.ConsumeIntegralInRange (1, 4);

    for (int i = 0; i < packets && data.remaining_bytes() > 0; ++i)
    {
        if (auto element = makeElement (data, now, 0))
        {
            corvane::RemoteBatch batch;
            corvane::RemoteMessageHandler (objects, "127.0.0.1", now).handle (*element, batch);

            if (batch.ignored > batch.received || batch.received < 0)
                __builtin_trap();

            for (const auto& held : batch.scheduled)
                if (held.due <= now)
                    __builtin_trap();

            pending.append (std::move (batch));
        }
    }

    corvane::RemoteApplier::applyChanges (pending);
    corvane::RemoteApplier::answerQueries (pending, pending.received, pending.ignored);
    scene.feedback.collect (juce::Time::getMillisecondCounterHiRes() * 0.001);

    checkParameters (*scene.first);
    checkParameters (*scene.second);
    return 0;
}
