// Corvane - first-order ambisonic panner
// Copyright (C) 2026 Kestrune
// SPDX-License-Identifier: GPL-3.0-or-later

#include "monitor/remote/HeadTrackerEndpoint.h"

#include "monitor/HeadOrientation.h"
#include "monitor/remote/HeadTrackerMessage.h"
#include "remote/EndpointListening.h"
#include "remote/OscPacketReader.h"

#include <algorithm>
#include <cmath>
#include <condition_variable>
#include <cstring>
#include <iostream>

namespace corvane::monitor
{

namespace
{
    // Each angle in 20 bits over its range: steps of 0.00034 degrees.
    constexpr uint64_t angleBits = 20;
    constexpr uint64_t angleMask = (uint64_t (1) << angleBits) - 1;

    uint64_t packAngle (float degrees, float range)
    {
        const double unit = std::clamp (((double) degrees + range) / (2.0 * range), 0.0, 1.0);
        return (uint64_t) std::llround (unit * (double) angleMask);
    }

    float unpackAngle (uint64_t bits, float range)
    {
        return (float) ((double) (bits & angleMask) / (double) angleMask * 2.0 * range - range);
    }

    /** The endpoint's reading of a datagram: every message in it, bundles included, at once
        (a head is a live value: a time tag would only make it late). */
    class Visitor : public OscPacketReader::Visitor
    {
    public:
        explicit Visitor (HeadTrackerMessage::State& stateToMove)
            : state (stateToMove)
        {
        }

        void message (std::string_view address, const OscPacketReader::Arguments& arguments) override
        {
            ++arrived;
            const auto message = HeadTrackerMessage::read (address, arguments, state);
            using Kind = HeadTrackerMessage::Kind;

            switch (message.kind)
            {
                case Kind::refused:
                    problem = message.problem;
                    ++refused;
                    break;
                case Kind::moves:
                    ++read;
                    break;
                case Kind::asks:
                    for (const bool asQuaternion : { false, true })
                        if ((asQuaternion ? message.asksQuaternion : message.asksAngles) && questions.size() < (size_t) HeadTrackerEndpoint::maxAnswersPerDatagram)
                            questions.push_back (asQuaternion);
                    break;
            }
        }

        bool bundle (juce::uint64, std::string_view) override { return true; }

        HeadTrackerMessage::State& state;
        std::string problem;
        uint64_t arrived = 0, refused = 0, read = 0;
        std::vector<bool> questions; // true: as a quaternion
    };

    /** An OSC message of float arguments. */
    juce::MemoryBlock oscMessage (const char* address, const std::vector<float>& values)
    {
        juce::MemoryOutputStream out;
        const auto writePadded = [&out] (const juce::String& text)
        {
            out.write (text.toRawUTF8(), text.getNumBytesAsUTF8());
            for (auto n = text.getNumBytesAsUTF8(); n % 4 != 3; ++n)
                out.writeByte (0);
            out.writeByte (0);
        };

        writePadded (address);
        writePadded ("," + juce::String::repeatedString ("f", (int) values.size()));
        for (const float value : values)
        {
            int bits;
            std::memcpy (&bits, &value, sizeof (bits));
            out.writeIntBigEndian (bits);
        }

        return out.getMemoryBlock();
    }

    /** The process's endpoint: the current one, and whether an endpoint (the current one, or
        one that its last holder has let go of and that is still closing) holds the socket. */
    struct Shared
    {
        std::mutex lock;
        std::condition_variable closed;
        std::weak_ptr<HeadTrackerEndpoint> current;
        bool open = false;
    };

