// Corvane - first-order ambisonic panner
// Copyright (C) 2026 Kestrune
// SPDX-License-Identifier: GPL-3.0-or-later

#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <string>

namespace corvane::monitor
{

/** SHA-256 (FIPS 180-4), for telling whether an HRTF file is the one a project was made with. */
class Sha256
{
public:
    using Digest = std::array<uint8_t, 32>;

    Sha256() noexcept;

    void add (const void* data, std::size_t size) noexcept;
    Digest finish() noexcept;

    static Digest of (const void* data, std::size_t size) noexcept;
    static std::string toHex (const Digest& digest);

private:
    void compress (const uint8_t* block) noexcept;

    std::array<uint32_t, 8> state;
    std::array<uint8_t, 64> buffer {};
    std::size_t buffered = 0;
    uint64_t totalBytes = 0;
};

} // namespace corvane::monitor
