// Corvane - first-order ambisonic panner
// Copyright (C) 2026 Kestrune
// SPDX-License-Identifier: GPL-3.0-or-later

#pragma once

#include "RemoteBatch.h"

#include <juce_osc/juce_osc.h>

#include <functional>
#include <vector>

class QuellmarAudioProcessor;

namespace corvane
{

/** Carries a batch of remote changes into the instances and answers its questions, on the
    message thread, as the editor would: every processor is reached through the scene
    registry's owner call, and every parameter is set through the host's automation path,
    inside a gesture, so that a host in write or touch mode records it.
*/
class RemoteApplier
{
public:
    struct Reply
    {
        juce::OSCMessage message;
        juce::String senderHost; // who asked
    };

    /** Whether an answer, made for a question, may be sent. */
    using ReplyFilter = std::function<bool (const RemoteQueryRequest&, const juce::OSCMessage&)>;

    /** Makes one instance's change, as the batch's are made; message thread, through the
        registry's owner call. */
    static void applyChange (QuellmarAudioProcessor& processor, const InstanceChange& change);

    /** The five normalised parameters after a change, from those before it, and which of them
        it touches. */
    static void resolveParameters (const InstanceChange& change, float* values, bool* touched);

    /** Makes the batch's changes; instances that have gone are skipped. */
    static void applyChanges (const RemoteBatch& batch);

    /** The answers to the batch's questions, with the values as they are now; with a filter,
        only those it lets through (a list stops at its first refused entry).
    */
    static std::vector<Reply> answerQueries (const RemoteBatch& batch, juce::int64 received, juce::int64 ignored, const ReplyFilter& mayAnswer = {});
};

} // namespace corvane
