// Corvane - first-order ambisonic panner
// Copyright (C) 2026 Kestrune
// SPDX-License-Identifier: GPL-3.0-or-later

// Loads the built VST 3 module as a host does and checks the buses it offers: a first-order
// ambisonic output for hosts that understand one, and the plain channel counts for the rest.

#include <gtest/gtest.h>

#include <dlfcn.h>

#include <pluginterfaces/base/ipluginbase.h>
#include <pluginterfaces/vst/ivstaudioprocessor.h>
#include <pluginterfaces/vst/ivstcomponent.h>
#include <pluginterfaces/vst/vstspeaker.h>

#include <cstring>

namespace Steinberg::Vst
{
DEF_CLASS_IID (IComponent)
DEF_CLASS_IID (IAudioProcessor)
} // namespace Steinberg::Vst

namespace
{
using namespace Steinberg;
using namespace Steinberg::Vst;

/** The module, loaded and entered once for the whole run, as a host keeps it. */
IPluginFactory* factory()
{
    static IPluginFactory* instance = []() -> IPluginFactory*
    {
        void* module = dlopen (CORVANE_VST3_MODULE, RTLD_NOW | RTLD_LOCAL);
        if (module == nullptr)
            return nullptr;

        auto moduleEntry = reinterpret_cast<bool (*) (void*)> (dlsym (module, "ModuleEntry"));
        auto getFactory = reinterpret_cast<IPluginFactory* (*) ()> (dlsym (module, "GetPluginFactory"));
        if (moduleEntry == nullptr || getFactory == nullptr || !moduleEntry (module))
            return nullptr;

        return getFactory();
    }();
    return instance;
}

class Vst3HostTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        ASSERT_NE (factory(), nullptr) << dlerror();

        for (int32 i = 0; i < factory()->countClasses(); ++i)
        {
            PClassInfo info {};
            if (factory()->getClassInfo (i, &info) == kResultOk && std::strcmp (info.category, kVstAudioEffectClass) == 0)
            {
                ASSERT_STREQ (info.name, "Corvane");
                void* object = nullptr;
                ASSERT_EQ (factory()->createInstance (info.cid, IComponent::iid, &object), kResultOk);
                component = static_cast<IComponent*> (object);
            }
        }

        ASSERT_NE (component, nullptr);
        ASSERT_EQ (component->initialize (nullptr), kResultOk);
        ASSERT_EQ (component->queryInterface (IAudioProcessor::iid, reinterpret_cast<void**> (&processor)), kResultOk);
    }

    void TearDown() override
    {
        if (processor != nullptr)
            processor->release();

        if (component != nullptr)
        {
            component->terminate();
            component->release();
        }
    }

    SpeakerArrangement arrangement (BusDirection direction)
    {
        SpeakerArrangement result = 0;
        EXPECT_EQ (processor->getBusArrangement (direction, 0, result), kResultOk);
        return result;
    }

    tresult request (SpeakerArrangement input, SpeakerArrangement output)
    {
        return processor->setBusArrangements (&input, 1, &output, 1);
    }

    IComponent* component = nullptr;
    IAudioProcessor* processor = nullptr;
};

TEST_F (Vst3HostTest, OffersStereoInAndFirstOrderAmbisonicsOut)
{
    ASSERT_EQ (component->getBusCount (kAudio, kInput), 1);
    ASSERT_EQ (component->getBusCount (kAudio, kOutput), 1);

    BusInfo output {};
    ASSERT_EQ (component->getBusInfo (kAudio, kOutput, 0, output), kResultOk);
    EXPECT_EQ (output.channelCount, 4);

    EXPECT_EQ (arrangement (kInput), SpeakerArr::kStereo);
    EXPECT_EQ (arrangement (kOutput), SpeakerArr::kAmbi1stOrderACN);
}

TEST_F (Vst3HostTest, TakesAnyFourChannelOutputWithOneOrTwoInputs)
{
    const struct
    {
        SpeakerArrangement input, output;
        bool accepted;
    } cases[] = {
        { SpeakerArr::kMono, SpeakerArr::kAmbi1stOrderACN, true },
        { SpeakerArr::kStereo, SpeakerArr::k40Music, true }, // four speakers, for hosts without ambisonics
        { SpeakerArr::kMono, SpeakerArr::k40Cine, true },
        { SpeakerArr::kStereo, SpeakerArr::kAmbi1stOrderACN, true },
        { SpeakerArr::kStereo, SpeakerArr::kStereo, false },
        { SpeakerArr::kMono, SpeakerArr::kMono, false },
        { SpeakerArr::k30Cine, SpeakerArr::kAmbi1stOrderACN, false },
        { SpeakerArr::kStereo, SpeakerArr::k50, false },
        { SpeakerArr::kStereo, SpeakerArr::kAmbi2cdOrderACN, false },
    };

    for (const auto& c : cases)
    {
        const auto before = std::make_pair (arrangement (kInput), arrangement (kOutput));
        const auto expected = c.accepted ? std::make_pair (c.input, c.output) : before;

        EXPECT_EQ (request (c.input, c.output), c.accepted ? kResultTrue : kResultFalse) << c.input << " -> " << c.output;
        EXPECT_EQ (std::make_pair (arrangement (kInput), arrangement (kOutput)), expected) << c.input << " -> " << c.output;
    }
}

} // namespace
