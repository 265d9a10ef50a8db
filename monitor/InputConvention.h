// Corvane - first-order ambisonic panner
// Copyright (C) 2026 Kestrune
// SPDX-License-Identifier: GPL-3.0-or-later

#pragma once

namespace corvane::monitor
{

/** The channel order and normalisation of the B-format input.
    ambiX: W Y Z X, SN3D. FuMa: W X Y Z, W 3 dB down (first-order X, Y, Z are the same as SN3D's),
    so FuMa becomes ambiX by W * sqrt 2 and a new order. */
enum class InputConvention
{
    ambiX = 0,
    fuMa = 1
};

} // namespace corvane::monitor
