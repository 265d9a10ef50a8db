// Corvane - first-order ambisonic panner
// Copyright (C) 2026 Kestrune
// SPDX-License-Identifier: GPL-3.0-or-later

#pragma once

#include "monitor/MidSideConvolver.h"

#include <atomic>
#include <cstdint>
#include <memory>

namespace corvane::monitor
{

/** Passes convolvers prepared on other threads to the audio thread, and takes back the ones it
    has finished with, so that the audio thread never allocates, frees, locks or waits.

    One convolver at a time waits to be taken: offering another frees the one not yet taken (the
    latest wins). What the audio thread gives back waits on a list until a thread that may free
    collects it, at the next offer or collect, or when the handoff is destroyed.
*/
class ConvolverHandoff
{
public:
    /** A convolver, with what travels with it. */
    struct Item
    {
        MidSideConvolver convolver;
        uint64_t serial = 0; // which request made it

    private:
        friend class ConvolverHandoff;
        Item* next = nullptr; // the list of those given back
    };

    ConvolverHandoff() = default;
    ~ConvolverHandoff();

    ConvolverHandoff (const ConvolverHandoff&) = delete;
    ConvolverHandoff& operator= (const ConvolverHandoff&) = delete;

    /** Any thread but the audio thread: item is the next to be taken. Frees the
        one it replaces, if that was never taken, and whatever has been given back. */
    void offer (std::unique_ptr<Item> item);

    /** Audio thread: the item offered last, or null if none is waiting. Never waits. */
    std::unique_ptr<Item> take() noexcept;

    /** Audio thread: an item it is done with, freed later elsewhere. Never waits (one
        compare-and-swap, retried only if a collect took the list in between). */
    void retire (std::unique_ptr<Item> item) noexcept;

    /** Any thread but the audio thread: frees what has been given back. */
    void collect();

    /** Any thread but the audio thread: frees the item waiting to be taken, if any. */
    void withdraw();

private:
    std::atomic<Item*> waiting { nullptr };
    std::atomic<Item*> givenBack { nullptr };
};

} // namespace corvane::monitor
