// Corvane - first-order ambisonic panner
// Copyright (C) 2026 Kestrune
// SPDX-License-Identifier: GPL-3.0-or-later

// Loads the AAX entry points of the built library as a host does (the Linux module, or
// Corvane.dll under Wine) and checks what an AAX host reads and hears through them. Only the
// interface header is shared with the library; no framework code here.

#include <gtest/gtest.h>

#include "../hosts/SharedLibrary.h"
#include "aax/AaxInterface.h"

#include <algorithm>
#include <string>
#include <utility>
#include <vector>

namespace
{
using namespace corvane::aax;

constexpr double sampleRate = 48000.0;
// This is both the largest block announced to Prepare and the length settle() runs; the last test
// sends one sample more and expects a refusal.
constexpr int blockSize = 256;
// Fills the output buffers before processing. A float holds this value exactly, so the guard
// samples can be compared with == afterwards.
constexpr float canary = -12345.0f;

/** The library's seven entry points, looked up once for the whole run. */
struct EntryPoints
{
    RegisterPluginFunction registerPlugin = nullptr;
    RegisterComponentFunction registerComponent = nullptr;
    GetClassFactoryFunction getClassFactory = nullptr;
    CanUnloadNowFunction canUnloadNow = nullptr;
    StartupFunction startup = nullptr;
    ShutdownFunction shutdown = nullptr;
    GetSdkVersionFunction getSdkVersion = nullptr;

    // The tests call through these pointers without checking them, so StartedLibrary::SetUp
    // asserts this first; a fatal failure there makes GoogleTest skip the tests.
    bool complete() const
    {
        return registerPlugin && registerComponent && getClassFactory && canUnloadNow && startup && shutdown && getSdkVersion;
    }
};

const EntryPoints& library()
{
    // The lambda runs on the first call only, and later calls return the same table. The handle is
    // not kept, so nothing here closes the library and the pointers stay usable until the process
    // ends.
    static const EntryPoints entries = []
    {
        EntryPoints found;
        void* handle = corvane::test::openLibrary (CORVANE_AAX_LIBRARY);

        // A failed load leaves all seven pointers null, so complete() is false and SetUp prints
        // the loader's error.
        if (handle == nullptr)
            return found;

        using corvane::test::findFunction;
        found.registerPlugin = findFunction<RegisterPluginFunction> (handle, "ACFRegisterPlugin");
        found.registerComponent = findFunction<RegisterComponentFunction> (handle, "ACFRegisterComponent");
        found.getClassFactory = findFunction<GetClassFactoryFunction> (handle, "ACFGetClassFactory");
        found.canUnloadNow = findFunction<CanUnloadNowFunction> (handle, "ACFCanUnloadNow");
        found.startup = findFunction<StartupFunction> (handle, "ACFStartup");
        found.shutdown = findFunction<ShutdownFunction> (handle, "ACFShutdown");
        found.getSdkVersion = findFunction<GetSdkVersionFunction> (handle, "ACFGetSDKVersion");
        return found;
    }();

    return entries;
}

/** Holds one reference to an interface and releases it, as a host's smart pointer does. */
template<typename Interface>
class Held
{
public:
    Held() = default;
    // Emptying the source keeps to one Release for each reference: the moved-from holder's
    // destructor finds null and does nothing.
    Held (Held&& other) noexcept
        : object (std::exchange (other.object, nullptr))
    {
    }
    // A copy would release the same reference twice, since nothing here calls AddRef. With these
    // two lines and no move assignment, a holder can be returned from a function but not assigned
    // to.
    Held (const Held&) = delete;
    Held& operator= (const Held&) = delete;
    ~Held() { reset(); }

    // Can be called on an empty holder or twice in a row, because the pointer is cleared after the
    // release.
    void reset()
    {
        if (object != nullptr)
            object->Release();
        object = nullptr;
    }

    Interface* operator->() const { return object; }
    Interface* get() const { return object; }
    // For calls that hand back an interface through a void**. It does not release what is already
    // held, so the holder must be empty, or that reference would be overwritten and leaked.
    void** out() { return reinterpret_cast<void**> (&object); }

