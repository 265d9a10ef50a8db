// Corvane - first-order ambisonic panner
// Copyright (C) 2026 Kestrune
// SPDX-License-Identifier: GPL-3.0-or-later

// Loads the built VST 3 module as a host does: the buses and layouts it offers and accepts,
// the parameters a host lists, and the channel order of the audio it renders in each layout.

#include <gtest/gtest.h>

#include <dlfcn.h>

#include <pluginterfaces/base/ibstream.h>
#include <pluginterfaces/base/ipluginbase.h>
#include <pluginterfaces/vst/ivstaudioprocessor.h>
#include <pluginterfaces/vst/ivstcomponent.h>
#include <pluginterfaces/vst/ivsteditcontroller.h>
#include <pluginterfaces/vst/ivstmessage.h>
#include <pluginterfaces/vst/vstspeaker.h>

#include <cmath>
#include <cstring>
#include <string>
#include <vector>

namespace Steinberg::Vst
{
// The interface headers only declare each iid; these lines define those the tests pass to
// createInstance and queryInterface. Without them the module does not link.
DEF_CLASS_IID (IComponent)
DEF_CLASS_IID (IAudioProcessor)
DEF_CLASS_IID (IEditController)
DEF_CLASS_IID (IConnectionPoint)
} // namespace Steinberg::Vst

namespace
{
using namespace Steinberg;
using namespace Steinberg::Vst;

/** The module, loaded and entered once for the whole run, as a host keeps it. */
IPluginFactory* factory()
{
    // The lambda runs on the first call only. A null result is kept too, so after a failed load
    // each later test stops in SetUp without another try.
    static IPluginFactory* instance = []() -> IPluginFactory*
    {
        // RTLD_NOW resolves every symbol here, so a missing one fails the load and not a later
        // test. RTLD_LOCAL keeps the module's symbols out of the lookups of other libraries. The
        // handle is never closed, since the factory and all objects made from it run code in the
        // module.
        void* module = dlopen (CORVANE_VST3_MODULE, RTLD_NOW | RTLD_LOCAL);
        if (module == nullptr)
            return nullptr;

        auto moduleEntry = reinterpret_cast<bool (*) (void*)> (dlsym (module, "ModuleEntry"));
        auto getFactory = reinterpret_cast<IPluginFactory* (*) ()> (dlsym (module, "GetPluginFactory"));
        // The order of the tests matters: ModuleEntry is called only once both functions are
        // found, and it must have returned true before the factory is asked for.
        if (moduleEntry == nullptr || getFactory == nullptr || !moduleEntry (module))
            return nullptr;

        return getFactory();
    }();
    return instance;
}

// The factory is shared by the whole run, but each test gets its own component, because googletest
// builds a new fixture for every test. Bus layouts and restored states therefore do not carry over
// from one test to the next, only between the steps within one test.
class Vst3HostTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        ASSERT_NE (factory(), nullptr) << dlerror();

        for (int32 i = 0; i < factory()->countClasses(); ++i)
        {
            PClassInfo info {};
            // The factory may list other classes beside the audio effect, such as the edit
            // controller, so the category decides which one becomes the component.
            if (factory()->getClassInfo (i, &info) == kResultOk && std::strcmp (info.category, kVstAudioEffectClass) == 0)
            {
                ASSERT_STREQ (info.name, "Corvane");
                void* object = nullptr;
                ASSERT_EQ (factory()->createInstance (info.cid, IComponent::iid, &object), kResultOk);
                // The cast from void* is right only because createInstance was asked for
                // IComponent::iid. The reference it hands out belongs to the fixture and is
                // released in TearDown.
                component = static_cast<IComponent*> (object);
            }
        }

