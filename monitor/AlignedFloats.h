// Corvane - first-order ambisonic panner
// Copyright (C) 2026 Kestrune
// SPDX-License-Identifier: GPL-3.0-or-later

#pragma once

#include <algorithm>
#include <cstddef>
#include <vector>

namespace corvane::monitor
{

/** A run of floats that starts on a 64-byte boundary (a cache line; as much as any vector unit or
    FFT library asks for). Sized only by assign, which is the only call that allocates. */
class AlignedFloats
{
public:
    static constexpr size_t alignment = 64;
    static constexpr size_t floatsPerBlock = alignment / sizeof (float);

    /** size rounded up so that a run of them, one after another, stays aligned. */
    static constexpr size_t roundUp (size_t size) noexcept { return (size + floatsPerBlock - 1) / floatsPerBlock * floatsPerBlock; }

    void assign (size_t newSize, float value = 0.0f)
    {
        blocks.assign (roundUp (newSize) / floatsPerBlock, Block {});
        count = newSize;
        fill (value);
    }

    void fill (float value) noexcept { std::fill (data(), data() + count, value); }

    float* data() noexcept { return blocks.empty() ? nullptr : blocks.front().values; }
    const float* data() const noexcept { return blocks.empty() ? nullptr : blocks.front().values; }
    size_t size() const noexcept { return count; }

private:
    struct alignas (alignment) Block
    {
        float values[floatsPerBlock];
    };

    std::vector<Block> blocks;
    size_t count = 0;
};

} // namespace corvane::monitor
