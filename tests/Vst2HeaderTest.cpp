// Corvane (Kestrune) - GPL-3.0-or-later
//
// Cross-checks our own VST 2.4 interface header (plugin/vst2sdk) against FST
// (Debian's fst-dev), an independent clean-room description of the same
// binary interface, and pins the structure layouts the plug-in shares with
// hosts.
//
// Both headers declare the same names, so each one is included in its own
// namespace. Ours comes first, ahead of every system header: the JUCE client
// includes it inside a namespace too, and if it ever pulled in a system header
// that header would land inside 'ours' and break the includes below.

namespace ours
{
#include "pluginterfaces/vst2.x/aeffect.h"
#include "pluginterfaces/vst2.x/aeffectx.h"
}

#ifndef CORVANE_VST2_AEFFECTX_H
 #error "pluginterfaces/vst2.x resolved to another header; put plugin/vst2sdk first on the include path"
#endif

// Macros ignore namespaces, so our value is saved here, before the name is undefined and the FST
// header defines it again. Moving this below the #undef would lose it.
constexpr long long ourVstVersion = kVstVersion;
#undef kVstVersion
#undef VSTCALLBACK

// FST marks what it does not know with deprecation attributes and #warnings.
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wcpp"
#pragma GCC diagnostic ignored "-Wpedantic"
#pragma GCC diagnostic ignored "-Wdeprecated-declarations"
#if defined (__clang__)
 #pragma clang diagnostic ignored "-W#warnings"
#endif

namespace fst
{
#include <pluginterfaces/fst/fst.h>
}

// The same name now expands to FST's definition, as ours was undefined before that header was
// included.
constexpr long long fstVstVersion = kVstVersion;

#include <gtest/gtest.h>

#include <algorithm>
#include <cstddef>
#include <map>
#include <string>
#include <vector>

