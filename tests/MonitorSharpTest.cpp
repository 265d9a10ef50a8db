// Corvane - first-order ambisonic panner
// Copyright (C) 2026 Kestrune
// SPDX-License-Identifier: GPL-3.0-or-later

// The parametric decoder against the KEMAR set: plane waves land where the set puts them, a
// diffuse field keeps the linear decode's timbre, and the audio path is the same for any block
// size and allocates nothing. Every allocation in this program is counted.

#include "HrtfTestSets.h"

#include "monitor/hrtf/AmbixGains.h"
#include "monitor/hrtf/BinauralDesigner.h"
#include "monitor/hrtf/HrtfResampler.h"
#include "monitor/sharp/SharpDecoder.h"

#include <gtest/gtest.h>

#include <atomic>
#include <cstdlib>
#include <limits>
#include <new>
#include <random>

#if defined(__has_feature)
    #if __has_feature(thread_sanitizer) || __has_feature(address_sanitizer)
        // The sanitizers bring their own operator new and delete to track memory. Replacing those
        // would blind them, so under a sanitizer nothing is counted and the check of the count is
        // left out.
        #define CORVANE_SANITIZER_OWNS_NEW 1
    #endif
#endif
#if defined(__SANITIZE_THREAD__) || defined(__SANITIZE_ADDRESS__)
    // The same for compilers that announce a sanitizer by macros instead of __has_feature.
    #define CORVANE_SANITIZER_OWNS_NEW 1
#endif

namespace
{
// Atomic because any thread may allocate, and constant-initialised, so it is valid even for
// allocations made while other globals are being constructed.
std::atomic<long> allocations { 0 };
} // namespace

#if !CORVANE_SANITIZER_OWNS_NEW
// Replaces the program's global operator new. The standard new[] calls it as well, so arrays and
// the containers' storage are counted; a direct call of malloc is not.
void* operator new (std::size_t size)
{
    allocations.fetch_add (1, std::memory_order_relaxed);

    // operator new must not return null for a size of 0, while malloc (0) may. Asking for one byte
    // keeps that from being taken for a lack of memory.
    if (void* p = std::malloc (size == 0 ? 1 : size))
        return p;

    throw std::bad_alloc();
}

void operator delete (void* p) noexcept
{
    // Frees raise the same counter, since releasing memory in the audio path is no better than
    // taking it. Deleting null releases nothing and is not counted.
    if (p != nullptr)
        allocations.fetch_add (1, std::memory_order_relaxed);

    std::free (p);
}

// Passes on to the unsized form, so a free counts once whichever form the compiler picks.
void operator delete (void* p, std::size_t) noexcept { operator delete (p); }
#endif

namespace corvane::monitor::test
{
namespace
{
    constexpr double rate = 48000.0;

    // What most tests share: the measured set, the responses to compare with, and the linear
    // decode's filters, all at the same rate.
    struct Kemar
    {
        HrtfSet set, reference; // at the rate; the reference equalised as the decode is
        BinauralFilters filters;
    };

    const Kemar& kemar48()
    {
        // Built on the first call and then kept, so the tests in one run share a single resampling
        // and design. It is const: a test that needs another set, such as a quieter ear, builds
        // its own.
        static const Kemar k = []
        {
            Kemar result;
            // The resampler is built for the set's 44.1 kHz, and the directions stay those of the
            // set. The designer below takes the set as loaded, along with the target rate.
            result.set = HrtfResampler (44100.0, rate).resample (loadKemar(), rate);
            result.reference = DecoderMeasures::equalised (result.set);
            result.filters = BinauralDesigner::design (loadKemar(), rate).filters;
            return result;
        }();
        return k;
    }

    using Channels = std::vector<std::vector<float>>;

    // Feeds the whole input through process in blocks and collects both ears, latency included. It
    // does not reset the decoder, so a caller that uses one again has to do that first or the
    // previous signal's tail runs into the new one.
    Channels run (SharpDecoder& decoder, const Channels& input, int blockSize)
    {
        const int length = (int) input[0].size();
        Channels output (2, std::vector<float> ((size_t) length));

        for (int start = 0; start < length; start += blockSize)
        {
            // The last block takes what is left: 6000 samples in blocks of 17 make 352 full blocks
            // and one of 16.
            const int count = std::min (blockSize, length - start);
            const float* in[4] { input[0].data() + start, input[1].data() + start, input[2].data() + start, input[3].data() + start };
            float* out[2] { output[0].data() + start, output[1].data() + start };
            decoder.process (in, out, count);
        }

        return output;
    }

