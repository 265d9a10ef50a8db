// Corvane - first-order ambisonic panner
// Copyright (C) 2026 Kestrune
// SPDX-License-Identifier: GPL-3.0-or-later

#include "RemoteMessageHandler.h"

#include "AdmCoordinates.h"
#include "EditorUnits.h"
#include "OscPacketReader.h"
#include "OscPattern.h"

#include <algorithm>
#include <cmath>

namespace corvane
{
namespace
{
    constexpr size_t maxSymbolLength = 64;

    // Kept from a matcher that tried every way a '*' or '{' could fit; the patterns people write
    // never come near it.
    constexpr int maxBranchingWildcards = 3;

    bool hasWildcards (const std::string& symbol)
    {
        return symbol.find_first_of ("*?[]{}") != std::string::npos;
    }

    /** "**" matches what "*" matches. */
    std::string collapseStars (std::string symbol)
    {
        const auto end = std::unique (symbol.begin(), symbol.end(), [] (char a, char b)
                                      { return a == '*' && b == '*'; });
        symbol.erase (end, symbol.end());
        return symbol;
    }

    bool isCheapEnoughToMatch (const std::string& symbol)
    {
        if (symbol.size() > maxSymbolLength)
            return false;

        const auto branching = std::count_if (symbol.begin(), symbol.end(), [] (char c)
                                              { return c == '*' || c == '{'; });
        return branching <= maxBranchingWildcards;
    }

    /** Matches one part of an address pattern against one name, by OSC's rules. */
    bool symbolMatches (const std::string& pattern, std::string_view name)
    {
        if (!hasWildcards (pattern))
            return pattern == name;

        return OscPattern::matches (pattern, name);
    }

