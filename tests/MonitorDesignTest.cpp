// Corvane - first-order ambisonic panner
// Copyright (C) 2026 Kestrune
// SPDX-License-Identifier: GPL-3.0-or-later

// The filter design from HRTF sets: the KEMAR set gives the shipped filters back at every shipped
// rate, other heads' decodes follow their own interaural differences, and sets that cannot be
// designed from are refused.

#include "HrtfTestSets.h"
#include "MonitorTestSupport.h"

#include "monitor/hrtf/BinauralDesigner.h"
#include "monitor/hrtf/HrtfResampler.h"
#include "monitor/hrtf/MirrorSymmetry.h"
#include "monitor/hrtf/SetLevel.h"
#include "monitor/hrtf/SofaReader.h"
#include "monitor/hrtf/SolidAngleWeights.h"

#include <cmath>
#include <functional>
#include <iostream>
#include <limits>

namespace corvane::monitor::test
{
namespace
{

    /** One decode's or set's interaural differences, direction by direction. */
    struct Interaural
    {
        // Holds one entry per measured direction, in the order of the direction list passed in.
        // Entry i therefore belongs to directions[i] and not to direction i of the set.
        std::vector<double> itd;              // seconds
        // Outer index as for itd, inner index the band. It stays empty where a test measures ITD
        // alone, so the ILD helpers below need a result that has it filled.
        std::vector<std::vector<double>> ild; // dB per band
    };

    // Builds its measures at the set's own sample rate and runs the ITD and ILD measures on the
    // two ears of each listed direction. Two results can be compared only if they were measured
    // over the same list, because the error helpers pair entries by position. maxLag, in seconds,
    // bounds the ITD search, so a head with a larger ITD needs a larger value than the default 1
    // ms.
    Interaural measureInteraural (const HrtfSet& ears, const std::vector<int>& directions, double maxLag = 1.0e-3)
    {
        DecoderMeasures measures (ears.sampleRate, maxLag);
        Interaural result;

        for (const int d : directions)
        {
            result.itd.push_back (measures.itd (ears.response (d, HrtfSet::left), ears.response (d, HrtfSet::right), ears.taps));
            result.ild.push_back (measures.ild (ears.response (d, HrtfSet::left), ears.response (d, HrtfSet::right), ears.taps));
        }

        return result;
    }

    // Returns indices in ascending order, not angles. The tests use them both on the set they came
    // from and on decodes over that set, which relies on a decode keeping the set's direction
    // order.
    std::vector<int> directionsWhere (const HrtfSet& set, const std::function<bool (double azimuth, double elevation)>& keep)
    {
        std::vector<int> result;

        for (int d = 0; d < set.numDirections(); ++d)
            if (keep (set.azimuth[(size_t) d], set.elevation[(size_t) d]))
                result.push_back (d);

        return result;
    }

    // Picks the directions of several elevation rings at once. The 0.01 degree margin accepts
    // elevations that are not stored as exactly the asked number, while rings a degree apart stay
    // separate.
    std::vector<int> ringsOf (const HrtfSet& set, std::initializer_list<double> elevations)
    {
        return directionsWhere (set, [&] (double, double e)
                                { return std::any_of (elevations.begin(), elevations.end(), [&] (double r)
                                                      { return std::abs (e - r) < 0.01; }); });
    }

    // Compares direction by direction, so errors of opposite sign do not cancel. b must have at
    // least as many entries as a. With no directions the result is 0/0, a NaN, which fails the
    // limits it is held against, so an empty selection cannot pass as a perfect match.
    double meanItdError (const Interaural& a, const Interaural& b)
    {
        double sum = 0.0;

        for (size_t i = 0; i < a.itd.size(); ++i)
            sum += std::abs (a.itd[i] - b.itd[i]);

        return sum / (double) a.itd.size();
    }

    // Pools directions and bands into one mean, so a band counts as much as any other whatever its
    // direction. Both results must have the same band layout, since a's sizes drive the loops and
    // b is read at the same indices.
    double meanIldError (const Interaural& a, const Interaural& b)
    {
        double sum = 0.0;
        size_t count = 0;

        for (size_t i = 0; i < a.ild.size(); ++i)
            for (size_t band = 0; band < a.ild[i].size(); ++band, ++count)
                sum += std::abs (a.ild[i][band] - b.ild[i][band]);

        return sum / (double) count;
    }

    // Takes the size of each ITD before averaging, because sources left and right of a head give
    // opposite signs: +600 us and -600 us average to 0 when signed, but to 600 us here.
    double meanAbsoluteItd (const Interaural& a)
    {
        double sum = 0.0;

        for (const double t : a.itd)
            sum += std::abs (t);

        return sum / (double) a.itd.size();
    }

    // Looks at both ears' filters. An empty right ear adds no values and so does not fail the
    // check.
    bool allFinite (const BinauralFilters& filters)
    {
        for (const auto* ear : { &filters.taps, &filters.right })
            for (const auto& channel : *ear)
                for (const float v : channel)
                    if (!std::isfinite (v))
                        return false;

        return true;
    }

    // The parse result is checked with EXPECT and not ASSERT, because GoogleTest's fatal
    // assertions return without a value and so work only in void functions. After a failure the
    // caller still receives whatever filters the parser left.
    BinauralFilters shippedFilters (int rate)
    {
        const auto bytes = readShippedFile (rate);
        auto result = BinauralFilterFile::parse (bytes.data(), bytes.size());
        EXPECT_TRUE (result.ok) << result.error;
        return result.filters;
    }