    Shared& shared()
    {
        static Shared instance;
        return instance;
    }
} // namespace

RemoteSettings HeadTrackerEndpoint::defaultSettings()
{
    RemoteSettings settings;
    settings.enabled = true;
    settings.port = defaultPort;
    settings.bindAddress = RemoteSettings::loopback;
    return settings;
}

std::shared_ptr<HeadTrackerEndpoint> HeadTrackerEndpoint::acquire()
{
    auto& process = shared();
    std::unique_lock<std::mutex> guard (process.lock);

    if (auto endpoint = process.current.lock())
        return endpoint;

    // The last holder has let go, but its endpoint may still be closing its socket on another
    // thread: wait until it has, so that the new one never finds its predecessor on the port.
    // Closing never takes this lock but here, after the socket is closed.
    process.closed.wait (guard, [&process]
                         { return !process.open; });

    const auto settings = RemoteSettings::load (RemoteSettings::defaultFile (settingsFileName), defaultSettings());

    for (const auto& problem : settings.problems)
        std::cerr << "Corvane Monitor head tracking: " << problem << '\n';

    std::shared_ptr<HeadTrackerEndpoint> endpoint (new HeadTrackerEndpoint (settings), [] (HeadTrackerEndpoint* gone)
                                                   {
                                                       delete gone;

                                                       auto& process = shared();
                                                       {
                                                           const std::lock_guard<std::mutex> closing (process.lock);
                                                           process.open = false;
                                                       }
                                                       process.closed.notify_all(); });
    process.current = endpoint;
    process.open = true;
    return endpoint;
}

std::shared_ptr<HeadTrackerEndpoint> HeadTrackerEndpoint::openForTesting (const RemoteSettings& settings)
{
    return std::shared_ptr<HeadTrackerEndpoint> (new HeadTrackerEndpoint (settings));
}

HeadTrackerEndpoint::HeadTrackerEndpoint (const RemoteSettings& settings)
    : receiver ({ [this] (const char* data, size_t size, const juce::String& senderHost, int senderPort)
                  { handleDatagram (data, size, senderHost, senderPort); },
                  [] {},
                  [] {} })
{
    juce::String text;
    auto problems = settings.problems;

    if (!settings.enabled)
    {
        text = "off (oscEnabled is off in " + RemoteSettings::defaultFile (settingsFileName).getFullPathName() + ")";
    }
    else
    {
        const auto listeningOn = EndpointListening::open (receiver, settings);
        listening = listeningOn.isListening();
        text = (listening ? "" : "not listening: ") + listeningOn.describe();

        if (listeningOn.fallback.isNotEmpty())
        {
            problems.add (listeningOn.fallback);
            std::cerr << "Corvane Monitor head tracking: " << listeningOn.fallback << '\n';
        }
    }

    // The receiving thread may already be writing a problem of its own.
    const std::lock_guard<std::mutex> guard (textLock);

    if (!problems.isEmpty() && lastProblem.isEmpty())
        lastProblem = problems.joinIntoString ("; ");

    statusLine = "Head tracking: " + text;
}

HeadTrackerEndpoint::~HeadTrackerEndpoint()
{
    receiver.close();
}

void HeadTrackerEndpoint::addClient (Client& client)
{
    const std::lock_guard<std::mutex> guard (clientLock);
    clients.push_back (&client);
}

void HeadTrackerEndpoint::removeClient (Client& client)
{
    const std::lock_guard<std::mutex> guard (clientLock);
    clients.erase (std::remove (clients.begin(), clients.end(), &client), clients.end());
}

juce::String HeadTrackerEndpoint::getStatusLine() const
{
    const std::lock_guard<std::mutex> guard (textLock);
    return statusLine;
}

juce::String HeadTrackerEndpoint::getLastProblem() const
{
    const std::lock_guard<std::mutex> guard (textLock);
    return lastProblem;
}

uint64_t HeadTrackerEndpoint::pack (const Head& head) noexcept
{
    return packAngle (head.yaw, 180.0f) | (packAngle (head.pitch, 90.0f) << angleBits) | (packAngle (head.roll, 180.0f) << (2 * angleBits)) | (uint64_t (head.hasYaw) << 60) | (uint64_t (head.hasPitch) << 61) | (uint64_t (head.hasRoll) << 62);
}

HeadTrackerEndpoint::Head HeadTrackerEndpoint::unpack (uint64_t packed) noexcept
{
    Head head;
    head.yaw = unpackAngle (packed, 180.0f);
    head.pitch = unpackAngle (packed >> angleBits, 90.0f);
    head.roll = unpackAngle (packed >> (2 * angleBits), 180.0f);
    head.hasYaw = (packed >> 60) & 1;
    head.hasPitch = (packed >> 61) & 1;
    head.hasRoll = (packed >> 62) & 1;
    return head;
}

void HeadTrackerEndpoint::handleDatagram (const char* data, size_t size, const juce::String& senderHost, int senderPort)
{
    Visitor visitor (tracked);

    if (!OscPacketReader::read (data, size, visitor))
    {
        visitor.problem = "a datagram that is no OSC packet was ignored";
        visitor.arrived = visitor.refused = 1;
    }

    if (!visitor.problem.empty())
    {
        const std::lock_guard<std::mutex> guard (textLock);
        lastProblem = visitor.problem;
    }

    received.store (received.load() + visitor.arrived);
    refused.store (refused.load() + visitor.refused);

    if (visitor.read > 0)
        publish (tracked.head);

    if (senderPort > 0)
        for (const bool asQuaternion : visitor.questions)
            answer (asQuaternion, senderHost, senderPort);
}

void HeadTrackerEndpoint::answer (bool asQuaternion, const juce::String& host, int port)
{
    const auto now = juce::Time::getMillisecondCounter();

    if (now - answerSecondStart >= 1000)
    {
        answerSecondStart = now;
        answersThisSecond = 0;
    }

    if (answersThisSecond >= maxAnswersPerSecond)
        return;

    ++answersThisSecond;

    // The head as the first Monitor that can say has it; the tracker's own if none can.
    float yaw = tracked.head.yaw, pitch = tracked.head.pitch, roll = tracked.head.roll;
    {
        const std::lock_guard<std::mutex> guard (clientLock);

        for (auto* client : clients)
            if (client->getCurrentHead (yaw, pitch, roll))
                break;
    }

    const auto message = asQuaternion ? [&]
    {
        const auto q = HeadOrientation::toQuaternion (yaw, pitch, roll);
        return oscMessage ("/corvane/monitor/quaternion", { (float) q[0], (float) q[1], (float) q[2], (float) q[3] });
    }()
                                      : oscMessage ("/corvane/monitor/ypr", { yaw, pitch, roll });

    if (answerSocket == nullptr)
        answerSocket = std::make_unique<juce::DatagramSocket> (false);

    answerSocket->write (host, port, message.getData(), (int) message.getSize());
}

void HeadTrackerEndpoint::publish (const Head& newHead)
{
    const auto packed = pack (newHead);

    if (packed == packedHead.load())
        return;

    packedHead = packed;

    const std::lock_guard<std::mutex> guard (clientLock);

    for (auto* client : clients)
        client->headTrackerMoved();
}

} // namespace corvane::monitor
