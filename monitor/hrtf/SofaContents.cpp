// Corvane - first-order ambisonic panner
// Copyright (C) 2026 Kestrune
// SPDX-License-Identifier: GPL-3.0-or-later

#include "monitor/hrtf/SofaContents.h"

#include "monitor/hrtf/DisplayText.h"
#include "monitor/hrtf/SofaLimits.h"

#include <mysofa.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <numeric>
#include <string_view>

namespace corvane::monitor
{

namespace
{
    using Result = SofaReader::Result;

    // Turns the contents of an opened SOFA file into an HRTF set, or into a sentence that says why
    // it cannot be used. The conversion checks what the file claims to be, then its dimensions,
    // array sizes, rate, positions, delays and sample values, and builds the set only after that.
    // The order matters: later loops index the arrays with no bounds tests of their own and rely
    // on the earlier size checks. Repeated directions are dropped, and delays are written into the
    // responses as leading zeros.
    constexpr double pi = 3.14159265358979323846;
    constexpr double degreesPerRadian = 180.0 / pi;

    // Fills in only the error; ok is set in one place, at the end of toSet.
    Result refuse (std::string why)
    {
        Result result;
        result.error = std::move (why);
        return result;
    }

    /** A value from the file, quoted in a refusal: one short clean line. */
    std::string quoted (std::string_view text)
    {
        return DisplayText::oneLine (text, 40);
    }

    // Zero takes the plural: "0 receivers", "1 receiver", "2 receivers".
    std::string count (std::uint64_t n, const char* singular, const char* plural)
    {
        return std::to_string (n) + " " + (n == 1 ? singular : plural);
    }

    // std::to_string writes six decimals, so 48000 arrives as "48000.000000" and leaves as
    // "48000", and 0.5 leaves as "0.5". The search for a point keeps the zeros of a text without
    // one from being stripped.
    std::string number (double value)
    {
        auto text = std::to_string (value);

        if (text.find ('.') != std::string::npos)
        {
            while (text.back() == '0')
                text.pop_back();

            if (text.back() == '.')
                text.pop_back();
        }

        return text;
    }

    /** The attribute's value ("" for one without), or nullptr when there is none. */
    const char* findAttribute (const MYSOFA_ATTRIBUTE* attributes, const char* name) noexcept
    {
        // The first attribute of that name wins. The text belongs to the list and is not copied.
        for (auto* attribute = attributes; attribute != nullptr; attribute = attribute->next)
            if (attribute->name != nullptr && std::strcmp (attribute->name, name) == 0)
                return attribute->value != nullptr ? attribute->value : "";

        return nullptr;
    }

    // The result looks into the caller's characters, so it lasts no longer than they do. Only
    // spaces and tabs go.
    std::string_view trimmed (std::string_view text) noexcept
    {
        while (!text.empty() && (text.front() == ' ' || text.front() == '\t'))
            text.remove_prefix (1);

        while (!text.empty() && (text.back() == ' ' || text.back() == '\t'))
            text.remove_suffix (1);

        return text;
    }

    // Folds A to Z by hand, so the result does not depend on the locale; other bytes must match
    // exactly.
    bool sameIgnoringCase (std::string_view a, std::string_view b) noexcept
    {
        if (a.size() != b.size())
            return false;

        for (std::size_t i = 0; i < a.size(); ++i)
        {
            auto lower = [] (char c)
            { return c >= 'A' && c <= 'Z' ? (char) (c - 'A' + 'a') : c; };

            if (lower (a[i]) != lower (b[i]))
                return false;
        }

        return true;
    }

    /** An array's dimension names, where the file gives them, are those expected. */
    bool hasDimensions (const MYSOFA_ARRAY& array, std::initializer_list<const char*> accepted) noexcept
    {
        const char* names = findAttribute (array.attributes, "DIMENSION_LIST");

        // A missing list is accepted, since the callers check the element count as well.
        if (names == nullptr)
            return true;

        for (auto* expected : accepted)
            if (std::strcmp (names, expected) == 0)
                return true;

        return false;
    }

