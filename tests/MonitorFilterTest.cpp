// Corvane - first-order ambisonic panner
// Copyright (C) 2026 Kestrune
// SPDX-License-Identifier: GPL-3.0-or-later

// The filter files: what is refused, and the filters (and latency) for every host rate.

#include "MonitorTestSupport.h"

#include <cmath>
#include <complex>
#include <cstring>
#include <functional>
#include <limits>

namespace corvane::monitor::test
{
namespace
{

    TEST (MonitorFilterFile, ShippedFilesAreReadWithTheirRateAndLatency)
    {
        const struct
        {
            int rate, taps, latency;
        } files[] = { { 44100, 512, 33 }, { 48000, 512, 36 }, { 88200, 1024, 66 }, { 96000, 1024, 72 } };

        for (const auto& file : files)
        {
            const auto bytes = readShippedFile (file.rate);
            const auto result = BinauralFilterFile::parse (bytes.data(), bytes.size());
            ASSERT_TRUE (result.ok) << file.rate << ": " << result.error;
            EXPECT_EQ (result.filters.sampleRate, file.rate);
            EXPECT_EQ (result.filters.length(), file.taps);
            EXPECT_EQ (result.filters.latency, file.latency);
        }
    }

    void putUint32 (std::vector<char>& bytes, size_t offset, uint32_t value)
    {
        for (size_t i = 0; i < 4; ++i)
            bytes[offset + i] = (char) ((value >> (8 * i)) & 0xff);
    }

    void putFloat (std::vector<char>& bytes, size_t offset, float value)
    {
        uint32_t bits;
        std::memcpy (&bits, &value, 4);
        putUint32 (bytes, offset, bits);
    }

    TEST (MonitorFilterFile, DamagedFilesAreRefusedWithAReason)
    {
        const struct
        {
            const char* name;
            std::function<void (std::vector<char>&)> damage;
            const char* reason;
        } cases[] = {
            { "empty", [] (auto& b)
              { b.clear(); },
              "header" },
            { "cut inside the header", [] (auto& b)
              { b.resize (10); },
              "header" },
            { "wrong magic", [] (auto& b)
              { b[0] = 'X'; },
              "CVBF" },
            { "unknown version", [] (auto& b)
              { putUint32 (b, 4, 2); },
              "version" },
            { "rate zero", [] (auto& b)
              { putUint32 (b, 8, 0); },
              "rate" },
            { "rate absurd", [] (auto& b)
              { putUint32 (b, 8, 0xffffffffu); },
              "rate" },
            { "no taps", [] (auto& b)
              { putUint32 (b, 12, 0); },
              "taps" },
            { "taps overflow the size", [] (auto& b)
              { putUint32 (b, 12, 0x40000001u); },
              "taps" },
            { "two channels", [] (auto& b)
              { putUint32 (b, 16, 2); },
              "channels" },
            { "latency beyond the taps", [] (auto& b)
              { putUint32 (b, 20, 512); },
              "latency" },
            { "cut in the filters", [] (auto& b)
              { b.pop_back(); },
              "bytes" },
            { "bytes after the filters", [] (auto& b)
              { b.push_back (0); },
              "bytes" },
            { "taps disagree with the size", [] (auto& b)
              { putUint32 (b, 12, 256); },
              "bytes" },
            { "NaN", [] (auto& b)
              { putFloat (b, 24 + 4 * 700, std::numeric_limits<float>::quiet_NaN()); },
              "finite" },
            { "infinity", [] (auto& b)
              { putFloat (b, b.size() - 4, -std::numeric_limits<float>::infinity()); },
              "finite" },
            { "absurd gain", [] (auto& b)
              { putFloat (b, 24, 1.0e30f); },
              "finite" },
        };

        const auto original = readShippedFile (48000);

        for (const auto& c : cases)
        {
            auto bytes = original;
            c.damage (bytes);
            const auto result = BinauralFilterFile::parse (bytes.data(), bytes.size());
            EXPECT_FALSE (result.ok) << c.name;
            EXPECT_NE (result.error.find (c.reason), std::string::npos) << c.name << ": " << result.error;
        }
    }

    std::complex<double> responseAt (const std::vector<float>& taps, double frequency, double rate)
    {
        std::complex<double> sum;

        for (size_t n = 0; n < taps.size(); ++n)
            sum += (double) taps[n] * std::polar (1.0, -2.0 * 3.14159265358979323846 * frequency * (double) n / rate);

        return sum;
    }

    TEST (MonitorFilterSet, EveryHostRateGetsFiltersAndAnExactLatency)
    {
        // Host rate, the file the filters come from (the nearest by ratio), and the latency expected.
        const struct
        {
            double rate;
            int fileRate, latency;
        } rates[] = { { 44100, 44100, 33 }, { 48000, 48000, 36 }, { 88200, 88200, 66 }, { 96000, 96000, 72 }, { 22050, 44100, 17 }, { 32000, 44100, 24 }, { 176400, 96000, 132 }, { 192000, 96000, 144 } };

        const auto set = shippedSet();

        for (const auto& r : rates)
        {
            BinauralDecoder decoder (set);
            decoder.prepare (r.rate, 512);
            EXPECT_EQ (decoder.getLatencySamples(), r.latency) << r.rate;

            const auto& derived = decoder.getFilters();
            const auto source = set.forRate (r.fileRate);

            for (int c = 0; c < BinauralFilters::numChannels; ++c)
            {
                const auto& d = derived.taps[(size_t) c];
                const auto& s = source.taps[(size_t) c];
                ASSERT_FALSE (d.empty());

                // Below both Nyquist frequencies the response is the file's, in level and in time
                // once each is taken relative to its own latency.
                std::vector<std::complex<double>> expected, measured;
                double largest = 0.0;

                for (double f : { 200.0, 1000.0, 4000.0, 8000.0 })
                {
                    const double omega = 2.0 * 3.14159265358979323846 * f;
                    expected.push_back (responseAt (s, f, r.fileRate) * std::polar (1.0, omega * source.latency / r.fileRate));
                    measured.push_back (responseAt (d, f, r.rate) * std::polar (1.0, omega * derived.latency / r.rate));
                    largest = std::max (largest, std::abs (expected.back()));
                }

                for (size_t i = 0; i < expected.size(); ++i)
                    EXPECT_LT (std::abs (measured[i] - expected[i]), 0.02 * largest) << r.rate << " channel " << c << " frequency " << i;
            }
        }
    }

} // namespace
} // namespace corvane::monitor::test