    // The set is loaded on the first call and then shared by the tests as one const object. A test
    // that needs a changed set takes a copy with auto, which drops the reference and the const, so
    // its changes never reach the others.
    const HrtfSet& kemar()
    {
        static const HrtfSet set = loadKemar();
        return set;
    }

    class MonitorDesign : public ::testing::Test
    {
    protected:
        // A fatal failure in SetUp keeps GoogleTest from running the test body, so the tests of
        // this fixture do not go on to index into a missing or partial set.
        void SetUp() override { ASSERT_EQ (kemar().numDirections(), 710) << "no KEMAR set at " << kemarPath; }
    };

    // -----------------------------------------------------------------------------------------
    // The KEMAR set designed here gives the built-in filters (which corvane-design-filters made
    // with this code), and what the Python design program makes of it: the cross-check of one
    // implementation against another.

    BinauralFilters pythonFilters (int rate)
    {
        const juce::File file (juce::String (CORVANE_PYTHON_FILTERS) + "/corvane-binaural-" + juce::String (rate) + ".bin");
        juce::MemoryBlock bytes;
        EXPECT_TRUE (file.loadFileAsData (bytes)) << file.getFullPathName();
        auto result = BinauralFilterFile::parse (bytes.getData(), bytes.getSize());
        EXPECT_TRUE (result.ok) << result.error;
        return result.filters;
    }

    // Runs the same comparison for whichever source of reference filters is passed in, called once
    // per rate. First the taps are compared, then what a listener would get from them: ITD, ILD
    // and diffuse field of both decodes. The ASSERTs return from this helper only, which leaves
    // the remaining rates unchecked after a fatal failure.
    void expectKemarDesignMatches (const std::function<BinauralFilters (int)>& referenceAt, double filterTolerance)
    {
        // Indices into the KEMAR set. They serve both decodes below because both are decoded over
        // that same set.
        const auto rings = ringsOf (kemar(), { 0.0, 40.0, 50.0, -40.0 });

        for (const int rate : { 44100, 48000, 88200, 96000 })
        {
            SCOPED_TRACE (rate);
            const auto shipped = referenceAt (rate);
            const auto designed = BinauralDesigner::design (kemar(), rate);
            ASSERT_TRUE (designed.ok) << designed.error;
            const auto& filters = designed.filters;

            EXPECT_TRUE (filters.isSymmetric());
            EXPECT_EQ (filters.sampleRate, rate);
            // Fatal, because the tap loops below index both filter sets up to this one length and
            // would read past the end of a shorter reference.
            ASSERT_EQ (filters.length(), shipped.length());
            EXPECT_EQ (filters.latency, shipped.latency);

            double difference = 0.0, peak = 0.0;

            // Only taps is compared, not right: isSymmetric() was expected above, so the second
            // ear follows from the first.
            for (size_t c = 0; c < 4; ++c)
            {
                for (int t = 0; t < filters.length(); ++t)
                {
                    // Tracks the worst single tap over the four channels. The peak is taken over
                    // the four as well, so a quiet channel is judged against the loudest one and
                    // not against its own level.
                    difference = std::max (difference, (double) std::abs (filters.taps[c][(size_t) t] - shipped.taps[c][(size_t) t]));
                    peak = std::max (peak, (double) std::abs (shipped.taps[c][(size_t) t]));
                }
            }

            // The comparison is strict, so a reference of nothing but zeros fails as well: 0 < 0
            // is false.
            EXPECT_LT (difference, filterTolerance * peak);

            const auto ours = DecoderMeasures::decode (filters, kemar());
            const auto theirs = DecoderMeasures::decode (shipped, kemar());
            const auto a = measureInteraural (ours, rings), b = measureInteraural (theirs, rings);
            double itdError = 0.0, ildError = 0.0;

            for (size_t i = 0; i < rings.size(); ++i)
            {
                // Takes the worst direction and not the mean, as both decodes come from what
                // should be the same design. The limit of 5 us is about a quarter of a sample at
                // 44.1 kHz (22.7 us) and about half a sample at 96 kHz (10.4 us).
                itdError = std::max (itdError, std::abs (a.itd[i] - b.itd[i]));

                for (size_t band = 0; band < a.ild[i].size(); ++band)
                    ildError = std::max (ildError, std::abs (a.ild[i][band] - b.ild[i][band]));
            }

            EXPECT_LE (itdError, 5.0e-6);
            EXPECT_LE (ildError, 0.1);

            DecoderMeasures measures (rate);
            // One weight per KEMAR direction, in the set's order. Both decodes get the same
            // weights, so a difference in their diffuse fields comes from the filters alone.
            const auto weights = SolidAngleWeights::compute (kemar().azimuth, kemar().elevation).weights;
            const auto diffuse = DecoderMeasures::deviation (measures.diffuseBands (ours, weights), measures.diffuseBands (theirs, weights));
            // The deviations are signed, so the comparator looks for the largest magnitude and the
            // outer abs drops its sign. For 0.2 and -0.5 dB this gives 0.5, where a plain maximum
            // would give 0.2.
            const double diffuseError = std::abs (*std::max_element (diffuse.begin(), diffuse.end(), [] (double x, double y)
                                                                     { return std::abs (x) < std::abs (y); }));
            EXPECT_LE (diffuseError, 0.1);

            std::cout << rate << " Hz: filters within " << difference / peak << " of their peak; ITD within " << itdError * 1e6
                      << " us, ILD " << ildError << " dB, diffuse field " << diffuseError << " dB; coverage " << designed.coverage << "\n";
        }
    }