    bool isDegree (std::string_view unit) noexcept
    {
        unit = trimmed (unit);
        return sameIgnoringCase (unit, "degree") || sameIgnoringCase (unit, "degrees") || sameIgnoringCase (unit, "deg");
    }

    /** Whether spherical positions' units put azimuth and elevation in degrees (absent: yes). */
    bool inDegrees (const char* units) noexcept
    {
        // Blank units count as absent ones do.
        if (units == nullptr || trimmed (units).empty())
            return true;

        const std::string_view text (units);
        const auto first = text.find (',');

        // Two commas are required, as in "degree, degree, metre". The third unit is not looked at,
        // because the distance is not used; "degree, radian, metre" is refused.
        if (first == std::string_view::npos)
            return false;

        const auto second = text.find (',', first + 1);

        if (second == std::string_view::npos)
            return false;

        return isDegree (text.substr (0, first)) && isDegree (text.substr (first + 1, second - first - 1));
    }

    // Either error is set, and the angles must not be used, or both vectors hold one entry in
    // degrees per direction, in the file's order.
    struct Directions
    {
        std::vector<double> azimuth, elevation;
        std::string error;
    };

    // Reads three values per direction without testing the array's length; the caller must have
    // checked that it holds directions * 3.
    Directions readDirections (const MYSOFA_ARRAY& positions, unsigned directions)
    {
        Directions result;
        const char* type = findAttribute (positions.attributes, "Type");
        const bool cartesian = type != nullptr && sameIgnoringCase (trimmed (type), "cartesian");

        // A missing or blank type falls through and is read as spherical.
        if (type != nullptr && !trimmed (type).empty() && !cartesian && !sameIgnoringCase (trimmed (type), "spherical"))
        {
            result.error = "This file gives its source positions as \"" + quoted (type) + "\"; Corvane Monitor reads spherical or cartesian ones.";
            return result;
        }

        // Cartesian units need no check: a scale common to the three axes leaves the angles as
        // they are. In the refusal the attribute surely exists, as absent units pass inDegrees.
        if (!cartesian && !inDegrees (findAttribute (positions.attributes, "Units")))
        {
            result.error = "This file gives its source directions in \"" + quoted (findAttribute (positions.attributes, "Units")) + "\"; Corvane Monitor reads them in degrees.";
            return result;
        }

        result.azimuth.resize (directions);
        result.elevation.resize (directions);

        for (unsigned d = 0; d < directions; ++d)
        {
            // Azimuth, elevation and distance, or x, y and z. A spherical distance must be finite
            // too, though it is not used after that.
            const double a = positions.values[d * 3], b = positions.values[d * 3 + 1], c = positions.values[d * 3 + 2];

            if (!std::isfinite (a) || !std::isfinite (b) || !std::isfinite (c))
            {
                result.error = "This file's source positions are not all numbers.";
                return result;
            }

            if (cartesian)
            {
                const double horizontal = std::hypot (a, b);

                // With all three at zero atan2 would still return angles, and the source would
                // silently land straight ahead.
                if (horizontal == 0.0 && c == 0.0)
                {
                    result.error = "This file puts a source at the centre of the head, where it has no direction.";
                    return result;
                }

                // (1, 1, 0) gives azimuth 45 and elevation 0; (0, 0, 1) gives elevation 90. The
                // azimuth comes out within -180 to 180 here, while a spherical one is kept as the
                // file has it, so 270 stays 270.
                result.azimuth[d] = std::atan2 (b, a) * degreesPerRadian;
                result.elevation[d] = std::atan2 (c, horizontal) * degreesPerRadian;
            }
            else
            {
                // Rounding in the file may take the poles a little beyond 90 degrees.
                if (std::abs (b) > 90.001)
                {
                    result.error = "This file gives elevations beyond 90 degrees up or down (" + number (b) + ").";
                    return result;
                }

                result.azimuth[d] = a;
                // 90.0005 passes the test above and becomes 90, so the set never holds an
                // elevation beyond the poles.
                result.elevation[d] = std::clamp (b, -90.0, 90.0);
            }
        }

        return result;
    }