        // Catches a factory that lists no audio effect class, in which case the loop above creates
        // nothing.
        ASSERT_NE (component, nullptr);
        ASSERT_EQ (component->initialize (nullptr), kResultOk);
        // queryInterface adds a reference of its own, so processor needs its own release beside
        // that of component.
        ASSERT_EQ (component->queryInterface (IAudioProcessor::iid, reinterpret_cast<void**> (&processor)), kResultOk);
    }

    void TearDown() override
    {
        // A fatal failure in SetUp skips the test body but not TearDown, so either pointer may
        // still be null here. The processor's reference goes first, then the component is
        // terminated, and only then is its last reference given up.
        if (processor != nullptr)
            processor->release();

        if (component != nullptr)
        {
            component->terminate();
            component->release();
        }
    }

    /** Hands the plug-in a saved state, as a host restoring a project does. */
    void restore (const std::string& xml)
    {
        const auto blob = blobOf (xml);
        // The stream refers to blob without copying it, so blob has to be a named variable that
        // lives until setState has returned.
        ReadStream stream (blob);
        ASSERT_EQ (component->setState (&stream), kResultOk);
    }

    /** The state blob around an XML text. */
    static std::vector<char> blobOf (const std::string& xml)
    {
        // The layout is a fixed four-byte word, the length of the text in four bytes, the text,
        // and one zero byte that the length does not count.
        std::vector<char> blob;
        const auto appendInt = [&] (uint32 value)
        {
            // Writes the lowest byte first whatever the byte order of the machine. A length of 300
            // (0x12c) becomes 2c 01 00 00.
            for (int byte = 0; byte < 4; ++byte)
                blob.push_back ((char) ((value >> (8 * byte)) & 0xff));
        };
        appendInt (0x21324356);
        appendInt ((uint32) xml.size());
        blob.insert (blob.end(), xml.begin(), xml.end());
        blob.push_back (0);
        return blob;
    }

    /** Renders a steady input of 1 until the glides have settled; the last sample of each output. */
    std::vector<float> renderSteadyInput (int numInputs)
    {
        // The twelve blocks below make 6144 samples, well past the 2300 or so that the glides
        // take.
        constexpr int blockSize = 512;
        // The interface wants this order: set up and activate the buses while the component is
        // inactive, then setActive, then setProcessing. The end of the method undoes the last two
        // in reverse, which leaves the component inactive, so that a test may change the bus
        // layout and render again.
        ProcessSetup setup { kRealtime, kSample32, blockSize, 48000.0 };
        EXPECT_EQ (processor->setupProcessing (setup), kResultOk);
        EXPECT_EQ (component->activateBus (kAudio, kInput, 0, true), kResultOk);
        EXPECT_EQ (component->activateBus (kAudio, kOutput, 0, true), kResultOk);
        EXPECT_EQ (component->setActive (true), kResultOk);
        processor->setProcessing (true);

        std::vector<std::vector<float>> in ((size_t) numInputs, std::vector<float> (blockSize)), out (4, std::vector<float> (blockSize));
        // The pointers are taken once the channel vectors have their final size; resizing one
        // afterwards would leave its pointer dangling.
        std::vector<float*> inPointers, outPointers;
        for (auto& channel : in)
            inPointers.push_back (channel.data());
        for (auto& channel : out)
            outPointers.push_back (channel.data());

        AudioBusBuffers inputBus, outputBus;
        inputBus.numChannels = numInputs;
        inputBus.channelBuffers32 = inPointers.data();
        outputBus.numChannels = 4;
        outputBus.channelBuffers32 = outPointers.data();

        // The constructor leaves the parameter changes, the events and the process context null,
        // so what is rendered depends on the restored state and the input alone.
        ProcessData data;
        data.processMode = kRealtime;
        data.numSamples = blockSize;
        data.numInputs = 1;
        data.numOutputs = 1;
        data.inputs = &inputBus;
        data.outputs = &outputBus;

        // The gains glide from silence and settle within about 2300 samples.
        for (int block = 0; block < 12; ++block)
        {
            // Filled anew for every block, so the input stays at 1 even if processing wrote into
            // the input buffers.
            for (auto& channel : in)
                std::fill (channel.begin(), channel.end(), 1.0f);

            EXPECT_EQ (processor->process (data), kResultOk);
        }

        processor->setProcessing (false);
        component->setActive (false);

        std::vector<float> result;
        // The output buffers are reused by each block, so the last element is the final sample of
        // the last block.
        for (auto& channel : out)
            result.push_back (channel.back());
        return result;
    }

    /** A host's read-only stream over a block of bytes. */
    struct ReadStream final : public IBStream
    {
        explicit ReadStream (const std::vector<char>& source)
            : bytes (source)
        {
        }

        tresult PLUGIN_API queryInterface (const TUID, void** object) override
        {
            *object = nullptr;
            return kNoInterface;
        }
        // The stream lives on the stack of the caller. The counts are constant, so a release by
        // the plug-in never deletes it, and the plug-in must not keep the pointer after the call.
        uint32 PLUGIN_API addRef() override { return 1; }
        uint32 PLUGIN_API release() override { return 1; }

        tresult PLUGIN_API read (void* buffer, int32 numBytes, int32* numBytesRead) override
        {
            // Gives at most what is left: with 10 bytes remaining, a request for 64 copies 10 and
            // reports 10, and at the end it reports 0, still with kResultOk. A negative request
            // counts as 0. The subtraction cannot wrap, since read and seek both keep position
            // within the size.
            const auto count = (int32) std::min<size_t> ((size_t) std::max (numBytes, 0), bytes.size() - position);
            std::memcpy (buffer, bytes.data() + position, (size_t) count);
            position += (size_t) count;
            if (numBytesRead != nullptr)
                *numBytesRead = count;
            return kResultOk;
        }

        tresult PLUGIN_API write (void*, int32, int32*) override { return kResultFalse; }

        tresult PLUGIN_API seek (int64 pos, int32 mode, int64* result) override
        {
            // Any mode other than set or current counts from the end.
            const int64 base = mode == kIBSeekSet ? 0 : mode == kIBSeekCur ? (int64) position
                                                                           : (int64) bytes.size();
            // A target outside the bytes is moved to the nearest end and not refused: 5 before the
            // start gives 0.
            position = (size_t) std::clamp<int64> (base + pos, 0, (int64) bytes.size());
            if (result != nullptr)
                *result = (int64) position;
            return kResultOk;
        }

        tresult PLUGIN_API tell (int64* pos) override
        {
            *pos = (int64) position;
            return kResultOk;
        }

        // A reference, not a copy: the source vector has to outlive the stream.
        const std::vector<char>& bytes;
        size_t position = 0;
    };

    /** A host's stream that collects what the plug-in writes. */
    struct WriteStream final : public IBStream
    {
        tresult PLUGIN_API queryInterface (const TUID, void** object) override
        {
            *object = nullptr;
            return kNoInterface;
        }
        uint32 PLUGIN_API addRef() override { return 1; }
        uint32 PLUGIN_API release() override { return 1; }
        tresult PLUGIN_API read (void*, int32, int32*) override { return kResultFalse; }

        tresult PLUGIN_API write (void* buffer, int32 numBytes, int32* numBytesWritten) override
        {
            const auto* data = static_cast<const char*> (buffer);
            // Each write appends, and a negative count adds nothing. As seek is refused, the write
            // position is always the end, which is why tell can answer with the size.
            bytes.insert (bytes.end(), data, data + std::max (numBytes, 0));
            if (numBytesWritten != nullptr)
                *numBytesWritten = std::max (numBytes, 0);
            return kResultOk;
        }

        tresult PLUGIN_API seek (int64, int32, int64*) override { return kResultFalse; }

        tresult PLUGIN_API tell (int64* pos) override
        {
            *pos = (int64) bytes.size();
            return kResultOk;
        }

        std::vector<char> bytes;
    };

    /** The edit controller, connected to the component as a host connects them. */
    struct ConnectedController
    {
        // The checks here are EXPECT and not ASSERT, because the ASSERT macros return from the
        // function and cannot be used in a constructor.
        explicit ConnectedController (IComponent& component)
        {
            TUID controllerId {};
            // The component names the class of its controller, and the factory then creates that
            // as a separate object with its own initialize and terminate.
            EXPECT_EQ (component.getControllerClassId (controllerId), kResultOk);

            void* object = nullptr;
            EXPECT_EQ (factory()->createInstance (controllerId, IEditController::iid, &object), kResultOk);
            controller = static_cast<IEditController*> (object);
            EXPECT_EQ (controller->initialize (nullptr), kResultOk);

            // The controller learns the processor's parameters once the host connects the two.
            EXPECT_EQ (component.queryInterface (IConnectionPoint::iid, reinterpret_cast<void**> (&componentConnection)), kResultOk);
            EXPECT_EQ (controller->queryInterface (IConnectionPoint::iid, reinterpret_cast<void**> (&controllerConnection)), kResultOk);
            // Each side is told about the other, since a connection point only knows the peer it
            // was given.
            componentConnection->connect (controllerConnection);
            controllerConnection->connect (componentConnection);
        }

        ~ConnectedController()
        {
            // Undoes the constructor in reverse: both sides let go of each other while both still
            // exist, then the references are released and the controller is terminated. A test
            // holds this object as a local, so all this happens before TearDown terminates the
            // component.
            componentConnection->disconnect (controllerConnection);
            controllerConnection->disconnect (componentConnection);
            componentConnection->release();
            controllerConnection->release();
            controller->terminate();
            controller->release();
        }

        IEditController* operator->() const { return controller; }

        IEditController* controller = nullptr;
        IConnectionPoint* componentConnection = nullptr;
        IConnectionPoint* controllerConnection = nullptr;
    };

    SpeakerArrangement arrangement (BusDirection direction)
    {
        SpeakerArrangement result = 0;
        EXPECT_EQ (processor->getBusArrangement (direction, 0, result), kResultOk);
        return result;
    }

    // Asks for one input and one output bus. It has to be called while the component is inactive,
    // as it is after SetUp and after renderSteadyInput.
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