    TEST_F (MonitorDesign, KemarGivesTheShippedFiltersAtEveryShippedRate)
    {
        // The built-in files are this design's output, to within the last bits of a float.
        expectKemarDesignMatches (shippedFilters, 1.0e-6);
    }

    TEST_F (MonitorDesign, ThePythonDesignProgramAgrees)
    {
        // 1e-4 of the peak is 80 dB below it, a hundred times looser than the tolerance for the
        // shipped files. The limits on ITD, ILD and diffuse field are the same for both
        // references.
        expectKemarDesignMatches (pythonFilters, 1.0e-4);
    }

    TEST_F (MonitorDesign, TheMeasuresGiveTheDesignProgramsFiguresForTheShippedFilters)
    {
        // tools/design_binaural_filters.py --evaluate, "this design" at 48 kHz: 127 us and 3.46 dB
        // on the horizontal plane, 84 us / 3.08 dB at +40 degrees.
        const auto set = HrtfResampler (44100.0, 48000.0).resample (kemar(), 48000.0);
        // The figures compare the decode with the equalised set and not with the raw one. Both
        // come from the resampled set, so they share its 48 kHz rate and its direction indices.
        const auto reference = DecoderMeasures::equalised (set);
        const auto decoded = DecoderMeasures::decode (shippedFilters (48000), set);

        const struct
        {
            // Elevation in degrees, then the expected mean errors: ITD in seconds and ILD in dB.
            double elevation, itd, ild;
        } rings[] = { { 0.0, 127e-6, 3.46 }, { 40.0, 84e-6, 3.08 } };

        for (const auto& ring : rings)
        {
            const auto directions = ringsOf (set, { ring.elevation });
            const auto a = measureInteraural (decoded, directions), b = measureInteraural (reference, directions);
            // Bounded on both sides, because this checks the measures and not the quality of the
            // filters. A mean error of 120 us would fail just as 134 us would, although it is the
            // better decode.
            EXPECT_NEAR (meanItdError (a, b), ring.itd, 1.0e-6) << ring.elevation;
            EXPECT_NEAR (meanIldError (a, b), ring.ild, 0.01) << ring.elevation;
        }

        // The diffuse field's largest deviation at 44.1 kHz, 0.485 dB, where the program equalises
        // the set on the same grid (4 x 512 points; at 48 kHz it uses 2232, no power of two).
        DecoderMeasures measures (44100.0);
        const auto weights = SolidAngleWeights::compute (kemar().azimuth, kemar().elevation).weights;
        // KEMAR is already at 44.1 kHz, so this part uses the set as loaded, without the
        // resampling done above.
        const auto deviation = DecoderMeasures::deviation (measures.diffuseBands (DecoderMeasures::decode (shippedFilters (44100), kemar()), weights),
                                                           measures.diffuseBands (DecoderMeasures::equalised (kemar()), weights));
        const double largest = std::abs (*std::max_element (deviation.begin(), deviation.end(), [] (double x, double y)
                                                            { return std::abs (x) < std::abs (y); }));
        EXPECT_NEAR (largest, 0.485, 0.001);
    }

    // -----------------------------------------------------------------------------------------
    // Other heads: the decode follows each head's own interaural differences.

    struct Head
    {
        const char* name;
        HrtfSet set;
        // In Hz. It may differ from the set's own rate, in which case the design has to change
        // rates as well and the test resamples the set before measuring.
        double designRate;
        bool symmetric;
        // Inclusive bounds on the share of the sphere that the design reports as covered, from 0
        // to 1.
        double coverageLow, coverageHigh;
        double itdLimit, ildLimit; // mean errors on the horizontal plane
    };

    // Keeps the signs, unlike meanIldError. In a set that is its own mirror image the left and
    // right directions cancel to about zero, so what remains shows one ear being louder than the
    // other overall.
    double meanSignedIld (const Interaural& a)
    {
        double sum = 0.0;
        size_t count = 0;

        for (const auto& bands : a.ild)
            for (const double v : bands)
                sum += v, ++count;

        return sum / (double) count;
    }

