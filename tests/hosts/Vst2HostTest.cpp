// Corvane - first-order ambisonic panner
// Copyright (C) 2026 Kestrune
// SPDX-License-Identifier: GPL-3.0-or-later

// Loads the built VST 2 library as a host does (dlopen or LoadLibrary, VSTPluginMain, the
// dispatcher) and checks what a host sees. No framework code here: only the library's binary
// interface. It builds for Linux and, run under Wine, for Windows.

#include <gtest/gtest.h>

#include "../FreshState.h"
#include "SharedLibrary.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <initializer_list>
#include <string>
#include <vector>

namespace vst
{
#include "pluginterfaces/vst2.x/aeffectx.h"
} // namespace vst

namespace
{
using namespace vst;

// SetUp passes this rate and the block size to the plug-in, and hostCallback gives the same two
// when asked, so both routes agree. Change them here, not in one of the two places.
constexpr float sampleRate = 48000.0f;
constexpr int blockSize = 512;
// The longest block the plug-in encodes in full. ProcessesOnlyWithinTheHostsBuffers goes past it
// on purpose; the other tests use at most blockSize samples.
constexpr int maxBlockSize = 8192;
// A whole number that a float holds exactly, so guardsIntact can compare with ==, and far outside
// the levels these tests produce.
constexpr float canary = -12345.0f;

// Packs four letters with the first in the highest byte: "KsCv" gives 0x4B734376. The array
// reference of five accepts only a four-letter literal and its terminator, so a wrong length does
// not compile.
constexpr VstInt32 fourCharCode (const char (&code)[5])
{
    // The step through unsigned char keeps a letter above 0x7f from being sign-extended over its
    // neighbours, and unsigned makes the shift by 24 well defined.
    return (VstInt32) (((unsigned) (unsigned char) code[0] << 24) | ((unsigned) (unsigned char) code[1] << 16) | ((unsigned) (unsigned char) code[2] << 8) | (unsigned) (unsigned char) code[3]);
}


// Builds the chunk the plug-in is expected to save: four fixed bytes, the length of the text in
// four bytes, the text, and a closing zero that the length does not count. That is nine bytes more
// than the text, so 523 characters make a blob of 532.
std::vector<unsigned char> blobOf (const std::string& xml)
{
    std::vector<unsigned char> blob { 0x56, 0x43, 0x32, 0x21 };
    const auto length = (unsigned) xml.size();
    // Low byte first, whatever the machine's byte order: 523 is 0x20B and is stored as 0B 02 00
    // 00.
    for (int shift = 0; shift < 32; shift += 8)
        blob.push_back ((unsigned char) (length >> shift));
    blob.insert (blob.end(), xml.begin(), xml.end());
    blob.push_back (0);
    return blob;
}

//==============================================================================
/** What the plug-in told the host through its callback. */
struct HostCall
{
    // For automation, index is the parameter and opt its new value; for the begin and end of a
    // gesture only index matters.
    VstInt32 opcode;
    VstInt32 index;
    float opt;
};

// Global because the callback is a plain function with no link to the fixture. Every instance in
// the run writes here, so SetUp empties it before it creates the next one.
std::vector<HostCall> hostCalls;

// Records what a test may want to look at and gives fixed answers to the rest. It uses nothing of
// the fixture, so the plug-in may call it while the entry point is still running and effect is not
// yet set.
VstIntPtr VSTCALLBACK hostCallback (AEffect*, VstInt32 opcode, VstInt32 index, VstIntPtr, void* ptr, float opt)
{
    switch (opcode)
    {
        case audioMasterVersion:
            return kVstVersion;
        case audioMasterAutomate:
        case audioMasterBeginEdit:
        case audioMasterEndEdit:
        case audioMasterIOChanged:
            hostCalls.push_back ({ opcode, index, opt });
            return 1;
        case audioMasterGetTime:
            return 0; // no transport
        case audioMasterGetSampleRate:
            return (VstIntPtr) sampleRate;
        case audioMasterGetBlockSize:
            return blockSize;
        case audioMasterGetCurrentProcessLevel:
            return kVstProcessLevelRealtime;
        case audioMasterCanDo:
            // The null check has to come first, as strcmp needs a real string.
            return ptr != nullptr && std::strcmp (static_cast<const char*> (ptr), "sendVstTimeInfo") == 0 ? 1 : 0;
        default:
            return 0;
    }
}

using EntryPoint = AEffect* (*) (audioMasterCallback);

/** The library, loaded once for the whole run and never unloaded, as most hosts keep it. */
EntryPoint entryPoint()
{
    // A function-local static runs its initialiser once, at the first call. A failed load is
    // remembered as null too, so later tests in the same run stop in SetUp without trying again.
    static EntryPoint entry = []() -> EntryPoint
    {
        void* library = corvane::test::openLibrary (CORVANE_VST2_LIBRARY);
        if (library == nullptr)
            return nullptr;
        return corvane::test::findFunction<EntryPoint> (library, "VSTPluginMain");
    }();
    return entry;
}

/** An output buffer with guard samples before and after the part the plug-in may write. */
struct GuardedChannel
{
    static constexpr int guard = 64;

