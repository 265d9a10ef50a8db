/*
    Corvane (Kestrune) - our own description of the VST 2.4 plug-in binary
    interface, written from public facts about it. Not derived from any SDK.
    SPDX-License-Identifier: GPL-3.0-or-later

    aeffectx.h: the 2.x extensions - further opcodes, plug-in categories, the
    structures passed through the dispatcher and the host callback (events,
    time info, pins, speakers, editor rectangle) and their constants.

    Like aeffect.h it includes no system header and may be included inside a
    namespace.
*/

#ifndef CORVANE_VST2_AEFFECTX_H
#define CORVANE_VST2_AEFFECTX_H

#include "aeffect.h"

#if defined (_WIN32)
 #pragma pack (push, 8)
#endif

//==============================================================================
// Plug-in opcodes added in 2.x.
enum AEffectXOpcodes
{
    effProcessEvents            = 25,  // ptr: VstEvents*
    effCanBeAutomated           = 26,  // index: parameter
    effString2Parameter         = 27,  // index: parameter; ptr: text
    effGetProgramNameIndexed    = 29,  // index: program; ptr: buffer of kVstMaxProgNameLen
    effConnectInput             = 31,  // index: input pin; value: 1 connected (sent by some hosts)
    effConnectOutput            = 32,  // index: output pin; value: 1 connected
    effGetInputProperties       = 33,  // index: pin; ptr: VstPinProperties*
    effGetOutputProperties      = 34,
    effGetPlugCategory          = 35,  // returns a VstPlugCategory
    effSetSpeakerArrangement    = 42,  // value: input VstSpeakerArrangement*; ptr: output one
    effSetBypass                = 44,  // value: 1 bypass on
    effGetEffectName            = 45,  // ptr: buffer of 64
    effGetVendorString          = 47,  // ptr: buffer of kVstMaxVendorStrLen
    effGetProductString         = 48,  // ptr: buffer of kVstMaxProductStrLen
    effGetVendorVersion         = 49,
    effVendorSpecific           = 50,
    effCanDo                    = 51,  // ptr: capability text; returns 1 yes, -1 no, 0 don't know
    effGetTailSize              = 52,
    effIdle                     = 53,
    effGetParameterProperties   = 56,
    effKeysRequired             = 57,
    effGetVstVersion            = 58,  // returns kVstVersion
    effGetCurrentMidiProgram    = 63,
    effBeginSetProgram          = 67,
    effEndSetProgram            = 68,
    effGetSpeakerArrangement    = 69,  // value: VstSpeakerArrangement** input; ptr: ** output
    effShellGetNextPlugin       = 70,
    effStartProcess             = 71,
    effStopProcess              = 72,
    effSetTotalSampleToProcess  = 73,
    effSetProcessPrecision      = 77,  // value: VstProcessPrecision
    effGetNumMidiInputChannels  = 78,
    effGetNumMidiOutputChannels = 79
};

// Host opcodes added in 2.x.
enum AudioMasterOpcodesX
{
    audioMasterWantMidi                    = 6,
    audioMasterGetTime                     = 7,   // value: mask of wanted VstTimeInfoFlags; returns VstTimeInfo*
    audioMasterProcessEvents               = 8,   // ptr: VstEvents*
    audioMasterSetTime                     = 9,
    audioMasterTempoAt                     = 10,
    audioMasterGetNumAutomatableParameters = 11,
    audioMasterGetParameterQuantization    = 12,
    audioMasterIOChanged                   = 13,
    audioMasterNeedIdle                    = 14,
    audioMasterSizeWindow                  = 15,  // index: width; value: height
    audioMasterGetSampleRate               = 16,
    audioMasterGetBlockSize                = 17,
    audioMasterGetInputLatency             = 18,
    audioMasterGetOutputLatency            = 19,
    audioMasterGetPreviousPlug             = 20,
    audioMasterGetNextPlug                 = 21,
    audioMasterWillReplaceOrAccumulate     = 22,
    audioMasterGetCurrentProcessLevel      = 23,  // returns a VstProcessLevels value
    audioMasterGetAutomationState          = 24,
    audioMasterOfflineStart                = 25,
    audioMasterOfflineRead                 = 26,
    audioMasterOfflineWrite                = 27,
    audioMasterOfflineGetCurrentPass       = 28,
    audioMasterOfflineGetCurrentMetaPass   = 29,
    audioMasterSetOutputSampleRate         = 30,
    audioMasterGetOutputSpeakerArrangement = 31,
    audioMasterGetVendorString             = 32,
    audioMasterGetProductString            = 33,
    audioMasterGetVendorVersion            = 34,
    audioMasterVendorSpecific              = 35,
    audioMasterSetIcon                     = 36,
    audioMasterCanDo                       = 37,  // ptr: capability text
    audioMasterGetLanguage                 = 38,
    audioMasterOpenWindow                  = 39,
    audioMasterCloseWindow                 = 40,
    audioMasterGetDirectory                = 41,
    audioMasterUpdateDisplay               = 42,
    audioMasterBeginEdit                   = 43,  // index: parameter
    audioMasterEndEdit                     = 44,  // index: parameter
    audioMasterOpenFileSelector            = 45,
    audioMasterCloseFileSelector           = 46
};

