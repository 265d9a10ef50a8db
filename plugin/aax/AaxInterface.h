// Corvane - first-order ambisonic panner
// Copyright (C) 2026 Kestrune
// SPDX-License-Identifier: GPL-3.0-or-later

#pragma once

#include <cstdint>

/*  The AAX side of the plug-in: the seven exported entry points, and the interfaces through which
    a host reads the effect's description, makes instances and runs them.

    This small layer stands in for the vendor's AAX SDK (and the framework's AAX wrapper built on
    it), which this build cannot use. It carries what an AAX host sees of Corvane and nothing
    more: one effect, one component per channel configuration, parameters with the host's own
    master bypass, the processor's state blob as chunks, and processing.

    Conventions, as with COM: every interface derives from IACFUnknown; an object handed out
    carries one reference for the caller, who releases it; results below zero are failures.
    Text is UTF-8 with a terminating zero; a buffer too small for it gets nothing written.
*/

#if defined(_WIN32) && !defined(_WIN64)
    #define CORVANE_AAX_CALL __stdcall
#else
    #define CORVANE_AAX_CALL
#endif

namespace corvane::aax
{

using Result = std::int32_t;

constexpr Result resultOk = 0;
constexpr Result resultFalse = 1; // succeeded, and the answer is no
constexpr Result resultNoInterface = static_cast<Result> (0x80004002u);
constexpr Result resultNullPointer = static_cast<Result> (0x80004003u);
constexpr Result resultFailed = static_cast<Result> (0x80004005u);
constexpr Result resultUnexpected = static_cast<Result> (0x8000ffffu);
constexpr Result resultNoAggregation = static_cast<Result> (0x80040110u);
constexpr Result resultClassNotAvailable = static_cast<Result> (0x80040111u);
constexpr Result resultInvalidArgument = static_cast<Result> (0x80070057u);
constexpr Result resultBufferTooSmall = static_cast<Result> (0x8007007au);

/** Identifies an interface or a class of object. */
struct Uid
{
    std::uint32_t data1;
    std::uint16_t data2;
    std::uint16_t data3;
    std::uint8_t data4[8];

    friend bool operator== (const Uid& a, const Uid& b) noexcept
    {
        if (a.data1 != b.data1 || a.data2 != b.data2 || a.data3 != b.data3)
            return false;

        for (int i = 0; i < 8; ++i)
            if (a.data4[i] != b.data4[i])
                return false;

        return true;
    }

    friend bool operator!= (const Uid& a, const Uid& b) noexcept { return !(a == b); }
};

/** A four-character code as hosts store it: the first character in the most significant byte. */
constexpr std::uint32_t fourCharCode (const char (&code)[5]) noexcept
{
    return ((std::uint32_t) (unsigned char) code[0] << 24) | ((std::uint32_t) (unsigned char) code[1] << 16) | ((std::uint32_t) (unsigned char) code[2] << 8) | (std::uint32_t) (unsigned char) code[3];
}

/** The version of this interface that ACFGetSDKVersion reports: major in the upper 32 bits. */
constexpr std::uint64_t interfaceVersion = (std::uint64_t) 1 << 32;

/** The effect categories Corvane uses, as bits (the build names its category by this name). */
constexpr std::uint32_t AAX_ePlugInCategory_SoundField = 0x00000200;

//==============================================================================
class IACFUnknown
{
public:
    static constexpr Uid interfaceId { 0x00000000, 0x0000, 0x0000, { 0xc0, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x46 } };

    virtual Result CORVANE_AAX_CALL QueryInterface (const Uid& interfaceId, void** object) = 0;
    virtual std::uint32_t CORVANE_AAX_CALL AddRef() = 0;
    virtual std::uint32_t CORVANE_AAX_CALL Release() = 0;

protected:
    ~IACFUnknown() = default;
};

//==============================================================================
enum class EffectField : std::uint32_t
{
    identifier,        // text
    descriptionName,   // text
    name,              // text
    manufacturerName,  // text
    packageName,       // text
    secondPackageName, // text
    category,          // number: category bits
    packageVersion,    // number: the version code, 0x10100 for 1.1.0
    numComponents      // number
};

/** The effect as a whole, from ACFRegisterPlugin. */
class IEffectDescription : public IACFUnknown
{
public:
    static constexpr Uid interfaceId { 0xa897b318, 0xd11e, 0x4c8e, { 0x91, 0x63, 0x8e, 0xf1, 0x35, 0x59, 0xd7, 0x26 } };

    /** Text fields only; a number field gives resultInvalidArgument. */
    virtual Result CORVANE_AAX_CALL GetText (EffectField field, char* text, std::int32_t capacity) = 0;

    /** Number fields only; a text field gives resultInvalidArgument. */
    virtual Result CORVANE_AAX_CALL GetNumber (EffectField field, std::uint32_t* value) = 0;