// Four plain channels as a host without ambisonics names them: speakers the interface has no
// name for.
constexpr SpeakerArrangement fourUnnamedSpeakers = (SpeakerArrangement) 0xfull << 50;

// Each speaker is one bit of an arrangement, so fourUnnamedSpeakers, with bits 50 to 53 set, has
// four channels. The cases run in order on one component, and each starts from the layout the one
// before left.
TEST_F (Vst3HostTest, TakesAmbisonicOrPlainOutputsWithOneOrTwoInputs)
{
    const struct
    {
        SpeakerArrangement input, output;
        bool accepted;
    } cases[] = {
        { SpeakerArr::kMono, SpeakerArr::kAmbi1stOrderACN, true },
        { SpeakerArr::kStereo, SpeakerArr::kAmbi1stOrderACN, true },
        { SpeakerArr::kStereo, fourUnnamedSpeakers, true },
        { SpeakerArr::kMono, fourUnnamedSpeakers, true },
        // Named layouts the wrapper would reorder: refused rather than scrambled.
        { SpeakerArr::kStereo, SpeakerArr::k40Music, false },
        { SpeakerArr::kMono, SpeakerArr::k40Cine, false },
        { SpeakerArr::kStereo, SpeakerArr::k31Cine, false },
        { SpeakerArr::kStereo, SpeakerArr::k31Music, false },
        { SpeakerArr::kStereo, SpeakerArr::kStereo, false },
        { SpeakerArr::kMono, SpeakerArr::kMono, false },
        { SpeakerArr::k30Cine, SpeakerArr::kAmbi1stOrderACN, false },
        { SpeakerArr::kStereo, SpeakerArr::k50, false },
        { SpeakerArr::kStereo, SpeakerArr::kAmbi2cdOrderACN, false },
    };

    for (const auto& c : cases)
    {
        // Read anew for each case because accepted cases change it. The last accepted one sets
        // fourUnnamedSpeakers, so every refused case after it must still find that output.
        const auto outputBefore = arrangement (kOutput);

        EXPECT_EQ (request (c.input, c.output), c.accepted ? kResultTrue : kResultFalse) << c.input << " -> " << c.output;

        // A refused request may still take the parts it can (the interface asks plug-ins to
        // adapt to the next best layout), but never the refused output.
        if (c.accepted)
            EXPECT_EQ (std::make_pair (arrangement (kInput), arrangement (kOutput)), std::make_pair (c.input, c.output));
        else
            EXPECT_EQ (arrangement (kOutput), outputBefore) << c.input << " -> " << c.output;
    }
}