    // Lays out 64 guard samples, the writable part and 64 more, all filled with the canary. With
    // no samples the storage still has 128 entries and data() points at its middle, so an empty
    // block gets a valid address and one stray write shows.
    explicit GuardedChannel (int numSamples)
        : storage ((size_t) (numSamples + 2 * guard), canary)
        , size (numSamples)
    {
    }

    float* data() { return storage.data() + guard; }
    // Index 0 is the first sample the plug-in may write, not the first in storage. There is no
    // range check.
    float operator[] (int i) const { return storage[(size_t) (guard + i)]; }

    bool guardsIntact() const
    {
        const auto isCanary = [] (float x)
        { return x == canary; };
        return std::all_of (storage.begin(), storage.begin() + guard, isCanary) && std::all_of (storage.end() - guard, storage.end(), isCanary);
    }

    std::vector<float> storage;
    int size;
};

/** Four guarded outputs and two inputs for one processReplacing call. */
struct Block
{
    // Inputs hold at least one sample, even for an empty block, because an empty vector may hand
    // out a null pointer. In the initialisers numSamples means the argument, which hides the
    // member, so it does not matter that the member is set last.
    explicit Block (int numSamples)
        : inputs (2, std::vector<float> ((size_t) std::max (numSamples, 1)))
        , outputs (4, GuardedChannel (numSamples))
        , numSamples (numSamples)
    {
    }

    std::vector<std::vector<float>> inputs;
    std::vector<GuardedChannel> outputs;
    int numSamples;
};

//==============================================================================
class Vst2HostTest : public ::testing::Test
{
protected:
    // Leaves the plug-in open but suspended, so that a test can still choose its channel
    // arrangement before it calls resume(). The calls list is cleared before the instance exists,
    // which keeps anything reported during creation.
    void SetUp() override
    {
        ASSERT_NE (entryPoint(), nullptr) << corvane::test::lastLibraryError();
        hostCalls.clear();
        effect = entryPoint() (hostCallback);
        ASSERT_NE (effect, nullptr);
        dispatch (effOpen);
        dispatch (effSetSampleRate, 0, 0, nullptr, sampleRate);
        dispatch (effSetBlockSize, 0, blockSize);
    }

    // Runs even when an assertion in SetUp has failed, hence the null check. Suspends before
    // closing, but only if the test left the plug-in running.
    void TearDown() override
    {
        if (effect != nullptr)
        {
            if (resumed)
                dispatch (effMainsChanged, 0, 0);
            dispatch (effClose);
        }
    }

    VstIntPtr dispatch (VstInt32 opcode, VstInt32 index = 0, VstIntPtr value = 0, void* ptr = nullptr, float opt = 0.0f)
    {
        return effect->dispatcher (effect, opcode, index, value, ptr, opt);
    }

    // The dispatcher has one pointer argument, so the input side travels as an integer in value
    // and the output side in ptr. Both structures live only for the length of the call. Returns 1
    // if the plug-in accepts and 0 if it refuses.
    VstIntPtr setArrangement (int numInputs, int numOutputs, VstInt32 inputType, VstInt32 outputType)
    {
        VstSpeakerArrangement in {}, out {};
        in.type = inputType;
        in.numChannels = numInputs;
        out.type = outputType;
        out.numChannels = numOutputs;
        return dispatch (effSetSpeakerArrangement, 0, reinterpret_cast<VstIntPtr> (&in), &out);
    }