    TEST_F (MonitorDesign, OtherHeadsDecodeWithTheirOwnInterauralDifferences)
    {
        const auto upperHemisphere = subset (kemar(), [] (double, double e)
                                             { return e >= 0.0; });
        const auto horizontalRing = subset (kemar(), [] (double, double e)
                                            { return e == 0.0; });
        // The cases vary one thing after another: less of the sphere measured, a synthetic head,
        // and a head whose ears differ, which must come out as not symmetric. The KEMAR ring is
        // designed at its own 44.1 kHz, while the other four are designed at a rate different from
        // the set's.
        const Head heads[] = {
            { "KEMAR", kemar(), 48000.0, true, 0.87, 0.90, 140e-6, 3.7 },
            { "KEMAR, upper hemisphere", upperHemisphere, 48000.0, true, 0.57, 0.60, 175e-6, 4.2 },
            { "KEMAR, horizontal ring", horizontalRing, 44100.0, true, 0.30, 0.36, 160e-6, 3.3 },
            { "rigid sphere", RigidSphere {}.set (ringDirections(), 48000.0), 44100.0, true, 0.99, 1.0, 160e-6, 1.5 },
            { "lopsided rigid sphere", RigidSphere { -100.0, 2.0 }.set (fibonacciDirections (800), 48000.0), 96000.0, false, 0.99, 1.0, 160e-6, 1.5 },
        };

        for (const auto& head : heads)
        {
            SCOPED_TRACE (head.name);
            const auto& set = head.set;
            const auto designed = BinauralDesigner::design (set, head.designRate);
            // Fatal, since the filters are decoded and measured below. It also ends the loop, so
            // later heads are not tried.
            ASSERT_TRUE (designed.ok) << designed.error;
            ASSERT_TRUE (allFinite (designed.filters));
            EXPECT_EQ (designed.filters.isSymmetric(), head.symmetric);
            EXPECT_GE (designed.coverage, head.coverageLow);
            EXPECT_LE (designed.coverage, head.coverageHigh);

            // Brings the set to the design rate, so that the decode and the head's own responses
            // are measured at one rate and over one list of directions.
            const auto atRate = HrtfResampler (set.sampleRate, head.designRate).resample (set, head.designRate);
            // A band of 3 degrees either side stands in for the horizontal plane, because the
            // points of a lattice need not lie at exactly 0. An even lattice of 800 puts about 800
            // x sin 3 degrees, or 42 directions, in it. On a ring set with no other ring that
            // close, just the ring at 0 is taken.
            const auto horizontal = directionsWhere (atRate, [] (double, double e)
                                                     { return std::abs (e) < 3.0; });
            const auto decoded = measureInteraural (DecoderMeasures::decode (designed.filters, atRate), horizontal);
            const auto own = measureInteraural (atRate, horizontal);
            const double itdError = meanItdError (decoded, own), ildError = meanIldError (decoded, own);
            EXPECT_LE (itdError, head.itdLimit);
            EXPECT_LE (ildError, head.ildLimit);
            // A louder ear stays louder in the decode.
            EXPECT_NEAR (meanSignedIld (decoded), meanSignedIld (own), 0.5);
            std::cout << head.name << ": " << set.numDirections() << " directions, coverage " << designed.coverage << ", elevations "
                      << designed.lowestElevation << " to " << designed.highestElevation << "; horizontal plane: ITD "
                      << meanAbsoluteItd (own) * 1e6 << " us, decoded " << meanAbsoluteItd (decoded) * 1e6 << " us, mean error "
                      << itdError * 1e6 << " us; ILD mean " << meanSignedIld (own) << " dB, decoded " << meanSignedIld (decoded)
                      << " dB, mean error " << ildError << " dB\n";
        }
    }

    TEST_F (MonitorDesign, ADoubledItdGivesADecodeWithAboutDoubleTheLowFrequencyItd)
    {
        // A first-order decode follows the interaural phase only while it is small: up to about
        // 400 Hz for an ITD of 1.4 ms, where GCC-PHAT over the usual 1.5 kHz would judge mostly
        // the band no first-order decode can give. Both sets are measured there.
        const auto doubled = withDoubledItd (kemar());
        const auto horizontal = directionsWhere (kemar(), [] (double, double e)
                                                 { return e == 0.0; });
        // The search reaches 2 ms because a doubled ITD of 1.4 ms lies beyond the default limit of
        // 1 ms and its peak would not be found.
        const double maxLag = 2.0e-3, low = 50.0, high = 400.0;
        // Fills in the ITD only, so its results must not be given to the ILD helpers. One lambda
        // for the four measurements keeps band, lag limit and directions the same.
        const auto measure = [&] (const HrtfSet& ears)
        {
            DecoderMeasures measures (ears.sampleRate, maxLag, low, high);
            Interaural result;

            for (const int d : horizontal)
                result.itd.push_back (measures.itd (ears.response (d, HrtfSet::left), ears.response (d, HrtfSet::right), ears.taps));

            return result;
        };

        const auto plainDesign = BinauralDesigner::design (kemar(), 44100.0);
        const auto doubledDesign = BinauralDesigner::design (doubled, 44100.0);
        ASSERT_TRUE (plainDesign.ok && doubledDesign.ok);
        const auto plainOwn = measure (kemar()), doubledOwn = measure (doubled);
        // Each design is decoded over the set it was made from. Mixing the two would measure one
        // head's filters against another head's ITD.
        const auto plainDecoded = measure (DecoderMeasures::decode (plainDesign.filters, kemar()));
        const auto doubledDecoded = measure (DecoderMeasures::decode (doubledDesign.filters, doubled));

        // The set's ITD grows by its 50 Hz-1.5 kHz ITD, smaller than its low band's.
        EXPECT_GT (meanAbsoluteItd (doubledOwn), 1.6 * meanAbsoluteItd (plainOwn));
        // Shows that the decode grows with the head and is not some average ITD that suits any
        // set.
        EXPECT_GT (meanAbsoluteItd (doubledDecoded), 1.4 * meanAbsoluteItd (plainDecoded));
        // Compares sizes only: for a set averaging 1000 us, a decode averaging 850 to 1150 us
        // passes.
        EXPECT_NEAR (meanAbsoluteItd (doubledDecoded) / meanAbsoluteItd (doubledOwn), 1.0, 0.15);
        // Needed beside the ratio above. A decode with its ears swapped would have the right mean
        // size and a ratio of 1, but an error of twice the ITD in each direction.
        EXPECT_LT (meanItdError (doubledDecoded, doubledOwn), 200e-6);
        std::cout << "ITD 50-400 Hz, horizontal plane: KEMAR " << meanAbsoluteItd (plainOwn) * 1e6 << " us, decoded "
                  << meanAbsoluteItd (plainDecoded) * 1e6 << " us (mean error " << meanItdError (plainDecoded, plainOwn) * 1e6
                  << " us); doubled " << meanAbsoluteItd (doubledOwn) * 1e6 << " us, decoded " << meanAbsoluteItd (doubledDecoded) * 1e6
                  << " us (mean error " << meanItdError (doubledDecoded, doubledOwn) * 1e6 << " us)\n";
    }