enum VstProcessLevels
{
    kVstProcessLevelRealtime = 2,
    kVstProcessLevelOffline  = 4
};

enum VstProcessPrecision
{
    kVstProcessPrecision32 = 0,
    kVstProcessPrecision64 = 1
};

// Buffer sizes hosts use for the strings a plug-in returns.
enum VstStringConstants
{
    kVstMaxParamStrLen   = 8,   // label, display, name (hosts usually take more)
    kVstMaxProgNameLen   = 24,
    kVstMaxVendorStrLen  = 64,
    kVstMaxProductStrLen = 64
};

enum VstPlugCategory
{
    kPlugCategUnknown        = 0,
    kPlugCategEffect         = 1,
    kPlugCategSynth          = 2,
    kPlugCategAnalysis       = 3,
    kPlugCategMastering      = 4,
    kPlugCategSpacializer    = 5,
    kPlugCategRoomFx         = 6,
    kPlugSurroundFx          = 7,
    kPlugCategRestoration    = 8,
    kPlugCategOfflineProcess = 9,
    kPlugCategShell          = 10,
    kPlugCategGenerator      = 11,
    kPlugCategMaxCount       = 12
};

//==============================================================================
// Editor bounds, returned through effEditGetRect.
struct ERect
{
    VstInt16 top;
    VstInt16 left;
    VstInt16 bottom;
    VstInt16 right;
};

//==============================================================================
// Events, passed with effProcessEvents and audioMasterProcessEvents.
enum VstEventTypes
{
    kVstMidiType  = 1,
    kVstSysExType = 6
};

// Common head of every event; byteSize is the size of the whole event.
struct VstEvent
{
    VstInt32 type;
    VstInt32 byteSize;
    VstInt32 deltaFrames;   // offset into the current block
    VstInt32 flags;
    char data[16];
};

// A block's worth of events. Really variable length: events[numEvents].
struct VstEvents
{
    VstInt32 numEvents;
    VstIntPtr reserved;
    VstEvent* events[2];
};

enum VstMidiEventFlags
{
    kVstMidiEventIsRealtime = 1 << 0
};

struct VstMidiEvent
{
    VstInt32 type;          // kVstMidiType
    VstInt32 byteSize;
    VstInt32 deltaFrames;
    VstInt32 flags;         // VstMidiEventFlags
    VstInt32 noteLength;
    VstInt32 noteOffset;
    char midiData[4];       // 1 to 3 bytes of a short message, rest zero
    char detune;
    char noteOffVelocity;
    char reserved1;
    char reserved2;
};

struct VstMidiSysexEvent
{
    VstInt32 type;          // kVstSysExType
    VstInt32 byteSize;
    VstInt32 deltaFrames;
    VstInt32 flags;
    VstInt32 dumpBytes;     // size of sysexDump
    VstIntPtr resvd1;
    char* sysexDump;
    VstIntPtr resvd2;
};

//==============================================================================
// Transport and timing, returned by audioMasterGetTime.
enum VstTimeInfoFlags
{
    kVstTransportChanged     = 1 << 0,
    kVstTransportPlaying     = 1 << 1,
    kVstTransportCycleActive = 1 << 2,
    kVstTransportRecording   = 1 << 3,
    kVstAutomationWriting    = 1 << 6,
    kVstAutomationReading    = 1 << 7,
    kVstNanosValid           = 1 << 8,
    kVstPpqPosValid          = 1 << 9,
    kVstTempoValid           = 1 << 10,
    kVstBarsValid            = 1 << 11,
    kVstCyclePosValid        = 1 << 12,
    kVstTimeSigValid         = 1 << 13,
    kVstSmpteValid           = 1 << 14,
    kVstClockValid           = 1 << 15
};

enum VstSmpteFrameRate
{
    kVstSmpte24fps    = 0,
    kVstSmpte25fps    = 1,
    kVstSmpte2997fps  = 2,
    kVstSmpte30fps    = 3,
    kVstSmpte2997dfps = 4,
    kVstSmpte30dfps   = 5,
    kVstSmpteFilm16mm = 6,
    kVstSmpteFilm35mm = 7,
    kVstSmpte239fps   = 10,
    kVstSmpte249fps   = 11,
    kVstSmpte599fps   = 12,
    kVstSmpte60fps    = 13
};

