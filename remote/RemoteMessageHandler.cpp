// Corvane - first-order ambisonic panner
// Copyright (C) 2026 Kestrune
// SPDX-License-Identifier: GPL-3.0-or-later

#include "RemoteMessageHandler.h"

#include "AdmCoordinates.h"
#include "EditorUnits.h"

#include <algorithm>
#include <cmath>

namespace corvane
{
namespace
{
    constexpr int maxSymbolLength = 64;

    // Each '*' or '{' makes the framework's matcher try every way the rest could fit, so a symbol
    // with many of them could keep the receiving thread busy for a long time.
    constexpr int maxBranchingWildcards = 3;

    bool hasWildcards (const juce::String& symbol)
    {
        return symbol.containsAnyOf ("*?[]{}");
    }

    /** "**" matches what "*" matches; one star is far cheaper to match. */
    juce::String collapseStars (const juce::String& symbol)
    {
        juce::String result;
        juce::juce_wchar previous = 0;

        for (auto c : symbol)
        {
            if (!(c == '*' && previous == '*'))
                result << juce::String::charToString (c);
            previous = c;
        }

        return result;
    }

    bool isCheapEnoughToMatch (const juce::String& symbol)
    {
        if (symbol.length() > maxSymbolLength)
            return false;

        int branching = 0;

        for (auto c : symbol)
            if (c == '*' || c == '{')
                ++branching;

        return branching <= maxBranchingWildcards;
    }

    /** Matches one part of an address pattern against one name, by the framework's rules. */
    bool symbolMatches (const juce::String& pattern, const juce::String& name)
    {
        if (!hasWildcards (pattern))
            return pattern == name;

        try
        {
            return juce::OSCAddressPattern ("/" + pattern).matches (juce::OSCAddress ("/" + name));
        }
        catch (const juce::OSCException&)
        {
            return false;
        }
    }

    /** The parts between the slashes; empty parts stay, so that "//" matches nothing. */
    std::vector<juce::String> splitAddress (const juce::String& address)
    {
        std::vector<juce::String> symbols;

        if (!address.startsWithChar ('/'))
            return symbols;

        int start = 1;

        for (;;)
        {
            const int slash = address.indexOfChar (start, '/');
            symbols.push_back (collapseStars (address.substring (start, slash < 0 ? address.length() : slash)));

            if (slash < 0)
                return symbols;

            start = slash + 1;
        }
    }

    /** The message's arguments as numbers: exactly `count` of them, each an int32 or a float32,
        all finite.
    */
    bool readNumbers (const juce::OSCMessage& message, int count, double* values)
    {
        if (message.size() != count)
            return false;

        for (int i = 0; i < count; ++i)
        {
            const auto& argument = message[i];

            if (argument.isFloat32())
                values[i] = (double) argument.getFloat32();
            else if (argument.isInt32())
                values[i] = (double) argument.getInt32();
            else
                return false;

            if (!std::isfinite (values[i]))
                return false;
        }

        return true;
    }

    double limitedCoordinate (double value)
    {
        return std::clamp (value, -1.0, 1.0);
    }

    PositionChange parameterPosition (std::optional<double> azimuth, std::optional<double> elevation, std::optional<double> distance)
    {
        return { PositionChange::Kind::parameters, { azimuth, elevation, distance } };
    }

    PositionChange cartesianPosition (std::optional<double> x, std::optional<double> y, std::optional<double> z)
    {
        const auto limit = [] (std::optional<double> v)
        { return v ? std::optional<double> (limitedCoordinate (*v)) : std::nullopt; };

        return { PositionChange::Kind::cartesian, { limit (x), limit (y), limit (z) } };
    }

