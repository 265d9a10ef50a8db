// Corvane - first-order ambisonic panner
// Copyright (C) 2026 Kestrune
// SPDX-License-Identifier: GPL-3.0-or-later

#pragma once

#include "RelaxedAtomic.h"

#include <cstdint>
#include <cstring>

namespace corvane
{

/** Encodes one mono signal as a point source into four channels of first-order B-format.

    The encoder keeps a target gain per output channel and glides the gains it applies
    towards them sample by sample, so a parameter change never clicks. It either
    overwrites its four outputs or adds into them, so that two encoders can be summed
    into the same channels.

    Angles are fractions of a turn, the distance is the normalised 0..1 value of the
    Distance parameter. The arithmetic is spelled out to the precision of every step
    (single precision, except the glide and the distance gain's halving, which are
    evaluated in double precision), so that renders are reproducible to the bit.

    Setters may run on any thread while an encode call runs on the audio thread, and two
    setters may run at once (automation on the audio thread, a drag on the message thread).
    Each setting is therefore one relaxed atomic written whole (an angle's cosine and sine
    travel together), and the four targets are formed from them where they are read, so no
    interleaving of writers can leave a target that mixes two settings. A new target is
    picked up by the glide.
    The object never allocates. Its targets are always finite: a setter given a value that
    is not a number or infinite, or an angle too large for its cosine and sine to be
    numbers, is ignored, and a distance law that overflows gives the largest float.
*/
class FirstOrderEncoder
{
public:
    /** 0 = FuMa; 1 = ambiX. Every value other than 1 selects FuMa. */
    using OutputConfig = int;
    static constexpr OutputConfig fuma = 0;
    static constexpr OutputConfig ambix = 1;

    /** The most samples one encode call processes. */
    static constexpr int maxBlockSize = 8192;

    /** The targets are read once per run of this many samples rather than once per sample: a
        setter on another thread lands at an unpredictable sample either way, and fixed targets
        over a run let the settled case run as plain vector multiplies. */
    static constexpr int runLength = 64;

    FirstOrderEncoder() noexcept;

    void setAzimuth (float turns) noexcept;
    void setElevation (float halfTurns) noexcept;
    void setDistance (float distance) noexcept;

    /** Takes effect at the next setDistance: callers re-apply the distance straight after. */
    void setDistanceAttenuationFactor (float exponent) noexcept;
    void setOutputConfig (OutputConfig config) noexcept;

    /** Encodes input into outputs[0..3], overwriting them. The input may alias any output. */
    void encodeReplacing (const float* input, float* const* outputs, int numSamples) noexcept;

    /** Encodes input and adds it into outputs[0..3]. The input may alias any output. */
    void encodeAdding (const float* input, float* const* outputs, int numSamples) noexcept;

    /** The cosine and sine of one angle, stored and read as one value. */
    struct Angle
    {
        float cosine;
        float sine;
    };

    /** The four target gains, in output order, formed from one reading of the settings. */
    struct Targets
    {
        float outputs[4];
    };

    Targets getTargets() const noexcept;

    // Read-only views, for tests and diagnostics.
    float getDistanceGain() const noexcept { return distanceGain; }
    float getWTarget() const noexcept { return getComponents().w; }
    float getXyzTarget (int component) const noexcept;
    float getCurrentGain (int output) const noexcept { return currentGains[output]; }
    float getTargetOfOutput (int output) const noexcept { return getTargets().outputs[output]; }
    Angle getAzimuth() const noexcept { return azimuth; }
    Angle getElevation() const noexcept { return elevation; }
    float getAzimuthCosine() const noexcept { return azimuth.load().cosine; }
    float getAzimuthSine() const noexcept { return azimuth.load().sine; }
    float getElevationCosine() const noexcept { return elevation.load().cosine; }
    float getElevationSine() const noexcept { return elevation.load().sine; }
    float getAttenuationExponent() const noexcept { return attenuationExponent; }

private:
    // The one-pass renderer of the processor steps the gains of two encoders side by side.
    friend class SourcePairRenderer;

    template<bool adding>
    void encode (const float* input, float* const* outputs, int numSamples) noexcept;

    /** Reads the four targets; true when every gain already sits on its target. */
    bool loadTargets (float targets[4]) const noexcept;

    /** W and the X, Y and Z targets, from one reading of the settings. */
    struct Components
    {
        bool isAmbix;
        float w;
        float xyz[3];
    };

    Components getComponents() const noexcept;

    RelaxedAtomic<float> distance { 0.0f };
    RelaxedAtomic<float> attenuationExponent { 1.0f };
    RelaxedAtomic<OutputConfig> outputConfig { fuma };
    RelaxedAtomic<float> distanceGain { 0.0f };
    float currentGains[4] {}; // audio thread only
    /** An angle's cosine and sine in one 64-bit integer, which every compiler reads and writes
        in one instruction (an atomic struct may become a library call, under sanitizers). */
    class SharedAngle
    {
    public:
        SharedAngle (Angle initial) noexcept
            : bits (pack (initial))
        {
        }

        Angle load() const noexcept { return unpack (bits.load()); }
        operator Angle() const noexcept { return load(); }

        SharedAngle& operator= (Angle angle) noexcept
        {
            bits = pack (angle);
            return *this;
        }

    private:
        static std::uint64_t pack (Angle angle) noexcept
        {
            std::uint32_t parts[2];
            std::memcpy (&parts[0], &angle.cosine, sizeof (float));
            std::memcpy (&parts[1], &angle.sine, sizeof (float));
            return (std::uint64_t) parts[0] | ((std::uint64_t) parts[1] << 32);
        }

        static Angle unpack (std::uint64_t packed) noexcept
        {
            const std::uint32_t parts[2] { (std::uint32_t) packed, (std::uint32_t) (packed >> 32) };
            Angle angle;
            std::memcpy (&angle.cosine, &parts[0], sizeof (float));
            std::memcpy (&angle.sine, &parts[1], sizeof (float));
            return angle;
        }

        RelaxedAtomic<std::uint64_t> bits;
    };

    SharedAngle azimuth { Angle { 1.0f, 0.0f } };
    SharedAngle elevation { Angle { 1.0f, 0.0f } };

    // A new encoder keeps its directional targets at 0 until its owner first sets it up.
    RelaxedAtomic<bool> directionSilent { true };
};

} // namespace corvane
