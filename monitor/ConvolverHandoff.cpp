// Corvane - first-order ambisonic panner
// Copyright (C) 2026 Kestrune
// SPDX-License-Identifier: GPL-3.0-or-later

#include "monitor/ConvolverHandoff.h"

namespace corvane::monitor
{

ConvolverHandoff::~ConvolverHandoff()
{
    withdraw();
    collect();
}

void ConvolverHandoff::offer (std::unique_ptr<Item> item)
{
    // Acquire: a replaced item was made on another thread.
    std::unique_ptr<Item> replaced (waiting.exchange (item.release(), std::memory_order_acq_rel));
    replaced.reset();
    collect();
}

std::unique_ptr<ConvolverHandoff::Item> ConvolverHandoff::take() noexcept
{
    // Most calls find nothing: a plain load, no read-modify-write.
    if (waiting.load (std::memory_order_relaxed) == nullptr)
        return {};

    return std::unique_ptr<Item> (waiting.exchange (nullptr, std::memory_order_acquire));
}

void ConvolverHandoff::retire (std::unique_ptr<Item> item) noexcept
{
    if (item == nullptr)
        return;

    // Release: the audio thread's last writes to it come before whoever frees it.
    Item* node = item.release();
    node->next = givenBack.load (std::memory_order_relaxed);

    while (!givenBack.compare_exchange_weak (node->next, node, std::memory_order_release, std::memory_order_relaxed))
    {
    }
}

void ConvolverHandoff::collect()
{
    Item* node = givenBack.exchange (nullptr, std::memory_order_acquire);

    while (node != nullptr)
    {
        std::unique_ptr<Item> done (node);
        node = node->next;
    }
}

void ConvolverHandoff::withdraw()
{
    std::unique_ptr<Item> (waiting.exchange (nullptr, std::memory_order_acquire)).reset();
}

} // namespace corvane::monitor