    Channels planeWaveImpulse (double azimuth, double elevation, int length)
    {
        // A unit impulse from one direction is the same impulse in all four channels, scaled by
        // that direction's gains. What the decoder returns for it is its impulse response for that
        // direction.
        const auto g = ambixGains (azimuth, elevation);
        Channels input (4, std::vector<float> ((size_t) length, 0.0f));

        for (size_t c = 0; c < 4; ++c)
            input[c][0] = (float) g[c];

        return input;
    }

    /** The decoder's ears for a plane wave, aligned as the linear decode's. */
    std::array<std::vector<float>, 2> sharpEars (SharpDecoder& decoder, double azimuth, double elevation, int taps)
    {
        // The linear responses still contain their filters' own latency. Dropping only what the
        // decoder adds to it puts both on the same time axis, so the same stretch of each is
        // measured.
        const int shift = decoder.getLatencySamples() - kemar48().filters.latency;
        decoder.reset();
        // The input is longer by the shift, so exactly taps samples remain for each ear once the
        // start is cut off.
        const auto out = run (decoder, planeWaveImpulse (azimuth, elevation, shift + taps), 256);
        std::array<std::vector<float>, 2> ears;

        for (size_t ear = 0; ear < 2; ++ear)
            ears[ear].assign (out[ear].begin() + shift, out[ear].end());

        return ears;
    }

    struct Errors
    {
        double itd = 0.0, ild = 0.0; // seconds, dB: the means over directions (and bands)
        double worstItd = 0.0, worstIld = 0.0;
    };

    // ears[i] belongs to directions[i] and holds length samples per ear; the pointers are
    // borrowed, so their owner has to outlive the call. Directions count in the full set, whose
    // reference is the measure even for a decoder built from fewer of them.
    Errors errorsOf (DecoderMeasures& measures, const std::vector<std::pair<const float*, const float*>>& ears, const std::vector<int>& directions, int length)
    {
        const auto& reference = kemar48().reference;
        Errors e;

        for (size_t i = 0; i < directions.size(); ++i)
        {
            const int d = directions[i];
            const float* refL = reference.response (d, HrtfSet::left);
            const float* refR = reference.response (d, HrtfSet::right);
            // The error is the distance between the two time differences, so a delay common to
            // both ears does not count. Each pair is measured over its own length.
            const double itd = std::abs (measures.itd (ears[i].first, ears[i].second, length) - measures.itd (refL, refR, reference.taps));
            const auto a = measures.ild (ears[i].first, ears[i].second, length), b = measures.ild (refL, refR, reference.taps);
            double ild = 0.0;

            // Averages over the bands while summing, so a direction counts the same however many
            // bands there are.
            for (size_t band = 0; band < a.size(); ++band)
                ild += std::abs (a[band] - b[band]) / (double) a.size();

            e.itd += itd / (double) directions.size();
            e.ild += ild / (double) directions.size();
            // The worst figures are those of single directions; for the level this is still the
            // mean over that direction's bands, not the worst band.
            e.worstItd = std::max (e.worstItd, itd);
            e.worstIld = std::max (e.worstIld, ild);
        }

        return e;
    }

    /** The set's directions nearest to every 30 degrees of azimuth on the horizontal plane and
        the +-40 degree rings. */
    std::vector<int> testDirections (const HrtfSet& set)
    {
        std::vector<int> result;

        // Three rings of twelve azimuths give 36 indices, in this order.
        for (double elevation : { 0.0, 40.0, -40.0 })
            for (int azimuth = 0; azimuth < 360; azimuth += 30)
            {
                int best = 0;
                double bestDistance = 1e9;

                for (int d = 0; d < set.numDirections(); ++d)
                {
                    // The remainder wraps around the circle: a measured 355 degrees is 5 away from
                    // 0, not 355.
                    const double da = std::remainder (set.azimuth[(size_t) d] - azimuth, 360.0);
                    // Elevation weighs ten times as much as azimuth, so a direction one degree off
                    // the ring loses to one on the ring that is 9 degrees to the side. Without the
                    // weight the search could leave the ring.
                    const double distance = std::abs (da) + 10.0 * std::abs (set.elevation[(size_t) d] - elevation);

                    if (distance < bestDistance)
                        bestDistance = distance, best = d;
                }

                result.push_back (best);
            }

        return result;
    }

