// Corvane - first-order ambisonic panner
// Copyright (C) 2026 Kestrune
// SPDX-License-Identifier: GPL-3.0-or-later

#pragma once

#include <cstddef>
#include <cstdint>

namespace corvane::monitor::sofaLimits
{

/** What an HRTF set read from a file may be: the reader refuses anything beyond, and the
    isolated reader's parent checks the child's answer against the same bounds. The largest sets
    published hold a few thousand directions of at most a few thousand taps. */
constexpr std::int64_t maxFileBytes = 256 * 1024 * 1024;
constexpr int minDirections = 4;
constexpr int maxDirections = 20000;
constexpr int maxTaps = 16384;
constexpr std::int64_t maxSamples = 16 * 1024 * 1024; // directions x 2 ears x taps
constexpr double minSampleRate = 8000.0, maxSampleRate = 768000.0;

/** The set's name as the editor shows it, and a refusal's sentence, in code points. */
constexpr std::size_t maxNameLength = 80;
constexpr std::size_t maxErrorLength = 240;

} // namespace corvane::monitor::sofaLimits