    TEST_F (MonitorDesign, SofaFilesOfOtherHeadsDecodeWithTheirOwnInterauralDifferences)
    {
        // The same heads as above, written as SOFA files by the tests (tests/make_sofa_files.py)
        // and read as a user's file is: the design follows each set.
        const struct
        {
            const char* file;
            double low, high; // the ITD's band (a doubled ITD is followed below 400 Hz only)
            // Upper limits for the mean errors over the horizontal directions, in seconds and dB.
            double itdLimit, ildLimit;
            double itdRatioTolerance; // of the decoded ITD's size to the set's
        } heads[] = {
            { "rigid_sphere.sofa", 50.0, 1500.0, 160e-6, 1.5, 0.25 },
            { "kemar_upper_hemisphere.sofa", 50.0, 1500.0, 175e-6, 4.2, 0.15 },
            { "kemar_doubled_itd.sofa", 50.0, 400.0, 200e-6, 4.5, 0.1 },
        };

        for (const auto& head : heads)
        {
            SCOPED_TRACE (head.file);
            const auto read = SofaReader::read (std::string (CORVANE_SOFA_FILES) + "/good/" + head.file);
            // Fatal, because the design and the measurements below need the set that was read.
            ASSERT_TRUE (read.ok) << read.error;
            const auto designed = BinauralDesigner::design (read.set, 48000.0);
            ASSERT_TRUE (designed.ok) << designed.error;
            ASSERT_TRUE (allFinite (designed.filters));

            const auto atRate = HrtfResampler (read.set.sampleRate, 48000.0).resample (read.set, 48000.0);
            const auto horizontal = directionsWhere (atRate, [] (double, double e)
                                                     { return std::abs (e) < 3.0; });
            // Defined inside the loop because the band comes from the head at hand. The 2 ms lag
            // limit is used for the three files alike, so that it also holds the doubled ITD.
            const auto measure = [&] (const HrtfSet& ears)
            {
                DecoderMeasures measures (ears.sampleRate, 2.0e-3, head.low, head.high);
                Interaural result;

                for (const int d : horizontal)
                {
                    result.itd.push_back (measures.itd (ears.response (d, HrtfSet::left), ears.response (d, HrtfSet::right), ears.taps));
                    result.ild.push_back (measures.ild (ears.response (d, HrtfSet::left), ears.response (d, HrtfSet::right), ears.taps));
                }

                return result;
            };

            const auto own = measure (atRate), decoded = measure (DecoderMeasures::decode (designed.filters, atRate));
            EXPECT_LE (meanItdError (decoded, own), head.itdLimit);
            EXPECT_LE (meanIldError (decoded, own), head.ildLimit);
            // The mean error by itself does not show whether the decode's ITDs are too small
            // throughout. A decode with no ITD at all would have an error equal to the set's mean
            // ITD, but a ratio of 0. A tolerance of 0.25 lets ratios from 0.75 to 1.25 pass.
            EXPECT_NEAR (meanAbsoluteItd (decoded) / meanAbsoluteItd (own), 1.0, head.itdRatioTolerance);
            std::cout << head.file << ": ITD " << meanAbsoluteItd (own) * 1e6 << " us, decoded " << meanAbsoluteItd (decoded) * 1e6
                      << " us, mean error " << meanItdError (decoded, own) * 1e6 << " us; ILD mean error " << meanIldError (decoded, own) << " dB\n";
        }
    }

    TEST_F (MonitorDesign, EverySetDecodesAsLoudAsTheBuiltInOne)
    {
        // The same heads measured 12 dB hotter, and at another rate: the same filters.
        auto hotter = kemar();

        // A factor of 4 is 12.04 dB. Being a power of two it changes only the exponent of a normal
        // float, so the scaling brings in no rounding and a difference in the filters comes from
        // how the design handles level.
        for (auto& sample : hotter.responses)
            sample *= 4.0f;

        const auto plain = BinauralDesigner::design (kemar(), 48000.0);
        const auto loud = BinauralDesigner::design (hotter, 48000.0);
        ASSERT_TRUE (plain.ok && loud.ok);
        // KEMAR itself is the level that sets are matched to, so its own gain has to be 1.
        EXPECT_NEAR (SetLevel::matchingGain (kemar(), SolidAngleWeights::compute (kemar().azimuth, kemar().elevation).weights), 1.0, 1.0e-12);
        double peak = 0.0, error = 0.0;

        for (size_t c = 0; c < 4; ++c)
        {
            for (size_t t = 0; t < plain.filters.taps[c].size(); ++t)
            {
                peak = std::max (peak, (double) std::abs (plain.filters.taps[c][t]));
                error = std::max (error, (double) std::abs (loud.filters.taps[c][t] - plain.filters.taps[c][t]));
            }
        }

        // 1e-5 of the peak is 100 dB below it. A design that let the set's level through would
        // miss by three times the peak.
        EXPECT_LT (error, 1.0e-5 * peak);
    }