namespace
{

//==============================================================================
struct Value
{
    // Points to a string literal, so it stays valid for the whole run. Compare it as text, not as
    // a pointer.
    const char* name;
    long long ours;
    // Holds a placeholder 0 when fstHasIt is false, so test that flag before reading this.
    long long fst;
    bool fstHasIt;
};

// Turns the name into text and reads it from both namespaces. The casts bring enumerators of
// unrelated enum types to one type that can be compared. It does not suit a name that is itself a
// macro with a different value in each header: after the includes only the later definition is
// left, which is why kVstVersion is written out by hand in the table.
#define SHARED(n) Value { #n, static_cast<long long> (ours::n), static_cast<long long> (fst::n), true }
// For names that are looked up only in our header. They skip the comparison with FST but still
// take part in the checks within their group.
#define OURS(n)   Value { #n, static_cast<long long> (ours::n), 0, false }

// Chooses what the distinctness test demands of a group. The comparison with FST ignores it and
// goes through every group.
enum class Kind
{
    distinct,      // every value differs
    distinctBits,  // every value is a different single bit
    // Repeats are legitimate here: the documented vendor and product string lengths are both 64,
    // so a uniqueness check would fail on correct values.
    constants      // unrelated values
};

// One numbering space. Values are checked for collisions only inside a group, so two groups may
// use the same number, and names from separate enumerations must not be put together in a distinct
// group.
struct Group
{
    // Shown in the failure trace of the distinctness test.
    const char* name;
    Kind kind;
    std::vector<Value> values;
};

// The table shared by the value tests. It is built on the first call and lives until the program
// ends, so the returned reference and the names in it stay valid.
const std::vector<Group>& valueGroups()
{
    // To add a constant, put it in the group whose numbers it must not collide with, using SHARED
    // if FST declares it and OURS if not; SHARED on a name FST lacks does not compile. List each
    // name once per group, since a second entry would collide with the first.
    static const std::vector<Group> groups {
        { "plug-in opcodes", Kind::distinct, {
            SHARED (effOpen), SHARED (effClose), SHARED (effSetProgram), SHARED (effGetProgram),
            SHARED (effSetProgramName), SHARED (effGetProgramName), SHARED (effGetParamLabel),
            SHARED (effGetParamDisplay), SHARED (effGetParamName), SHARED (effSetSampleRate),
            SHARED (effSetBlockSize), SHARED (effMainsChanged), SHARED (effEditGetRect), SHARED (effEditOpen),
            SHARED (effEditClose), SHARED (effEditIdle), SHARED (effEditTop), SHARED (effIdentify),
            SHARED (effGetChunk), SHARED (effSetChunk), SHARED (effProcessEvents), SHARED (effCanBeAutomated),
            SHARED (effString2Parameter), SHARED (effGetProgramNameIndexed), OURS (effConnectInput),
            OURS (effConnectOutput), SHARED (effGetInputProperties),
            SHARED (effGetOutputProperties), SHARED (effGetPlugCategory), SHARED (effSetSpeakerArrangement),
            SHARED (effSetBypass), SHARED (effGetEffectName), SHARED (effGetVendorString),
            SHARED (effGetProductString), SHARED (effGetVendorVersion), SHARED (effVendorSpecific),
            SHARED (effCanDo), SHARED (effGetTailSize), SHARED (effIdle), OURS (effGetParameterProperties),
            SHARED (effKeysRequired), SHARED (effGetVstVersion), SHARED (effGetCurrentMidiProgram),
            SHARED (effBeginSetProgram), SHARED (effEndSetProgram), SHARED (effGetSpeakerArrangement),
            SHARED (effShellGetNextPlugin), SHARED (effStartProcess), SHARED (effStopProcess),
            SHARED (effSetTotalSampleToProcess), SHARED (effSetProcessPrecision),
            SHARED (effGetNumMidiInputChannels), SHARED (effGetNumMidiOutputChannels) } },

        { "host opcodes", Kind::distinct, {
            SHARED (audioMasterAutomate), SHARED (audioMasterVersion), SHARED (audioMasterCurrentId),
            SHARED (audioMasterIdle), SHARED (audioMasterPinConnected), SHARED (audioMasterWantMidi),
            SHARED (audioMasterGetTime), SHARED (audioMasterProcessEvents), SHARED (audioMasterSetTime),
            SHARED (audioMasterTempoAt), SHARED (audioMasterGetNumAutomatableParameters),
            SHARED (audioMasterGetParameterQuantization), SHARED (audioMasterIOChanged),
            SHARED (audioMasterNeedIdle), SHARED (audioMasterSizeWindow), SHARED (audioMasterGetSampleRate),
            SHARED (audioMasterGetBlockSize), SHARED (audioMasterGetInputLatency),
            SHARED (audioMasterGetOutputLatency), SHARED (audioMasterGetPreviousPlug),
            SHARED (audioMasterGetNextPlug), SHARED (audioMasterWillReplaceOrAccumulate),
            SHARED (audioMasterGetCurrentProcessLevel), SHARED (audioMasterGetAutomationState),
            SHARED (audioMasterOfflineStart), SHARED (audioMasterOfflineRead), SHARED (audioMasterOfflineWrite),
            SHARED (audioMasterOfflineGetCurrentPass), SHARED (audioMasterOfflineGetCurrentMetaPass),
            SHARED (audioMasterSetOutputSampleRate), SHARED (audioMasterGetOutputSpeakerArrangement),
            SHARED (audioMasterGetVendorString), SHARED (audioMasterGetProductString),
            SHARED (audioMasterGetVendorVersion), SHARED (audioMasterVendorSpecific), SHARED (audioMasterSetIcon),
            SHARED (audioMasterCanDo), SHARED (audioMasterGetLanguage), SHARED (audioMasterOpenWindow),
            SHARED (audioMasterCloseWindow), SHARED (audioMasterGetDirectory), SHARED (audioMasterUpdateDisplay),
            SHARED (audioMasterBeginEdit), SHARED (audioMasterEndEdit), SHARED (audioMasterOpenFileSelector),
            SHARED (audioMasterCloseFileSelector) } },

        { "AEffect flags", Kind::distinctBits, {
            SHARED (effFlagsHasEditor), SHARED (effFlagsCanReplacing), SHARED (effFlagsProgramChunks),
            SHARED (effFlagsIsSynth), SHARED (effFlagsNoSoundInStop), SHARED (effFlagsCanDoubleReplacing) } },

        { "plug-in categories", Kind::distinct, {
            SHARED (kPlugCategUnknown), SHARED (kPlugCategEffect), SHARED (kPlugCategSynth),
            SHARED (kPlugCategAnalysis), SHARED (kPlugCategMastering), SHARED (kPlugCategSpacializer),
            SHARED (kPlugCategRoomFx), SHARED (kPlugSurroundFx), SHARED (kPlugCategRestoration),
            SHARED (kPlugCategOfflineProcess), SHARED (kPlugCategShell), SHARED (kPlugCategGenerator),
            SHARED (kPlugCategMaxCount) } },

        { "speaker arrangements", Kind::distinct, {
            SHARED (kSpeakerArrUserDefined), SHARED (kSpeakerArrEmpty), SHARED (kSpeakerArrMono),
            SHARED (kSpeakerArrStereo), SHARED (kSpeakerArrStereoSurround), SHARED (kSpeakerArrStereoCenter),
            SHARED (kSpeakerArrStereoSide), SHARED (kSpeakerArrStereoCLfe), SHARED (kSpeakerArr30Cine),
            SHARED (kSpeakerArr30Music), SHARED (kSpeakerArr31Cine), SHARED (kSpeakerArr31Music),
            SHARED (kSpeakerArr40Cine), SHARED (kSpeakerArr40Music), SHARED (kSpeakerArr41Cine),
            SHARED (kSpeakerArr41Music), SHARED (kSpeakerArr50), SHARED (kSpeakerArr51),
            SHARED (kSpeakerArr60Cine), SHARED (kSpeakerArr60Music), SHARED (kSpeakerArr61Cine),
            SHARED (kSpeakerArr61Music), SHARED (kSpeakerArr70Cine), SHARED (kSpeakerArr70Music),
            SHARED (kSpeakerArr71Cine), SHARED (kSpeakerArr71Music), SHARED (kSpeakerArr80Cine),
            SHARED (kSpeakerArr80Music), SHARED (kSpeakerArr81Cine), SHARED (kSpeakerArr81Music),
            SHARED (kSpeakerArr102) } },

        { "speaker types", Kind::distinct, {
            SHARED (kSpeakerM), SHARED (kSpeakerL), SHARED (kSpeakerR), SHARED (kSpeakerC), SHARED (kSpeakerLfe),
            SHARED (kSpeakerLs), SHARED (kSpeakerRs), SHARED (kSpeakerLc), SHARED (kSpeakerRc), SHARED (kSpeakerS),
            SHARED (kSpeakerSl), SHARED (kSpeakerSr), SHARED (kSpeakerTm), SHARED (kSpeakerTfl),
            SHARED (kSpeakerTfc), SHARED (kSpeakerTfr), SHARED (kSpeakerTrl), SHARED (kSpeakerTrc),
            SHARED (kSpeakerTrr), SHARED (kSpeakerLfe2), SHARED (kSpeakerUndefined) } },

        { "time info flags", Kind::distinctBits, {
            SHARED (kVstTransportChanged), SHARED (kVstTransportPlaying), SHARED (kVstTransportCycleActive),
            SHARED (kVstTransportRecording), SHARED (kVstAutomationWriting), SHARED (kVstAutomationReading),
            SHARED (kVstNanosValid), SHARED (kVstPpqPosValid), SHARED (kVstTempoValid), SHARED (kVstBarsValid),
            SHARED (kVstCyclePosValid), SHARED (kVstTimeSigValid), SHARED (kVstSmpteValid),
            SHARED (kVstClockValid) } },

        { "SMPTE frame rates", Kind::distinct, {
            SHARED (kVstSmpte24fps), SHARED (kVstSmpte25fps), SHARED (kVstSmpte2997fps), SHARED (kVstSmpte30fps),
            SHARED (kVstSmpte2997dfps), SHARED (kVstSmpte30dfps), SHARED (kVstSmpteFilm16mm),
            SHARED (kVstSmpteFilm35mm), SHARED (kVstSmpte239fps), SHARED (kVstSmpte249fps),
            SHARED (kVstSmpte599fps), SHARED (kVstSmpte60fps) } },

        { "pin flags", Kind::distinctBits, {
            SHARED (kVstPinIsActive), SHARED (kVstPinIsStereo), SHARED (kVstPinUseSpeaker) } },

        { "event types", Kind::distinct, { SHARED (kVstMidiType), SHARED (kVstSysExType) } },

        { "process levels", Kind::distinct, { SHARED (kVstProcessLevelRealtime), SHARED (kVstProcessLevelOffline) } },

        { "process precisions", Kind::distinct, { SHARED (kVstProcessPrecision32), SHARED (kVstProcessPrecision64) } },

        { "other constants", Kind::constants, {
            Value { "kVstVersion", ourVstVersion, fstVstVersion, true },
            SHARED (kEffectMagic), SHARED (kVstMaxParamStrLen), SHARED (kVstMaxProgNameLen),
            SHARED (kVstMaxVendorStrLen), SHARED (kVstMaxProductStrLen), SHARED (kVstMaxLabelLen),
            SHARED (kVstMaxShortLabelLen), OURS (kVstMidiEventIsRealtime) } },
    };

    return groups;
}

#undef SHARED
#undef OURS

// FST numbers what it does not know 100000 + its own line number.
bool fstMarksUnknown (long long value)    { return value >= 100000; }

// FST also has these flags as 0, its way of saying it does not know the bit.
// Skipped only while FST still says 0.
const std::vector<std::string> flagsFstHasAsZero { "kVstPinIsActive", "kVstPinIsStereo", "kVstPinUseSpeaker",
                                                   "kVstAutomationWriting", "kVstAutomationReading" };

// Where FST states a value that the public facts about the interface
// contradict. Ours must keep the documented value while FST still says its own.
struct KnownDifference
{
    // Must be spelled exactly as in the value table, or the entry never matches.
    const char* name;
    // The entry applies only while FST gives this very number. Once FST changes it, the ordinary
    // comparison takes over.
    long long fstSays;
    // What our header must hold for as long as the entry applies.
    long long documented;
};

// For the first entry, FST's 25 is accepted only if ours is 24. Should FST move to 24, the entry
// no longer matches and the plain comparison 24 == 24 passes; should it move to 26, that
// comparison fails and the entry has to be looked at again.
const std::vector<KnownDifference> knownDifferences {
    { "kVstMaxProgNameLen",   25,  24 },
    { "kVstMaxVendorStrLen",  128, 64 },
    { "kVstMaxProductStrLen", 128, 64 },
};

//==============================================================================
TEST (Vst2Header, EveryValueFstKnowsMatchesOurs)
{
    // Each value takes one of three ways: skipped because FST offers nothing to compare, checked
    // against the documented number because the difference is known, or compared directly with
    // FST.
    for (const auto& group : valueGroups())
    {
        for (const auto& v : group.values)
        {
            // Names the constant in a failure message, which would otherwise show only the
            // expressions and the two numbers.
            SCOPED_TRACE (v.name);

            // The flag comes first because an OURS entry carries a made-up 0 that must not be
            // taken for FST's word. Values from 100000 up are skipped too.
            if (! v.fstHasIt || fstMarksUnknown (v.fst))
                continue;

            // Zero alone is no reason to skip, since an enumeration may properly start at 0. The
            // name must also be on the list. The search compares a std::string with the name, so
            // it matches the characters and not the address. When FST gives one of these flags a
            // real bit, the condition fails and the flag is compared like the others.
            if (v.fst == 0 && std::find (flagsFstHasAsZero.begin(), flagsFstHasAsZero.end(), v.name)
                                  != flagsFstHasAsZero.end())
                continue;

            // Remembers that an entry matched, so the direct comparison below, which would be
            // bound to fail for such a value, is left out.
            bool documentedDifference = false;

            for (const auto& d : knownDifferences)
            {
                // Wrapping one side in std::string makes this a comparison of text; two const char
                // pointers would be compared by address. FST's number must match as well, so that
                // an outdated entry cannot hide a new disagreement.
                if (d.name == std::string (v.name) && d.fstSays == v.fst)
                {
                    // The exception does not let the value go unchecked: for kVstMaxVendorStrLen
                    // FST says 128, and ours must be 64.
                    EXPECT_EQ (v.ours, d.documented);
                    documentedDifference = true;
                }
            }

            if (! documentedDifference)
            {
                // No exception applied, so the two headers have to agree exactly.
                EXPECT_EQ (v.ours, v.fst);
            }
        }
    }
}

// FST leaves most speaker, SMPTE and late opcode values unknown; at least no
// two of ours may collide, and every flag must be its own bit.
TEST (Vst2Header, ValuesWithinAGroupAreDistinct)
{
    // Works on our values alone, so entries marked OURS and those FST does not know are covered
    // here as well.
    for (const auto& group : valueGroups())
    {
        if (group.kind == Kind::constants)
            continue;

        SCOPED_TRACE (group.name);
        // Maps each number to the name that took it first. It is created anew for every group,
        // which keeps the groups independent.
        std::map<long long, const char*> seen;

        for (const auto& v : group.values)
        {
            // emplace leaves an existing entry alone and returns it, so on a collision the
            // iterator points to the earlier constant and the message can name both.
            auto [it, inserted] = seen.emplace (v.ours, v.name);
            EXPECT_TRUE (inserted) << v.name << " has the same value as " << it->second;

            if (group.kind == Kind::distinctBits)
            {
                // Subtracting 1 flips the lowest set bit and the zeros below it, so the AND is 0
                // only when no other bit is set: 8 & 7 is 0, but 6 & 5 is 4. Zero would pass that
                // test too, hence the check for a positive value. Two flags on the same bit are
                // caught by the map above.
                EXPECT_TRUE (v.ours > 0 && (v.ours & (v.ours - 1)) == 0) << v.name << " is not a single bit";
            }
        }
    }
}

//==============================================================================
// Layout shared with hosts, for 64-bit targets. 'documented' is the public
// offset; where FST declares the same field at what the public facts confirm,
// its offset is compared as well.
struct Field
{
    // Type and member joined by two colons, such as AEffect::flags, to identify the row in a
    // failure.
    const char* name;
    // Measured from our header by the compiler.
    std::size_t offset, size;
    // Typed into the table by hand. Never derive these from our header, or the test would compare
    // it with itself.
    std::size_t documentedOffset, documentedSize;
    // Either FST's offset or notInFst, so check for that mark before comparing. FST's field size
    // is not kept.
    std::size_t fstOffset;
};

// The largest size_t marks a missing FST figure. Zero would not do, because the first field of
// each structure really is at offset 0.
constexpr std::size_t notInFst = ~std::size_t (0);

// The sizeof names the member without needing an object, and for an array member it gives the
// whole array. Only the documented figures are checked for such a row.
#define FIELD(T, m, off, sz)          Field { #T "::" #m, offsetof (ours::T, m), sizeof (ours::T::m), off, sz, notInFst }
// Takes FST's member name separately because the headers do not always agree on it: our ioRatio is
// compared with float1, and VstEvents::reserved with _pad. Use it only where FST's offset is
// expected to be the same as ours.
#define FIELD_FST(T, m, fm, off, sz)  Field { #T "::" #m, offsetof (ours::T, m), sizeof (ours::T::m), off, sz, offsetof (fst::T, fm) }

TEST (Vst2Header, FieldOffsetsAndSizesOn64Bit)
{
    // With pointers of another size, the pointer members and what follows them would move, so the
    // table would not apply. The skip also returns from the test.
    if (sizeof (void*) != 8)
        GTEST_SKIP() << "offsets below are the 64-bit layout";

    // Each row gives the documented offset and then the size. The offsets include alignment gaps,
    // so an offset plus its size need not reach the next row.
    const Field fields[] {
        // These 4 bytes are followed by 4 of padding, because the dispatcher pointer has to start
        // on a multiple of 8. The same happens after flags: it ends at 60 and resvd1 starts at 64.
        FIELD_FST (AEffect, magic,                  magic,                  0,   4),
        FIELD_FST (AEffect, dispatcher,             dispatcher,             8,   8),
        FIELD_FST (AEffect, process,                process,                16,  8),
        FIELD_FST (AEffect, setParameter,           setParameter,           24,  8),
        FIELD_FST (AEffect, getParameter,           getParameter,           32,  8),
        FIELD_FST (AEffect, numPrograms,            numPrograms,            40,  4),
        FIELD_FST (AEffect, numParams,              numParams,              44,  4),
        FIELD_FST (AEffect, numInputs,              numInputs,              48,  4),
        FIELD_FST (AEffect, numOutputs,             numOutputs,             52,  4),
        FIELD_FST (AEffect, flags,                  flags,                  56,  4),  // FST: pointer-sized
        FIELD_FST (AEffect, resvd1,                 resvd1,                 64,  8),
        FIELD_FST (AEffect, resvd2,                 resvd2,                 72,  8),
        FIELD_FST (AEffect, initialDelay,           initialDelay,           80,  4),
        FIELD     (AEffect, realQualities,                                  84,  4),
        FIELD     (AEffect, offQualities,                                   88,  4),
        FIELD_FST (AEffect, ioRatio,                float1,                 92,  4),
        FIELD_FST (AEffect, object,                 object,                 96,  8),
        FIELD_FST (AEffect, user,                   user,                   104, 8),
        FIELD_FST (AEffect, uniqueID,               uniqueID,               112, 4),
        FIELD_FST (AEffect, version,                version,                116, 4),
        FIELD_FST (AEffect, processReplacing,       processReplacing,       120, 8),
        FIELD_FST (AEffect, processDoubleReplacing, processDoubleReplacing, 128, 8),
        FIELD     (AEffect, future,                                         136, 56),

        FIELD_FST (VstTimeInfo, samplePos,          samplePos,              0,   8),
        FIELD_FST (VstTimeInfo, sampleRate,         sampleRate,             8,   8),
        FIELD_FST (VstTimeInfo, nanoSeconds,        nanoSeconds,            16,  8),
        FIELD_FST (VstTimeInfo, ppqPos,             ppqPos,                 24,  8),
        FIELD_FST (VstTimeInfo, tempo,              tempo,                  32,  8),
        FIELD_FST (VstTimeInfo, barStartPos,        barStartPos,            40,  8),
        FIELD_FST (VstTimeInfo, cycleStartPos,      cycleStartPos,          48,  8),
        FIELD_FST (VstTimeInfo, cycleEndPos,        cycleEndPos,            56,  8),
        FIELD_FST (VstTimeInfo, timeSigNumerator,   timeSigNumerator,       64,  4),
        FIELD_FST (VstTimeInfo, timeSigDenominator, timeSigDenominator,     68,  4),
        FIELD     (VstTimeInfo, smpteOffset,                                72,  4),  // FST: 92, unsure
        FIELD     (VstTimeInfo, smpteFrameRate,                             76,  4),  // FST: 88, unsure
        FIELD_FST (VstTimeInfo, samplesToNextClock, samplesToNextClock,     80,  4),
        FIELD_FST (VstTimeInfo, flags,              flags,                  84,  4),

        FIELD_FST (VstSpeakerProperties, azimuth,   azimuth,                0,   4),
        FIELD_FST (VstSpeakerProperties, elevation, elevation,              4,   4),
        FIELD_FST (VstSpeakerProperties, radius,    radius,                 8,   4),
        FIELD_FST (VstSpeakerProperties, reserved,  reserved,               12,  4),
        FIELD_FST (VstSpeakerProperties, name,      name,                   16,  64),
        FIELD_FST (VstSpeakerProperties, type,      type,                   80,  4),
        FIELD_FST (VstSpeakerProperties, future,    _padding2,              84,  28),

        FIELD_FST (VstSpeakerArrangement, type,        type,                0,   4),
        FIELD_FST (VstSpeakerArrangement, numChannels, numChannels,         4,   4),
        FIELD_FST (VstSpeakerArrangement, speakers,    speakers,            8,   8 * 112),

        FIELD_FST (VstEvent, type,                  type,                   0,   4),
        FIELD_FST (VstEvent, byteSize,              byteSize,               4,   4),
        FIELD_FST (VstEvent, deltaFrames,           deltaFrames,            8,   4),
        FIELD_FST (VstEvent, flags,                 flags,                  12,  4),
        FIELD     (VstEvent, data,                                          16,  16),

        FIELD_FST (VstEvents, numEvents,            numEvents,              0,   4),
        FIELD_FST (VstEvents, reserved,             _pad,                   8,   8),
        FIELD_FST (VstEvents, events,               events,                 16,  2 * 8),

        FIELD_FST (VstMidiEvent, type,              type,                   0,   4),
        FIELD_FST (VstMidiEvent, byteSize,          byteSize,               4,   4),
        FIELD_FST (VstMidiEvent, deltaFrames,       deltaFrames,            8,   4),
        FIELD_FST (VstMidiEvent, flags,             flags,                  12,  4),
        FIELD     (VstMidiEvent, noteLength,                                16,  4),  // FST: short, unsure
        FIELD     (VstMidiEvent, noteOffset,                                20,  4),  // FST: short at 18, unsure
        FIELD_FST (VstMidiEvent, midiData,          midiData,               24,  4),
        FIELD     (VstMidiEvent, detune,                                    28,  1),  // FST: short at 20, unsure
        FIELD     (VstMidiEvent, noteOffVelocity,                           29,  1),  // FST: short at 22, unsure
        FIELD     (VstMidiEvent, reserved1,                                 30,  1),  // FST: short at 28, unsure
        FIELD     (VstMidiEvent, reserved2,                                 31,  1),  // FST: short at 30, unsure

        FIELD_FST (VstMidiSysexEvent, type,         type,                   0,   4),
        FIELD_FST (VstMidiSysexEvent, byteSize,     byteSize,               4,   4),
        FIELD_FST (VstMidiSysexEvent, deltaFrames,  deltaFrames,            8,   4),
        FIELD_FST (VstMidiSysexEvent, flags,        flags,                  12,  4),
        FIELD_FST (VstMidiSysexEvent, dumpBytes,    dumpBytes,              16,  4),  // FST: pointer-sized
        FIELD_FST (VstMidiSysexEvent, resvd1,       resvd1,                 24,  8),
        FIELD_FST (VstMidiSysexEvent, sysexDump,    sysexDump,              32,  8),
        FIELD_FST (VstMidiSysexEvent, resvd2,       resvd2,                 40,  8),

        FIELD_FST (VstPinProperties, label,           label,                0,   64),
        FIELD_FST (VstPinProperties, flags,           flags,                64,  4),
        FIELD_FST (VstPinProperties, arrangementType, arrangementType,      68,  4),
        FIELD_FST (VstPinProperties, shortLabel,      shortLabel,           72,  8),
        FIELD     (VstPinProperties, future,                                80,  48),

        FIELD_FST (ERect, top,                      top,                    0,   2),
        FIELD_FST (ERect, left,                     left,                   2,   2),
        FIELD_FST (ERect, bottom,                   bottom,                 4,   2),
        FIELD_FST (ERect, right,                    right,                  6,   2),
    };

    for (const auto& f : fields)
    {
        SCOPED_TRACE (f.name);
        // A moved field breaks binary compatibility even if the code still compiles, since a host
        // reads it at a fixed distance from the start of the structure.
        EXPECT_EQ (f.offset, f.documentedOffset);
        // Needed besides the offset, because padding can hide a wrong width: if AEffect::flags
        // grew from 4 to 8 bytes, it would still start at 56 and resvd1 would still be at 64.
        EXPECT_EQ (f.size, f.documentedSize);

        if (f.fstOffset != notInFst)
        {
            // A second opinion on the position only. Sizes are not compared with FST, as some of
            // its fields are wider at the same offset.
            EXPECT_EQ (f.offset, f.fstOffset);
        }
    }
}

#undef FIELD
#undef FIELD_FST

// One row of the size check. Field rows cannot replace it, since padding or an unlisted member at
// the end changes the size without moving any listed field.
struct StructSize
{
    const char* name;
    // The measured size, the hand-entered one and FST's, where notInFst in the last means that
    // FST's is not to be compared.
    std::size_t size, documented, fst;
};

// For structures whose size in FST differs from the documented one or is left open; the remarks in
// the table give the reason for each.
#define SIZE(T, documented)     StructSize { #T, sizeof (ours::T), documented, notInFst }
// Adds FST's size as a further check, so use it only where the whole structure is expected to
// match.
#define SIZE_FST(T, documented) StructSize { #T, sizeof (ours::T), documented, sizeof (fst::T) }

TEST (Vst2Header, StructureSizesOn64Bit)
{
    // Structures that hold pointers change size with the pointer width, so the whole table is left
    // out on other targets.
    if (sizeof (void*) != 8)
        GTEST_SKIP() << "sizes below are the 64-bit layout";

    // The totals agree with the field table: the last member of VstTimeInfo starts at 84 and takes
    // 4 bytes, giving 88, and that of VstMidiSysexEvent starts at 40 and takes 8, giving 48.
    const StructSize sizes[] {
        // The reserve at offset 136 takes 56 bytes, which makes 192. Dropping it from our header
        // would move no other field, but it would shorten the block that is shared with the host.
        SIZE     (AEffect,               192),  // FST: 136, no trailing reserve
        SIZE     (VstTimeInfo,           88),   // FST: 96, two invented fields
        SIZE_FST (VstSpeakerProperties,  112),
        SIZE     (VstSpeakerArrangement, 8 + 8 * 112),  // FST: open array
        SIZE     (VstEvent,              32),   // FST: 16, header only
        SIZE     (VstEvents,             32),   // FST: open array
        SIZE_FST (VstMidiEvent,          32),
        SIZE_FST (VstMidiSysexEvent,     48),
        SIZE     (VstPinProperties,      128),  // FST: 80, no trailing reserve
        SIZE_FST (ERect,                 8),
    };

    for (const auto& s : sizes)
    {
        SCOPED_TRACE (s.name);
        // The size is also the stride in an array. Eight speakers of 112 bytes after an 8-byte
        // head make 904, so an error in VstSpeakerProperties would also shift every speaker after
        // the first.
        EXPECT_EQ (s.size, s.documented);

        // Without this guard, the rows made with SIZE would compare a real size with the marker
        // and fail.
        if (s.fst != notInFst)
        {
            EXPECT_EQ (s.size, s.fst);
        }
    }
}

#undef SIZE
#undef SIZE_FST

} // namespace

#pragma GCC diagnostic pop
