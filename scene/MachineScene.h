// Corvane - first-order ambisonic panner
// Copyright (C) 2026 Kestrune
// SPDX-License-Identifier: GPL-3.0-or-later

#pragma once

#include "SceneRoundThread.h"
#include "SharedSceneConnection.h"
#include "processor/SceneRegistry.h"
#include "processor/SceneSource.h"

#include <juce_events/juce_events.h>

#include <map>
#include <memory>
#include <mutex>
#include <vector>

/** The scene of every Corvane process of this user on this computer, beside the process's own
    registry, which stays the owner of its instances.

    A thread of its own publishes the registry's instances into slots of the shared segment,
    keeps their heartbeat, reads every other process's sources for the scene window, and watches
    its own slots for moves that a window elsewhere asks for; those are applied on the message
    thread through the host, inside a gesture, as a drag in this process's window is. The audio
    thread never comes here.

    Any thread may start, stop and read it.
*/
class MachineScene : private juce::AsyncUpdater
{
public:
    /** Shares the registry's instances in the scene of a group (see SharedSceneSegment). */
    MachineScene (SceneRegistry& registry, std::string group);
    ~MachineScene() override;

    /** The process's own, for its registry and its scene window. Started by the first instance
        a host makes and stopped with the last. */
    static MachineScene& ofProcess();
    static void instanceCreated();
    static void instanceDestroyed();

    /** Starts the thread; the process's own scene takes its group from the environment then. */
    void start();

    /** Stops the thread and gives the slots up, unless the process's own still has instances. */
    void stop();

    /** One round of the thread's work (publish, beat, requests, read), for tests that drive it
        without the thread. */
    void runOnce();

    /** Where a listener of any process faces (a Corvane Monitor's head), in a source's
        normalised units: azimuth 0.5 in front, elevation 0.5 on the horizon. */
    struct Listener
    {
        juce::uint64 id = 0;
        float azimuth = 0.5f, elevation = 0.5f;
        juce::uint32 processId = 0;

        bool operator== (const Listener& other) const noexcept { return id == other.id && azimuth == other.azimuth && elevation == other.elevation && processId == other.processId; }
        bool operator!= (const Listener& other) const noexcept { return !operator== (other); }
    };

    /** Adds copies of the sources of other processes to a scene's records. */
    void appendOthersInto (std::vector<SceneSource>& records) const;

    /** Replaces `found` with the listeners of the scene, in the order of their slots. */
    void copyListenersInto (std::vector<Listener>& found) const;

    /** Whether the other processes' sources or the listeners changed since the last call. */
    bool othersChanged();

    /** The serials of every source of the scene of the computer, this process's and the
        others', in the order in which they joined it; this process's own order while it shares
        nothing. Any thread. */
    std::vector<juce::uint64> objectOrder() const;

    /** The positions of a scene's records (this process's, then the others', as a scene window
        copies them) in that order, into a vector the caller keeps. */
    void sceneOrder (const std::vector<SceneSource>& records, std::vector<size_t>& order) const;

    /** Asks another process to set one value of its source (see ChangeRequest); false when it
        is gone. */
    bool requestChange (juce::uint64 serial, int field, float value);

    /** Finds a source of another process by its serial (see SceneSource::serial); false if gone. */
    bool findOther (juce::uint64 serial, SceneSource& found) const;

    /** Asks another process to move one of its sources; false when it is gone. Shows the move
        here at once, as a drag of this process's own sources does. */
    bool requestMove (juce::uint64 serial, float azimuth, float elevation, MoveRequest::Phase phase);

    /** What the window says about the scene of the computer; empty while all is well. */
    juce::String describeProblems() const;

    /** Counts since the start, for tests and the window. */
    struct Counts
    {
        int unshared = 0;           // instances of this process for which no slot was free
        SharedSceneReading reading; // of the last read
    };

    Counts getCounts() const;

    /** True for a serial of another process's source. */
    static bool isElsewhereSerial (juce::uint64 serial) noexcept { return (serial >> 63) != 0; }

private:
    struct Published
    {
        int slot = -1;
        bool isLive = false; // still in the registry at this round's publishing
        juce::uint64 sharedId = 0;
        SharedSource lastSent;
        juce::uint8 lastRequestCount = 0;
        juce::uint8 lastChangeCounts[ChangeRequest::fields] = {};
        bool gestureOpen = false;
        juce::uint64 lastRequestMs = 0;
    };

    struct Move
    {
        juce::uint64 serial = 0;
        MoveRequest request;
    };

    struct Change
    {
        juce::uint64 serial = 0;
        int field = 0;
        float value = 0.0f;
    };

    void startLocked();
    void publishLocked (juce::uint64 nowMs);
    void beatLocked (juce::uint64 nowMs);
    void collectRequestsLocked (juce::uint64 nowMs);
    void readOthersLocked (juce::uint64 nowMs);
    void releaseAllLocked();
    void handleAsyncUpdate() override;
    void applyChanges (const std::vector<Change>& taken);

    SceneRegistry& registry;
    const juce::uint32 processId;
    const std::string processName;

    // Held by the thread's rounds and by start and stop; never while calling the host.
    mutable std::mutex lock;
    SharedSceneConnection connection;   // its group changed only while stopped
    SharedSceneView* view = nullptr;    // the connection's, while usable
    std::map<juce::uint64, Published> published; // by the registry's serial
    std::vector<bool> ownSlots;
    std::vector<SceneRegistry::LiveSource> live;
    std::vector<SharedSource> read;
    std::vector<SceneSource> others;
    std::vector<Listener> listeners, listenersRead;
    juce::uint64 othersVersion = 0, othersVersionSeen = 0;
    std::uint64_t lastBeatMs = 0, lastPublishMs = 0, lastReadMs = 0;
    Counts counts;

    // Moves waiting for the message thread, and its gestures in progress.
    std::vector<Move> moves;
    std::vector<Change> changes;
    std::map<juce::uint64, bool> gesturesOpen;

    struct ShownMove
    {
        float padX = 0.5f, padY = 0.5f;
        juce::uint64 untilMs = 0;
    };

    std::map<juce::uint64, ShownMove> shownMoves;

    std::mutex threadLock; // start and stop, and the count of instances
    SceneRoundThread rounds { std::chrono::milliseconds (5) }; // requests are looked for this often
    bool running = false;
    int instances = 0;               // of the process's own, for ofProcess
    bool followsEnvironment = false; // the process's own: its group is the environment's
};
