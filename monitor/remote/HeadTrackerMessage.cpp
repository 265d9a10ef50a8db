// Corvane - first-order ambisonic panner
// Copyright (C) 2026 Kestrune
// SPDX-License-Identifier: GPL-3.0-or-later

#include "monitor/remote/HeadTrackerMessage.h"

#include "remote/OscPattern.h"

#include <algorithm>
#include <array>
#include <cmath>

namespace corvane::monitor
{

namespace
{
    using Kind = HeadTrackerMessage::Kind;
    using Angles = HeadOrientation::YawPitchRoll;

    enum class Form
    {
        angles,
        quaternion,
        yaw,
        pitch,
        roll
    };

    struct Address
    {
        const char* text;
        Form form;
        bool turnsTheScene; // the scene rotator's: the head turns the other way
    };

    constexpr Address addresses[] {
        { "/corvane/monitor/ypr", Form::angles, false },
        { "/corvane/monitor/quaternion", Form::quaternion, false },
        { "/corvane/monitor/yaw", Form::yaw, false },
        { "/corvane/monitor/pitch", Form::pitch, false },
        { "/corvane/monitor/roll", Form::roll, false },
        { "/SceneRotator/ypr", Form::angles, true },
        { "/SceneRotator/quaternions", Form::quaternion, true },
        { "/SceneRotator/yaw", Form::yaw, true },
        { "/SceneRotator/pitch", Form::pitch, true },
        { "/SceneRotator/roll", Form::roll, true },
    };

    constexpr size_t numAddresses = sizeof (addresses) / sizeof (addresses[0]);

    bool numberOf (const juce::OSCArgument& argument, double& value)
    {
        if (argument.isFloat32())
            value = argument.getFloat32();
        else if (argument.isInt32())
            value = argument.getInt32();
        else
            return false;

        return true;
    }

    float aroundTheCircle (double degrees)
    {
        return (float) std::remainder (degrees, 360.0);
    }

    float heldToThePoles (double degrees)
    {
        return (float) std::clamp (degrees, -90.0, 90.0);
    }

    HeadTrackerMessage refuse (std::string_view address, const std::string& why)
    {
        // An address may be as long as a datagram: enough of it to recognise.
        constexpr size_t longest = 80;
        HeadTrackerMessage message;
        message.kind = Kind::refused;
        message.problem = (address.size() > longest ? std::string (address.substr (0, longest)) + "..." : std::string (address)) + ": " + why;
        return message;
    }

    size_t argumentsOf (Form form)
    {
        return form == Form::angles ? 3 : form == Form::quaternion ? 4
                                                                   : 1;
    }

    bool asks (const Address& address)
    {
        return !address.turnsTheScene && (address.form == Form::angles || address.form == Form::quaternion);
    }

    //==============================================================================
    // The scene rotator's turn of the scene, q = yaw about z * pitch about y * roll about x
    // (right-handed, about the world's axes), is the inverse of the head's turn. The head's
    // quaternion is yaw about z * (-pitch) about y * roll about x (see HeadOrientation), so the
    // scene's angles make the same quaternion as the head's angles with pitch negated.

    std::array<double, 4> sceneTurnOf (const Angles& scene)
    {
        return HeadOrientation::toQuaternion (scene.yaw, -scene.pitch, scene.roll);
    }

    Angles sceneAnglesOf (const std::array<double, 4>& q)
    {
        const auto angles = HeadOrientation::toYawPitchRoll (q[0], q[1], q[2], q[3]);
        return { angles.yaw, -angles.pitch, angles.roll };
    }

    Angles headOfSceneTurn (const std::array<double, 4>& q)
    {
        return HeadOrientation::toYawPitchRoll (q[0], -q[1], -q[2], -q[3]);
    }

    Angles sceneAnglesOfHead (const HeadTrackerMessage::Head& head)
    {
        const auto q = HeadOrientation::toQuaternion (head.yaw, head.pitch, head.roll);
        return sceneAnglesOf ({ q[0], -q[1], -q[2], -q[3] });
    }

    void setAll (HeadTrackerMessage::Head& head, const Angles& angles)
    {
        head.yaw = angles.yaw;
        head.pitch = angles.pitch;
        head.roll = angles.roll;
        head.hasYaw = head.hasPitch = head.hasRoll = true;
    }

    /** The head after one of the scene's angles alone: the head's angles that it changes are
        set, the others keep whether they were set (a tracker that only sends yaw leaves the
        pitch and roll that the user chose, as long as its turn leaves them). */
    void setChanged (HeadTrackerMessage::Head& head, const Angles& angles)
    {
        constexpr float unchanged = 1.0e-4f;
        const auto update = [] (float& value, bool& has, float now)
        {
            if (has || std::abs (now - value) > unchanged)
            {
                value = now;
                has = true;
            }
        };

        update (head.yaw, head.hasYaw, angles.yaw);
        update (head.pitch, head.hasPitch, angles.pitch);
        update (head.roll, head.hasRoll, angles.roll);
    }