    TEST (MonitorSharp, PlaneWavesGetTheSetsInterauralDifferences)
    {
        const auto& k = kemar48();
        ASSERT_GT (k.set.numDirections(), 0) << "no KEMAR set at " << kemarPath;
        const int taps = 1024;
        const auto directions = testDirections (k.set);
        DecoderMeasures measures (rate);

        // The linear decode for the same directions is the yardstick: the parametric decoder has
        // to meet fixed limits and also halve these errors.
        const auto linear = DecoderMeasures::decode (k.filters, k.set);
        std::vector<std::pair<const float*, const float*>> linearPointers;

        // These pointers lead into linear, which therefore has to live until the errors are
        // measured.
        for (int d : directions)
            linearPointers.emplace_back (linear.response (d, HrtfSet::left), linear.response (d, HrtfSet::right));

        const auto l = errorsOf (measures, linearPointers, directions, linear.taps);
        std::cout << "Linear: ITD " << l.itd * 1e6 << " us (worst " << l.worstItd * 1e6 << "), ILD " << l.ild << " dB (worst " << l.worstIld << ")\n";

        // The whole set, and the set without the directions tested, which are then found
        // between their measured neighbours (5 degrees away on the horizontal plane, 6.4 on the
        // rings).
        const auto isTested = [&] (double azimuth, double elevation)
        {
            // Comparing doubles exactly works here, as the angles on both sides are the same
            // stored values of the one set.
            for (int d : directions)
                if (k.set.azimuth[(size_t) d] == azimuth && k.set.elevation[(size_t) d] == elevation)
                    return true;

            return false;
        };

        const struct
        {
            const char* name;
            HrtfSet set;
            // In seconds and dB. For measured directions 5 us is about a quarter of a sample at 48
            // kHz (one sample is 20.8 us); directions that have to be interpolated get wider
            // limits.
            double itdLimit, ildLimit;
        } cases[] = {
            { "measured", k.set, 5e-6, 0.3 },
            { "interpolated", subset (k.set, [&] (double a, double e)
                                      { return !isTested (a, e); }),
              40e-6,
              1.5 },
        };

        for (const auto& c : cases)
        {
            // Only the decoder's set changes between the cases; the linear filters stay those of
            // the full set, so the second case tests the interpolation alone.
            SharpDecoder decoder (c.set, k.filters);
            decoder.prepare (rate, 256);
            std::vector<std::array<std::vector<float>, 2>> sharp;
            std::vector<std::pair<const float*, const float*>> sharpPointers;

            // In the interpolated case these are the very directions taken out of the decoder's
            // set, while the reference still has them.
            for (int d : directions)
                sharp.push_back (sharpEars (decoder, k.set.azimuth[(size_t) d], k.set.elevation[(size_t) d], taps));

            for (const auto& ears : sharp)
                sharpPointers.emplace_back (ears[0].data(), ears[1].data());

            const auto e = errorsOf (measures, sharpPointers, directions, taps);
            std::cout << c.name << ": ITD " << e.itd * 1e6 << " us (worst " << e.worstItd * 1e6 << "), ILD " << e.ild << " dB (worst " << e.worstIld << ")\n";

            EXPECT_LT (e.itd, c.itdLimit) << c.name;
            EXPECT_LT (e.ild, c.ildLimit) << c.name;
            // The fixed limits alone would not show a gain over the linear decode, so each mean
            // error must also be under half of the linear one.
            EXPECT_LT (e.itd, 0.5 * l.itd) << c.name;
            EXPECT_LT (e.ild, 0.5 * l.ild) << c.name;
        }
    }

    // At 48 kHz the bins lie 11.7 Hz apart, which still leaves two of them (8 and 9) in the lowest
    // band, around 100 Hz.
    constexpr int bandFftSize = 4096;

    /** Third-octave band powers 100 Hz-16 kHz of a power spectrum on bandFftSize bins. */
    std::vector<double> thirdOctaves (const std::vector<double>& power)
    {
        std::vector<double> bands;

        for (double centre : DecoderMeasures::thirdOctaveCentres (100.0, 16000.0))
        {
            // Only bins inside the band count. For a centre of 1000 Hz the edges are 891 and 1122
            // Hz, or 76.02 and 95.78 in bins, so bins 77 to 95 are summed.
            const int low = (int) std::ceil (centre * std::pow (2.0, -1.0 / 6.0) * bandFftSize / rate);
            const int high = (int) std::floor (centre * std::pow (2.0, 1.0 / 6.0) * bandFftSize / rate);
            double sum = 0.0;

            // A sum, not a mean: the results are only used in ratios of the same band, where the
            // number of bins cancels. The values may be negative, as coherence also passes the
            // parts of a cross spectrum.
            for (int k = low; k <= high; ++k)
                sum += power[(size_t) k];

            bands.push_back (sum);
        }

        return bands;
    }

