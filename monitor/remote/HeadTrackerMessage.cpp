// Corvane - first-order ambisonic panner
// Copyright (C) 2026 Kestrune
// SPDX-License-Identifier: GPL-3.0-or-later

#include "monitor/remote/HeadTrackerMessage.h"

#include "monitor/HeadOrientation.h"
#include "remote/OscPattern.h"

#include <algorithm>
#include <cmath>

namespace corvane::monitor
{

namespace
{
    using Kind = HeadTrackerMessage::Kind;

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
    };

    constexpr Address addresses[] {
        { "/corvane/monitor/ypr", Form::angles },
        { "/corvane/monitor/quaternion", Form::quaternion },
        { "/corvane/monitor/yaw", Form::yaw },
        { "/corvane/monitor/pitch", Form::pitch },
        { "/corvane/monitor/roll", Form::roll },
        { "/SceneRotator/ypr", Form::angles },
        { "/SceneRotator/quaternions", Form::quaternion },
        { "/SceneRotator/yaw", Form::yaw },
        { "/SceneRotator/pitch", Form::pitch },
        { "/SceneRotator/roll", Form::roll },
    };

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

    HeadTrackerMessage refuse (std::string_view address, const std::string& why)
    {
        HeadTrackerMessage message;
        message.kind = Kind::refused;
        message.problem = std::string (address) + ": " + why;
        return message;
    }

    size_t argumentsOf (Form form)
    {
        return form == Form::angles ? 3 : form == Form::quaternion ? 4
                                                                   : 1;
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

HeadTrackerMessage HeadTrackerMessage::read (std::string_view address, const OscPacketReader::Arguments& arguments)
{
    const Address* match = nullptr;

    for (const auto& candidate : addresses)
    {
        if (addressMatches (address, candidate.text))
        {
            // A pattern that reaches several of our addresses says nothing about which one.
            if (match != nullptr)
                return refuse (address, "the pattern matches more than one address");

            match = &candidate;
        }
    }

    if (match == nullptr)
        return {};

    const auto expected = argumentsOf (match->form);

    // Corvane Monitor's own addresses ask, with no arguments, for the head as it is.
    if (arguments.empty() && address.substr (0, 17) == "/corvane/monitor/" && (match->form == Form::angles || match->form == Form::quaternion))
    {
        HeadTrackerMessage question;
        question.kind = match->form == Form::angles ? Kind::askAngles : Kind::askQuaternion;
        return question;
    }

    if (arguments.size() != expected)
        return refuse (address, "needs " + std::to_string (expected) + (expected == 1 ? " number" : " numbers"));

    double values[4] {};

    for (size_t i = 0; i < expected; ++i)
    {
        if (!numberOf (arguments[i], values[i]))
            return refuse (address, "takes numbers only");

        if (!std::isfinite (values[i]))
            return refuse (address, "a value is not a finite number");
    }

    HeadTrackerMessage message;
    const auto pitchOf = [] (double degrees)
    { return (float) std::clamp (degrees, -90.0, 90.0); };

    switch (match->form)
    {
        case Form::angles:
            message.kind = Kind::yawPitchRoll;
            message.yaw = aroundTheCircle (values[0]);
            message.pitch = pitchOf (values[1]);
            message.roll = aroundTheCircle (values[2]);
            break;

        case Form::quaternion:
        {
            const double length = std::sqrt (values[0] * values[0] + values[1] * values[1] + values[2] * values[2] + values[3] * values[3]);

            if (!std::isfinite (length) || length < 1.0e-6)
                return refuse (address, "the quaternion has no length");

            const auto angles = HeadOrientation::toYawPitchRoll (values[0], values[1], values[2], values[3]);
            message.kind = Kind::yawPitchRoll;
            message.yaw = angles.yaw;
            message.pitch = angles.pitch;
            message.roll = angles.roll;
            break;
        }

        case Form::yaw:
            message.kind = Kind::yaw;
            message.yaw = aroundTheCircle (values[0]);
            break;

        case Form::pitch:
            message.kind = Kind::pitch;
            message.pitch = pitchOf (values[0]);
            break;

        case Form::roll:
            message.kind = Kind::roll;
            message.roll = aroundTheCircle (values[0]);
            break;
    }

    return message;
}

} // namespace corvane::monitor
