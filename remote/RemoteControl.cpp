// Corvane - first-order ambisonic panner
// Copyright (C) 2026 Kestrune
// SPDX-License-Identifier: GPL-3.0-or-later

#include "RemoteControl.h"

#include "OscEndpoint.h"
#include "scene/SceneRoundThread.h"

#include <cstdio>
#include <mutex>

namespace corvane
{
namespace
{
    class ShutdownCloser;

    /** Everything the process shares, under one lock. The lock is held while the endpoint opens
        and closes; the endpoint's threads never take it, so joining them under it is safe.
    */
    struct ProcessState
    {
        std::mutex lock;
        int instances = 0;
        RemoteSettings settings;
        std::shared_ptr<OscEndpoint> endpoint;
        ShutdownCloser* closer = nullptr;

        // While another program holds the port (another Corvane process, most often, which
        // serves every process's sources): tried again four times a second, so that when it
        // ends this process takes the port over well within a second.
        SceneRoundThread portRetry { std::chrono::milliseconds (250) };
    };

    ProcessState& processState()
    {
        static ProcessState state;
        return state;
    }

    /** Closes the endpoint when the framework shuts down: its threads post to the message
        manager, which goes right after the framework's shutdown objects.
    */
    class ShutdownCloser final : private juce::DeletedAtShutdown
    {
    public:
        ~ShutdownCloser() override
        {
            std::shared_ptr<OscEndpoint> endpoint;

            {
                auto& state = processState();
                const std::lock_guard<std::mutex> guard (state.lock);

                if (state.closer == this)
                    state.closer = nullptr;

                endpoint = std::move (state.endpoint);

                if (endpoint != nullptr)
                    endpoint->close();
            }
        }
    };

    bool countsForRemoteControl (juce::AudioProcessor::WrapperType wrapperType)
    {
        return wrapperType != juce::AudioProcessor::wrapperType_Undefined;
    }

    void closeLocked (ProcessState& state)
    {
        // Its rounds never wait for this lock (see retryTakenPort), so it stops at once.
        state.portRetry.stop();

        if (state.endpoint != nullptr)
        {
            state.endpoint->close();
            state.endpoint.reset();
        }
    }

    /** One line each on the standard error, for hosts without a screen. */
    void report (const juce::String& problem)
    {
        std::fprintf (stderr, "Corvane remote control: %s\n", problem.toRawUTF8());
    }

    void retryTakenPort (ProcessState& state);

    void openLocked (ProcessState& state)
    {
        closeLocked (state);

        if (!state.settings.enabled || state.instances == 0)
            return;

        state.endpoint = OscEndpoint::open (state.settings);

        // The settings' own problems were told when they were read.
        for (const auto& problem : state.endpoint->getProblems())
            if (!state.settings.problems.contains (problem))
                report (problem);

        if (state.closer == nullptr && juce::MessageManager::getInstanceWithoutCreating() != nullptr)
            state.closer = new ShutdownCloser();

        if (state.endpoint->foundPortInUse())
            state.portRetry.start ([&state] { retryTakenPort (state); });
    }

    void retryTakenPort (ProcessState& state)
    {
        // Never waits for the lock: whoever holds it may be stopping these rounds.
        std::unique_lock<std::mutex> guard (state.lock, std::try_to_lock);

        if (!guard.owns_lock() || state.endpoint == nullptr || !state.endpoint->foundPortInUse() || !state.endpoint->portLooksFree())
            return;

        auto candidate = OscEndpoint::open (state.settings);

        if (!candidate->isListening())
        {
            candidate->close();
            return;
        }

        state.endpoint->close();
        state.endpoint = std::move (candidate);
        state.endpoint->noteTakenOver();
        report (state.endpoint->getStatusText());
    }
} // namespace

void RemoteControl::instanceCreated (juce::AudioProcessor::WrapperType wrapperType)
{
    if (!countsForRemoteControl (wrapperType))
        return;

    auto& state = processState();
    const std::lock_guard<std::mutex> guard (state.lock);

    if (++state.instances == 1)
    {
        state.settings = RemoteSettings::load (getSettingsFile());

        for (const auto& problem : state.settings.problems)
            report (problem);

        openLocked (state);
    }
}

void RemoteControl::instanceDestroyed (juce::AudioProcessor::WrapperType wrapperType)
{
    if (!countsForRemoteControl (wrapperType))
        return;

    auto& state = processState();
    const std::lock_guard<std::mutex> guard (state.lock);

    if (--state.instances == 0)
        closeLocked (state);
}

RemoteSettings RemoteControl::getSettings()
{
    auto& state = processState();
    const std::lock_guard<std::mutex> guard (state.lock);
    return state.settings;
}

bool RemoteControl::applySettings (const RemoteSettings& settings)
{
    const bool saved = settings.save (getSettingsFile());

    auto& state = processState();
    const std::lock_guard<std::mutex> guard (state.lock);
    state.settings = settings;
    state.settings.problems.clear();
    openLocked (state);
    return saved;
}

RemoteControl::Status RemoteControl::getStatus()
{
    auto& state = processState();
    const std::lock_guard<std::mutex> guard (state.lock);

    Status status;

    if (state.endpoint != nullptr)
    {
        status.listening = state.endpoint->isListening();
        status.text = state.endpoint->getStatusText();
        status.received = state.endpoint->getReceived();
        status.ignored = state.endpoint->getIgnored();
        status.problems = state.endpoint->getProblems();
    }
    else
    {
        status.text = state.settings.enabled ? "waiting for an instance" : "remote control is off";
        status.problems = state.settings.problems;
    }

    return status;
}

} // namespace corvane