    /** Reads one number and makes a change of it. */
    template<typename Make>
    bool withOneNumber (const juce::OSCMessage& message, InstanceChange& change, Make make)
    {
        double v[1];

        if (!readNumbers (message, 1, v))
            return false;

        make (v[0], change);
        return true;
    }
} // namespace

/** One value that can be addressed for each object: its name, what a question about it asks
    for, and how its arguments become a change.
*/
struct RemoteTarget
{
    const char* name;
    RemoteQuery query;
    bool (*read) (const juce::OSCMessage&, InstanceChange&);
};

namespace
{
    // ADM-OSC: /adm/obj/{n}/...
    const RemoteTarget* admTargets (size_t& count)
    {
        using namespace adm;

        static const RemoteTarget targets[] = {
            { "azim", RemoteQuery::admAzimuth, [] (const juce::OSCMessage& m, InstanceChange& c)
              { return withOneNumber (m, c, [] (double v, InstanceChange& ch)
                                      { ch.changePosition (parameterPosition (azimuthToParameter (v), {}, {})); }); } },
            { "elev", RemoteQuery::admElevation, [] (const juce::OSCMessage& m, InstanceChange& c)
              { return withOneNumber (m, c, [] (double v, InstanceChange& ch)
                                      { ch.changePosition (parameterPosition ({}, elevationToParameter (v), {})); }); } },
            { "dist", RemoteQuery::admDistance, [] (const juce::OSCMessage& m, InstanceChange& c)
              { return withOneNumber (m, c, [] (double v, InstanceChange& ch)
                                      { ch.changePosition (parameterPosition ({}, {}, distanceToParameter (v))); }); } },
            { "aed", RemoteQuery::admAed, [] (const juce::OSCMessage& m, InstanceChange& c)
              {
                  double v[3];
                  if (!readNumbers (m, 3, v))
                      return false;
                  c.changePosition (parameterPosition (azimuthToParameter (v[0]), elevationToParameter (v[1]), distanceToParameter (v[2])));
                  return true;
              } },
            { "x", RemoteQuery::admX, [] (const juce::OSCMessage& m, InstanceChange& c)
              { return withOneNumber (m, c, [] (double v, InstanceChange& ch)
                                      { ch.changePosition (cartesianPosition (v, {}, {})); }); } },
            { "y", RemoteQuery::admY, [] (const juce::OSCMessage& m, InstanceChange& c)
              { return withOneNumber (m, c, [] (double v, InstanceChange& ch)
                                      { ch.changePosition (cartesianPosition ({}, v, {})); }); } },
            { "z", RemoteQuery::admZ, [] (const juce::OSCMessage& m, InstanceChange& c)
              { return withOneNumber (m, c, [] (double v, InstanceChange& ch)
                                      { ch.changePosition (cartesianPosition ({}, {}, v)); }); } },
            { "xy", RemoteQuery::admXy, [] (const juce::OSCMessage& m, InstanceChange& c)
              {
                  double v[2];
                  if (!readNumbers (m, 2, v))
                      return false;
                  c.changePosition (cartesianPosition (v[0], v[1], {}));
                  return true;
              } },
            { "xyz", RemoteQuery::admXyz, [] (const juce::OSCMessage& m, InstanceChange& c)
              {
                  double v[3];
                  if (!readNumbers (m, 3, v))
                      return false;
                  c.changePosition (cartesianPosition (v[0], v[1], v[2]));
                  return true;
              } },
            { "w", RemoteQuery::admWidth, [] (const juce::OSCMessage& m, InstanceChange& c)
              { return withOneNumber (m, c, [] (double v, InstanceChange& ch)
                                      { ch.width = (float) std::clamp (v, 0.0, 1.0); }); } },
            { "gain", RemoteQuery::admGain, [] (const juce::OSCMessage& m, InstanceChange& c)
              { return withOneNumber (m, c, [] (double v, InstanceChange& ch)
                                      { ch.gain = gainToParameter (v); }); } },
        };

        count = std::size (targets);
        return targets;
    }