    /** The band powers of a long signal (Hann frames, half overlapping), from sample skip on. */
    std::vector<double> bandPowers (const std::vector<float>& signal, int skip)
    {
        RealFft fft (bandFftSize);
        std::vector<double> frame ((size_t) bandFftSize), power ((size_t) fft.bins(), 0.0);
        std::vector<std::complex<double>> spectrum ((size_t) fft.bins());

        // Only whole frames are taken, and the rest at the end is dropped. The powers are not
        // divided by the number of frames, so only signals of the same length and skip may be
        // compared.
        for (int start = skip; start + bandFftSize <= (int) signal.size(); start += bandFftSize / 2)
        {
            for (int i = 0; i < bandFftSize; ++i)
                frame[(size_t) i] = signal[(size_t) (start + i)] * (0.5 - 0.5 * std::cos (2.0 * pi * i / bandFftSize));

            fft.forward (frame.data(), bandFftSize, spectrum.data());

            for (int k = 0; k < fft.bins(); ++k)
                power[(size_t) k] += std::norm (spectrum[(size_t) k]);
        }

        return thirdOctaves (power);
    }

    /** The interaural coherence per third octave: |<L R*>| / sqrt(<|L|^2> <|R|^2>), over Hann
        frames as bandPowers takes them. */
    std::vector<double> coherence (const std::vector<float>& left, const std::vector<float>& right, int skip)
    {
        RealFft fft (bandFftSize);
        std::vector<double> frame ((size_t) bandFftSize), crossRe ((size_t) fft.bins(), 0.0), crossIm ((size_t) fft.bins(), 0.0);
        std::vector<double> powerL ((size_t) fft.bins(), 0.0), powerR ((size_t) fft.bins(), 0.0);
        std::vector<std::complex<double>> l ((size_t) fft.bins()), r ((size_t) fft.bins());

        for (int start = skip; start + bandFftSize <= (int) left.size(); start += bandFftSize / 2)
        {
            for (int i = 0; i < bandFftSize; ++i)
                frame[(size_t) i] = left[(size_t) (start + i)] * (0.5 - 0.5 * std::cos (2.0 * pi * i / bandFftSize));

            fft.forward (frame.data(), bandFftSize, l.data());

            for (int i = 0; i < bandFftSize; ++i)
                frame[(size_t) i] = right[(size_t) (start + i)] * (0.5 - 0.5 * std::cos (2.0 * pi * i / bandFftSize));

            fft.forward (frame.data(), bandFftSize, r.data());

            // The products are summed over all frames before anything is divided. From one frame
            // and one bin the coherence would be 1 whatever the signals, so only the averaging
            // makes it tell something.
            for (size_t k = 0; k < l.size(); ++k)
            {
                const auto c = l[k] * std::conj (r[k]);
                crossRe[k] += c.real();
                crossIm[k] += c.imag();
                powerL[k] += std::norm (l[k]);
                powerR[k] += std::norm (r[k]);
            }
        }

        // The real and imaginary parts are summed over the band separately, which keeps the phase:
        // bins whose phases disagree cancel, as they should, where summing magnitudes would hide
        // it.
        const auto re = thirdOctaves (crossRe), im = thirdOctaves (crossIm), a = thirdOctaves (powerL), b = thirdOctaves (powerR);
        std::vector<double> result;

        // The magnitude of the band's cross power over the geometric mean of the two powers: 1 for
        // ears that differ only by a factor, near 0 for unrelated ones.
        for (size_t band = 0; band < re.size(); ++band)
            result.push_back (std::hypot (re[band], im[band]) / std::sqrt (a[band] * b[band]));

        return result;
    }

    /** The band powers of an impulse response (its first bandFftSize samples). */
    std::vector<double> bandPowers (const float* response, int taps)
    {
        RealFft fft (bandFftSize);
        std::vector<std::complex<double>> spectrum ((size_t) fft.bins());
        // No window here: a response begins at its first samples, just where a Hann window would
        // fade it out. Anything past 4096 samples is left out.
        fft.forward (response, std::min (taps, bandFftSize), spectrum.data());
        std::vector<double> power;

        for (const auto& v : spectrum)
            power.push_back (std::norm (v));

        return thirdOctaves (power);
    }