    /** The class whose factory ACFGetClassFactory hands out to make instances. */
    virtual Result CORVANE_AAX_CALL GetInstanceClass (Uid* classId) = 0;

protected:
    ~IEffectDescription() = default;
};

//==============================================================================
/** A stem format; its value is its number of channels. */
enum class Stem : std::uint32_t
{
    mono = 1,
    stereo = 2,
    quad = 4
};

enum class ComponentField : std::uint32_t
{
    inputStem,            // number: a Stem
    outputStem,           // number: a Stem
    manufacturerId,       // number: four-character code
    productId,            // number: four-character code
    nativePluginId,       // number: four-character code
    audioSuitePluginId,   // number: four-character code
    bypassAllowed,        // number: 0 or 1
    multiMonoOffered,     // number: 0 or 1
    midiInputChannelMask, // number: bit n listens to MIDI channel n + 1
    midiInputNodeName     // text
};

/** One channel configuration, from ACFRegisterComponent. */
class IComponentDescription : public IACFUnknown
{
public:
    static constexpr Uid interfaceId { 0xb6e41b18, 0x3f65, 0x4fed, { 0xbf, 0x7c, 0x2b, 0x8f, 0x8d, 0xfe, 0x32, 0xfd } };

    virtual Result CORVANE_AAX_CALL GetText (ComponentField field, char* text, std::int32_t capacity) = 0;
    virtual Result CORVANE_AAX_CALL GetNumber (ComponentField field, std::uint32_t* value) = 0;

protected:
    ~IComponentDescription() = default;
};

//==============================================================================
/** Makes effect instances, from ACFGetClassFactory. Needs ACFStartup first. */
class IInstanceFactory : public IACFUnknown
{
public:
    static constexpr Uid interfaceId { 0xc23c0655, 0x91a0, 0x4fa4, { 0xba, 0x30, 0x1f, 0x41, 0xae, 0x5e, 0x78, 0x2b } };

    /** Objects cannot be aggregated: outer must be null. */
    virtual Result CORVANE_AAX_CALL CreateInstance (IACFUnknown* outer, const Uid& interfaceId, void** object) = 0;

protected:
    ~IInstanceFactory() = default;
};

enum class ParameterField : std::uint32_t
{
    identifier,
    name
};

/** One instance of the effect: its own processor, parameters and state.

    Parameter 0 is the host's master bypass ("MasterBypassID", 0 off, 1 on); parameters 1 to n
    are the processor's, in its order, with normalised values. Make, prepare, release and swap
    chunks on the host's main thread; Process runs on its audio thread, and parameters may be
    set from either.
*/
class IEffectInstance : public IACFUnknown
{
public:
    static constexpr Uid interfaceId { 0x58c49a8c, 0xd84e, 0x4e96, { 0x86, 0x93, 0x3a, 0x26, 0x1a, 0xb4, 0x00, 0x47 } };

    /** Takes the channels of a component (its index) and the rate and largest block to come. */
    virtual Result CORVANE_AAX_CALL Prepare (std::uint32_t componentIndex, double sampleRate, std::int32_t maxBlockSize) = 0;

    /** Reads the component's inputs and writes its outputs; at most maxBlockSize samples. */
    virtual Result CORVANE_AAX_CALL Process (const float* const* inputs, float* const* outputs, std::int32_t numSamples) = 0;

    virtual Result CORVANE_AAX_CALL GetNumParameters (std::uint32_t* count) = 0;
    virtual Result CORVANE_AAX_CALL GetParameterText (std::uint32_t index, ParameterField field, char* text, std::int32_t capacity) = 0;
    virtual Result CORVANE_AAX_CALL GetParameterDefault (std::uint32_t index, float* value) = 0;
    virtual Result CORVANE_AAX_CALL GetParameterValue (std::uint32_t index, float* value) = 0;
    virtual Result CORVANE_AAX_CALL SetParameterValue (std::uint32_t index, float value) = 0;

    /** The state for project and preset chunks alike. Always sets size; copies the data only
        when data is given and capacity holds it all (else resultBufferTooSmall). */
    virtual Result CORVANE_AAX_CALL GetChunk (void* data, std::uint32_t capacity, std::uint32_t* size) = 0;
    virtual Result CORVANE_AAX_CALL SetChunk (const void* data, std::uint32_t size) = 0;

protected:
    ~IEffectInstance() = default;
};

//==============================================================================
// The exported entry points, with the types a host resolves them to. The host pointer may be
// null; Corvane does not call back into the host.
using RegisterPluginFunction = Result (CORVANE_AAX_CALL*) (IACFUnknown* host, IACFUnknown** effectDescription);
using RegisterComponentFunction = Result (CORVANE_AAX_CALL*) (IACFUnknown* host, std::uint32_t index, IACFUnknown** componentDescription);
using GetClassFactoryFunction = Result (CORVANE_AAX_CALL*) (IACFUnknown* host, const Uid& classId, const Uid& interfaceId, void** factory);
using CanUnloadNowFunction = Result (CORVANE_AAX_CALL*) (IACFUnknown* host);
using StartupFunction = Result (CORVANE_AAX_CALL*) (IACFUnknown* host);
using ShutdownFunction = Result (CORVANE_AAX_CALL*) (IACFUnknown* host);
using GetSdkVersionFunction = Result (CORVANE_AAX_CALL*) (std::uint64_t* version);

} // namespace corvane::aax