    /** Asks a plain IACFUnknown for this interface and releases the plain reference. */
    Result queryFrom (IACFUnknown* unknown)
    {
        reset();
        // The query has to come before the release: the plain reference may be the only one
        // keeping the object alive, and a successful query adds the one held here.
        const auto result = unknown->QueryInterface (Interface::interfaceId, out());
        unknown->Release();
        return result;
    }

private:
    Interface* object = nullptr;
};

// Puts a text and a failure into one string, so a single EXPECT_EQ can check either. The buffer is
// read only on success, because callers pass it uninitialised and a refused call may leave it that
// way.
std::string textOf (Result result, const char* text)
{
    return result == resultOk ? std::string (text) : "<result " + std::to_string (result) + ">";
}

std::string effectText (IEffectDescription& effect, EffectField field)
{
    char text[128];
    // The call fills the buffer while the arguments are evaluated. The second argument is just the
    // buffer's address, so the order of evaluation does not matter.
    return textOf (effect.GetText (field, text, (std::int32_t) sizeof (text)), text);
}

std::uint32_t effectNumber (IEffectDescription& effect, EffectField field)
{
    // A recognisable start value exposes a call that reports success without writing anything.
    std::uint32_t value = 0xdeadbeef;
    EXPECT_EQ (effect.GetNumber (field, &value), resultOk) << "field " << (int) field;
    return value;
}

// Returns an empty holder when any step fails, so callers check get() before using it. It works
// before startup too, which StartedLibrary::SetUp relies on.
Held<IEffectDescription> describeEffect()
{
    Held<IEffectDescription> effect;
    IACFUnknown* unknown = nullptr;

    if (library().registerPlugin (nullptr, &unknown) == resultOk && unknown != nullptr)
        effect.queryFrom (unknown);

    return effect;
}

// Goes the way a host does: the effect description names its instance class, and the class ID then
// gets the factory. The result codes are dropped, so callers look for a null pointer instead.
Held<IInstanceFactory> instanceFactory()
{
    Uid classId {};
    Held<IInstanceFactory> factory;

    // The effect lives only as long as this if statement. The factory that is returned must
    // therefore stand on its own reference, not on the description's.
    if (auto effect = describeEffect(); effect.get() != nullptr && effect->GetInstanceClass (&classId) == resultOk)
        library().getClassFactory (nullptr, classId, IInstanceFactory::interfaceId, factory.out());

    return factory;
}

//==============================================================================
/** Starts the library once for the run, as a host does after loading it, and checks on the
    way what must hold before the start and after the end. */
class StartedLibrary : public ::testing::Environment
{
public:
    void SetUp() override
    {
        ASSERT_TRUE (library().complete()) << corvane::test::lastLibraryError();

        // Nothing can be made before the start, and there is nothing to shut down.
        auto factory = instanceFactory();
        ASSERT_NE (factory.get(), nullptr);
        // Starts as a non-null address, so the null check below proves that the refused call
        // cleared it. The pointer is not dereferenced.
        void* instance = this;
        EXPECT_EQ (factory->CreateInstance (nullptr, IEffectInstance::interfaceId, &instance), resultUnexpected);
        EXPECT_EQ (instance, nullptr);
        EXPECT_EQ (library().shutdown (nullptr), resultUnexpected);

        // Pairs with the shutdown in TearDown. Tests in between must leave the library started, so
        // each successful startup of their own needs a matching shutdown.
        ASSERT_EQ (library().startup (nullptr), resultOk);
    }