    TEST (MonitorSharp, ASetThatIsNotItsOwnMirrorImageKeepsEachEarsLevel)
    {
        // KEMAR with its right ear 6 dB down: the design gives each ear its own filters.
        auto quieter = loadKemar();
        ASSERT_GT (quieter.numDirections(), 0);

        // Half the amplitude is 6.02 dB less. It is applied before the resampling and the design,
        // so the set, the reference and the filters all carry it.
        for (int d = 0; d < quieter.numDirections(); ++d)
            for (int t = 0; t < quieter.taps; ++t)
                quieter.response (d, HrtfSet::right)[t] *= 0.5f;

        const auto set = HrtfResampler (44100.0, rate).resample (quieter, rate);
        const auto reference = DecoderMeasures::equalised (set);
        const auto filters = BinauralDesigner::design (quieter, rate).filters;
        // Makes sure that the design really took the path with separate filters per ear; with
        // symmetric ones this test would prove nothing.
        ASSERT_FALSE (filters.isSymmetric());
        SharpDecoder decoder (set, filters);
        decoder.prepare (rate, 256);
        DecoderMeasures measures (rate);
        double error = 0.0;
        int count = 0;

        for (int d : testDirections (set))
        {
            // The latency comes from this test's own filters, which is why sharpEars, tied to the
            // shared ones, is not used.
            const int shift = decoder.getLatencySamples() - filters.latency;
            decoder.reset();
            const auto out = run (decoder, planeWaveImpulse (set.azimuth[(size_t) d], set.elevation[(size_t) d], shift + 1024), 256);
            const auto a = measures.ild (out[0].data() + shift, out[1].data() + shift, 1024);
            const auto b = measures.ild (reference.response (d, HrtfSet::left), reference.response (d, HrtfSet::right), reference.taps);

            // Sums over the bands of all directions and counts the terms, so the limit below
            // applies to the overall mean.
            for (size_t band = 0; band < a.size(); ++band)
                error += std::abs (a[band] - b[band]), ++count;
        }

        // Treating the right ear as the left one's mirror image would miss by about 6 dB, twenty
        // times this limit.
        EXPECT_LT (error / count, 0.3);
    }

    /** The linear decode of four channels, directly. */
    Channels decodeLinear (const BinauralFilters& f, const Channels& input)
    {
        const int length = (int) input[0].size();
        Channels linear (2, std::vector<float> ((size_t) length, 0.0f));

        for (size_t ear = 0; ear < 2; ++ear)
            for (size_t c = 0; c < 4; ++c)
            {
                // Symmetric filters are stored once, for the left ear, and serve both ears;
                // otherwise the right ear has taps of its own.
                const auto& taps = f.isSymmetric() || ear == 0 ? f.taps[c] : f.right[c];
                // Mirroring left and right turns only Y round, the left-right channel. So with
                // shared taps the right ear is the left one's sum with Y subtracted instead of
                // added.
                const float sign = f.isSymmetric() && ear == 1 && c == BinauralFilters::y ? -1.0f : 1.0f;

                for (int n = 0; n < length; ++n)
                {
                    float sum = 0.0f;

                    // Plain convolution, with silence before the first sample: the t <= n bound
                    // keeps the index from going negative. The filters' own latency stays in the
                    // result.
                    for (int t = 0; t < (int) taps.size() && t <= n; ++t)
                        sum += taps[(size_t) t] * input[c][(size_t) (n - t)];

                    linear[ear][(size_t) n] += sign * sum;
                }
            }

        return linear;
    }

