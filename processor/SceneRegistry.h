// Corvane - first-order ambisonic panner
// Copyright (C) 2026 Kestrune
// SPDX-License-Identifier: GPL-3.0-or-later

#pragma once

#include "SceneSource.h"
#include "SceneWindowState.h"

#include <condition_variable>
#include <functional>
#include <mutex>
#include <vector>

class QuellmarAudioProcessor;

/** One record per live processor of the host process, oldest first.

    Hosts make and delete processors on threads of their own, while the scene window reads and
    edits the records on the message thread, so every access goes through this class and its
    lock. The lock is held only for short copies and updates, never while calling out of the
    registry (into the host, the window or a processor's notifying code), so that a host thread
    that holds a lock of its own while it calls us can never wait on a thread that waits for it.

    A processor removes its record first thing in its destructor. A record is read only under
    the lock, and a message-thread call into a processor is made only through callOwner, which
    a removal on another thread waits for while the call runs our own code; so nothing touches
    a processor once its destruction has begun. While the call is in the host (inside one of its
    notifications) the removal goes ahead: the call looks whether the host let go of the
    processor before it touches it again. On the message thread a removal cannot wait at all:
    the call is further up the same stack, in which the host deletes the processor from inside
    a notification (see callOwner).

    Positions shift down when a processor goes away; readers that must find the same instance
    again use the record's serial.
*/
class SceneRegistry
{
public:
    /** Appends a snapshot of a newly constructed processor; any thread. */
    void add (QuellmarAudioProcessor& processor);

    /** Removes the processor's record; any thread. Returns once no message-thread call into the
        processor is in progress. True when the registry is now empty.
    */
    bool remove (QuellmarAudioProcessor& processor);

    /** Marks the instance prepared (the scene may now call into it) or released (returns once no
        call into it is in progress, and none starts until it is prepared again); any thread.
    */
    void setPrepared (QuellmarAudioProcessor& processor, bool isPrepared);

    int size() const;
    bool isEmpty() const { return size() == 0; }

    /** A copy of the record at a position, or a record without owner when there is none. */
    SceneSource getRecord (int position) const;

    /** Copies of every record, in order. */
    std::vector<SceneSource> getRecords() const;

    /** The same copies, into a vector the caller keeps, so that a reader many times a second
        does not allocate once the vector has grown to the scene's size.
    */
    void copyRecordsInto (std::vector<SceneSource>& target) const;

    /** What the scene of the whole computer is told of each instance, read from the instances
        themselves (not the records, which only a scene window refreshes); any thread. */
    struct LiveSource
    {
        juce::uint64 serial = 0, joinedMs = 0;
        bool isVisible = true, isMovable = true;
        float azimuth = 0.5f, elevation = 0.5f, distance = 0.25f, width = 0.0f, gain = 0.5f;
        juce::uint32 colour = 0;
        int outputConfig = 1, attenuation = 0;
        juce::String trackName;
    };

    void copyLiveInto (std::vector<LiveSource>& target) const;

    /** The position of the record with this serial, or -1. */
    int findSerial (juce::uint64 serial) const;

    /** Bumped by every addition and removal, so that readers can tell the list has changed. */
    juce::uint64 getChangeCount() const;

    /** Reloads every record whose owner asked for it and copies each owner's visibility; true
        when any record was reloaded or the list changed since the last refresh.
    */
    bool refresh();

    /** Moves a record's pad position (a drag in the scene); false when the instance is gone. */
    bool setPadPosition (juce::uint64 serial, float padX, float padY);

    /** Runs the call with the record's processor, which no other thread can release or destroy
        until the call returns; false, without calling, when the instance is gone or not prepared.
        Message thread only.

        The host itself may release or delete the processor from inside a notification the call
        sends it (a parameter change, a gesture), here on the message thread; the processor's
        notifying calls then return false, and the call must leave the processor alone from there
        on. It may have been the last instance, whose scene window goes with it.
    */
    bool callOwner (juce::uint64 serial, const std::function<void (QuellmarAudioProcessor&)>& call);

    /** For the processor's notifying calls, around each call into a listener (the host). True
        when the message thread is now in the host inside a callOwner call into this processor;
        then backFromHost must follow. While the call is in the host, a removal or release on
        another thread does not wait for it: the notifying call checks whether the host let go of
        the processor before it touches it again, so the wait is only ever for our own code.
    */
    bool enteringHost (const QuellmarAudioProcessor& processor);
    void backFromHost();

    /** Returns once no message-thread call into the processor is under way, one that is in the
        host's listener included; any thread (on the message thread such a call would be further
        up the same stack). For a format whose wrapper deletes the listener it calls together with
        the processor and whose host takes down everything that could call back into it first
        (LV2: the UI goes before the instance), so that the wait never depends on the host.
    */
    void waitUntilNoCallInto (const QuellmarAudioProcessor& processor);

private:
    int findSerialLocked (juce::uint64 serial) const;
    void waitForCallsInto (const QuellmarAudioProcessor& processor, std::unique_lock<std::mutex>& guard);

    mutable std::mutex lock;
    std::condition_variable ownerCallEnded;
    std::vector<SceneSource> records;
    juce::uint64 nextSerial = 1;
    juce::uint64 changeCount = 0;
    juce::uint64 refreshedChangeCount = 0;
    // The innermost message-thread call; an outer one is in the host (callOwner's calls never
    // call callOwner themselves, but the host may run the message loop inside its callback).
    QuellmarAudioProcessor* ownerInCall = nullptr;
    bool ownerCallInHost = false;
};

/** The registry of the process, shared by every instance of the plug-in. */
extern SceneRegistry sceneRegistry;

/** Reloads every record whose owner asked for it; true when the scene needs repainting. */
bool refreshSceneSources();
