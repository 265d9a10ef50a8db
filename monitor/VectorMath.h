// Corvane - first-order ambisonic panner
// Copyright (C) 2026 Kestrune
// SPDX-License-Identifier: GPL-3.0-or-later

#pragma once

// The convolution's inner loops, written once on eight-float vectors: the compiler keeps one in
// a 256-bit register where the machine has them and in two 128-bit ones where it has not.

namespace corvane::monitor::vector
{

/** Eight floats as one value, read and written anywhere a float may be. */
typedef float Floats8 __attribute__ ((vector_size (32), aligned (4), may_alias));

inline constexpr int width = 8;

/** Four floats, likewise. */
typedef float Floats4 __attribute__ ((vector_size (16), aligned (4), may_alias));

} // namespace corvane::monitor::vector

#define CORVANE_LOAD8(pointer) (*reinterpret_cast<const ::corvane::monitor::vector::Floats8*> (pointer))
#define CORVANE_STORE8(pointer, value) (*reinterpret_cast<::corvane::monitor::vector::Floats8*> (pointer) = (value))
#define CORVANE_LOAD4(pointer) (*reinterpret_cast<const ::corvane::monitor::vector::Floats4*> (pointer))
#define CORVANE_STORE4(pointer, value) (*reinterpret_cast<::corvane::monitor::vector::Floats4*> (pointer) = (value))

// Functions so marked are built for any x86-64 and again for AVX2 with FMA, which most machines
// have; the loader picks one when the library loads (Linux, GCC).
// CORVANE_VECTOR_WIDE: a kernel may also have a 512-bit version, chosen at run time.
#if defined(__GNUC__) && !defined(__clang__) && defined(__x86_64__) && defined(__linux__)
    #define CORVANE_VECTOR_CLONES __attribute__ ((target_clones ("arch=x86-64-v3", "default")))
    #define CORVANE_VECTOR_WIDE 1
#else
    #define CORVANE_VECTOR_CLONES
    #define CORVANE_VECTOR_WIDE 0
#endif