    TEST (MonitorSharp, ADiffuseFieldKeepsTheLinearDecodesTimbreAndCoherence)
    {
        const auto& k = kemar48();
        ASSERT_GT (k.set.numDirections(), 0);
        SharpDecoder decoder (k.set, k.filters);
        decoder.prepare (rate, 512);

        // Uncorrelated noise with a diffuse field's SN3D statistics: X, Y and Z a third of W's power.
        const int length = (int) (4 * rate);
        // A fixed seed gives the same noise on each run, so the band differences do not wander
        // across the limits from run to run.
        std::mt19937 random (7);
        std::normal_distribution<float> normal;
        Channels input (4, std::vector<float> ((size_t) length));

        for (size_t c = 0; c < 4; ++c)
            for (auto& v : input[c])
                v = normal (random) * (c == 0 ? 1.0f : std::sqrt (1.0f / 3.0f));

        const auto sharp = run (decoder, input, 512);

        const auto linear = decodeLinear (k.filters, input);
        // Past the decoder's latency and 2048 samples more, so the silent start stays out of the
        // averages. The two outputs are not aligned with each other, which does no harm, as only
        // averages over steady noise are compared.
        const int skip = decoder.getLatencySamples() + 2048;

        for (size_t ear = 0; ear < 2; ++ear)
        {
            const auto a = bandPowers (sharp[ear], skip), b = bandPowers (linear[ear], skip);
            double worst = 0.0;

            for (size_t band = 0; band < a.size(); ++band)
            {
                // The ratio of two powers over the same frames; the limit of 1.5 dB is a factor of
                // about 1.41 either way.
                const double db = 10.0 * std::log10 (a[band] / b[band]);
                worst = std::max (worst, std::abs (db));
                EXPECT_LT (std::abs (db), 1.5) << "ear " << ear << " band " << band;
            }

            std::cout << "ear " << ear << ": largest band difference from Linear " << worst << " dB\n";
        }

        const auto sharpCoherence = coherence (sharp[0], sharp[1], skip), linearCoherence = coherence (linear[0], linear[1], skip);

        // And the interaural coherence near the linear decode's (0.02-0.86 by band here; a
        // direct part rendered from one direction per tile would make the ears alike).
        double largest = 0.0;

        for (size_t band = 0; band < sharpCoherence.size(); ++band)
        {
            // Kept only for the printed summary; the check itself is made band by band, so a
            // failure names the band.
            largest = std::max (largest, std::abs (sharpCoherence[band] - linearCoherence[band]));
            EXPECT_NEAR (sharpCoherence[band], linearCoherence[band], 0.2) << "band " << band;
        }

        std::cout << "largest coherence difference from Linear " << largest << "\n";
    }

    struct Source
    {
        // The gain is an amplitude, so the power goes with its square: 0.5 gives a quarter of the
        // power, 6 dB down.
        double azimuth, gain; // on the horizontal plane, at one of the set's directions
    };

    /** The mean ILD errors (dB, third octaves from 1 kHz) of Sharp and Linear for uncorrelated
        noises, against the ideal: the sources' powers through their HRTFs. */
    std::pair<double, double> mixtureIldErrors (const std::vector<Source>& sources)
    {
        const auto& k = kemar48();
        SharpDecoder decoder (k.set, k.filters);
        decoder.prepare (rate, 512);
        const int length = (int) (3 * rate);
        std::mt19937 random (11);
        std::normal_distribution<float> normal;
        Channels input (4, std::vector<float> ((size_t) length, 0.0f));

        // The sources draw one after the other from the same generator, so each gets noise of its
        // own. Uncorrelated noises are what allows the ideal below to add powers.
        for (const auto& source : sources)
        {
            const auto g = ambixGains (source.azimuth, 0.0);

            for (int n = 0; n < length; ++n)
            {
                // One sample of noise goes to all four channels with the direction's gains, which
                // makes it a plane wave. Noise drawn per channel would be a diffuse field instead.
                const float v = (float) source.gain * normal (random);

                for (size_t c = 0; c < 4; ++c)
                    input[c][(size_t) n] += (float) g[c] * v;
            }
        }

        const auto sharp = run (decoder, input, 512);
        const auto linear = decodeLinear (k.filters, input);
        const int skip = decoder.getLatencySamples() + 2048;
        const auto sharpL = bandPowers (sharp[0], skip), sharpR = bandPowers (sharp[1], skip);
        const auto linearL = bandPowers (linear[0], skip), linearR = bandPowers (linear[1], skip);

        // The ideal: the reference responses' powers in the same bands, summed over the sources.
        const auto& reference = k.reference;
        std::array<std::vector<double>, 2> ideal;

        for (const auto& source : sources)
        {
            int d = 0;

            // Looks for the exact angles, so a source has to sit on a direction that the set holds
            // at elevation 0.
            while (!(reference.azimuth[(size_t) d] == source.azimuth && reference.elevation[(size_t) d] == 0.0))
                ++d;

            for (size_t ear = 0; ear < 2; ++ear)
            {
                const auto bands = bandPowers (reference.response (d, (int) ear), reference.taps);
                ideal[ear].resize (bands.size(), 0.0);

                // Powers add for uncorrelated sources, hence the squared gain: for the pair below
                // the second source's bands count 0.25 times.
                for (size_t band = 0; band < bands.size(); ++band)
                    ideal[ear][band] += source.gain * source.gain * bands[band];
            }
        }

        // The ILD error over the third octaves from 1 kHz up.
        const auto centres = DecoderMeasures::thirdOctaveCentres (100.0, 16000.0);
        double sharpError = 0.0, linearError = 0.0;
        int count = 0;

        for (size_t band = 0; band < centres.size(); ++band)
        {
            // The bound is a little under 1000 so that a centre computed as just less than 1 kHz
            // is not lost; the next centre down, near 800 Hz, stays out.
            if (centres[band] < 990.0)
                continue;

            // Left over right in the same band, so the overall scale of the ideal, which differs
            // from that of the rendered noise, cancels.
            const double target = 10.0 * std::log10 (ideal[0][band] / ideal[1][band]);
            sharpError += std::abs (10.0 * std::log10 (sharpL[band] / sharpR[band]) - target);
            linearError += std::abs (10.0 * std::log10 (linearL[band] / linearR[band]) - target);
            ++count;
        }

        return { sharpError / count, linearError / count };
    }