    /** What one address does with its (checked) values. */
    void apply (const Address& address, const double* values, const double quaternionLength, HeadTrackerMessage::State& state)
    {
        auto& head = state.head;

        if (!address.turnsTheScene)
        {
            state.sceneAnglesHold = false;

            switch (address.form)
            {
                case Form::angles:
                    setAll (head, { aroundTheCircle (values[0]), heldToThePoles (values[1]), aroundTheCircle (values[2]) });
                    break;
                case Form::quaternion:
                    setAll (head, HeadOrientation::toYawPitchRoll (values[0], values[1], values[2], values[3]));
                    break;
                case Form::yaw:
                    head.yaw = aroundTheCircle (values[0]);
                    head.hasYaw = true;
                    break;
                case Form::pitch:
                    head.pitch = heldToThePoles (values[0]);
                    head.hasPitch = true;
                    break;
                case Form::roll:
                    head.roll = aroundTheCircle (values[0]);
                    head.hasRoll = true;
                    break;
            }

            return;
        }

        auto& scene = state.sceneAngles;

        if (address.form == Form::quaternion)
        {
            const std::array<double, 4> q { values[0] / quaternionLength, values[1] / quaternionLength, values[2] / quaternionLength, values[3] / quaternionLength };
            scene = sceneAnglesOf (q);
            state.sceneAnglesHold = true;
            setAll (head, headOfSceneTurn (q));
            return;
        }

        if (address.form == Form::angles)
        {
            scene = { aroundTheCircle (values[0]), aroundTheCircle (values[1]), aroundTheCircle (values[2]) };
            state.sceneAnglesHold = true;
            setAll (head, headOfSceneTurn (sceneTurnOf (scene)));
            return;
        }

        // One angle: the other two as the scene rotator holds them, which are its own while its
        // messages were the last to turn the head (they may hold a pitch beyond the poles).
        if (!state.sceneAnglesHold)
            scene = sceneAnglesOfHead (head);

        if (address.form == Form::yaw)
            scene.yaw = aroundTheCircle (values[0]);
        else if (address.form == Form::pitch)
            scene.pitch = aroundTheCircle (values[0]);
        else
            scene.roll = aroundTheCircle (values[0]);
        state.sceneAnglesHold = true;
        setChanged (head, headOfSceneTurn (sceneTurnOf (scene)));
    }
} // namespace

bool HeadTrackerMessage::addressMatches (std::string_view pattern, std::string_view address)
{
    while (!pattern.empty() && !address.empty())
    {
        if (pattern.front() != '/' || address.front() != '/')
            return false;

        pattern.remove_prefix (1);
        address.remove_prefix (1);
        const auto patternPart = pattern.substr (0, pattern.find ('/'));
        const auto addressPart = address.substr (0, address.find ('/'));

        if (!OscPattern::matches (patternPart, addressPart))
            return false;

        pattern.remove_prefix (patternPart.size());
        address.remove_prefix (addressPart.size());
    }

    return pattern.empty() && address.empty();
}

HeadTrackerMessage HeadTrackerMessage::read (std::string_view address, const OscPacketReader::Arguments& arguments, State& state)
{
    // The work is bounded: a pattern meets a fixed handful of addresses.
    const Address* matches[numAddresses];
    size_t numMatches = 0;

    for (const auto& candidate : addresses)
        if (addressMatches (address, candidate.text))
            matches[numMatches++] = &candidate;

    if (numMatches == 0)
        return refuse (address, "not an address of Corvane Monitor");

    // Corvane Monitor's own addresses ask, with no arguments, for the head as it is.
    if (arguments.empty())
    {
        HeadTrackerMessage question;
        question.kind = Kind::asks;

        for (size_t i = 0; i < numMatches; ++i)
            if (asks (*matches[i]))
                (matches[i]->form == Form::angles ? question.asksAngles : question.asksQuaternion) = true;

        if (question.asksAngles || question.asksQuaternion)
            return question;
    }

    const auto fits = [&arguments] (const Address* match)
    { return argumentsOf (match->form) == arguments.size(); };

    if (std::none_of (matches, matches + numMatches, fits))
    {
        const auto expected = argumentsOf (matches[0]->form);
        return refuse (address, "needs " + std::to_string (expected) + (expected == 1 ? " number" : " numbers"));
    }

    double values[4] {};

    for (size_t i = 0; i < arguments.size(); ++i)
    {
        if (!numberOf (arguments[i], values[i]))
            return refuse (address, "takes numbers only");

        if (!std::isfinite (values[i]))
            return refuse (address, "a value is not a finite number");
    }

    const double length = arguments.size() == 4 ? std::sqrt (values[0] * values[0] + values[1] * values[1] + values[2] * values[2] + values[3] * values[3])
                                                : 1.0;

    if (!std::isfinite (length) || length < 1.0e-6)
        return refuse (address, "the quaternion has no length");

    for (size_t i = 0; i < numMatches; ++i)
        if (fits (matches[i]))
            apply (*matches[i], values, length, state);

    HeadTrackerMessage message;
    message.kind = Kind::moves;
    return message;
}

} // namespace corvane::monitor