TEST_F (Vst3HostTest, HostsSeeTheFiveParametersAndABypass)
{
    ConnectedController controller (*component);

    std::vector<std::string> names;
    int bypasses = 0;

    for (int32 i = 0; i < controller->getParameterCount(); ++i)
    {
        ParameterInfo info {};
        ASSERT_EQ (controller->getParameterInfo (i, info), kResultOk);

        // The bypass is counted apart, so it may stand anywhere in the list without upsetting the
        // comparison of names.
        if ((info.flags & ParameterInfo::kIsBypass) != 0)
        {
            ++bypasses;
            continue;
        }

        std::string name;
        // Titles are zero-terminated 16-bit text; cutting each unit to a char is enough for the
        // plain ASCII names expected here.
        for (auto* c = info.title; *c != 0; ++c)
            name += (char) *c;
        names.push_back (name);
    }

    // Comparing whole vectors checks the order and the number as well as the names: an extra or
    // moved parameter fails.
    EXPECT_EQ (names, (std::vector<std::string> { "Azimuth", "Elevation", "Distance", "Width", "Gain" }));
    // A plug-in without a bypass parameter passes too; only a second one fails.
    EXPECT_LE (bypasses, 1);
}

TEST_F (Vst3HostTest, TheControllerShowsARestoredState)
{
    ConnectedController controller (*component);

    // The ids are collected in the order the controller lists them, and the expected values below
    // follow that order: azimuth, elevation, distance, width, gain.
    std::vector<ParamID> ids;
    for (int32 i = 0; i < controller->getParameterCount(); ++i)
    {
        ParameterInfo info {};
        ASSERT_EQ (controller->getParameterInfo (i, info), kResultOk);
        if ((info.flags & ParameterInfo::kIsBypass) == 0)
            ids.push_back (info.id);
    }
    // Fatal, because expectHostValues indexes the values by the five expected ones.
    ASSERT_EQ (ids.size(), 5u);

    // A project is restored as the interface asks: the component's state, then the same
    // bytes to the controller. The host then reads the values from the controller.
    const auto restoreProject = [&] (const std::vector<char>& blob)
    {
        // Two streams over the same bytes, since each keeps its own position: after the component
        // has read one, the controller still starts at the beginning of the other.
        ReadStream componentStream (blob), controllerStream (blob);
        ASSERT_EQ (component->setState (&componentStream), kResultOk);
        // The framework's controller takes the values from its processor and answers "not
        // implemented" for the bytes themselves; the values below are what counts.
        controller->setComponentState (&controllerStream);
    };
    const auto hostValues = [&]
    {
        std::vector<double> values;
        for (auto id : ids)
            values.push_back (controller->getParamNormalized (id));
        return values;
    };
    const auto expectHostValues = [&] (const std::vector<double>& expected, const char* what)
    {
        const auto values = hostValues();
        for (size_t i = 0; i < expected.size(); ++i)
            EXPECT_NEAR (values[i], expected[i], 1.0e-6) << what << ", parameter " << i;
    };

    // The XML names its values, so Gain may come first there although 0.8 is the last of the
    // expected values.
    restoreProject (blobOf ("<Root><Gain>0.8</Gain><Azi>0.262646</Azi><Ele>0.7</Ele><Dist>0.5</Dist><Width>0.4</Width></Root>"));
    expectHostValues ({ 0.262646, 0.7, 0.5, 0.4, 0.8 }, "first project");

    WriteStream saved;
    ASSERT_EQ (component->getState (&saved), kResultOk);

    // Every value differs from the first project, so when the first project's values come back
    // below, they can only come from the saved bytes.
    restoreProject (blobOf ("<Root><Gain>0.86</Gain><Azi>0.65</Azi><Ele>0.2</Ele><Dist>0.1</Dist><Width>0.2</Width></Root>"));
    expectHostValues ({ 0.65, 0.2, 0.1, 0.2, 0.86 }, "second project");

    restoreProject (saved.bytes);
    expectHostValues ({ 0.262646, 0.7, 0.5, 0.4, 0.8 }, "first project saved and restored");
}