    /** Which directions to keep: all but those that repeat an earlier one. */
    std::vector<bool> firstOfEachDirection (const Directions& directions)
    {
        // Compares points on the unit sphere instead of angles, so that azimuths 0 and 360 count
        // as the same, and so do all azimuths at a pole.
        const auto n = directions.azimuth.size();
        std::vector<double> x (n), y (n), z (n);

        for (std::size_t d = 0; d < n; ++d)
        {
            const double a = directions.azimuth[d] / degreesPerRadian, e = directions.elevation[d] / degreesPerRadian;
            x[d] = std::cos (e) * std::cos (a);
            y[d] = std::cos (e) * std::sin (a);
            z[d] = std::sin (e);
        }

        // Directions closer than this (about two thousandths of a degree) are the same one.
        constexpr double tolerance = 3.0e-5;
        std::vector<std::size_t> byHeight (n);
        std::iota (byHeight.begin(), byHeight.end(), std::size_t { 0 });
        // Ties in height go by index, which gives a strict order and the same result on each run.
        std::sort (byHeight.begin(), byHeight.end(), [&] (std::size_t p, std::size_t q)
                   { return z[p] < z[q] || (z[p] == z[q] && p < q); });

        std::vector<bool> keep (n, true);

        for (std::size_t i = 0; i < n; ++i)
        {
            const auto p = byHeight[i];

            // Two points within the tolerance differ in height by no more than it, so the scan can
            // stop at the first one that is higher. This avoids comparing each pair in the set.
            for (std::size_t j = i + 1; j < n && z[byHeight[j]] - z[p] <= tolerance; ++j)
            {
                const auto q = byHeight[j];
                const double dx = x[p] - x[q], dy = y[p] - y[q], dz = z[p] - z[q];

                // The larger index is the later one in the file, so the earlier of the two
                // survives whichever comes first by height.
                if (dx * dx + dy * dy + dz * dz <= tolerance * tolerance)
                    keep[std::max (p, q)] = false;
            }
        }

        return keep;
    }