    // Call it before resume(). A failed assertion here leaves only this helper; the test itself
    // goes on.
    void useMonoInput() { ASSERT_EQ (setArrangement (1, 4, kSpeakerArrMono, kSpeakerArrUserDefined), 1); }

    // A test that suspends the plug-in itself must set resumed back to false, or TearDown suspends
    // it a second time.
    void resume()
    {
        dispatch (effMainsChanged, 0, 1);
        resumed = true;
    }

    // Fetches a text and checks how it was written. The buffer starts full of 0x7f, so a missing
    // terminator and bytes written after it both show: for "Corvane", bytes 8 to 255 must still be
    // 0x7f. Either failure returns a marker that matches no expected text, so the caller's
    // comparison reports it.
    std::string text (VstInt32 opcode, VstInt32 index = 0)
    {
        char buffer[256];
        std::memset (buffer, 0x7f, sizeof (buffer));
        dispatch (opcode, index, 0, buffer);
        const char* const begin = buffer;
        const char* const end = static_cast<const char*> (std::memchr (buffer, 0, sizeof (buffer)));
        if (end == nullptr)
            return "<unterminated>";
        // Nothing past the terminator may have been touched.
        if (!std::all_of (end + 1, begin + sizeof (buffer), [] (char c)
                          { return c == 0x7f; }))
            return "<wrote past its text>";
        return std::string (begin, end);
    }

    // Hands over two inputs and four outputs in every case. With the mono arrangement the second
    // input is simply one pointer more than needed.
    void process (Block& block)
    {
        float* in[2] = { block.inputs[0].data(), block.inputs[1].data() };
        float* out[4] = { block.outputs[0].data(), block.outputs[1].data(), block.outputs[2].data(), block.outputs[3].data() };
        effect->processReplacing (effect, in, out, block.numSamples);
    }

    /** Runs a constant signal (left, right) long enough for every glide to settle. */
    Block settle (float left, float right)
    {
        Block block (blockSize);
        std::fill (block.inputs[0].begin(), block.inputs[0].end(), left);
        std::fill (block.inputs[1].begin(), block.inputs[1].end(), right);
        // Twelve blocks are 6144 samples. A gap that closes by 0.5 % a sample is then down to
        // about 4e-14 of its start, far below the 1e-4 tolerance. The same block is used each
        // time, so the caller gets the output of the last pass.
        for (int i = 0; i < 12; ++i)
            process (block);
        return block;
    }

    // Asks for the bank with 0 and for the program with 1. The plug-in keeps the memory it points
    // to, so the bytes are copied before another call can change them. A null pointer or a size of
    // zero or less gives an empty vector.
    std::vector<unsigned char> chunk (VstInt32 bankOrProgram)
    {
        void* data = nullptr;
        const auto size = dispatch (effGetChunk, bankOrProgram, 0, &data);
        if (data == nullptr || size <= 0)
            return {};
        const auto* bytes = static_cast<const unsigned char*> (data);
        return { bytes, bytes + size };
    }

    // In index order: azimuth, elevation, distance, width, gain. Tests compare the whole vector
    // exactly, so a change to a parameter they did not mean to touch also fails.
    std::vector<float> parameters()
    {
        std::vector<float> values;
        for (int i = 0; i < 5; ++i)
            values.push_back (effect->getParameter (effect, i));
        return values;
    }

