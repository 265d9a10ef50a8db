// Corvane - first-order ambisonic panner
// Copyright (C) 2026 Kestrune
// SPDX-License-Identifier: GPL-3.0-or-later

#pragma once

#include "remote/OscPacketReader.h"

#include <string>
#include <string_view>

namespace corvane::monitor
{

/** One OSC message read as a head tracker's: Corvane Monitor's own addresses and the ones that
    head-tracker apps send to scene rotators, so that they work without being set up.

        /corvane/monitor/ypr fff          yaw pitch roll, degrees
        /corvane/monitor/quaternion ffff  w x y z
        /corvane/monitor/yaw f  (/pitch, /roll)
        /corvane/monitor/ypr, /corvane/monitor/quaternion with no arguments: a question, answered
            to the sender with the head as the Monitors have it
        /SceneRotator/ypr fff
        /SceneRotator/quaternions ffff
        /SceneRotator/yaw f  (/pitch, /roll)

    Arguments may be floats or integers. Angles are the listener's head (see
    HeadOrientation): yaw and roll outside -180..180 are taken round the circle (trackers that
    send 0..360 work), pitch is held to -90..90. A value that is not finite, a quaternion of no
    length, or a wrong number of arguments refuses the message, with a sentence saying why.
*/
struct HeadTrackerMessage
{
    enum class Kind
    {
        notOurs,
        refused,
        yawPitchRoll, // all three angles
        yaw,
        pitch,
        roll,
        askAngles,
        askQuaternion
    };

    Kind kind = Kind::notOurs;
    float yaw = 0.0f, pitch = 0.0f, roll = 0.0f;
    std::string problem;

    static HeadTrackerMessage read (std::string_view address, const OscPacketReader::Arguments& arguments);

    /** Whether an OSC address pattern (with OSC's wildcards) matches a plain address. */
    static bool addressMatches (std::string_view pattern, std::string_view address);
};

} // namespace corvane::monitor