    // Tries the title, then the database and listener names, then the file's name, and ends with a
    // fixed text, so the name is never empty.
    std::string nameFor (const MYSOFA_ATTRIBUTE* attributes, const std::string& fileName)
    {
        auto clean = [] (const char* text)
        { return text == nullptr ? std::string() : DisplayText::oneLine (text, sofaLimits::maxNameLength); };

        auto name = clean (findAttribute (attributes, "Title"));

        if (name.empty())
        {
            const auto database = clean (findAttribute (attributes, "DatabaseName"));
            const auto listener = clean (findAttribute (attributes, "ListenerShortName"));
            // With both parts empty this passes a lone space; the file's name is tried only if
            // oneLine reduces that to nothing.
            name = DisplayText::oneLine (database + " " + listener, sofaLimits::maxNameLength);
        }

        if (name.empty())
            name = DisplayText::oneLine (fileName, sofaLimits::maxNameLength);

        return name.empty() ? std::string ("SOFA set") : name;
    }
} // namespace

SofaReader::Result SofaContents::toSet (const MYSOFA_HRTF& sofa, const std::string& fileName)
{
    // What the file is.
    const char* conventions = findAttribute (sofa.attributes, "Conventions");

    // Compared exactly, without trimming or folding case, unlike the data type and the units
    // further down.
    if (conventions == nullptr || std::strcmp (conventions, "SOFA") != 0)
        return refuse ("This is an HDF5 file, but not a SOFA file.");

    const char* convention = findAttribute (sofa.attributes, "SOFAConventions");

    if (convention == nullptr || trimmed (convention).empty())
        return refuse ("This SOFA file does not say what it holds; Corvane Monitor reads SimpleFreeFieldHRIR sets.");

    if (std::strcmp (convention, "SimpleFreeFieldHRIR") != 0)
        return refuse ("This file holds " + quoted (convention) + " responses; Corvane Monitor reads SimpleFreeFieldHRIR sets.");

    const char* dataType = findAttribute (sofa.attributes, "DataType");

    // An absent or blank data type is let through; only one that names something other than FIR is
    // refused.
    if (dataType != nullptr && !trimmed (dataType).empty() && !sameIgnoringCase (trimmed (dataType), "FIR"))
        return refuse ("This file holds " + quoted (dataType) + " data; Corvane Monitor reads impulse responses (FIR).");

    // Its dimensions, before anything of their size is made.
    const std::uint64_t directions = sofa.M, ears = sofa.R, taps = sofa.N;

    if (ears != 2)
        return refuse ("This file holds responses for " + count (ears, "receiver", "receivers") + "; an HRTF set has two, one for each ear.");

    if (directions == 0 || taps == 0)
        return refuse ("This file holds no responses.");

    // The two single limits are tested before the product, so the 64-bit product cannot wrap even
    // when the file declares huge dimensions.
    if (directions > (std::uint64_t) sofaLimits::maxDirections || taps > (std::uint64_t) sofaLimits::maxTaps || directions * ears * taps > (std::uint64_t) sofaLimits::maxSamples)
        return refuse ("This file declares " + count (directions, "direction", "directions") + " of " + count (taps, "tap", "taps") + ", more than Corvane Monitor reads (at most " + std::to_string (sofaLimits::maxDirections) + " directions, " + std::to_string (sofaLimits::maxTaps) + " taps and 16 million samples).");

    // Counts directions as declared; the same minimum is applied again once repeats are gone.
    if (directions < (std::uint64_t) sofaLimits::minDirections)
        return refuse ("This file holds only " + count (directions, "direction", "directions") + "; an HRTF set needs at least " + std::to_string (sofaLimits::minDirections) + ".");

    const auto samples = directions * ears * taps;

    // From here on the responses are known to hold a float for each direction, ear and tap, which
    // the scan and the copy below rely on.
    if (sofa.DataIR.values == nullptr || sofa.DataIR.elements != samples || !hasDimensions (sofa.DataIR, { "M,R,N" }))
        return refuse ("This file's responses do not match its dimensions (" + std::to_string (directions) + " x 2 x " + std::to_string (taps) + ").");

    // One sample rate, in hertz.
    const auto& rate = sofa.DataSamplingRate;

    if (rate.values == nullptr || rate.elements == 0)
        return refuse ("This file does not give its sample rate.");

    // One value is needed because the set has a single rate for all its responses.
    if (rate.elements != 1 || !hasDimensions (rate, { "I" }))
        return refuse ("This file gives a sample rate for each measurement; Corvane Monitor reads sets with one.");

    if (const char* units = findAttribute (rate.attributes, "Units"); units != nullptr && !trimmed (units).empty() && !sameIgnoringCase (trimmed (units), "hertz") && !sameIgnoringCase (trimmed (units), "hz"))
        return refuse ("This file gives its sample rate in \"" + quoted (units) + "\"; Corvane Monitor reads it in hertz.");

    const double sampleRate = rate.values[0];

    // Written as a negated range so that NaN, which fails both comparisons, is refused too. The
    // message then avoids printing a value that is not finite.
    if (!(sampleRate >= sofaLimits::minSampleRate && sampleRate <= sofaLimits::maxSampleRate))
        return refuse ("This file's sample rate (" + (std::isfinite (sampleRate) ? number (sampleRate) + " Hz" : std::string ("not a number")) + ") is outside the 8 kHz to 768 kHz that Corvane Monitor reads.");

    // Directions.
    const auto& positions = sofa.SourcePosition;

    if (positions.values == nullptr || positions.elements != directions * 3 || !hasDimensions (positions, { "M,C", "I,C" }))
        return refuse ("This file's source positions do not match its " + count (directions, "direction", "directions") + ".");

    auto parsedDirections = readDirections (positions, (unsigned) directions);

    if (!parsedDirections.error.empty())
        return refuse (parsedDirections.error);

    // Delays, in whole samples within the taps: per ear, or per direction and ear.
    const auto& delay = sofa.DataDelay;
    // An absent or empty delay array means no delay at all, not an error.
    const bool delayed = delay.values != nullptr && delay.elements > 0;
    // For 710 directions, 2 values are one delay per ear and 1420 are one per direction and ear;
    // other counts are refused.
    const bool delayPerDirection = delayed && delay.elements == directions * ears;

    if (delayed)
    {
        if ((delay.elements != ears && !delayPerDirection) || !hasDimensions (delay, { "I,R", "M,R" }))
            return refuse ("This file's delays do not match its dimensions.");

        for (unsigned i = 0; i < delay.elements; ++i)
        {
            const double value = delay.values[i];

            if (!std::isfinite (value) || value < 0.0)
                return refuse ("This file's delays are not all positive numbers.");

            // Allows for rounding in the file: 12.0004 is taken as 12, while 12.5 is refused,
            // since the copy below can only shift by whole samples.
            if (std::abs (value - std::round (value)) > 1.0e-3)
                return refuse ("This file's delays are not whole samples (" + number (value) + "); Corvane Monitor reads sets whose delays are.");

            // Keeps the shift below taps, so that the copy's length, taps - shift, is at least 1
            // and cannot wrap.
            if (std::round (value) >= (double) taps)
                return refuse ("This file's delays reach " + number (std::round (value)) + " samples, beyond its " + count (taps, "tap", "taps") + ".");
        }
    }

    // The responses themselves.
    const float* ir = sofa.DataIR.values;
    bool heard = false;

    for (std::uint64_t i = 0; i < samples; ++i)
    {
        if (!std::isfinite (ir[i]))
            return refuse ("This file's responses hold values that are not numbers (NaN or infinite); the file may be damaged.");

        // One sample other than zero anywhere is enough; single silent directions are allowed.
        heard = heard || ir[i] != 0.0f;
    }

    if (!heard)
        return refuse ("This file's responses are all silent.");

    const auto keep = firstOfEachDirection (parsedDirections);
    const auto kept = (std::uint64_t) std::count (keep.begin(), keep.end(), true);

    // Repeats may have made up the declared number, so the minimum is tested on what is left.
    if (kept < (std::uint64_t) sofaLimits::minDirections)
        return refuse ("This file holds only " + count (kept, "distinct direction", "distinct directions") + "; an HRTF set needs at least " + std::to_string (sofaLimits::minDirections) + ".");

    Result result;
    auto& set = result.set;
    set.sampleRate = sampleRate;
    set.taps = (int) taps;
    set.azimuth.reserve (kept);
    set.elevation.reserve (kept);
    // Zeros matter here: the copy below skips the samples before each delay and leaves them as
    // they are.
    set.responses.assign (kept * ears * taps, 0.0f);

    // Position in the set, which falls behind d as repeats are skipped. It moves in step with the
    // angles pushed below, so angles and responses stay paired.
    int out = 0;

    for (unsigned d = 0; d < directions; ++d)
    {
        if (!keep[d])
            continue;

        set.azimuth.push_back (parsedDirections.azimuth[d]);
        set.elevation.push_back (parsedDirections.elevation[d]);

        for (int ear = 0; ear < 2; ++ear)
        {
            // The values passed the whole-sample test only to within 0.001, so they are rounded
            // again; a plain cast would turn 11.9996 into 11.
            const auto shift = delayed ? (std::size_t) std::round (delay.values[delayPerDirection ? d * 2 + (unsigned) ear : (unsigned) ear]) : std::size_t { 0 };
            const float* from = ir + ((std::size_t) d * 2 + (std::size_t) ear) * taps;
            // With 256 taps and a delay of 10, the first 246 samples go to positions 10 to 255.
            // The last 10 are cut, so the response keeps its length.
            std::copy (from, from + (taps - shift), set.response (out, ear) + shift);
        }

        ++out;
    }

    set.name = nameFor (sofa.attributes, fileName);
    result.ok = true;
    return result;
}

} // namespace corvane::monitor