struct VstTimeInfo
{
    double samplePos;
    double sampleRate;
    double nanoSeconds;
    double ppqPos;
    double tempo;
    double barStartPos;
    double cycleStartPos;
    double cycleEndPos;
    VstInt32 timeSigNumerator;
    VstInt32 timeSigDenominator;
    VstInt32 smpteOffset;
    VstInt32 smpteFrameRate;      // VstSmpteFrameRate
    VstInt32 samplesToNextClock;
    VstInt32 flags;               // VstTimeInfoFlags
};

//==============================================================================
// Input and output pins, returned by effGetInputProperties / effGetOutputProperties.
enum VstPinPropertiesFlags
{
    kVstPinIsActive   = 1 << 0,
    kVstPinIsStereo   = 1 << 1,
    kVstPinUseSpeaker = 1 << 2
};

enum VstPinLabelLengths
{
    kVstMaxLabelLen      = 64,
    kVstMaxShortLabelLen = 8
};

struct VstPinProperties
{
    char label[kVstMaxLabelLen];
    VstInt32 flags;               // VstPinPropertiesFlags
    VstInt32 arrangementType;     // VstSpeakerArrangementType
    char shortLabel[kVstMaxShortLabelLen];
    char future[48];
};

//==============================================================================
// Speakers and speaker arrangements.
enum VstSpeakerArrangementType
{
    kSpeakerArrUserDefined     = -2,
    kSpeakerArrEmpty           = -1,
    kSpeakerArrMono            = 0,
    kSpeakerArrStereo          = 1,
    kSpeakerArrStereoSurround  = 2,
    kSpeakerArrStereoCenter    = 3,
    kSpeakerArrStereoSide      = 4,
    kSpeakerArrStereoCLfe      = 5,
    kSpeakerArr30Cine          = 6,
    kSpeakerArr30Music         = 7,
    kSpeakerArr31Cine          = 8,
    kSpeakerArr31Music         = 9,
    kSpeakerArr40Cine          = 10,
    kSpeakerArr40Music         = 11,
    kSpeakerArr41Cine          = 12,
    kSpeakerArr41Music         = 13,
    kSpeakerArr50              = 14,
    kSpeakerArr51              = 15,
    kSpeakerArr60Cine          = 16,
    kSpeakerArr60Music         = 17,
    kSpeakerArr61Cine          = 18,
    kSpeakerArr61Music         = 19,
    kSpeakerArr70Cine          = 20,
    kSpeakerArr70Music         = 21,
    kSpeakerArr71Cine          = 22,
    kSpeakerArr71Music         = 23,
    kSpeakerArr80Cine          = 24,
    kSpeakerArr80Music         = 25,
    kSpeakerArr81Cine          = 26,
    kSpeakerArr81Music         = 27,
    kSpeakerArr102             = 28
};

enum VstSpeakerType
{
    kSpeakerM         = 0,
    kSpeakerL         = 1,
    kSpeakerR         = 2,
    kSpeakerC         = 3,
    kSpeakerLfe       = 4,
    kSpeakerLs        = 5,
    kSpeakerRs        = 6,
    kSpeakerLc        = 7,
    kSpeakerRc        = 8,
    kSpeakerS         = 9,
    kSpeakerSl        = 10,
    kSpeakerSr        = 11,
    kSpeakerTm        = 12,
    kSpeakerTfl       = 13,
    kSpeakerTfc       = 14,
    kSpeakerTfr       = 15,
    kSpeakerTrl       = 16,
    kSpeakerTrc       = 17,
    kSpeakerTrr       = 18,
    kSpeakerLfe2      = 19,
    kSpeakerUndefined = 0x7fffffff
};

struct VstSpeakerProperties
{
    float azimuth;
    float elevation;
    float radius;
    float reserved;
    char name[64];
    VstInt32 type;                // VstSpeakerType
    char future[28];
};

// Really variable length: speakers[numChannels].
struct VstSpeakerArrangement
{
    VstInt32 type;                // VstSpeakerArrangementType
    VstInt32 numChannels;
    VstSpeakerProperties speakers[8];
};

static_assert (sizeof (ERect) == 8,                  "ERect layout");
static_assert (sizeof (VstEvent) == 32,              "VstEvent layout");
static_assert (sizeof (VstMidiEvent) == 32,          "VstMidiEvent layout");
static_assert (sizeof (VstTimeInfo) == 88,           "VstTimeInfo layout");
static_assert (sizeof (VstSpeakerProperties) == 112, "VstSpeakerProperties layout");
static_assert (sizeof (VstPinProperties) == 128,     "VstPinProperties layout");

#if defined (_WIN32)
 #pragma pack (pop)
#endif

#endif // CORVANE_VST2_AEFFECTX_H