    void TearDown() override
    {
        // GoogleTest runs TearDown even after SetUp has failed, and by then the pointers may be
        // null.
        if (!library().complete())
            return;

        // Asked after the last test, when every fixture and local holder is gone, so an object
        // still counted here is a leaked reference from one of the tests or from SetUp.
        EXPECT_EQ (library().canUnloadNow (nullptr), resultOk) << "an object was not released";
        EXPECT_EQ (library().shutdown (nullptr), resultOk);
    }
};

// The initialiser registers the environment before main reaches RUN_ALL_TESTS, as GoogleTest
// requires. GoogleTest owns the object and deletes it, so it is not deleted here.
const auto* const startedLibrary = ::testing::AddGlobalTestEnvironment (new StartedLibrary());

//==============================================================================
TEST (AaxEntryPoints, AnswerAsTheInterfaceSays)
{
    std::uint64_t version = 0;
    EXPECT_EQ (library().getSdkVersion (&version), resultOk);
    EXPECT_EQ (version, interfaceVersion);
    EXPECT_EQ (library().getSdkVersion (nullptr), resultNullPointer);

    EXPECT_EQ (library().registerPlugin (nullptr, nullptr), resultNullPointer);
    EXPECT_EQ (library().registerComponent (nullptr, 0, nullptr), resultNullPointer);

    // Seeded with a non-null address so that the check for null shows the refused call clears its
    // output. Index 2 is the first one past the two components, 0 and 1.
    IACFUnknown* component = reinterpret_cast<IACFUnknown*> (&version);
    EXPECT_EQ (library().registerComponent (nullptr, 2, &component), resultInvalidArgument);
    EXPECT_EQ (component, nullptr);

    void* factory = &version;
    // An arbitrary ID that differs from the class the effect description reports, so the factory
    // lookup has to fail and clear the seeded pointer.
    const Uid otherClass { 1, 2, 3, { 4, 5, 6, 7, 8, 9, 10, 11 } };
    EXPECT_EQ (library().getClassFactory (nullptr, otherClass, IInstanceFactory::interfaceId, &factory), resultClassNotAvailable);
    EXPECT_EQ (factory, nullptr);

    // Startups nest; only the last shutdown stops the library.
    EXPECT_EQ (library().startup (nullptr), resultOk);
    EXPECT_EQ (library().shutdown (nullptr), resultOk);

    // Asked before, during and after the life of one object. The inner block matters, because its
    // end releases the description; the first answer also depends on earlier tests having released
    // theirs.
    EXPECT_EQ (library().canUnloadNow (nullptr), resultOk);
    {
        auto effect = describeEffect();
        ASSERT_NE (effect.get(), nullptr);
        EXPECT_EQ (library().canUnloadNow (nullptr), resultFalse);
    }
    EXPECT_EQ (library().canUnloadNow (nullptr), resultOk);
}

TEST (AaxEntryPoints, RefuseToShutDownUnderALiveInstance)
{
    auto factory = instanceFactory();
    ASSERT_NE (factory.get(), nullptr);

    void* outer = nullptr;
    // The factory stands in as the outer object merely to pass something non-null; any outer
    // object is expected to be refused as aggregation.
    EXPECT_EQ (factory->CreateInstance (reinterpret_cast<IACFUnknown*> (factory.get()), IEffectInstance::interfaceId, &outer), resultNoAggregation);
    // The class exists, but its instances do not offer the component description interface, so the
    // request fails and the output stays null.
    EXPECT_EQ (factory->CreateInstance (nullptr, IComponentDescription::interfaceId, &outer), resultNoInterface);
    EXPECT_EQ (outer, nullptr);

    Held<IEffectInstance> instance;
    ASSERT_EQ (factory->CreateInstance (nullptr, IEffectInstance::interfaceId, instance.out()), resultOk);
    // The refusal must also leave the start in force. If it used it up, the creation below would
    // fail and the shutdown in TearDown would have nothing to end.
    EXPECT_EQ (library().shutdown (nullptr), resultFailed);

    // Still started: another instance can be made.
    Held<IEffectInstance> second;
    EXPECT_EQ (factory->CreateInstance (nullptr, IEffectInstance::interfaceId, second.out()), resultOk);
}

//==============================================================================
TEST (AaxDescription, TheEffectReadsBackFieldByField)
{
    auto effect = describeEffect();
    ASSERT_NE (effect.get(), nullptr);

    const struct
    {
        EffectField field;
        const char* text;
    } texts[] = {
        { EffectField::identifier, "com.Kestrune.Corvane" },
        { EffectField::descriptionName, "Corvane" },
        { EffectField::name, "Corvane" },
        { EffectField::manufacturerName, "Kestrune" },
        { EffectField::packageName, "Corvane" },
        { EffectField::secondPackageName, "Corvane" },
    };

    for (const auto& expected : texts)
    {
        // Each text field is read as text and then as a number, which must be refused. The
        // category check further down does the reverse, so a field answers to one kind of getter
        // only.
        EXPECT_EQ (effectText (*effect.get(), expected.field), expected.text) << "field " << (int) expected.field;
        std::uint32_t number = 0;
        EXPECT_EQ (effect->GetNumber (expected.field, &number), resultInvalidArgument);
    }

    EXPECT_EQ (effectNumber (*effect.get(), EffectField::category), 0x00000200u);
    EXPECT_EQ (effectNumber (*effect.get(), EffectField::packageVersion), 0x10100u);
    // Matches registerComponent, which accepts the indices 0 and 1 and refuses 2.
    EXPECT_EQ (effectNumber (*effect.get(), EffectField::numComponents), 2u);
    EXPECT_EQ (effectText (*effect.get(), EffectField::category), "<result " + std::to_string (resultInvalidArgument) + ">");

    // A buffer that cannot hold the text and its terminator gets nothing at all.
    char shortBuffer[21];
    std::fill (std::begin (shortBuffer), std::end (shortBuffer), 'x');
    EXPECT_EQ (effect->GetText (EffectField::identifier, shortBuffer, 20), resultBufferTooSmall);
    EXPECT_TRUE (std::all_of (std::begin (shortBuffer), std::end (shortBuffer), [] (char c)
                              { return c == 'x'; }));
    EXPECT_EQ (effect->GetText (EffectField::identifier, shortBuffer, 21), resultOk);
    EXPECT_EQ (std::string (shortBuffer), "com.Kestrune.Corvane");
    // The size of 64 would be ample, so the null pointer alone causes the refusal.
    EXPECT_EQ (effect->GetText (EffectField::name, nullptr, 64), resultNullPointer);

    void* other = nullptr;
    EXPECT_EQ (effect->QueryInterface (IComponentDescription::interfaceId, &other), resultNoInterface);
    EXPECT_EQ (other, nullptr);
}

TEST (AaxDescription, ComponentsFollowTheChannelTable)
{
    const struct
    {
        std::uint32_t inputStem;
        // Four characters and the terminator, the size of the literal that fourCharCode takes.
        const char nativeId[5];
        const char audioSuiteId[5];
    } components[] = {
        { (std::uint32_t) Stem::mono, "jcaa", "jyaa" },
        { (std::uint32_t) Stem::stereo, "jcab", "jyab" },
    };

    for (std::uint32_t index = 0; index < 2; ++index)
    {
        SCOPED_TRACE ("component " + std::to_string (index));
        const auto& expected = components[index];

        IACFUnknown* unknown = nullptr;
        ASSERT_EQ (library().registerComponent (nullptr, index, &unknown), resultOk);
        Held<IComponentDescription> component;
        // queryFrom releases the plain reference from registerComponent, so the component holder
        // has the only one left in this test and drops it at the end of each pass.
        ASSERT_EQ (component.queryFrom (unknown), resultOk);

        const auto number = [&] (ComponentField field)
        {
            std::uint32_t value = 0xdeadbeef;
            EXPECT_EQ (component->GetNumber (field, &value), resultOk) << "field " << (int) field;
            return value;
        };

        EXPECT_EQ (number (ComponentField::inputStem), expected.inputStem);
        // Both components give four output channels, which is why settle() passes four output
        // pointers whatever the input count.
        EXPECT_EQ (number (ComponentField::outputStem), (std::uint32_t) Stem::quad);
        EXPECT_EQ (number (ComponentField::manufacturerId), 0x4b735472u); // KsTr
        EXPECT_EQ (number (ComponentField::productId), 0x4b734376u);      // KsCv
        // The code packs the characters from the top byte down: 'j' 0x6a, 'c' 0x63, 'a' 0x61, 'b'
        // 0x62 give 0x6a636162 for "jcab". The assertion after the loop pins this order, which the
        // comparisons here depend on.
        EXPECT_EQ (number (ComponentField::nativePluginId), fourCharCode (expected.nativeId));
        EXPECT_EQ (number (ComponentField::audioSuitePluginId), fourCharCode (expected.audioSuiteId));
        EXPECT_EQ (number (ComponentField::bypassAllowed), 1u);
        EXPECT_EQ (number (ComponentField::multiMonoOffered), 0u);
        EXPECT_EQ (number (ComponentField::midiInputChannelMask), 0xffffu);

        char name[64];
        EXPECT_EQ (textOf (component->GetText (ComponentField::midiInputNodeName, name, (std::int32_t) sizeof (name)), name), "Corvane");
        EXPECT_EQ (component->GetText (ComponentField::productId, name, (std::int32_t) sizeof (name)), resultInvalidArgument);
    }

    static_assert (fourCharCode ("jcab") == 0x6a636162u, "first character in the most significant byte");
}

//==============================================================================
class AaxInstance : public ::testing::Test
{
protected:
    // GoogleTest builds a new fixture for each test, so each starts with its own instance at the
    // default values. The factory is released when this returns, and the instance has to outlive
    // it.
    void SetUp() override
    {
        auto factory = instanceFactory();
        ASSERT_NE (factory.get(), nullptr);
        ASSERT_EQ (factory->CreateInstance (nullptr, IEffectInstance::interfaceId, instance.out()), resultOk);
    }

