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
#include <tuple>

namespace corvane
{
using Arguments = OscPacketReader::Arguments;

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
    std::vector<std::string> splitAddress (std::string_view address)
    {
        std::vector<std::string> symbols;

        if (address.empty() || address[0] != '/')
            return symbols;

        for (size_t start = 1;;)
        {
            const auto slash = address.find ('/', start);
            symbols.push_back (collapseStars (std::string (address.substr (start, slash == std::string_view::npos ? std::string_view::npos : slash - start))));

            if (slash == std::string_view::npos)
                return symbols;

            start = slash + 1;
        }
    }

    /** The message's arguments as numbers: exactly `count` of them, each an int32 or a float32,
        all finite.
    */
    bool readNumbers (const Arguments& message, int count, double* values)
    {
        if ((int) message.size() != count)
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
    bool withOneNumber (const Arguments& message, InstanceChange& change, Make make)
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
    bool (*read) (const Arguments&, InstanceChange&);
};

namespace
{
    // ADM-OSC: /adm/obj/{n}/...
    const RemoteTarget* admTargets (size_t& count)
    {
        using namespace adm;

        static const RemoteTarget targets[] = {
            { "azim", RemoteQuery::admAzimuth, [] (const Arguments& m, InstanceChange& c)
              { return withOneNumber (m, c, [] (double v, InstanceChange& ch)
                                      { ch.changePosition (parameterPosition (azimuthToParameter (v), {}, {})); }); } },
            { "elev", RemoteQuery::admElevation, [] (const Arguments& m, InstanceChange& c)
              { return withOneNumber (m, c, [] (double v, InstanceChange& ch)
                                      { ch.changePosition (parameterPosition ({}, elevationToParameter (v), {})); }); } },
            { "dist", RemoteQuery::admDistance, [] (const Arguments& m, InstanceChange& c)
              { return withOneNumber (m, c, [] (double v, InstanceChange& ch)
                                      { ch.changePosition (parameterPosition ({}, {}, distanceToParameter (v))); }); } },
            { "aed", RemoteQuery::admAed, [] (const Arguments& m, InstanceChange& c)
              {
                  double v[3];
                  if (!readNumbers (m, 3, v))
                      return false;
                  c.changePosition (parameterPosition (azimuthToParameter (v[0]), elevationToParameter (v[1]), distanceToParameter (v[2])));
                  return true;
              } },
            { "x", RemoteQuery::admX, [] (const Arguments& m, InstanceChange& c)
              { return withOneNumber (m, c, [] (double v, InstanceChange& ch)
                                      { ch.changePosition (cartesianPosition (v, {}, {})); }); } },
            { "y", RemoteQuery::admY, [] (const Arguments& m, InstanceChange& c)
              { return withOneNumber (m, c, [] (double v, InstanceChange& ch)
                                      { ch.changePosition (cartesianPosition ({}, v, {})); }); } },
            { "z", RemoteQuery::admZ, [] (const Arguments& m, InstanceChange& c)
              { return withOneNumber (m, c, [] (double v, InstanceChange& ch)
                                      { ch.changePosition (cartesianPosition ({}, {}, v)); }); } },
            { "xy", RemoteQuery::admXy, [] (const Arguments& m, InstanceChange& c)
              {
                  double v[2];
                  if (!readNumbers (m, 2, v))
                      return false;
                  c.changePosition (cartesianPosition (v[0], v[1], {}));
                  return true;
              } },
            { "xyz", RemoteQuery::admXyz, [] (const Arguments& m, InstanceChange& c)
              {
                  double v[3];
                  if (!readNumbers (m, 3, v))
                      return false;
                  c.changePosition (cartesianPosition (v[0], v[1], v[2]));
                  return true;
              } },
            { "w", RemoteQuery::admWidth, [] (const Arguments& m, InstanceChange& c)
              { return withOneNumber (m, c, [] (double v, InstanceChange& ch)
                                      { ch.width = (float) std::clamp (v, 0.0, 1.0); }); } },
            { "gain", RemoteQuery::admGain, [] (const Arguments& m, InstanceChange& c)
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
            { "azimuth", RemoteQuery::azimuth, [] (const Arguments& m, InstanceChange& c)
              { return withOneNumber (m, c, [] (double v, InstanceChange& ch)
                                      { ch.changePosition (parameterPosition (azimuthDegreesToParameter (v), {}, {})); }); } },
            { "elevation", RemoteQuery::elevation, [] (const Arguments& m, InstanceChange& c)
              { return withOneNumber (m, c, [] (double v, InstanceChange& ch)
                                      { ch.changePosition (parameterPosition ({}, elevationDegreesToParameter (v), {})); }); } },
            { "distance", RemoteQuery::distance, [] (const Arguments& m, InstanceChange& c)
              { return withOneNumber (m, c, [] (double v, InstanceChange& ch)
                                      { ch.changePosition (parameterPosition ({}, {}, metresToParameter (v))); }); } },
            { "width", RemoteQuery::width, [] (const Arguments& m, InstanceChange& c)
              { return withOneNumber (m, c, [] (double v, InstanceChange& ch)
                                      { ch.width = percentToParameter (v); }); } },
            { "gain", RemoteQuery::gain, [] (const Arguments& m, InstanceChange& c)
              { return withOneNumber (m, c, [] (double v, InstanceChange& ch)
                                      { ch.gain = decibelsToParameter (v); }); } },
            { "format", RemoteQuery::format, [] (const Arguments& m, InstanceChange& c)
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
            { "attenuation", RemoteQuery::attenuation, [] (const Arguments& m, InstanceChange& c)
              { return withOneNumber (m, c, [] (double v, InstanceChange& ch)
                                      { ch.attenuation = (int) std::lround (std::clamp (v, 0.0, 5.0)); }); } },
            { "scene", RemoteQuery::scene, [] (const Arguments& m, InstanceChange& c)
              { return withOneNumber (m, c, [] (double v, InstanceChange& ch)
                                      { ch.showInScene = v != 0.0; }); } },
        };

        count = std::size (targets);
        return targets;
    }
} // namespace

//==============================================================================
/** Where one address leads, worked out once per datagram. */
struct RemoteMessageHandler::Route
{
    enum class Kind
    {
        nowhere,
        objects,
        process // /corvane/list and /corvane/status
    };

    Kind kind = Kind::nowhere;
    std::vector<const RemoteTarget*> targets;
    const std::vector<juce::uint64>* objects = nullptr;
    bool list = false, status = false;
};

/** Hands a datagram's messages to the handler, and decides what each bundle's time tag means. */
class RemoteMessageHandler::PacketVisitor final : public OscPacketReader::Visitor
{
public:
    PacketVisitor (const RemoteMessageHandler& handlerToUse, RemoteBatch& batchToFill)
        : handler (handlerToUse)
        , batch (batchToFill)
    {
    }

    void message (std::string_view address, const Arguments& arguments) override
    {
        handler.handleMessage (address, arguments, batch);
    }

    bool bundle (juce::uint64 timeTag, std::string_view bytes) override
    {
        // A bundle's messages take effect together, when its time tag says: now, or later.
        const juce::OSCTimeTag tag (timeTag);

        if (tag.isImmediately())
            return true;

        const auto due = tag.toTime();

        if (due <= handler.now)
            return true;

        if ((due - handler.now).inSeconds() > maxSecondsAhead)
        {
            ++batch.received;
            ++batch.ignored;
        }
        else
        {
            batch.scheduled.push_back ({ std::string (bytes), due, handler.sender, handler.allowance });
        }

        return false;
    }

private:
    const RemoteMessageHandler& handler;
    RemoteBatch& batch;
};

RemoteMessageHandler::RemoteMessageHandler (std::vector<juce::uint64> objectSerials, juce::String senderHost, juce::Time currentTime)
    : serials (std::move (objectSerials))
    , sender (std::move (senderHost))
    , now (currentTime)
    , allowance (fullAllowance (0))
{
}

std::shared_ptr<DatagramAllowance> RemoteMessageHandler::fullAllowance (int datagramSize)
{
    return std::make_shared<DatagramAllowance> (datagramSize, maxWorkPerDatagram, maxQuestionsPerDatagram);
}

RemoteMessageHandler::~RemoteMessageHandler() = default;

void RemoteMessageHandler::handleDatagram (const void* data, size_t size, RemoteBatch& batch) const
{
    allowance = fullAllowance ((int) size);

    PacketVisitor visitor (*this, batch);

    if (!OscPacketReader::read (data, size, visitor))
    {
        ++batch.received;
        ++batch.ignored;
    }
}

void RemoteMessageHandler::handleHeld (const ScheduledBundle& held, RemoteBatch& batch) const
{
    allowance = held.allowance != nullptr ? held.allowance : fullAllowance ((int) held.packet.size());

    PacketVisitor visitor (*this, batch);
    OscPacketReader::read (held.packet.data(), held.packet.size(), visitor);
}

void RemoteMessageHandler::handle (const juce::OSCMessage& message, RemoteBatch& batch) const
{
    const auto address = message.getAddressPattern().toString().toStdString();
    handleMessage (address, Arguments (message.begin(), message.end()), batch);
}

void RemoteMessageHandler::handleMessage (std::string_view address, const Arguments& arguments, RemoteBatch& batch) const
{
    ++batch.received;

    if (!dispatch (address, arguments, batch))
        ++batch.ignored;
}

RemoteQueryRequest RemoteMessageHandler::query (juce::uint64 serial, RemoteQuery what) const
{
    return { serial, what, sender, allowance };
}

const RemoteMessageHandler::Route& RemoteMessageHandler::routeFor (std::string_view address) const
{
    if (const auto known = routes.find (address); known != routes.end())
        return known->second;

    Route route;
    const auto symbols = splitAddress (address);

    if (!symbols.empty() && std::all_of (symbols.begin(), symbols.end(), isCheapEnoughToMatch))
    {
        size_t count = 0;
        const RemoteTarget* targets = nullptr;
        const std::string* objectPattern = nullptr;
        const std::string* valuePattern = nullptr;

        if (symbols.size() == 4 && symbolMatches (symbols[0], "adm") && symbolMatches (symbols[1], "obj"))
        {
            targets = admTargets (count);
            objectPattern = &symbols[2];
            valuePattern = &symbols[3];
        }
        else if (symbols.size() == 3 && symbolMatches (symbols[0], "corvane"))
        {
            targets = corvaneTargets (count);
            objectPattern = &symbols[1];
            valuePattern = &symbols[2];
        }
        else if (symbols.size() == 2 && symbolMatches (symbols[0], "corvane"))
        {
            route.list = symbolMatches (symbols[1], "list");
            route.status = symbolMatches (symbols[1], "status");

            if (route.list || route.status)
                route.kind = Route::Kind::process;
        }

        for (size_t i = 0; i < count; ++i)
            if (symbolMatches (*valuePattern, targets[i].name))
                route.targets.push_back (targets + i);

        if (!route.targets.empty())
        {
            route.objects = matchObjects (*objectPattern);

            if (route.objects != nullptr && !route.objects->empty())
                route.kind = Route::Kind::objects;
        }
    }

    return routes.emplace (std::string (address), std::move (route)).first->second;
}

bool RemoteMessageHandler::dispatch (std::string_view address, const Arguments& arguments, RemoteBatch& batch) const
{
    const auto& route = routeFor (address);

    if (route.kind == Route::Kind::objects)
        return dispatchToObjects (route, arguments, batch);

    if (route.kind != Route::Kind::process || !arguments.empty())
        return false;

    // One answer of each per datagram: asking again in the same datagram adds nothing but work,
    // and a list is one reply per instance.
    for (const auto& [wanted, what, asked] : { std::tuple { route.list, RemoteQuery::list, &allowance->listAsked },
                                               std::tuple { route.status, RemoteQuery::status, &allowance->statusAsked } })
    {
        if (!wanted || *asked)
            continue;

        if (batch.queries.size() >= RemoteBatch::maxQueries)
            return false;

        batch.queries.push_back (query (0, what));
        *asked = true;
    }

    return true;
}

bool RemoteMessageHandler::dispatchToObjects (const Route& route, const Arguments& arguments, RemoteBatch& batch) const
{
    const auto& objects = *route.objects;

    if (arguments.empty())
    {
        bool asked = false;

        for (const auto* target : route.targets)
        {
            for (auto serial : objects)
            {
                if (batch.queries.size() >= RemoteBatch::maxQueries || allowance->questionsLeft == 0 || !spend (1))
                    return asked;

                --allowance->questionsLeft;

                batch.queries.push_back (query (serial, target->query));
                asked = true;
            }
        }

        return asked;
    }

    if (allowance->workLeft < objects.size())
    {
        allowance->workLeft = 0;
        return false;
    }

    // Every value the pattern names, in their order, as one change for each object.
    InstanceChange change;
    bool read = false;

    for (const auto* target : route.targets)
    {
        InstanceChange part;

        if (target->read (arguments, part))
        {
            change.mergeFrom (part);
            read = true;
        }
    }

    if (!read || !spend (objects.size()))
        return false;

    for (auto serial : objects)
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
    auto& left = allowance->workLeft;

    if (work > left)
    {
        left = 0;
        return false;
    }

    left -= work;
    return true;
}

} // namespace corvane
