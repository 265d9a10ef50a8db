// Corvane - first-order ambisonic panner
// Copyright (C) 2026 Kestrune
// SPDX-License-Identifier: GPL-3.0-or-later

#pragma once

#include <atomic>

namespace corvane
{

/** A value shared between threads, read and written whole with relaxed ordering.

    Parameters, flags and meter levels cross between the host's threads, the audio
    thread and the GUI. None of them guards other memory, so relaxed ordering is
    enough; the wrapper only keeps every access free of data races while reading
    like the plain field it stands for.
*/
template <typename T>
class RelaxedAtomic
{
public:
    constexpr RelaxedAtomic() noexcept : value (T {}) {}
    constexpr RelaxedAtomic (T initial) noexcept : value (initial) {}

    // Copies take the value as it stands, so that classes holding shared values stay values.
    RelaxedAtomic (const RelaxedAtomic& other) noexcept : value (other.load()) {}

    RelaxedAtomic& operator= (const RelaxedAtomic& other) noexcept
    {
        store (other.load());
        return *this;
    }

    T load() const noexcept { return value.load (std::memory_order_relaxed); }
    void store (T newValue) noexcept { value.store (newValue, std::memory_order_relaxed); }

    operator T() const noexcept { return load(); }

    RelaxedAtomic& operator= (T newValue) noexcept
    {
        store (newValue);
        return *this;
    }

    /** Stores newValue and returns the value it replaced, in one step. */
    T exchange (T newValue) noexcept { return value.exchange (newValue, std::memory_order_relaxed); }

private:
    static_assert (std::atomic<T>::is_always_lock_free, "shared values must be lock-free");
    std::atomic<T> value;
};

} // namespace corvane