    TEST_F (MonitorDesign, ASetThatIsNotItsOwnMirrorImageGetsEachEarsOwnFilters)
    {
        // KEMAR with a right ear 1 % louder: the left ear's filters are the mirror-image design's,
        // the right ear's those with Y negated, 1 % louder (and both brought back to the
        // built-in set's level, which the louder ear raised by half a percent).
        auto louder = kemar();

        // Scales the right ear in each direction by the same factor. The shape and timing of the
        // responses stay as they were, so the expected filters can be worked out from the
        // mirror-image design.
        for (int d = 0; d < louder.numDirections(); ++d)
            for (int t = 0; t < louder.taps; ++t)
                louder.response (d, HrtfSet::right)[t] *= 1.01f;

        const auto mirrorImage = BinauralDesigner::design (kemar(), 48000.0);
        const auto eachEar = BinauralDesigner::design (louder, 48000.0);
        ASSERT_TRUE (mirrorImage.ok && eachEar.ok);
        // Fatal, because the right ear's own filters are indexed below and are expected only in a
        // design that is not symmetric.
        ASSERT_FALSE (eachEar.filters.isSymmetric());
        ASSERT_EQ (eachEar.filters.right[0].size(), eachEar.filters.taps[0].size());

        const auto& expected = mirrorImage.filters.taps;
        const double level = SetLevel::matchingGain (louder, SolidAngleWeights::compute (louder.azimuth, louder.elevation).weights);
        // The level follows the mean power of the two ears: (1 + 1.0201) / 2 = 1.01005, its root
        // is 1.00501, and the gain is the inverse, about 0.99501. The left filters thus end up 0.5
        // % quieter and the right ones, after their 1 %, 0.5 % louder.
        EXPECT_NEAR (level, 1.0 / std::sqrt ((1.0 + 1.01 * 1.01) / 2.0), 1.0e-4);
        double peak = 0.0, leftError = 0.0, rightError = 0.0;

        for (size_t c = 0; c < 4; ++c)
        {
            // Mirroring left and right swaps the ears and turns over only the Y component, the one
            // that points sideways. W, X and Z are the same for both ears.
            const double sign = c == BinauralFilters::y ? -1.0 : 1.0;

            for (size_t t = 0; t < expected[c].size(); ++t)
            {
                peak = std::max (peak, (double) std::abs (expected[c][t]));
                leftError = std::max (leftError, std::abs (eachEar.filters.taps[c][t] - level * expected[c][t]));
                rightError = std::max (rightError, std::abs (eachEar.filters.right[c][t] - level * 1.01 * sign * expected[c][t]));
            }
        }

        EXPECT_LT (leftError, 1.0e-4 * peak);
        EXPECT_LT (rightError, 1.0e-4 * peak);
        std::cout << "left ear within " << leftError / peak << ", right ear within " << rightError / peak << " of the peak\n";
    }

    TEST_F (MonitorDesign, MirrorImagesAreFoundWithinTheirTolerances)
    {
        // Changes the right ear of a single direction, so the check has to look at each direction
        // and not at an average. A gain g leaves a difference of g - 1 times the response: 1.0001
        // gives 1e-4, or -80 dB, and 1.01 gives 1e-2, or -40 dB. The tolerance has to lie between
        // the two.
        const auto scaledRight = [] (float gain)
        {
            auto set = kemar();

            for (int t = 0; t < set.taps; ++t)
                set.response (100, HrtfSet::right)[t] *= gain;

            return set;
        };
        auto turned = kemar();

        // Moves each azimuth by whole turns, so the directions stay the same: 270 becomes -90 and
        // 30 becomes 750. Mirror partners are found only if angles are compared modulo 360
        // degrees.
        for (auto& a : turned.azimuth)
            a = a > 180.0 ? a - 360.0 : a + 720.0;

        // Symmetry needs both matching responses and matching directions. Without the direction at
        // 30 degrees, the one at 330 has no partner. The sphere on the lattice fails for the same
        // reason: the head is symmetric, but the lattice's points are not mirrored.
        const struct
        {
            const char* name;
            HrtfSet set;
            bool symmetric;
        } cases[] = {
            { "KEMAR", kemar(), true },
            { "azimuths given in other turns", turned, true },
            { "one direction 80 dB off", scaledRight (1.0001f), true },
            { "one direction 40 dB off", scaledRight (1.01f), false },
            { "a direction's mirror image missing", subset (kemar(), [] (double a, double e)
                                                            { return !(a == 30.0 && e == 0.0); }),
              false },
            { "rigid sphere on rings", RigidSphere {}.set (ringDirections(), 48000.0), true },
            { "rigid sphere on a Fibonacci lattice", RigidSphere {}.set (fibonacciDirections (800), 48000.0), false },
        };

        for (const auto& c : cases)
            EXPECT_EQ (MirrorSymmetry::isSymmetric (c.set), c.symmetric) << c.name;
    }