    AEffect* effect = nullptr;
    bool resumed = false;
};

// Expects each output to be the left input times one gain plus the right input times another. It
// reads only the first input sample, so the input must be constant, as settle() makes it. The
// first wrong sample ends the check, which avoids hundreds of messages for one fault.
void expectBlockEquals (const Block& block, const std::vector<float>& gainsOfLeft, const std::vector<float>& gainsOfRight)
{
    for (int channel = 0; channel < 4; ++channel)
    {
        const float expected = gainsOfLeft[(size_t) channel] * block.inputs[0][0] + gainsOfRight[(size_t) channel] * block.inputs[1][0];
        for (int i = 0; i < block.numSamples; ++i)
            ASSERT_NEAR (block.outputs[(size_t) channel][i], expected, 1.0e-4f) << "channel " << channel << " sample " << i;
        EXPECT_TRUE (block.outputs[(size_t) channel].guardsIntact()) << "channel " << channel;
    }
}

//==============================================================================
TEST_F (Vst2HostTest, AnnouncesCorvane)
{
    EXPECT_EQ (effect->magic, kEffectMagic);
    EXPECT_EQ (effect->numInputs, 2);
    EXPECT_EQ (effect->numOutputs, 4);
    EXPECT_EQ (effect->numParams, 5);
    EXPECT_EQ (effect->numPrograms, 1);
    EXPECT_EQ (effect->uniqueID, fourCharCode ("KsCv"));
    EXPECT_EQ (effect->version, 110);
    EXPECT_EQ (effect->initialDelay, 0);
    EXPECT_NE (effect->processReplacing, nullptr);

    EXPECT_TRUE (effect->flags & effFlagsHasEditor);
    EXPECT_TRUE (effect->flags & effFlagsCanReplacing);
    EXPECT_TRUE (effect->flags & effFlagsProgramChunks);
    EXPECT_FALSE (effect->flags & effFlagsIsSynth);
    EXPECT_FALSE (effect->flags & effFlagsCanDoubleReplacing);

    // The same number as the version field above, as a host may read either.
    EXPECT_EQ (dispatch (effGetVendorVersion), 110);
    EXPECT_EQ (dispatch (effGetVstVersion), 2400);
    EXPECT_EQ (dispatch (effGetPlugCategory), kPlugCategSpacializer);
    EXPECT_EQ (dispatch (effGetTailSize), 0);
    EXPECT_EQ (text (effGetEffectName), "Corvane");
    EXPECT_EQ (text (effGetProductString), "Corvane");
    EXPECT_EQ (text (effGetVendorString), "Kestrune");
    EXPECT_EQ (text (effGetProgramName), "Default");
}

TEST_F (Vst2HostTest, AnswersCapabilityQueriesFromItsTable)
{
    // 1 means yes, -1 means no and 0 means don't know. Queries must match exactly: "bypass" is
    // known, but a capital letter or a trailing space makes it unknown.
    const struct
    {
        const char* query;
        VstIntPtr answer;
    } cases[] = {
        { "receiveVstEvents", 1 },
        { "receiveVstMidiEvent", 1 },
        { "receiveVstMidiEvents", 1 },
        { "sendVstEvents", -1 },
        { "sendVstMidiEvent", -1 },
        { "sendVstMidiEvents", -1 },
        { "receiveVstTimeInfo", 1 },
        { "conformsToWindowRules", 1 },
        { "bypass", 1 },
        { "openCloseAnyThread", -1 },
        // Anything else is "don't know", including what the framework alone would claim.
        { "supportsViewDpiScaling", 0 },
        { "hasCockosExtensions", 0 },
        { "hasCockosViewAsConfig", 0 },
        { "MPE", 0 },
        { "offline", 0 },
        { "plugAsChannelInsert", 0 },
        { "Bypass", 0 },
        { "bypass ", 0 },
        { "", 0 },
    };

    for (const auto& c : cases)
    {
        std::string query = c.query; // a host's own, writable copy
        EXPECT_EQ (dispatch (effCanDo, 0, 0, query.data()), c.answer) << '"' << c.query << '"';
    }

    EXPECT_EQ (dispatch (effCanDo, 0, 0, nullptr), 0);
}

TEST_F (Vst2HostTest, AcceptsOnlyItsTwoChannelConfigurations)
{
    // The channel counts decide, not the speaker types: four outputs pass as user-defined, as
    // music and as cinema quad, while two, five or eight are refused whatever they are called.
    const struct
    {
        int inputs, outputs;
        VstInt32 inputType, outputType;
        VstIntPtr accepted;
    } cases[] = {
        { 1, 4, kSpeakerArrMono, kSpeakerArrUserDefined, 1 },
        { 2, 4, kSpeakerArrStereo, kSpeakerArr40Music, 1 },
        { 1, 4, kSpeakerArrMono, kSpeakerArr40Cine, 1 },
        { 2, 4, kSpeakerArrStereo, kSpeakerArrUserDefined, 1 },
        { 2, 2, kSpeakerArrStereo, kSpeakerArrStereo, 0 },
        { 1, 1, kSpeakerArrMono, kSpeakerArrMono, 0 },
        { 1, 2, kSpeakerArrMono, kSpeakerArrStereo, 0 },
        { 0, 4, kSpeakerArrEmpty, kSpeakerArrUserDefined, 0 },
        { 3, 4, kSpeakerArr30Cine, kSpeakerArrUserDefined, 0 },
        { 2, 5, kSpeakerArrStereo, kSpeakerArr50, 0 },
        { 2, 8, kSpeakerArrStereo, kSpeakerArrUserDefined, 0 },
        { 2, 0, kSpeakerArrStereo, kSpeakerArrEmpty, 0 },
    };

    // Starts at the two inputs a new instance has. The four accepted rows switch it to 1, 2, 1 and
    // 2, and the eight refused rows after them must all still report 2.
    int acceptedInputs = 2;

    for (const auto& c : cases)
    {
        EXPECT_EQ (setArrangement (c.inputs, c.outputs, c.inputType, c.outputType), c.accepted) << c.inputs << " -> " << c.outputs;
        if (c.accepted)
            acceptedInputs = c.inputs;

        // An accepted request sets the processor's channel counts; a refused one leaves them.
        VstSpeakerArrangement* in = nullptr;
        VstSpeakerArrangement* out = nullptr;
        // Here the plug-in fills in pointers to its own arrangements, so the address of each
        // pointer is passed, again with the input side in value. Both are checked before they are
        // read.
        ASSERT_EQ (dispatch (effGetSpeakerArrangement, 0, reinterpret_cast<VstIntPtr> (&in), &out), 1);
        ASSERT_TRUE (in != nullptr && out != nullptr);
        EXPECT_EQ (in->numChannels, acceptedInputs) << c.inputs << " -> " << c.outputs;
        EXPECT_EQ (out->numChannels, 4);
    }

    // A request that leaves out one side is refused, although the other side alone would fit.
    VstSpeakerArrangement mono {}, quad {};
    // The type stays zero, which is kSpeakerArrMono, so this half is a complete mono request.
    mono.numChannels = 1;
    quad.type = kSpeakerArr40Music;
    quad.numChannels = 4;
    EXPECT_EQ (dispatch (effSetSpeakerArrangement, 0, reinterpret_cast<VstIntPtr> (&mono), nullptr), 0);
    EXPECT_EQ (dispatch (effSetSpeakerArrangement, 0, 0, &quad), 0);
}

TEST_F (Vst2HostTest, ShowsParametersAsTheProcessorDoes)
{
    const char* names[] = { "Azimuth", "Elevation", "Distance", "Width", "Gain" };
    const char* displays[] = { "0.5", "0.5", "0.25", "0", "0.9" };
    // The three arrays run in step by index. The display is the plain 0 to 1 value, not degrees or
    // decibels.
    const float values[] = { 0.5f, 0.5f, 0.25f, 0.0f, 0.9f };

    for (int i = 0; i < 5; ++i)
    {
        EXPECT_EQ (text (effGetParamName, i), names[i]);
        EXPECT_EQ (text (effGetParamDisplay, i), displays[i]);
        EXPECT_EQ (text (effGetParamLabel, i), "");
        EXPECT_EQ (effect->getParameter (effect, i), values[i]);
        EXPECT_EQ (dispatch (effCanBeAutomated, i), 1);
    }

    effect->setParameter (effect, 4, 0.123456789f);
    EXPECT_FLOAT_EQ (effect->getParameter (effect, 4), 0.123456789f);
    // Six significant digits with trailing zeros dropped: 0.123456789 reads "0.123457", and 1.0
    // reads "1". The stored value keeps its full precision.
    EXPECT_EQ (text (effGetParamDisplay, 4), "0.123457");
    effect->setParameter (effect, 0, 1.0f);
    EXPECT_EQ (text (effGetParamDisplay, 0), "1");

    // Values the host sets are not echoed back as automation.
    for (const auto& call : hostCalls)
        EXPECT_NE (call.opcode, audioMasterAutomate) << "parameter " << call.index;
}

TEST_F (Vst2HostTest, IgnoresParameterIndicesItDoesNotHave)
{
    // One below the range, the first past the end (valid indices are 0 to 4) and one far outside.
    for (const VstInt32 index : { -1, 5, 1000 })
    {
        for (const VstInt32 opcode : { effGetParamName, effGetParamDisplay, effGetParamLabel })
        {
            char buffer[64];
            // text() would not do here: the plug-in must leave the buffer wholly alone, without
            // even a terminator.
            std::memset (buffer, 0x7f, sizeof (buffer));
            dispatch (opcode, index, 0, buffer);
            EXPECT_TRUE (std::all_of (buffer, buffer + sizeof (buffer), [] (char c)
                                      { return c == 0x7f; }))
                << "opcode " << opcode << " index " << index;
        }

        effect->setParameter (effect, index, 0.3f);
        EXPECT_EQ (effect->getParameter (effect, index), 0.0f);
        EXPECT_EQ (dispatch (effCanBeAutomated, index), 0);
    }

    EXPECT_EQ (parameters(), (std::vector<float> { 0.5f, 0.5f, 0.25f, 0.0f, 0.9f }));
}

TEST_F (Vst2HostTest, RefusesRequestsWithoutTheirPointer)
{
    // The text calls accept a null buffer; the others need their pointer and refuse without it.
    for (const VstInt32 opcode : std::initializer_list<VstInt32> { effGetParamName, effGetParamDisplay, effGetParamLabel, effGetEffectName, effGetVendorString, effGetProductString, effGetProgramName, effSetProgramName })
        dispatch (opcode, 0, 0, nullptr);

    // The list type is spelled out, here and above, because the opcodes come from two different
    // enumerations and the loop could not deduce a common type.
    for (const VstInt32 opcode : std::initializer_list<VstInt32> { effGetChunk, effEditGetRect, effEditOpen, effProcessEvents, effString2Parameter, effGetInputProperties, effGetOutputProperties, effGetSpeakerArrangement })
        EXPECT_EQ (dispatch (opcode, 0, 0, nullptr), 0) << "opcode " << opcode;

    // Only the output side is given, and half a request is refused as a whole.
    VstSpeakerArrangement* output = nullptr;
    EXPECT_EQ (dispatch (effGetSpeakerArrangement, 0, 0, &output), 0);

    EXPECT_EQ (parameters(), (std::vector<float> { 0.5f, 0.5f, 0.25f, 0.0f, 0.9f }));
}

TEST_F (Vst2HostTest, SavesTheStateBlobForBanksAndPrograms)
{
    const auto expected = blobOf (freshStateXml);
    // Pins the size on its own, so that a changed reference text is noticed before the plug-in is
    // compared with it.
    ASSERT_EQ (expected.size(), 532u);
    EXPECT_EQ (chunk (0), expected);
    EXPECT_EQ (chunk (1), expected);
}

TEST_F (Vst2HostTest, RestoresTheStateBlob)
{
    for (const VstInt32 bankOrProgram : { 0, 1 })
    {
        auto saved = chunk (bankOrProgram);
        const auto before = parameters();

        // Three parameters move away from the saved state, so a chunk that was ignored cannot pass
        // for one that was restored.
        effect->setParameter (effect, 0, 0.1f);
        effect->setParameter (effect, 3, 0.8f);
        effect->setParameter (effect, 4, 0.2f);

        dispatch (effSetChunk, bankOrProgram, (VstIntPtr) saved.size(), saved.data());
        EXPECT_EQ (parameters(), before);
        EXPECT_EQ (chunk (bankOrProgram), saved);
    }

    // The tags stand in a different order from the parameters, so they must be matched by name.
    // Elevation and Distance are left out and read 0.5 and 0.25 afterwards, the values they
    // already had.
    auto edited = blobOf ("<Root><Gain>0.5</Gain><Azi>0.75</Azi><Width>1</Width></Root>");
    dispatch (effSetChunk, 0, (VstIntPtr) edited.size(), edited.data());
    EXPECT_EQ (parameters(), (std::vector<float> { 0.75f, 0.5f, 0.25f, 1.0f, 0.5f }));
}

TEST_F (Vst2HostTest, IgnoresEmptyAndBrokenChunks)
{
    // Differs from the default of 0.9, so a broken chunk that was applied after all, or that reset
    // the plug-in, would show.
    effect->setParameter (effect, 4, 0.7f);
    const auto before = parameters();
    const auto fresh = blobOf (freshStateXml);

    // Each blob breaks one thing: the first byte, the text behind a good header, the length in
    // bytes 4 to 7, everything, or a header with no text behind it. The garbage comes from a
    // formula, so every run sends the same bytes.
    auto wrongMagic = fresh;
    wrongMagic[0] = 0x57;
    auto notXml = blobOf ("Gain 0.1");
    auto zeroLength = fresh;
    std::fill (zeroLength.begin() + 4, zeroLength.begin() + 8, 0);
    std::vector<unsigned char> garbage (600);
    for (size_t i = 0; i < garbage.size(); ++i)
        garbage[i] = (unsigned char) (i * 37 + 11);
    auto header = std::vector<unsigned char> (fresh.begin(), fresh.begin() + 8);

    // Null with and without a size, then real data with a size of zero and a negative one.
    dispatch (effSetChunk, 0, 0, nullptr);
    dispatch (effSetChunk, 0, 532, nullptr);
    dispatch (effSetChunk, 0, 0, garbage.data());
    dispatch (effSetChunk, 0, -5, garbage.data());

    for (auto* blob : { &wrongMagic, &notXml, &zeroLength, &garbage, &header })
        for (const VstInt32 bankOrProgram : { 0, 1 })
            dispatch (effSetChunk, bankOrProgram, (VstIntPtr) blob->size(), blob->data());

    EXPECT_EQ (parameters(), before);

    // A length field that claims more than the host handed over is read up to the end of the data.
    auto overlong = fresh;
    // Raises the third length byte, so the field claims 8323595 bytes instead of 523. Gain
    // returning from 0.7 to 0.9 shows that the text was still loaded.
    overlong[6] = 0x7f;
    dispatch (effSetChunk, 0, (VstIntPtr) overlong.size(), overlong.data());
    EXPECT_EQ (effect->getParameter (effect, 4), 0.9f);
}

//==============================================================================
TEST_F (Vst2HostTest, EncodesMonoFrontAsWAndX)
{
    useMonoInput();
    resume();

    // Front, 1 m, no attenuation, ambiX W Y Z X: both encoders add 0.5 to W and to X.
    auto block = settle (0.5f, 0.0f);
    expectBlockEquals (block, { 1.0f, 0.0f, 0.0f, 1.0f }, { 0.0f, 0.0f, 0.0f, 0.0f });
}

TEST_F (Vst2HostTest, EncodesAStereoPairAtFullWidthOnY)
{
    resume();
    effect->setParameter (effect, 3, 1.0f);  // left source a quarter turn left, right source a quarter turn right
    effect->setParameter (effect, 4, 0.84f); // -6 dB

    // About 0.501. With 0.8 on the left and 0.3 on the right, W settles near 0.276 and Y near
    // 0.125. The unequal levels matter: swapped sides would turn the sign of Y.
    const float gain = std::pow (10.0f, -6.0f / 20.0f);
    auto block = settle (0.8f, 0.3f);
    expectBlockEquals (block, { 0.5f * gain, 0.5f * gain, 0.0f, 0.0f }, { 0.5f * gain, -0.5f * gain, 0.0f, 0.0f });
}

TEST_F (Vst2HostTest, GlidesFromSilenceWithoutAStep)
{
    useMonoInput();
    resume();

    // A single block, not settle(), because the ramp itself is under test.
    Block block (blockSize);
    std::fill (block.inputs[0].begin(), block.inputs[0].end(), 1.0f);
    process (block);

    // The encoders start silent and approach their gains by 0.5 % a sample.
    EXPECT_LT (std::abs (block.outputs[0][0]), 0.02f);
    for (int i = 1; i < blockSize; ++i)
        ASSERT_GE (block.outputs[0][i], block.outputs[0][i - 1]);
    // After 512 samples, 1 - 0.995^512 is about 0.92, so a glide that is much slower fails here.
    EXPECT_GT (block.outputs[0][blockSize - 1], 0.9f);
}

TEST_F (Vst2HostTest, BypassPassesTheInputsAndSilencesTheRest)
{
    const struct
    {
        bool mono;
        std::vector<float> gainsOfLeft, gainsOfRight;
    } cases[] = {
        { true, { 1.0f, 0.0f, 0.0f, 0.0f }, { 0.0f, 0.0f, 0.0f, 0.0f } },
        { false, { 1.0f, 0.0f, 0.0f, 0.0f }, { 0.0f, 1.0f, 0.0f, 0.0f } },
    };

    // Both cases use one instance, and the arrangement is changed only while it is suspended. That
    // is why each pass ends by switching it off and clearing resumed.
    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.mono ? "mono" : "stereo");
        ASSERT_EQ (setArrangement (c.mono ? 1 : 2, 4, c.mono ? kSpeakerArrMono : kSpeakerArrStereo, kSpeakerArrUserDefined), 1);
        resume();