TEST_F (Vst3HostTest, EveryAcceptedLayoutRendersTheChannelsInOrder)
{
    // A source 30 degrees to the left and 20 degrees up, so that every component differs:
    // X = cos 30 cos 20, Y = sin 30 cos 20, Z = sin 20, each at the distance gain of 0.5.
    const double azimuth = 30.0 * M_PI / 180.0, elevation = 20.0 * M_PI / 180.0;
    // With the numbers put in, x is about 0.407, y 0.235 and z 0.171, against 0.5 or 0.354 for W.
    // No two are close, so any two swapped channels miss the tolerance.
    const double x = 0.5 * std::cos (azimuth) * std::cos (elevation);
    const double y = 0.5 * std::sin (azimuth) * std::cos (elevation);
    const double z = 0.5 * std::sin (elevation);

    // The expected gains stand in the order of the output channels, so the same source gives a
    // different row for each convention.
    const struct
    {
        const char* config;
        std::vector<double> expected;
    } conventions[] = {
        { "1", { 0.5, y, z, x } },              // ambiX: W Y Z X
        { "0", { 0.5 * 0.70710677, x, y, z } }, // FuMa: W X Y Z
    };

    for (auto output : { SpeakerArr::kAmbi1stOrderACN, fourUnnamedSpeakers })
    {
        for (auto input : { SpeakerArr::kMono, SpeakerArr::kStereo })
        {
            // Works again after a render because renderSteadyInput leaves the component inactive.
            ASSERT_EQ (request (input, output), kResultTrue);

            for (const auto& convention : conventions)
            {
                // The normalised values match the angles above: 0.416667 is 0.5 - 30/360 and
                // 0.611111 is 0.5 + 20/180. Distance, width and gain are not in the text, so the
                // expected levels rest on the values the plug-in has for them.
                restore (std::string ("<Root><Azi>0.416667</Azi><Ele>0.611111</Ele><idxOutputConfig>") + convention.config + "</idxOutputConfig></Root>");

                // Both sources of the pair sit on the same spot (width 0), so each carries
                // the gains once: the outputs are twice the gains.
                const auto rendered = renderSteadyInput (input == SpeakerArr::kMono ? 1 : 2);
                ASSERT_EQ (rendered.size(), 4u);

                for (size_t channel = 0; channel < 4; ++channel)
                    EXPECT_NEAR (rendered[channel], 2.0 * convention.expected[channel], 2.0e-4)
                        << "output " << output << ", input " << input << ", convention " << convention.config << ", channel " << channel;
            }
        }
    }
}

} // namespace