    TEST (MonitorDesignWeights, DirectionsShareTheSphereAndALoneOneClaimsNoGap)
    {
        // An even lattice: equal shares, all of the sphere covered.
        const auto lattice = SolidAngleWeights::compute (fibonacciDirections (800).azimuth, fibonacciDirections (800).elevation);
        EXPECT_FALSE (lattice.rings);
        EXPECT_NEAR (lattice.coverage, 1.0, 1.0e-9);
        const auto [least, most] = std::minmax_element (lattice.weights.begin(), lattice.weights.end());
        // An equal share is 1/800 = 0.00125, so the weights may lie between 0.001 and 0.0015.
        EXPECT_GT (*least, 0.8 / 800);
        EXPECT_LT (*most, 1.2 / 800);

        // The upper half of it and one direction at the bottom: that one gets its cap's share,
        // not the lower hemisphere.
        auto upper = subset (fibonacciDirections (800), [] (double, double e)
                             { return e > 0.0; });
        // Adds the lone direction straight down to the two angle lists, which are what the weights
        // are computed from. It goes last, so its weight is weights.back() below.
        upper.azimuth.push_back (0.0);
        upper.elevation.push_back (-90.0);
        const auto partial = SolidAngleWeights::compute (upper.azimuth, upper.elevation);
        const double radius = SolidAngleWeights::coverageRadius (upper.numDirections());
        // The share of a sphere inside a cap of angular radius r is (1 - cos r) / 2, with r in
        // radians. For a radius of 10 degrees that would be about 0.0076.
        const double cap = 0.5 * (1.0 - std::cos (radius));
        // Within the radius of the lattice's lowest row: at most a band that far below it.
        EXPECT_GT (partial.coverage, 0.5 + cap);
        // The band from the equator down to the radius has a share of sin (radius) / 2. Together
        // with the upper half and the cap this is the most that can be covered, as long as the gap
        // in between is not claimed.
        EXPECT_LT (partial.coverage, 0.5 * (1.0 + std::sin (radius)) + cap);
        // Weights are shares of the covered part and not of the whole sphere, hence the division
        // by the coverage.
        EXPECT_NEAR (partial.weights.back(), cap / partial.coverage, 0.1 * cap);

        // Rings: each ring's band to halfway between it and its neighbours.
        const std::vector<double> azimuth { 0, 120, 240, 0, 90, 180, 270, 0 }, elevation { -30, -30, -30, 10, 10, 10, 10, 90 };
        const auto rings = SolidAngleWeights::compute (azimuth, elevation);
        // Fatal, because the exact shares below hold only for directions recognised as rings.
        ASSERT_TRUE (rings.rings);
        // The lowest reaches as far below as it reaches above; the weights cover -50..90 degrees.
        const auto band = [] (double low, double high)
        { return (std::sin (high * pi / 180.0) - std::sin (low * pi / 180.0)) / (1.0 + std::sin (50.0 * pi / 180.0)); };
        // The ring at -30 meets the one at 10 halfway, at -10. It reaches 20 degrees up and so 20
        // down, to -50. Its band is 0.3354 of the covered part, and each of its three directions
        // gets 0.1118.
        EXPECT_NEAR (rings.weights[0], band (-50, -10) / 3, 1.0e-12);
        // From -10 to 50, halfway to the pole: 0.5321 of the covered part, shared by four
        // directions at 0.1330 each.
        EXPECT_NEAR (rings.weights[3], band (-10, 50) / 4, 1.0e-12);
        // The single direction at the pole takes the whole band above 50 degrees, 0.1325. The
        // three bands together add up to 1.
        EXPECT_NEAR (rings.weights[7], band (50, 90), 1.0e-12);
    }

    TEST (MonitorDesignResampler, RatesGiveTheirFractionsAndASineStaysASine)
    {
        // The expected factors are the two rates divided by their greatest common divisor. For
        // 44100 to 48000 that is 300, which gives 160 up and 147 down.
        const struct
        {
            double from, to;
            int up, down;
        } rates[] = { { 44100, 48000, 160, 147 }, { 48000, 44100, 147, 160 }, { 44100, 88200, 2, 1 }, { 44100, 96000, 320, 147 }, { 44100, 192000, 640, 147 }, { 96000, 8000, 1, 12 }, { 48000, 48000, 1, 1 } };

        for (const auto& r : rates)
        {
            const HrtfResampler resampler (r.from, r.to);
            EXPECT_EQ (resampler.up(), r.up) << r.from << " to " << r.to;
            EXPECT_EQ (resampler.down(), r.down) << r.from << " to " << r.to;
        }

        // A rate that is not a whole number gets the nearest fraction of bounded terms.
        const HrtfResampler odd (44100.0, 47999.5);
        EXPECT_LE (std::max (odd.up(), odd.down()), HrtfResampler::maxFactor);
        // The exact ratio is 95999 / 88200 in lowest terms. The neighbouring 160 / 147 is off by
        // about 1.1e-5 and would fail here, so the odd rate has to get a fraction of its own.
        EXPECT_NEAR ((double) odd.up() / odd.down(), 47999.5 / 44100.0, 1.0e-6);

        // 1 kHz at 44.1 kHz is 1 kHz at 48 kHz, away from the ends.
        const HrtfResampler up (44100.0, 48000.0);
        std::vector<float> sine (2000);

        for (size_t i = 0; i < sine.size(); ++i)
            sine[i] = (float) std::sin (2.0 * pi * 1000.0 * (double) i / 44100.0);

        const int length = up.outputLength ((int) sine.size());
        EXPECT_EQ (length, 2177); // ceil (2000 * 160 / 147)
        std::vector<double> out ((size_t) length);
        up.process (sine.data(), (int) sine.size(), out.data(), length);
        double error = 0.0;

        // Leaves out 200 samples at each end, where the resampling filter reaches past the input.
        // The expected sine starts at the same phase, so gain and delay are checked too: a shift
        // of one output sample would turn 1 kHz by 0.13 radians and give an error of about 0.13.
        for (int i = 200; i < length - 200; ++i)
            error = std::max (error, std::abs (out[(size_t) i] - std::sin (2.0 * pi * 1000.0 * i / 48000.0)));

        EXPECT_LT (error, 1.0e-3);
    }