    // Corvane's own: /corvane/{n}/..., in the editor's units and signs.
    const RemoteTarget* corvaneTargets (size_t& count)
    {
        using namespace units;

        static const RemoteTarget targets[] = {
            { "azimuth", RemoteQuery::azimuth, [] (const juce::OSCMessage& m, InstanceChange& c)
              { return withOneNumber (m, c, [] (double v, InstanceChange& ch)
                                      { ch.changePosition (parameterPosition (azimuthDegreesToParameter (v), {}, {})); }); } },
            { "elevation", RemoteQuery::elevation, [] (const juce::OSCMessage& m, InstanceChange& c)
              { return withOneNumber (m, c, [] (double v, InstanceChange& ch)
                                      { ch.changePosition (parameterPosition ({}, elevationDegreesToParameter (v), {})); }); } },
            { "distance", RemoteQuery::distance, [] (const juce::OSCMessage& m, InstanceChange& c)
              { return withOneNumber (m, c, [] (double v, InstanceChange& ch)
                                      { ch.changePosition (parameterPosition ({}, {}, metresToParameter (v))); }); } },
            { "width", RemoteQuery::width, [] (const juce::OSCMessage& m, InstanceChange& c)
              { return withOneNumber (m, c, [] (double v, InstanceChange& ch)
                                      { ch.width = percentToParameter (v); }); } },
            { "gain", RemoteQuery::gain, [] (const juce::OSCMessage& m, InstanceChange& c)
              { return withOneNumber (m, c, [] (double v, InstanceChange& ch)
                                      { ch.gain = decibelsToParameter (v); }); } },
            { "format", RemoteQuery::format, [] (const juce::OSCMessage& m, InstanceChange& c)
              {
                  if (m.size() != 1 || !m[0].isString())
                      return false;
                  const auto name = m[0].getString().trim();
                  if (name.equalsIgnoreCase ("ambix"))
                      c.outputConfig = 1;
                  else if (name.equalsIgnoreCase ("fuma"))
                      c.outputConfig = 0;
                  else
                      return false;
                  return true;
              } },
            { "attenuation", RemoteQuery::attenuation, [] (const juce::OSCMessage& m, InstanceChange& c)
              { return withOneNumber (m, c, [] (double v, InstanceChange& ch)
                                      { ch.attenuation = (int) std::lround (std::clamp (v, 0.0, 5.0)); }); } },
            { "scene", RemoteQuery::scene, [] (const juce::OSCMessage& m, InstanceChange& c)
              { return withOneNumber (m, c, [] (double v, InstanceChange& ch)
                                      { ch.showInScene = v != 0.0; }); } },
        };

        count = std::size (targets);
        return targets;
    }
} // namespace

//==============================================================================
RemoteMessageHandler::RemoteMessageHandler (std::vector<juce::uint64> objectSerials, juce::String senderHost, juce::Time currentTime)
    : serials (std::move (objectSerials))
    , sender (std::move (senderHost))
    , now (currentTime)
{
}

void RemoteMessageHandler::handle (const juce::OSCBundle::Element& element, RemoteBatch& batch) const
{
    if (element.isMessage())
        handle (element.getMessage(), batch);
    else if (element.isBundle())
        handle (element.getBundle(), batch);
}

void RemoteMessageHandler::handle (const juce::OSCMessage& message, RemoteBatch& batch) const
{
    ++batch.received;

    if (!dispatch (message, batch))
        ++batch.ignored;
}

void RemoteMessageHandler::handle (const juce::OSCBundle& bundle, RemoteBatch& batch) const
{
    handleBundle (bundle, batch, 0);
}

void RemoteMessageHandler::handleBundle (const juce::OSCBundle& bundle, RemoteBatch& batch, int depth) const
{
    if (depth >= maxBundleDepth)
    {
        ++batch.received;
        ++batch.ignored;
        return;
    }

    // A bundle's messages take effect together, when its time tag says: now, or later.
    const auto tag = bundle.getTimeTag();

    if (!tag.isImmediately())
    {
        const auto due = tag.toTime();

        if (due > now)
        {
            if ((due - now).inSeconds() > maxSecondsAhead)
            {
                ++batch.received;
                ++batch.ignored;
            }
            else
            {
                batch.scheduled.push_back ({ bundle, due, sender });
            }

            return;
        }
    }

    for (const auto& element : bundle)
    {
        if (element.isMessage())
            handle (element.getMessage(), batch);
        else if (element.isBundle())
            handleBundle (element.getBundle(), batch, depth + 1);
    }
}

bool RemoteMessageHandler::dispatch (const juce::OSCMessage& message, RemoteBatch& batch) const
{
    const auto symbols = splitAddress (message.getAddressPattern().toString());

    if (symbols.empty() || !std::all_of (symbols.begin(), symbols.end(), isCheapEnoughToMatch))
        return false;

    bool hadEffect = false;
    size_t count = 0;

    if (symbols.size() == 4 && symbolMatches (symbols[0], "adm") && symbolMatches (symbols[1], "obj"))
    {
        const auto* targets = admTargets (count);

        for (size_t i = 0; i < count; ++i)
            if (symbolMatches (symbols[3], targets[i].name))
                hadEffect = dispatchToObjects (symbols[2], targets[i], message, batch) || hadEffect;
    }
    else if (symbols.size() == 3 && symbolMatches (symbols[0], "corvane"))
    {
        const auto* targets = corvaneTargets (count);

        for (size_t i = 0; i < count; ++i)
            if (symbolMatches (symbols[2], targets[i].name))
                hadEffect = dispatchToObjects (symbols[1], targets[i], message, batch) || hadEffect;
    }
    else if (symbols.size() == 2 && symbolMatches (symbols[0], "corvane") && message.isEmpty())
    {
        for (const auto& [name, query] : { std::pair { "list", RemoteQuery::list }, std::pair { "status", RemoteQuery::status } })
        {
            if (symbolMatches (symbols[1], name) && batch.queries.size() < RemoteBatch::maxQueries)
            {
                batch.queries.push_back ({ 0, query, sender });
                hadEffect = true;
            }
        }
    }

    return hadEffect;
}

bool RemoteMessageHandler::dispatchToObjects (const juce::String& objectPattern, const RemoteTarget& target, const juce::OSCMessage& message, RemoteBatch& batch) const
{
    const auto objects = matchObjects (objectPattern);

    if (objects.empty())
        return false;

    if (message.isEmpty())
    {
        bool asked = false;

        for (auto serial : objects)
        {
            if (batch.queries.size() >= RemoteBatch::maxQueries)
                break;

            batch.queries.push_back ({ serial, target.query, sender });
            asked = true;
        }

        return asked;
    }

    InstanceChange change;

    if (!target.read (message, change))
        return false;

    for (auto serial : objects)
        batch.changes[serial].mergeFrom (change);

    return true;
}

std::vector<juce::uint64> RemoteMessageHandler::matchObjects (const juce::String& pattern) const
{
    std::vector<juce::uint64> matched;

    if (!hasWildcards (pattern))
    {
        // Object numbers are written plainly: no sign, no leading zero.
        if (pattern.isEmpty() || pattern.length() > 9 || !pattern.containsOnly ("0123456789") || pattern.startsWithChar ('0'))
            return matched;

        const auto n = (size_t) pattern.getLargeIntValue();

        if (n >= 1 && n <= serials.size())
            matched.push_back (serials[n - 1]);

        return matched;
    }

    for (size_t n = 1; n <= serials.size(); ++n)
        if (symbolMatches (pattern, juce::String ((juce::int64) n)))
            matched.push_back (serials[n - 1]);

    return matched;
}

} // namespace corvane
