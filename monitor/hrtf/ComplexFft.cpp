// Corvane - first-order ambisonic panner
// Copyright (C) 2026 Kestrune
// SPDX-License-Identifier: GPL-3.0-or-later

#include "monitor/hrtf/ComplexFft.h"

#include <cmath>
#include <utility>

namespace corvane::monitor
{

ComplexFft::ComplexFft (int size)
    : n (size)
{
    reversed.resize ((size_t) n);
    int bits = 0;

    while ((1 << bits) < n)
        ++bits;

    for (int i = 0; i < n; ++i)
    {
        int r = 0;

        for (int b = 0; b < bits; ++b)
            r |= ((i >> b) & 1) << (bits - 1 - b);

        reversed[(size_t) i] = r;
    }

    // Each twiddle from its own angle: a recurrence would gather rounding over the table.
    const double pi = 3.14159265358979323846;
    cosines.resize ((size_t) (n / 2));
    sines.resize ((size_t) n); // the forward transform's, then the inverse's

    for (int k = 0; k < n / 2; ++k)
    {
        const double angle = -2.0 * pi * k / n;
        cosines[(size_t) k] = std::cos (angle);
        sines[(size_t) k] = std::sin (angle);
        sines[(size_t) (k + n / 2)] = -std::sin (angle);
    }
}

void ComplexFft::transform (std::complex<double>* data, bool backwards) const noexcept
{
    for (int i = 0; i < n; ++i)
        if (const int r = reversed[(size_t) i]; r > i)
            std::swap (data[i], data[r]);

    // On the doubles themselves (std::complex is laid out as two): the compiler keeps them in
    // registers, where std::complex's own operators went through memory.
    auto* x = reinterpret_cast<double*> (data);
    const double* wr = cosines.data();
    const double* wi = backwards ? sines.data() + n / 2 : sines.data();

    for (int half = 1, stride = n / 2; half < n; half *= 2, stride /= 2)
    {
        for (int start = 0; start < n; start += 2 * half)
        {
            double* a = x + 2 * start;
            double* b = x + 2 * (start + half);

            for (int k = 0; k < half; ++k)
            {
                const double c = wr[k * stride], s = wi[k * stride];
                const double br = b[2 * k] * c - b[2 * k + 1] * s;
                const double bi = b[2 * k] * s + b[2 * k + 1] * c;
                const double ar = a[2 * k], ai = a[2 * k + 1];
                b[2 * k] = ar - br;
                b[2 * k + 1] = ai - bi;
                a[2 * k] = ar + br;
                a[2 * k + 1] = ai + bi;
            }
        }
    }
}

} // namespace corvane::monitor