    std::string parameterText (std::uint32_t index, ParameterField field)
    {
        char text[64];
        return textOf (instance->GetParameterText (index, field, text, (std::int32_t) sizeof (text)), text);
    }

    float parameter (std::uint32_t index)
    {
        // Lies outside the values the tests set or expect, so a getter that succeeds without
        // writing is noticed.
        float value = -1.0f;
        EXPECT_EQ (instance->GetParameterValue (index, &value), resultOk) << "parameter " << index;
        return value;
    }

    // Reads the state in two calls: a null buffer with no room asks for the size, then a buffer of
    // just that size gets the data. The size must come out the same both times.
    std::vector<unsigned char> chunk()
    {
        std::uint32_t size = 0;
        EXPECT_EQ (instance->GetChunk (nullptr, 0, &size), resultOk);
        std::vector<unsigned char> data (size);
        EXPECT_EQ (instance->GetChunk (data.data(), size, &size), resultOk);
        EXPECT_EQ (size, data.size());
        return data;
    }

    /** Runs one constant signal through for long enough that every glide has settled, and
        returns the last block's outputs; checks that nothing is written past the block. */
    std::vector<std::vector<float>> settle (int numInputs, float left, float right)
    {
        std::vector<std::vector<float>> in { std::vector<float> (blockSize, left), std::vector<float> (blockSize, right) };
        // Eight extra samples follow each block as a guard zone; a write past the block replaces
        // the canary there.
        std::vector<std::vector<float>> out (4, std::vector<float> (blockSize + 8, canary));
        // With one input both pointers lead to the left buffer, as index 0 is used twice, so the
        // right value never reaches the processor. With two inputs the second is in[1].
        const float* inputs[2] = { in[0].data(), in[(size_t) numInputs - 1].data() };
        float* outputs[4] = { out[0].data(), out[1].data(), out[2].data(), out[3].data() };

        // Twelve blocks of 256 samples are 3072 samples, or 64 ms at 48 kHz. Each pass overwrites
        // the same buffers, so only the last block is left to compare.
        for (int block = 0; block < 12; ++block)
            EXPECT_EQ (instance->Process (inputs, outputs, blockSize), resultOk);

        for (auto& channel : out)
        {
            EXPECT_TRUE (std::all_of (channel.begin() + blockSize, channel.end(), [] (float x)
                                      { return x == canary; }));
            // Cuts off the guard samples once they are checked, since expectConstantChannels
            // compares every sample it is given.
            channel.resize (blockSize);
        }

        return out;
    }