    /** The parts between the slashes; empty parts stay, so that "//" matches nothing. */
    std::vector<std::string> splitAddress (const juce::String& address)
    {
        std::vector<std::string> symbols;
        const auto text = address.toStdString();

        if (text.empty() || text[0] != '/')
            return symbols;

        for (size_t start = 1;;)
        {
            const auto slash = text.find ('/', start);
            symbols.push_back (collapseStars (text.substr (start, slash == std::string::npos ? std::string::npos : slash - start)));

            if (slash == std::string::npos)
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
std::atomic<juce::uint64> RemoteMessageHandler::datagramCounter { 0 };

RemoteMessageHandler::RemoteMessageHandler (std::vector<juce::uint64> objectSerials, juce::String senderHost, juce::Time currentTime)
    : serials (std::move (objectSerials))
    , sender (std::move (senderHost))
    , now (currentTime)
{
}

void RemoteMessageHandler::handleDatagram (const void* data, size_t size, RemoteBatch& batch) const
{
    datagram = ++datagramCounter;
    datagramSize = (int) size;

    if (const auto packet = OscPacketReader::read (data, size))
    {
        handle (*packet, batch);
        return;
    }

    ++batch.received;
    ++batch.ignored;
}

void RemoteMessageHandler::handleHeld (const ScheduledBundle& held, RemoteBatch& batch) const
{
    datagram = ++datagramCounter;
    datagramSize = held.datagramSize;
    handle (held.bundle, batch);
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
                batch.scheduled.push_back ({ bundle, due, sender, datagramSize });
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

RemoteQueryRequest RemoteMessageHandler::query (juce::uint64 serial, RemoteQuery what) const
{
    return { serial, what, sender, datagram, datagramSize };
}

bool RemoteMessageHandler::dispatch (const juce::OSCMessage& message, RemoteBatch& batch) const
{
    const auto symbols = splitAddress (message.getAddressPattern().toString());

    if (symbols.empty() || !std::all_of (symbols.begin(), symbols.end(), isCheapEnoughToMatch))
        return false;

    size_t count = 0;

    if (symbols.size() == 4 && symbolMatches (symbols[0], "adm") && symbolMatches (symbols[1], "obj"))
    {
        const auto* targets = admTargets (count);
        return dispatchToObjects (symbols[2], symbols[3], targets, count, message, batch);
    }

    if (symbols.size() == 3 && symbolMatches (symbols[0], "corvane"))
    {
        const auto* targets = corvaneTargets (count);
        return dispatchToObjects (symbols[1], symbols[2], targets, count, message, batch);
    }

    bool hadEffect = false;

    if (symbols.size() == 2 && symbolMatches (symbols[0], "corvane") && message.isEmpty())
    {
        for (const auto& [name, what] : { std::pair { "list", RemoteQuery::list }, std::pair { "status", RemoteQuery::status } })
        {
            if (!symbolMatches (symbols[1], name))
                continue;

            // One answer of each per datagram: asking again in the same datagram adds nothing
            // but work, and a list is one reply per instance.
            auto& asked = what == RemoteQuery::list ? listAsked : statusAsked;

            if (!asked)
            {
                if (batch.queries.size() >= RemoteBatch::maxQueries)
                    continue;

                batch.queries.push_back (query (0, what));
                asked = true;
            }

            hadEffect = true;
        }
    }

    return hadEffect;
}

bool RemoteMessageHandler::dispatchToObjects (const std::string& objectPattern, const std::string& valuePattern, const RemoteTarget* targets, size_t count, const juce::OSCMessage& message, RemoteBatch& batch) const
{
    std::vector<const RemoteTarget*> matchedTargets;

    for (size_t i = 0; i < count; ++i)
        if (symbolMatches (valuePattern, targets[i].name))
            matchedTargets.push_back (targets + i);

    if (matchedTargets.empty())
        return false;

    const auto* objects = matchObjects (objectPattern);

    if (objects == nullptr || objects->empty())
        return false;

    if (message.isEmpty())
    {
        bool asked = false;

        for (const auto* target : matchedTargets)
        {
            for (auto serial : *objects)
            {
                if (batch.queries.size() >= RemoteBatch::maxQueries || !spend (1))
                    return asked;

                batch.queries.push_back (query (serial, target->query));
                asked = true;
            }
        }

        return asked;
    }

    // Every value the pattern names, in their order, as one change for each object.
    InstanceChange change;
    bool read = false;

    for (const auto* target : matchedTargets)
    {
        InstanceChange part;

        if (target->read (message, part))
        {
            change.mergeFrom (part);
            read = true;
        }
    }

    if (!read || !spend (objects->size()))
        return false;

    for (auto serial : *objects)
        batch.changes[serial].mergeFrom (change);

    return true;
}

const std::vector<juce::uint64>* RemoteMessageHandler::matchObjects (const std::string& pattern) const
{
    if (const auto cached = matchedObjects.find (pattern); cached != matchedObjects.end())
        return &cached->second;

    std::vector<juce::uint64> matched;

    if (!hasWildcards (pattern))
    {
        // Object numbers are written plainly: no sign, no leading zero.
        const bool plain = !pattern.empty() && pattern.size() <= 9 && pattern[0] != '0' && pattern.find_first_not_of ("0123456789") == std::string::npos;
        const auto n = plain ? (size_t) std::stoul (pattern) : 0;

        if (n >= 1 && n <= serials.size())
            matched.push_back (serials[n - 1]);
    }
    else
    {
        // Each pattern is matched against every object once per datagram.
        if (!spend (serials.size()))
            return nullptr;

        for (size_t n = 1; n <= serials.size(); ++n)
            if (symbolMatches (pattern, std::to_string (n)))
                matched.push_back (serials[n - 1]);
    }

    return &matchedObjects.emplace (pattern, std::move (matched)).first->second;
}

bool RemoteMessageHandler::spend (size_t work) const
{
    if (work > workLeft)
    {
        workLeft = 0;
        return false;
    }

    workLeft -= work;
    return true;
}

} // namespace corvane
