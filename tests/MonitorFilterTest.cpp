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
#include <string>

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
            { "five channels", [] (auto& b)
              { putUint32 (b, 16, 5); },
              "channels" },
            { "eight channels announced, four given", [] (auto& b)
              { putUint32 (b, 16, 8); },
              "bytes" },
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

    // What write makes, parse reads back as it was: the shipped files byte for byte, and files of
    // both ears' filters. Filters parse would refuse are not written.
    TEST (MonitorFilterFile, WrittenFilesReadBackAsTheSameFilters)
    {
        for (int rate : shippedRates)
        {
            const auto shipped = readShippedFile (rate);
            EXPECT_EQ (BinauralFilterFile::write (shippedFilters (rate)), shipped) << rate;
        }

        auto bothEars = shippedFilters (48000);
        giveOwnRightEar (bothEars);
        const auto bytes = BinauralFilterFile::write (bothEars);
        ASSERT_EQ (bytes.size(), BinauralFilterFile::headerSize + 8 * sizeof (float) * (size_t) bothEars.length());
        const auto read = BinauralFilterFile::parse (bytes.data(), bytes.size());
        ASSERT_TRUE (read.ok) << read.error;
        EXPECT_EQ (read.filters.sampleRate, bothEars.sampleRate);
        EXPECT_EQ (read.filters.latency, bothEars.latency);
        EXPECT_EQ (read.filters.taps, bothEars.taps);
        EXPECT_EQ (read.filters.right, bothEars.right);

        const struct
        {
            const char* name;
            std::function<void (BinauralFilters&)> damage;
        } unwritable[] = {
            { "no taps", [] (BinauralFilters& f)
              { f.taps = {}; f.right = {}; } },
            { "a right ear shorter than the left", [] (BinauralFilters& f)
              { f.right[2].pop_back(); } },
            { "a missing channel", [] (BinauralFilters& f)
              { f.taps[3].clear(); } },
            { "NaN", [] (BinauralFilters& f)
              { f.right[1][7] = std::numeric_limits<float>::quiet_NaN(); } },
            { "latency beyond the taps", [] (BinauralFilters& f)
              { f.latency = f.length(); } },
            { "no rate", [] (BinauralFilters& f)
              { f.sampleRate = 0.0; } },
            { "rate NaN", [] (BinauralFilters& f)
              { f.sampleRate = std::numeric_limits<double>::quiet_NaN(); } },
        };

        for (const auto& c : unwritable)
        {
            auto filters = bothEars;
            c.damage (filters);
            EXPECT_TRUE (BinauralFilterFile::write (filters).empty()) << c.name;
        }
    }

    TEST (MonitorFilterFile, DamagedEightChannelFilesAreRefusedWithAReason)
    {
        auto bothEars = shippedFilters (48000);
        giveOwnRightEar (bothEars);
        const auto original = BinauralFilterFile::write (bothEars);

        const struct
        {
            const char* name;
            std::function<void (std::vector<char>&)> damage;
            const char* reason;
        } cases[] = {
            { "cut in the right ear", [] (auto& b)
              { b.resize (b.size() - 6); },
              "bytes" },
            { "seven channels", [] (auto& b)
              { putUint32 (b, 16, 7); },
              "channels" },
            { "NaN in the right ear", [] (auto& b)
              { putFloat (b, b.size() - 400, std::numeric_limits<float>::quiet_NaN()); },
              "finite" },
            { "absurd gain in the right ear", [] (auto& b)
              { putFloat (b, b.size() / 2 + 40, -5.0e4f); },
              "finite" },
        };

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

    /** Below both Nyquist frequencies a derived filter's response is the file's, in level and in
        time once each is taken relative to its own latency. */
    void expectTheFilesResponse (const BinauralFilters& derived, const std::vector<float>& d, const BinauralFilters& source, const std::vector<float>& s, const std::string& what)
    {
        ASSERT_FALSE (d.empty()) << derived.sampleRate << " " << what;
        std::vector<std::complex<double>> expected, measured;
        double largest = 0.0;

        for (double f : { 200.0, 1000.0, 4000.0, 8000.0 })
        {
            const double omega = 2.0 * 3.14159265358979323846 * f;
            expected.push_back (responseAt (s, f, source.sampleRate) * std::polar (1.0, omega * source.latency / source.sampleRate));
            measured.push_back (responseAt (d, f, derived.sampleRate) * std::polar (1.0, omega * derived.latency / derived.sampleRate));
            largest = std::max (largest, std::abs (expected.back()));
        }

        for (size_t i = 0; i < expected.size(); ++i)
            EXPECT_LT (std::abs (measured[i] - expected[i]), 0.02 * largest) << derived.sampleRate << " " << what << " frequency " << i;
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
                expectTheFilesResponse (derived, derived.taps[(size_t) c], source, source.taps[(size_t) c], "channel " + std::to_string (c));
        }
    }

    // The right ear's own filters of a set that is no mirror image are derived as the left's.
    TEST (MonitorFilterSet, BothEarsAreDerivedAlike)
    {
        const auto set = shippedSetWith (giveOwnRightEar);

        for (double rate : { 22050.0, 32000.0, 192000.0 })
        {
            const auto derived = set.forRate (rate);
            const auto source = set.forRate (rate < 40000.0 ? 44100.0 : 96000.0);
            ASSERT_FALSE (derived.isSymmetric()) << rate;

            for (int c = 0; c < BinauralFilters::numChannels; ++c)
            {
                EXPECT_EQ (derived.right[(size_t) c].size(), derived.taps[(size_t) c].size()) << rate;
                expectTheFilesResponse (derived, derived.right[(size_t) c], source, source.right[(size_t) c], "right ear's channel " + std::to_string (c));
            }
        }
    }

} // namespace
} // namespace corvane::monitor::test