    TEST_F (MonitorDesign, OtherRatesGetFiltersOfTheirOwn)
    {
        for (const double rate : { 8000.0, 22050.0, 32000.0, 192000.0 })
        {
            SCOPED_TRACE (rate);
            const auto designed = BinauralDesigner::design (kemar(), rate);
            ASSERT_TRUE (designed.ok) << designed.error;
            ASSERT_TRUE (allFinite (designed.filters));
            // As long in time as at 48 or 96 kHz.
            EXPECT_EQ (designed.filters.length(), rate > 96000.0 ? 2048 : 512);
            // A latency of 0.75 ms rounded to whole samples: 6 at 8 kHz, 17 at 22.05 kHz (from
            // 16.54), 24 at 32 kHz and 144 at 192 kHz.
            EXPECT_EQ (designed.filters.latency, (int) std::nearbyint (0.75e-3 * rate));

            const auto atRate = HrtfResampler (kemar().sampleRate, rate).resample (kemar(), rate);
            const auto horizontal = ringsOf (atRate, { 0.0 });
            const auto decoded = measureInteraural (DecoderMeasures::decode (designed.filters, atRate), horizontal);
            const auto own = measureInteraural (atRate, horizontal);
            EXPECT_LE (meanItdError (decoded, own), 150e-6);
            EXPECT_LE (meanIldError (decoded, own), 4.0);
            std::cout << rate << " Hz: horizontal ITD error " << meanItdError (decoded, own) * 1e6 << " us, ILD error "
                      << meanIldError (decoded, own) << " dB\n";
        }
    }

    TEST_F (MonitorDesign, SetsThatCannotBeDesignedFromAreRefusedWithAReason)
    {
        // Applies one change to a fresh copy of KEMAR, so that each case is wrong in a single
        // respect and the shared set stays as it is.
        const auto changed = [] (const std::function<void (HrtfSet&)>& change)
        {
            auto set = kemar();
            change (set);
            return set;
        };
        const float nan = std::numeric_limits<float>::quiet_NaN();

        const struct
        {
            const char* name;
            HrtfSet set;
            double rate;
            // A piece of the expected message and not the whole of it. Rewording these words in
            // the designer breaks the test, while the text around them can change.
            const char* reason;
        } cases[] = {
            { "five directions", subset (kemar(), [] (double a, double e)
                                         { return e == 0.0 && a < 25.0; }),
              48000.0,
              "at least 6" },
            { "no taps", changed ([] (HrtfSet& s)
                                  { s.taps = 0; s.responses.clear(); }),
              48000.0,
              "no responses" },
            { "responses of the wrong size", changed ([] (HrtfSet& s)
                                                      { s.responses.pop_back(); }),
              48000.0,
              "do not match" },
            { "a NaN in a response", changed ([&] (HrtfSet& s)
                                              { s.responses[1234] = nan; }),
              48000.0,
              "not a finite number" },
            { "an infinite azimuth", changed ([] (HrtfSet& s)
                                              { s.azimuth[3] = std::numeric_limits<double>::infinity(); }),
              48000.0,
              "not a number" },
            { "an elevation of 91 degrees", changed ([] (HrtfSet& s)
                                                     { s.elevation[3] = 91.0; }),
              48000.0,
              "outside -90 to 90" },
            { "silence", changed ([] (HrtfSet& s)
                                  { std::fill (s.responses.begin(), s.responses.end(), 0.0f); }),
              48000.0,
              "silent" },
            { "a set at 4 kHz", changed ([] (HrtfSet& s)
                                         { s.sampleRate = 4000.0; }),
              48000.0,
              "outside 8 kHz to 768 kHz" },
            { "a target rate of 1 MHz", kemar(), 1.0e6, "from 8 kHz to 768 kHz" },
            { "a target rate that is not a number", kemar(), std::numeric_limits<double>::quiet_NaN(), "from 8 kHz to 768 kHz" },
        };

        for (const auto& c : cases)
        {
            const auto result = BinauralDesigner::design (c.set, c.rate);
            EXPECT_FALSE (result.ok) << c.name;
            // Matching the reason makes sure the set was refused for the fault put into it, and
            // not by some other check that came first.
            EXPECT_NE (result.error.find (c.reason), std::string::npos) << c.name << ": " << result.error;
            // The reason has to stay on a single line.
            EXPECT_EQ (result.error.find ('\n'), std::string::npos) << c.name;
            // A refusal must not hand back partly built filters: the length has to be 0.
            EXPECT_EQ (result.filters.length(), 0) << c.name;
        }
    }

    TEST_F (MonitorDesign, ACancelledDesignStopsWithoutFilters)
    {
        // Set before the call, so the outcome does not depend on timing between threads. A
        // cancelled design reports itself like a refused one, with ok false, no filters and an
        // error text.
        const std::atomic<bool> cancel { true };
        const auto result = BinauralDesigner::design (kemar(), 48000.0, &cancel);
        EXPECT_FALSE (result.ok);
        EXPECT_EQ (result.filters.length(), 0);
        EXPECT_FALSE (result.error.empty());
    }

} // namespace
} // namespace corvane::monitor::test
