// Corvane - first-order ambisonic panner
// Copyright (C) 2026 Kestrune
// SPDX-License-Identifier: GPL-3.0-or-later

// Coverage-guided fuzzing of remote control, fed exactly as the endpoint's socket feeds it:
// each input is one datagram's bytes, checked and read by the packet reader, handled for two
// live instances (and objects that have gone), applied, and answered through the reply
// limiter. Nothing may crash, hit undefined behaviour or take long; every parameter must stay
// a number within 0..1, and a datagram may never cost more than the handler's allowance.

#include "processor/QuellmarAudioProcessor.h"
#include "processor/SceneRegistry.h"
#include "remote/RemoteApplier.h"
#include "remote/RemoteFeedback.h"
#include "remote/RemoteMessageHandler.h"
#include "remote/RemoteReplyLimiter.h"

#include <cmath>

namespace
{
struct Scene
{
    Scene()
    {
        first = std::make_unique<QuellmarAudioProcessor>();
        second = std::make_unique<QuellmarAudioProcessor>();
    }

    juce::ScopedJuceInitialiser_GUI framework;
    std::unique_ptr<QuellmarAudioProcessor> first, second;
    corvane::RemoteFeedback feedback;
};

void checkParameters (QuellmarAudioProcessor& processor)
{
    for (int i = 0; i < QuellmarAudioProcessor::numParameters; ++i)
    {
        const float value = processor.getParameter (i);

        if (!(value >= 0.0f && value <= 1.0f))
            __builtin_trap();
    }

    if (processor.idxOutputConfig < 0 || processor.idxOutputConfig > 1 || processor.idxDistAttenuationFactor < 0 || processor.idxDistAttenuationFactor > 5)
        __builtin_trap();
}
} // namespace

extern "C" int LLVMFuzzerTestOneInput (const uint8_t* bytes, size_t size)
{
    static Scene scene;

    const auto now = juce::Time::getCurrentTime();

    // The two live instances and one that has gone, as the scene's order gives them.
    std::vector<juce::uint64> objects;
    for (const auto& record : sceneRegistry.getRecords())
        objects.push_back (record.serial);
    objects.push_back (999999);

    // Every second input comes from another computer, whose answers are limited by size.
    const juce::String sender = size % 2 == 0 ? "127.0.0.1" : "192.0.2.7";

    corvane::RemoteBatch batch;
    corvane::RemoteMessageHandler (objects, sender, now).handleDatagram (bytes, size, batch);

    if (batch.ignored > batch.received || batch.received < 0)
        __builtin_trap();

    // Bundles held for later run, spending what is left of the datagram's allowance.
    for (const auto& held : batch.scheduled)
    {
        if (held.due <= now || held.allowance == nullptr)
            __builtin_trap();

        corvane::RemoteBatch later;
        corvane::RemoteMessageHandler (objects, held.senderHost, held.due).handleHeld (held, later);
        batch.append (std::move (later));
    }

    // Each change or question costs a unit per object; one allowance for the whole datagram,
    // held bundles included, caps them.
    size_t work = batch.queries.size();
    for (const auto& [serial, change] : batch.changes)
        work += change.isEmpty() ? 0 : 1;
    if (work > corvane::RemoteMessageHandler::maxWorkPerDatagram || batch.queries.size() > corvane::RemoteBatch::maxQueries)
        __builtin_trap();

    corvane::RemoteApplier::applyChanges (batch);

    static corvane::RemoteReplyLimiter limiter;
    int replyBytes = 0, replies = 0;
    const auto mayAnswer = [&] (const corvane::RemoteQueryRequest& query, const juce::OSCMessage& reply)
    {
        const int bytes = corvane::RemoteReplyLimiter::sizeOf (reply);
        if (!limiter.allow (query, bytes, false, juce::Time::getMillisecondCounterHiRes() * 0.001))
            return false;
        replyBytes += bytes;
        ++replies;
        return true;
    };
    corvane::RemoteApplier::answerQueries (batch, batch.received, batch.ignored, mayAnswer);

    // Never an amplifier towards another computer: its own size, beyond the first answer, for
    // the datagram and its held bundles together.
    if (sender != "127.0.0.1" && replies > 1 && replyBytes > (int) size)
        __builtin_trap();

    scene.feedback.collect (juce::Time::getMillisecondCounterHiRes() * 0.001);

    checkParameters (*scene.first);
    checkParameters (*scene.second);
    return 0;
}
