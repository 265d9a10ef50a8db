// Corvane - first-order ambisonic panner
// Copyright (C) 2026 Kestrune
// SPDX-License-Identifier: GPL-3.0-or-later

#include "RemoteReplies.h"

#include "AdmCoordinates.h"
#include "EditorUnits.h"

#include <cmath>

namespace corvane::replies
{
namespace
{
    juce::OSCMessage messageTo (const juce::String& address)
    {
        return juce::OSCMessage (juce::OSCAddressPattern (address));
    }

    adm::Polar admPosition (const InstanceValues& values)
    {
        return { adm::parameterToAzimuth (values.parameters[0]),
                 adm::parameterToElevation (values.parameters[1]),
                 adm::parameterToDistance (values.parameters[2]) };
    }

    /** Parameters are single-precision fractions of their range, so a value sent as 10 degrees
        would come back as 10.000005; answers are rounded to what the parameter can hold.
    */
    constexpr double coarseStep = 1.0e-4; // degrees, percent and decibels
    constexpr double fineStep = 1.0e-6;   // normalised values, coordinates and metres

    void add (juce::OSCMessage& message, double value, double step)
    {
        message.addFloat32 ((float) (std::round (value / step) * step) + 0.0f);
    }

    void add (juce::OSCMessage& message, double value)
    {
        message.addFloat32 ((float) value + 0.0f);
    }

    juce::int32 toInt32 (juce::int64 count)
    {
        return (juce::int32) juce::jlimit<juce::int64> (0, std::numeric_limits<juce::int32>::max(), count);
    }
} // namespace

juce::OSCMessage about (RemoteQuery what, int objectNumber, const InstanceValues& values)
{
    const auto adm = "/adm/obj/" + juce::String (objectNumber) + "/";
    const auto own = "/corvane/" + juce::String (objectNumber) + "/";
    const auto polar = admPosition (values);
    const auto cartesian = adm::toCartesian (polar);
    const auto* p = values.parameters;

    juce::OSCMessage message = messageTo ("/corvane/status");

    switch (what)
    {
        case RemoteQuery::admAzimuth:
            message = messageTo (adm + "azim");
            add (message, polar.azimuth, coarseStep);
            break;
        case RemoteQuery::admElevation:
            message = messageTo (adm + "elev");
            add (message, polar.elevation, coarseStep);
            break;
        case RemoteQuery::admDistance:
            message = messageTo (adm + "dist");
            add (message, polar.distance, fineStep);
            break;
        case RemoteQuery::admAed:
            message = messageTo (adm + "aed");
            add (message, polar.azimuth, coarseStep);
            add (message, polar.elevation, coarseStep);
            add (message, polar.distance, fineStep);
            break;
        case RemoteQuery::admX:
            message = messageTo (adm + "x");
            add (message, cartesian.x, fineStep);
            break;
        case RemoteQuery::admY:
            message = messageTo (adm + "y");
            add (message, cartesian.y, fineStep);
            break;
        case RemoteQuery::admZ:
            message = messageTo (adm + "z");
            add (message, cartesian.z, fineStep);
            break;
        case RemoteQuery::admXy:
            message = messageTo (adm + "xy");
            add (message, cartesian.x, fineStep);
            add (message, cartesian.y, fineStep);
            break;
        case RemoteQuery::admXyz:
            message = messageTo (adm + "xyz");
            add (message, cartesian.x, fineStep);
            add (message, cartesian.y, fineStep);
            add (message, cartesian.z, fineStep);
            break;
        case RemoteQuery::admWidth:
            message = messageTo (adm + "w");
            add (message, p[3], fineStep);
            break;
        case RemoteQuery::admGain:
            message = messageTo (adm + "gain");
            add (message, adm::parameterToGain (p[4]));
            break;
        case RemoteQuery::azimuth:
            message = messageTo (own + "azimuth");
            add (message, units::parameterToAzimuthDegrees (p[0]), coarseStep);
            break;
        case RemoteQuery::elevation:
            message = messageTo (own + "elevation");
            add (message, units::parameterToElevationDegrees (p[1]), coarseStep);
            break;
        case RemoteQuery::distance:
            message = messageTo (own + "distance");
            add (message, units::parameterToMetres (p[2]), fineStep);
            break;
        case RemoteQuery::width:
            message = messageTo (own + "width");
            add (message, units::parameterToPercent (p[3]), coarseStep);
            break;
        case RemoteQuery::gain:
            message = messageTo (own + "gain");
            add (message, units::parameterToDecibels (p[4]), coarseStep);
            break;
        case RemoteQuery::format:
            message = messageTo (own + "format");
            message.addString (values.outputConfig == 1 ? "ambix" : "fuma");
            break;
        case RemoteQuery::attenuation:
            message = messageTo (own + "attenuation");
            message.addInt32 (values.attenuation);
            break;
        case RemoteQuery::scene:
            message = messageTo (own + "scene");
            message.addInt32 (values.showInScene ? 1 : 0);
            break;
        case RemoteQuery::list:
            return listEntry (objectNumber, values);
        case RemoteQuery::status:
            break;
    }

    return message;
}

juce::OSCMessage listEntry (int objectNumber, const InstanceValues& values)
{
    auto message = messageTo ("/corvane/list");
    message.addInt32 (objectNumber);
    add (message, units::parameterToAzimuthDegrees (values.parameters[0]), coarseStep);
    add (message, units::parameterToElevationDegrees (values.parameters[1]), coarseStep);
    add (message, units::parameterToMetres (values.parameters[2]), fineStep);
    add (message, units::parameterToPercent (values.parameters[3]), coarseStep);
    add (message, units::parameterToDecibels (values.parameters[4]), coarseStep);
    return message;
}

juce::OSCMessage status (juce::int64 received, juce::int64 ignored)
{
    auto message = messageTo ("/corvane/status");
    message.addInt32 (toInt32 (received));
    message.addInt32 (toInt32 (ignored));
    return message;
}

} // namespace corvane::replies