    Held<IEffectInstance> instance;
};

void expectConstantChannels (const std::vector<std::vector<float>>& outputs, const std::vector<float>& expected)
{
    // Needs at least as many output channels as expected values. ASSERT stops at the first wrong
    // sample, which avoids hundreds of repeated messages, but it leaves only this function and the
    // calling test goes on.
    for (size_t channel = 0; channel < expected.size(); ++channel)
        for (size_t i = 0; i < outputs[channel].size(); ++i)
            ASSERT_NEAR (outputs[channel][i], expected[channel], 1.0e-4f) << "channel " << channel << " sample " << i;
}

TEST_F (AaxInstance, ParametersAreTheMasterBypassThenTheProcessors)
{
    const struct
    {
        const char* identifier;
        const char* name;
        float defaultValue;
    } parameters[] = {
        { "MasterBypassID", "Master Bypass", 0.0f },
        { "azimuth", "Azimuth", 0.5f },
        { "elevation", "Elevation", 0.5f },
        { "distance", "Distance", 0.25f },
        { "width", "Width", 0.0f },
        { "gain", "Gain", 0.9f },
    };

    std::uint32_t count = 0;
    ASSERT_EQ (instance->GetNumParameters (&count), resultOk);
    // Must be fatal, because the loop below uses the library's count to index the local table.
    ASSERT_EQ (count, std::size (parameters));

    for (std::uint32_t index = 0; index < count; ++index)
    {
        const auto& expected = parameters[index];
        EXPECT_EQ (parameterText (index, ParameterField::identifier), expected.identifier);
        EXPECT_EQ (parameterText (index, ParameterField::name), expected.name);

        float defaultValue = -1.0f;
        EXPECT_EQ (instance->GetParameterDefault (index, &defaultValue), resultOk);
        // Compared exactly: a default has to come back as the same float that the table holds,
        // with no rounding on the way. The current value of a new instance must equal it too.
        EXPECT_EQ (defaultValue, expected.defaultValue) << expected.name;
        EXPECT_EQ (parameter (index), expected.defaultValue) << expected.name;
    }

    EXPECT_EQ (instance->SetParameterValue (5, 0.123456789f), resultOk);
    // Allows a few units in the last place, unlike the exact checks around it, as this value has
    // more digits than a float can hold.
    EXPECT_FLOAT_EQ (parameter (5), 0.123456789f);
    EXPECT_EQ (instance->SetParameterValue (0, 1.0f), resultOk);
    EXPECT_EQ (parameter (0), 1.0f);

    float value = 0.0f;
    // Index 6 is the first past the six parameters and 1000 is far beyond; each accessor must
    // refuse both.
    for (const std::uint32_t index : { 6u, 1000u })
    {
        EXPECT_EQ (instance->SetParameterValue (index, 0.3f), resultInvalidArgument);
        EXPECT_EQ (instance->GetParameterValue (index, &value), resultInvalidArgument);
        EXPECT_EQ (instance->GetParameterDefault (index, &value), resultInvalidArgument);
        EXPECT_EQ (parameterText (index, ParameterField::name), "<result " + std::to_string (resultInvalidArgument) + ">");
    }
}

TEST_F (AaxInstance, ChunksCarryTheProcessorsState)
{
    const auto saved = chunk();
    // Has to pass before the first four bytes are copied out below, or the iterators could run
    // past the end.
    ASSERT_GT (saved.size(), 8u);
    EXPECT_EQ (std::vector<unsigned char> (saved.begin(), saved.begin() + 4), (std::vector<unsigned char> { 0x56, 0x43, 0x32, 0x21 }));

    std::uint32_t size = 0;
    // One byte short is enough for a refusal. The buffer must stay untouched, yet the size needed
    // is still reported, so a host can allocate and try again.
    std::vector<unsigned char> tooSmall (saved.size() - 1, 0xaa);
    EXPECT_EQ (instance->GetChunk (tooSmall.data(), (std::uint32_t) tooSmall.size(), &size), resultBufferTooSmall);
    EXPECT_EQ (size, saved.size());
    EXPECT_TRUE (std::all_of (tooSmall.begin(), tooSmall.end(), [] (unsigned char c)
                              { return c == 0xaa; }));
    EXPECT_EQ (instance->GetChunk (nullptr, 0, nullptr), resultNullPointer);

    instance->SetParameterValue (1, 0.1f);
    instance->SetParameterValue (4, 0.8f);
    const auto edited = chunk();
    EXPECT_NE (edited, saved);

    ASSERT_EQ (instance->SetChunk (saved.data(), (std::uint32_t) saved.size()), resultOk);
    EXPECT_EQ (parameter (1), 0.5f);
    EXPECT_EQ (parameter (4), 0.0f);
    // Saving again after a restore must give the same bytes, so a chunk may hold nothing that
    // changes from one save to the next.
    EXPECT_EQ (chunk(), saved);

    ASSERT_EQ (instance->SetChunk (edited.data(), (std::uint32_t) edited.size()), resultOk);
    EXPECT_EQ (parameter (1), 0.1f);
    EXPECT_EQ (parameter (4), 0.8f);

    // Nothing to read is refused; unreadable data is ignored, as the processor does.
    EXPECT_EQ (instance->SetChunk (nullptr, 16), resultNullPointer);
    const std::vector<unsigned char> garbage (64, 0x5a);
    EXPECT_EQ (instance->SetChunk (garbage.data(), (std::uint32_t) garbage.size()), resultOk);
    // The edited 0.1 differs from the default 0.5, so this would catch garbage that resets the
    // parameters as well as garbage that is taken as values.
    EXPECT_EQ (parameter (1), 0.1f);
}

TEST_F (AaxInstance, ProcessesAndHonoursTheMasterBypass)
{
    // Arrays of null channel pointers: the call has to be refused before any channel is read or
    // written. This must stay ahead of the first successful Prepare.
    const float* noInputs[2] = {};
    float* noOutputs[4] = {};
    EXPECT_EQ (instance->Process (noInputs, noOutputs, 16), resultUnexpected) << "processed before Prepare";
    // Component 2 does not exist; the valid indices are those registerComponent accepts.
    EXPECT_EQ (instance->Prepare (2, sampleRate, blockSize), resultInvalidArgument);

    // Front at 1 m with width 0 puts both sources straight ahead: ambiX W and X carry half of
    // each source (the mono input feeds both); bypassed, the inputs pass and the rest is silent.
    const float left = 0.25f, right = -0.5f;
    const struct
    {
        std::uint32_t component;
        int numInputs;
        std::vector<float> encoded, bypassed;
    } cases[] = {
        { 0, 1, { left, 0.0f, 0.0f, left }, { left, 0.0f, 0.0f, 0.0f } },
        { 1, 2, { 0.5f * (left + right), 0.0f, 0.0f, 0.5f * (left + right) }, { left, right, 0.0f, 0.0f } },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE ("component " + std::to_string (c.component));
        // The second case prepares the same instance again with another component, so a change of
        // channel layout must work without making a new instance.
        ASSERT_EQ (instance->Prepare (c.component, sampleRate, blockSize), resultOk);
        expectConstantChannels (settle (c.numInputs, left, right), c.encoded);

        // Bypass is switched on the prepared instance, with no new Prepare. settle() runs long
        // enough for the change to finish before its last block is compared.
        ASSERT_EQ (instance->SetParameterValue (0, 1.0f), resultOk);
        expectConstantChannels (settle (c.numInputs, left, right), c.bypassed);

        // Shows that the bypass can be undone, and leaves it off so that the next case starts out
        // encoding.
        ASSERT_EQ (instance->SetParameterValue (0, 0.0f), resultOk);
        expectConstantChannels (settle (c.numInputs, left, right), c.encoded);
    }

    // The buffers really hold the extra sample, so the oversized call is refused for its length
    // alone. All channels can share one output buffer because its contents are not checked.
    std::vector<float> in (blockSize + 1), out (blockSize + 1);
    const float* inputs[2] = { in.data(), in.data() };
    float* outputs[4] = { out.data(), out.data(), out.data(), out.data() };
    EXPECT_EQ (instance->Process (inputs, outputs, blockSize + 1), resultInvalidArgument);
    EXPECT_EQ (instance->Process (nullptr, outputs, 16), resultNullPointer);
    // An empty block is valid, unlike one that is too long or has no inputs.
    EXPECT_EQ (instance->Process (inputs, outputs, 0), resultOk);
}

} // namespace
