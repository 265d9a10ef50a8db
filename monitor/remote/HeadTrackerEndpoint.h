// Corvane - first-order ambisonic panner
// Copyright (C) 2026 Kestrune
// SPDX-License-Identifier: GPL-3.0-or-later

#pragma once

#include "encoder/RelaxedAtomic.h"
#include "monitor/remote/HeadTrackerMessage.h"
#include "remote/DatagramReceiver.h"
#include "remote/RemoteSettings.h"

#include <juce_core/juce_core.h>

#include <cstdint>
#include <memory>
#include <mutex>
#include <vector>

namespace corvane::monitor
{

/** The head-tracking endpoint that every Corvane Monitor of a process shares: one UDP port,
    read on a thread of its own, whose head-tracker messages (HeadTrackerMessage) turn every
    Monitor of the process.

    It listens where head-tracker apps send by default, 127.0.0.1:7000, unless the user's
    settings file (RemoteSettings keys, in CorvaneMonitor.settings beside Corvane's) says
    otherwise. It is Corvane Monitor's own port, apart from Corvane's remote control.

    The latest head, as the tracker has set it, is one packed 64-bit relaxed atomic (the three
    angles and which of them the tracker has set), so any thread reads it whole without waiting.
    Clients hear that it moved on the reading thread and must return at once (post a message,
    set a flag). The endpoint opens with its first holder and closes with its last; any thread
    may acquire, add, remove and release.
*/
class HeadTrackerEndpoint
{
public:
    class Client
    {
    public:
        virtual ~Client() = default;

        /** On the endpoint's thread: the head moved. Return promptly. */
        virtual void headTrackerMoved() = 0;

        /** On the endpoint's thread, for an answer to a question: the head as this Monitor has it
            now (its Yaw, Pitch and Roll). False if it cannot say. Return promptly. */
        virtual bool getCurrentHead (float& yaw, float& pitch, float& roll) = 0;
    };

    using Head = HeadTrackerMessage::Head;

    static constexpr int defaultPort = 7000;
    static constexpr const char* settingsFileName = "CorvaneMonitor.settings";

    /** This process's endpoint, opened if nobody holds it yet. */
    static std::shared_ptr<HeadTrackerEndpoint> acquire();

    /** The settings in force when no file says otherwise. */
    static RemoteSettings defaultSettings();

    ~HeadTrackerEndpoint();

    /** After removeClient returns, the client is not called again. */
    void addClient (Client& client);
    void removeClient (Client& client);

    /** The packed head (see unpack): equal words are equal heads. Any thread. */
    uint64_t getPackedHead() const noexcept { return packedHead.load(); }
    static Head unpack (uint64_t packed) noexcept;

    /** One line for the editor, such as "Head tracking: listening on 127.0.0.1:7000". */
    juce::String getStatusLine() const;
    bool isListening() const noexcept { return listening.load(); }

    /** Messages that arrived since opening (questions, refused ones and datagrams that are no
        OSC included), those of them refused, and the last refusal's reason. */
    uint64_t getMessagesReceived() const noexcept { return received.load(); }
    uint64_t getMessagesRefused() const noexcept { return refused.load(); }
    juce::String getLastProblem() const;

    /** Reads one datagram as the socket's thread does (the tests' and the fuzzer's way in).
        Questions are answered to the sender, when there is one (a port above 0). */
    void handleDatagram (const char* data, size_t size, const juce::String& senderHost = {}, int senderPort = 0);

    /** Answers to questions, at most this many for one datagram and this many a second in all,
        so that the endpoint can never be made to send much more than it is sent. */
    static constexpr int maxAnswersPerDatagram = 8;
    static constexpr int maxAnswersPerSecond = 50;

    /** Opens on the given settings rather than the user's (for the tests). */
    static std::shared_ptr<HeadTrackerEndpoint> openForTesting (const RemoteSettings& settings);

private:
    explicit HeadTrackerEndpoint (const RemoteSettings& settings);

    static uint64_t pack (const Head& head) noexcept;
    void publish (const Head& head);
    void answer (bool asQuaternion, const juce::String& host, int port);

    DatagramReceiver receiver;
    RelaxedAtomic<uint64_t> packedHead { 0 };
    RelaxedAtomic<bool> listening { false };
    RelaxedAtomic<uint64_t> received { 0 }, refused { 0 };

    // The reading thread's own: what the messages set, the answers' socket and their count.
    HeadTrackerMessage::State tracked;
    std::unique_ptr<juce::DatagramSocket> answerSocket;
    juce::uint32 answerSecondStart = 0;
    int answersThisSecond = 0;

    mutable std::mutex clientLock;
    std::vector<Client*> clients;

    mutable std::mutex textLock;
    juce::String statusLine, lastProblem;
};

} // namespace corvane::monitor