    TEST (MonitorSharp, NoiseSourcesGetLevelDifferencesNearerTheSetsThanLinear)
    {
        ASSERT_GT (kemar48().set.numDirections(), 0);

        // One source, and two as a mixture scene has them (speech at 30 degrees, noise 6 dB down
        // at -110): a parametric decode puts one direction per tile, so a mixture's tiles fall
        // between its sources, but still nearer than a first-order linear decode.
        const struct
        {
            const char* name;
            std::vector<Source> sources;
            double limit;
        } scenes[] = {
            { "one source", { { 30.0, 1.0 } }, 0.3 },
            { "two sources", { { 30.0, 1.0 }, { 250.0, 0.5 } }, 3.0 },
        };

        for (const auto& scene : scenes)
        {
            // The first figure is the parametric decoder's mean error in dB, the second the linear
            // decode's, from the same noise.
            const auto [sharp, linear] = mixtureIldErrors (scene.sources);
            std::cout << scene.name << ": ILD error Sharp " << sharp << " dB, Linear " << linear << " dB\n";
            EXPECT_LT (sharp, scene.limit) << scene.name;
            // Beyond the scene's own limit the error must be at least a tenth smaller than the
            // linear one, so a wide limit such as the 3 dB for two sources cannot hide a decoder
            // that brings nothing.
            EXPECT_LT (sharp, 0.9 * linear) << scene.name;
        }
    }

    TEST (MonitorSharp, AFrontalPlaneWaveLandsAtTheLatencyAfterTheLinearDecodes)
    {
        ASSERT_GT (kemar48().set.numDirections(), 0);

        // The set's own rate, the usual one and a doubled one: set, filters and decoder are made
        // anew for each, as none of them carries over to another rate.
        for (double at : { 44100.0, 48000.0, 96000.0 })
        {
            const auto set = HrtfResampler (44100.0, at).resample (loadKemar(), at);
            const auto filters = BinauralDesigner::design (loadKemar(), at).filters;
            SharpDecoder decoder (set, filters);
            decoder.prepare (at, 64);
            // At most 12 ms, which is 576 samples at 48 kHz and 1152 at 96 kHz.
            EXPECT_LE (decoder.getLatencySamples(), 0.012 * at) << at;

            // Long enough for the whole delay and 1024 samples of response after it, so the peak
            // cannot fall beyond the end.
            const int length = decoder.getLatencySamples() + 1024;
            const auto out = run (decoder, planeWaveImpulse (0.0, 0.0, length), 64);
            // Only the frontal direction is kept, so the decode holds one response and its index
            // is 0.
            const auto linear = DecoderMeasures::decode (filters, subset (set, [] (double a, double e)
                                                                          { return a == 0.0 && e == 0.0; }));
            ASSERT_EQ (linear.numDirections(), 1);

            // The index of the largest magnitude, as the main impulse may be negative.
            const auto peakOf = [] (const float* x, int n)
            { return (int) (std::max_element (x, x + n, [] (float a, float b)
                                              { return std::abs (a) < std::abs (b); }) -
                            x); };
            // Where the linear decode's main impulse comes after its pre-delay: the set's onset
            // as the decode keeps it.
            const int onset = peakOf (linear.response (0, HrtfSet::left), linear.taps) - filters.latency;
            // The same position is expected in both ears, since a wave from the front reaches them
            // together. One sample either way allows for a peak that falls between two samples.
            EXPECT_NEAR (peakOf (out[0].data(), length), decoder.getLatencySamples() + onset, 1) << at;
            EXPECT_NEAR (peakOf (out[1].data(), length), decoder.getLatencySamples() + onset, 1) << at;
        }
    }