        EXPECT_EQ (dispatch (effSetBypass, 0, 1), 1);
        auto bypassed = settle (0.25f, -0.5f);
        expectBlockEquals (bypassed, c.gainsOfLeft, c.gainsOfRight);

        dispatch (effSetBypass, 0, 0);
        auto encoded = settle (0.25f, -0.5f);
        // Channel 3 is silent in bypass, so a signal there shows that encoding is back. Mono gives
        // 0.25 and ignores the second input; stereo at zero width puts both sources in front and
        // gives 0.5 * (0.25 - 0.5) = -0.125.
        EXPECT_NEAR (encoded.outputs[3][blockSize - 1], c.mono ? 0.25f : 0.5f * (0.25f - 0.5f), 1.0e-4f);

        dispatch (effMainsChanged, 0, 0);
        resumed = false;
    }
}

TEST_F (Vst2HostTest, ProcessesOnlyWithinTheHostsBuffers)
{
    useMonoInput();
    resume();
    // Brings the gains to their targets first, so the long block can be compared sample by sample
    // with no glide in it.
    settle (1.0f, 0.0f);

    Block empty (0);
    process (empty);
    for (auto& channel : empty.outputs)
        EXPECT_TRUE (channel.guardsIntact());

    // A block longer than the processor's limit is encoded over its first 8192 samples; the
    // rest keeps what the framework put there before processing (the input on channel 0).
    const int longBlock = maxBlockSize + 1808;
    Block block (longBlock);
    // Repeats 0.25, 0.75, 1.25, so output shifted by a sample would not match, as it would with a
    // constant input.
    for (int i = 0; i < longBlock; ++i)
        block.inputs[0][(size_t) i] = 0.25f + 0.5f * (float) (i % 3);
    process (block);

    for (int channel = 0; channel < 4; ++channel)
    {
        EXPECT_TRUE (block.outputs[(size_t) channel].guardsIntact()) << "channel " << channel;
        const float gain = channel == 0 || channel == 3 ? 1.0f : 0.0f;
        for (int i = 0; i < maxBlockSize; ++i)
            ASSERT_NEAR (block.outputs[(size_t) channel][i], gain * block.inputs[0][(size_t) i], 1.0e-4f) << "channel " << channel << " sample " << i;
    }

    // Exact equality, because this part is a plain copy with no gain applied.
    for (int i = maxBlockSize; i < longBlock; ++i)
        ASSERT_EQ (block.outputs[0][i], block.inputs[0][(size_t) i]) << "sample " << i;

    // Processing goes on normally afterwards.
    auto after = settle (0.5f, 0.0f);
    expectBlockEquals (after, { 1.0f, 0.0f, 0.0f, 1.0f }, { 0.0f, 0.0f, 0.0f, 0.0f });
}

TEST_F (Vst2HostTest, InstancesAreIndependent)
{
    // The fixture's dispatch() speaks to the first instance only, so this one is called directly
    // and has to be closed by hand.
    AEffect* second = entryPoint() (hostCallback);
    ASSERT_NE (second, nullptr);
    ASSERT_NE (second, effect);
    second->dispatcher (second, effOpen, 0, 0, nullptr, 0.0f);

    second->setParameter (second, 4, 0.25f);
    EXPECT_EQ (effect->getParameter (effect, 4), 0.9f);
    EXPECT_EQ (second->getParameter (second, 4), 0.25f);
    EXPECT_EQ (second->version, 110);
    EXPECT_EQ (second->dispatcher (second, effCanDo, 0, 0, const_cast<char*> ("hasCockosExtensions"), 0.0f), 0);

    // Closing one instance must leave the other working, so the first is asked for its version
    // afterwards.
    second->dispatcher (second, effClose, 0, 0, nullptr, 0.0f);
    EXPECT_EQ (dispatch (effGetVendorVersion), 110);
}

} // namespace
