// Corvane - first-order ambisonic panner
// Copyright (C) 2026 Kestrune
// SPDX-License-Identifier: GPL-3.0-or-later

#pragma once

#include "monitor/HeadOrientation.h"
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

    Arguments may be floats or integers. Our own addresses give the listener's head (see
    HeadOrientation): yaw and roll outside -180..180 are taken round the circle (trackers that
    send 0..360 work), pitch is held to -90..90.

    The scene rotator's addresses turn the scene, as that plug-in does at its defaults: each
    angle a right-handed turn about the world's axes (x forward, y left, z up), roll about x
    first, then pitch about y, then yaw about z; its quaternion (w x y z) is that same turn. The
    head that hears the scene so is turned by the inverse: scene yaw 30 is the head turned 30 to
    the right, scene pitch 30 the head looking 30 up, scene roll 30 the head tilted 30 towards
    the left ear. Its pitch, like its other angles, is taken round the circle. One of its angles
    alone changes that angle of the scene's turn and keeps the other two as the scene rotator
    would hold them.

    An address pattern sets every address it matches whose arguments the message has, in the
    order above. A value that is not finite, a quaternion of no length, a wrong number of
    arguments or an address that is none of these refuses the message, with a sentence saying
    why.
*/
struct HeadTrackerMessage
{
    /** The head as trackers have set it: the Monitor's angles, and which of them were set. */
    struct Head
    {
        float yaw = 0.0f, pitch = 0.0f, roll = 0.0f;
        bool hasYaw = false, hasPitch = false, hasRoll = false;

        bool hasAny() const noexcept { return hasYaw || hasPitch || hasRoll; }
    };

    /** What the messages have set so far: the head, and the scene rotator's own angles while its
        messages were the last to turn the head. */
    struct State
    {
        Head head;
        HeadOrientation::YawPitchRoll sceneAngles;
        bool sceneAnglesHold = false;
    };

    enum class Kind
    {
        refused,
        moves, // the head in the state is as the message set it
        asks   // asksAngles, asksQuaternion or both
    };

    Kind kind = Kind::refused;
    bool asksAngles = false, asksQuaternion = false;
    std::string problem;

    /** Reads one message and applies what it sets to the state. */
    static HeadTrackerMessage read (std::string_view address, const OscPacketReader::Arguments& arguments, State& state);

    /** Whether an OSC address pattern (with OSC's wildcards) matches a plain address. */
    static bool addressMatches (std::string_view pattern, std::string_view address);
};

} // namespace corvane::monitor