    TEST (MonitorSharp, AnyBlockSizeGivesTheSameAudioAndProcessAllocatesNothing)
    {
        const auto& k = kemar48();
        ASSERT_GT (k.set.numDirections(), 0);
        SharpDecoder decoder (k.set, k.filters);
        // Announces blocks of up to 1000 samples, the largest size in the loop below.
        decoder.prepare (rate, 1000);

        const int length = 6000;
        std::mt19937 random (3);
        std::uniform_real_distribution<float> uniform (-1.0f, 1.0f);
        Channels input (4, std::vector<float> ((size_t) length));

        for (auto& channel : input)
            for (auto& v : channel)
                v = uniform (random);

        // The reference comes from a single call with all 6000 samples, six times the size
        // announced to prepare, so process is held to the same audio for longer blocks as well.
        const auto reference = run (decoder, input, length);

        for (int block : { 1, 17, 256, 1000 })
        {
            decoder.reset();
            // Made before the counter is read. The loop below repeats what run does because run
            // allocates its output, which would be counted.
            Channels output (2, std::vector<float> ((size_t) length));
            const long before = allocations.load();

            for (int start = 0; start < length; start += block)
            {
                // A block of 1 never lines up with a frame and 17 divides none evenly, so the
                // decoder has to carry partly filled frames from call to call.
                const int count = std::min (block, length - start);
                const float* in[4] { input[0].data() + start, input[1].data() + start, input[2].data() + start, input[3].data() + start };
                float* out[2] { output[0].data() + start, output[1].data() + start };
                decoder.process (in, out, count);
            }

#if !CORVANE_SANITIZER_OWNS_NEW
            // Any new or delete since the reading shows here, also one that was released again, as
            // both raise the counter.
            EXPECT_EQ (allocations.load(), before) << block;
#endif
            // Exact equality of all samples: the arithmetic may not depend on where the blocks are
            // cut.
            EXPECT_EQ (output, reference) << block;
        }
    }
    TEST (MonitorSharp, ANonFiniteSamplePassesAndTheDecoderRecovers)
    {
        const auto& k = kemar48();
        ASSERT_GT (k.set.numDirections(), 0);

        // Noise from the left, once with a NaN and an infinity in it.
        const int length = 24000;
        std::mt19937 random (5);
        std::uniform_real_distribution<float> uniform (-1.0f, 1.0f);
        const auto g = ambixGains (90.0, 0.0);
        Channels clean (4, std::vector<float> ((size_t) length));

        for (int n = 0; n < length; ++n)
        {
            // The same noise in all channels with the gains of 90 degrees, a single steady source
            // to the left, so the decoder has a settled state to return to.
            const float v = uniform (random);

            for (size_t c = 0; c < 4; ++c)
                clean[c][(size_t) n] = (float) g[c] * v;
        }

        auto broken = clean;
        // Both bad samples fall into the first block of 512, in different channels and next to
        // each other; the rest of the input is identical to the clean one.
        broken[1][100] = std::numeric_limits<float>::quiet_NaN();
        broken[0][101] = std::numeric_limits<float>::infinity();

        // Two decoders, so that nothing the broken input leaves behind can reach the expected
        // output.
        SharpDecoder a (k.set, k.filters), b (k.set, k.filters);
        a.prepare (rate, 512);
        b.prepare (rate, 512);
        const auto expected = run (a, clean, 512);
        const auto out = run (b, broken, 512);

        // Once the frames holding them and the smoothing have passed, the same audio as without.
        for (size_t ear = 0; ear < 2; ++ear)
        {
            double difference = 0.0, power = 0.0;

            // Only the last 4000 samples are compared, from 20000 on: about 0.4 s after the bad
            // ones, so the check is on recovery and says nothing of the output right after them.
            for (int n = length - 4000; n < length; ++n)
            {
                const double e = expected[ear][(size_t) n], o = out[ear][(size_t) n];
                // A NaN kept in the decoder's smoothed state would never fade, and this stops at
                // the first sample that shows one.
                ASSERT_TRUE (std::isfinite (o)) << ear << " " << n;
                difference += (o - e) * (o - e);
                power += e * e;
            }

            // The difference must be 40 dB below the signal. Exact equality is not asked, as
            // smoothing may keep a fading trace of the disturbance.
            EXPECT_LT (difference, 1.0e-4 * power) << ear;
        }
    }
} // namespace
} // namespace corvane::monitor::test
