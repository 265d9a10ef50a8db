/*
    Corvane (Kestrune) - our own description of the VST 2.4 plug-in binary
    interface, written from public facts about it. Not derived from any SDK.
    SPDX-License-Identifier: GPL-3.0-or-later

    aeffect.h: fixed-width types, the AEffect object the plug-in hands to the
    host, its callback shapes and flags, and the 1.x opcodes. The 2.x
    additions are in aeffectx.h.

    This header includes no other header and only declares types and
    constants, so it may be included inside a namespace (the JUCE VST2 client
    does that, inside namespace Vst2). Only the include guard, kVstVersion and
    VSTCALLBACK are macros.
*/

#ifndef CORVANE_VST2_AEFFECT_H
#define CORVANE_VST2_AEFFECT_H

// The interface version a 2.4 plug-in reports for effGetVstVersion. A macro,
// because the JUCE client names it without a namespace.
#define kVstVersion 2400

// Calling convention of every function pointer below: cdecl on Windows
// (matters only for 32-bit), the platform default elsewhere.
#if defined (_WIN32)
 #define VSTCALLBACK __cdecl
#else
 #define VSTCALLBACK
#endif

// Structures are laid out with 8-byte packing on Windows.
#if defined (_WIN32)
 #pragma pack (push, 8)
#endif

typedef short     VstInt16;
typedef int       VstInt32;
typedef long long VstInt64;

// Pointer-sized integer. Not 'long': that is 32 bits on 64-bit Windows.
#if defined (_WIN64) || (defined (__SIZEOF_POINTER__) && __SIZEOF_POINTER__ == 8)
typedef VstInt64 VstIntPtr;
#else
typedef VstInt32 VstIntPtr;
#endif

static_assert (sizeof (VstInt16) == 2 && sizeof (VstInt32) == 4 && sizeof (VstInt64) == 8,
               "VST2 fixed-width integer types have the wrong size");
static_assert (sizeof (VstIntPtr) == sizeof (void*), "VstIntPtr must be pointer-sized");

struct AEffect;

// The host callback and the plug-in dispatcher share one shape:
// (effect, opcode, index, value, ptr, opt) -> pointer-sized result.
typedef VstIntPtr (VSTCALLBACK* audioMasterCallback)   (AEffect* effect, VstInt32 opcode, VstInt32 index,
                                                          VstIntPtr value, void* ptr, float opt);
typedef VstIntPtr (VSTCALLBACK* AEffectDispatcherProc) (AEffect* effect, VstInt32 opcode, VstInt32 index,
                                                          VstIntPtr value, void* ptr, float opt);
typedef void  (VSTCALLBACK* AEffectProcessProc)        (AEffect* effect, float** inputs, float** outputs,
                                                         VstInt32 sampleFrames);
typedef void  (VSTCALLBACK* AEffectProcessDoubleProc)  (AEffect* effect, double** inputs, double** outputs,
                                                         VstInt32 sampleFrames);
typedef void  (VSTCALLBACK* AEffectSetParameterProc)   (AEffect* effect, VstInt32 index, float value);
typedef float (VSTCALLBACK* AEffectGetParameterProc)   (AEffect* effect, VstInt32 index);

// Value of AEffect::magic: the characters 'VstP' read as a big-endian int.
enum { kEffectMagic = 0x56737450 };

// Bits of AEffect::flags.
enum VstAEffectFlags
{
    effFlagsHasEditor          = 1 << 0,
    effFlagsCanReplacing       = 1 << 4,
    effFlagsProgramChunks      = 1 << 5,
    effFlagsIsSynth            = 1 << 8,
    effFlagsNoSoundInStop      = 1 << 9,
    effFlagsCanDoubleReplacing = 1 << 12
};

// The object a plug-in's entry point, VSTPluginMain (audioMasterCallback),
// returns. Offsets in the comments are for 64-bit targets (192 bytes).
struct AEffect
{
    VstInt32 magic;                                    //   0, kEffectMagic
    AEffectDispatcherProc dispatcher;                  //   8
    AEffectProcessProc process;                        //  16, old accumulating call, unused
    AEffectSetParameterProc setParameter;              //  24
    AEffectGetParameterProc getParameter;              //  32
    VstInt32 numPrograms;                              //  40
    VstInt32 numParams;                                //  44
    VstInt32 numInputs;                                //  48
    VstInt32 numOutputs;                               //  52
    VstInt32 flags;                                    //  56, VstAEffectFlags
    VstIntPtr resvd1;                                  //  64
    VstIntPtr resvd2;                                  //  72
    VstInt32 initialDelay;                             //  80, latency in samples
    VstInt32 realQualities;                            //  84
    VstInt32 offQualities;                             //  88
    float ioRatio;                                     //  92
    void* object;                                      //  96, the plug-in's own instance
    void* user;                                        // 104, free for the host
    VstInt32 uniqueID;                                 // 112
    VstInt32 version;                                  // 116
    AEffectProcessProc processReplacing;               // 120
    AEffectProcessDoubleProc processDoubleReplacing;   // 128
    char future[56];                                   // 136
};

static_assert (sizeof (void*) != 8 || sizeof (AEffect) == 192, "AEffect must be 192 bytes on 64-bit targets");

// Plug-in opcodes, passed by the host to AEffect::dispatcher (base set).
enum AEffectOpcodes
{
    effOpen               = 0,
    effClose              = 1,
    effSetProgram         = 2,   // value: program index
    effGetProgram         = 3,
    effSetProgramName     = 4,   // ptr: name
    effGetProgramName     = 5,   // ptr: buffer of kVstMaxProgNameLen
    effGetParamLabel      = 6,   // index: parameter; ptr: buffer of kVstMaxParamStrLen
    effGetParamDisplay    = 7,
    effGetParamName       = 8,
    effSetSampleRate      = 10,  // opt: sample rate
    effSetBlockSize       = 11,  // value: maximum block size
    effMainsChanged       = 12,  // value: 0 suspend, 1 resume
    effEditGetRect        = 13,  // ptr: ERect**
    effEditOpen           = 14,  // ptr: parent window
    effEditClose          = 15,
    effEditIdle           = 19,
    effEditTop            = 20,
    effIdentify           = 22,
    effGetChunk           = 23,  // index: 0 bank, 1 program; ptr: void**; returns size
    effSetChunk           = 24   // index: 0 bank, 1 program; value: size; ptr: data
};

// Host opcodes, passed by the plug-in to the audioMasterCallback (base set).
enum AudioMasterOpcodes
{
    audioMasterAutomate     = 0,  // index: parameter; opt: new value
    audioMasterVersion      = 1,
    audioMasterCurrentId    = 2,
    audioMasterIdle         = 3,
    audioMasterPinConnected = 4
};

#if defined (_WIN32)
 #pragma pack (pop)
#endif

#endif // CORVANE_VST2_AEFFECT_H
