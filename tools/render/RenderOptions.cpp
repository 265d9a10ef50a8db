// Corvane - first-order ambisonic panner
// Copyright (C) 2026 Kestrune
// SPDX-License-Identifier: GPL-3.0-or-later

#include "RenderOptions.h"

#include "OutputFormat.h"

#include <cctype>
#include <charconv>
#include <cmath>

namespace corvane::render
{

bool parseNumber (const juce::String& text, double& result)
{
    // Decimal notation only, so that "0x10" or "inf" are refused rather than read as numbers;
    // from_chars reads it the same whatever the locale.
    auto utf8 = text.trim().toStdString();

    const auto isDecimal = [&utf8]
    {
        size_t i = !utf8.empty() && (utf8[0] == '-' || utf8[0] == '+') ? 1 : 0;
        bool digits = false;

        for (bool point = false; i < utf8.size(); ++i)
        {
            if (std::isdigit ((unsigned char) utf8[i]))
                digits = true;
            else if (utf8[i] == '.' && !point)
                point = true;
            else
                break;
        }

        if (digits && i < utf8.size() && (utf8[i] == 'e' || utf8[i] == 'E'))
        {
            if (++i < utf8.size() && (utf8[i] == '+' || utf8[i] == '-'))
                ++i;

            if (i >= utf8.size())
                return false;

            while (i < utf8.size() && std::isdigit ((unsigned char) utf8[i]))
                ++i;
        }

        return digits && i == utf8.size();
    };

    if (!isDecimal())
        return false;

    if (utf8[0] == '+')
        utf8.erase (0, 1);

    double value = 0.0;
    const auto* end = utf8.data() + utf8.size();
    const auto [last, problem] = std::from_chars (utf8.data(), end, value);

    if (problem != std::errc() || last != end || !std::isfinite (value))
        return false;

    result = value;
    return true;
}

namespace
{
    bool parseSwitch (const juce::String& text, bool& result)
    {
        const bool on = text.equalsIgnoreCase ("1") || text.equalsIgnoreCase ("true") || text.equalsIgnoreCase ("yes") || text.equalsIgnoreCase ("on");
        const bool off = text.equalsIgnoreCase ("0") || text.equalsIgnoreCase ("false") || text.equalsIgnoreCase ("no") || text.equalsIgnoreCase ("off");

        if (on || off)
            result = on;

        return on || off;
    }

    struct NumberOption
    {
        const char* name;
        double RenderOptions::*field;
        double minimum, maximum;
        const char* unit;
    };

    const NumberOption numberOptions[] {
        { "--azimuth", &RenderOptions::azimuthDegrees, -180.0, 180.0, "degrees" },
        { "--elevation", &RenderOptions::elevationDegrees, -90.0, 90.0, "degrees" },
        { "--distance", &RenderOptions::distanceMetres, 0.0, 4.0, "metres" },
        { "--width", &RenderOptions::widthPercent, 0.0, 100.0, "percent" },
        { "--gain", &RenderOptions::gainDecibels, -90.0, 10.0, "dB" },
        { "--head-yaw", &RenderOptions::headYawDegrees, -180.0, 180.0, "degrees" },
    };

    juce::String formatLimit (double value)
    {
        return juce::String (value, value == std::floor (value) ? 0 : 2);
    }
} // namespace

ParsedOptions parseRenderOptions (const juce::StringArray& arguments)
{
    ParsedOptions parsed;
    auto& options = parsed.options;
    bool haveInput = false;

    for (int i = 0; i < arguments.size(); ++i)
    {
        auto argument = arguments[i];
        juce::String value;
        bool hasInlineValue = false;

        if (argument.startsWith ("--") && argument.contains ("="))
        {
            value = argument.fromFirstOccurrenceOf ("=", false, false);
            argument = argument.upToFirstOccurrenceOf ("=", false, false);
            hasInlineValue = true;
        }

        // Fetches the option's value, from "--name=value" or from the next argument.
        auto takeValue = [&]() -> bool
        {
            if (hasInlineValue)
                return true;

            if (i + 1 >= arguments.size())
            {
                parsed.error = argument + " needs a value";
                return false;
            }

            value = arguments[++i];
            return true;
        };

        if (argument == "-h" || argument == "--help" || argument == "--no-progress")
        {
            if (hasInlineValue)
            {
                parsed.error = argument + " takes no value (got '" + value + "')";
                return parsed;
            }

            if (argument == "--no-progress")
                options.showProgress = false;
            else
                options.showHelp = true;

            continue;
        }

        if (argument == "--binaural")
        {
            // A script may spell the switch out: --binaural=0 turns it off.
            if (!hasInlineValue)
                options.binaural = true;
            else if (!parseSwitch (value, options.binaural))
            {
                parsed.error = "--binaural=VALUE takes 1 or 0 (true or false, yes or no, on or off), not '" + value + "'";
                return parsed;
            }

            continue;
        }

        bool matched = false;

        for (const auto& option : numberOptions)
        {
            if (argument != option.name)
                continue;

            matched = true;

            if (!takeValue())
                return parsed;

            double number = 0.0;

            if (!parseNumber (value, number))
            {
                parsed.error = argument + " needs a decimal number, not '" + value + "'";
                return parsed;
            }

            if (number < option.minimum || number > option.maximum)
            {
                parsed.error = argument + " must be between " + formatLimit (option.minimum) + " and " + formatLimit (option.maximum) + " " + option.unit + " (got " + value.trim() + ")";
                return parsed;
            }

            options.*(option.field) = number;
        }

        if (matched)
            continue;

        if (argument == "--format")
        {
            if (!takeValue())
                return parsed;

            if (value.equalsIgnoreCase ("ambix"))
                options.outputConfig = 1;
            else if (value.equalsIgnoreCase ("fuma"))
                options.outputConfig = 0;
            else
            {
                parsed.error = "--format must be ambix or fuma (got '" + value + "')";
                return parsed;
            }
        }
        else if (argument == "--attenuation")
        {
            if (!takeValue())
                return parsed;

            double number = 0.0;

            if (value.equalsIgnoreCase ("off"))
                options.attenuation = 0;
            else if (parseNumber (value, number) && number == std::floor (number) && number >= 1 && number <= 5)
                options.attenuation = (int) number;
            else
            {
                parsed.error = "--attenuation must be off or a whole number from 1 to 5 (got '" + value + "')";
                return parsed;
            }
        }
        else if (argument == "--block-size")
        {
            if (!takeValue())
                return parsed;

            double number = 0.0;

            if (!parseNumber (value, number) || number != std::floor (number) || number < 1 || number > 8192)
            {
                parsed.error = "--block-size must be a whole number from 1 to 8192 samples (got '" + value + "')";
                return parsed;
            }

            options.blockSize = (int) number;
        }
        else if (argument == "--bits")
        {
            if (!takeValue())
                return parsed;

            if (value == "32" || value.equalsIgnoreCase ("float"))
                options.bitsPerSample = 32;
            else if (value == "24" || value == "16")
                options.bitsPerSample = value.getIntValue();
            else
            {
                parsed.error = "--bits must be 16, 24 or 32 (float) (got '" + value + "')";
                return parsed;
            }
        }
        else if (argument == "--automation" || argument == "-a")
        {
            if (!takeValue())
                return parsed;

            options.automation = juce::File::getCurrentWorkingDirectory().getChildFile (value);
        }
        else if (argument == "--hrtf")
        {
            if (!takeValue())
                return parsed;

            options.hrtf = juce::File::getCurrentWorkingDirectory().getChildFile (value);
        }
        else if (argument == "--output" || argument == "-o")
        {
            if (!takeValue())
                return parsed;

            options.output = juce::File::getCurrentWorkingDirectory().getChildFile (value);
        }
        else if (argument.startsWith ("-") && argument != "-")
        {
            parsed.error = "unknown option " + argument.quoted() + " (see --help)";
            return parsed;
        }
        else if (haveInput)
        {
            parsed.error = "more than one input file given: " + argument.quoted();
            return parsed;
        }
        else
        {
            options.input = juce::File::getCurrentWorkingDirectory().getChildFile (argument);
            haveInput = true;
        }
    }

    if (options.headYawDegrees != 0.0 && !options.binaural)
    {
        parsed.error = "--head-yaw turns the listener's head, which only --binaural has";
        return parsed;
    }

    if (options.hrtf != juce::File() && !options.binaural)
    {
        parsed.error = "--hrtf chooses the headphones' HRTF set, which only --binaural has";
        return parsed;
    }

    // A folder given as the output is named as one when the render checks where it writes.
    OutputFormat format;

    if (!options.output.isDirectory())
        OutputFormat::choose (options.output, options.bitsPerSample, format, parsed.error);

    return parsed;
}

juce::String getUsageText()
{
    return "Usage: corvane-render [options] [input] [-o output.wav]\n"
           "\n"
           "Pans a mono or stereo WAV, AIFF or FLAC file through Corvane into a 4-channel\n"
           "first-order B-format file at the input's sample rate, or with --binaural into\n"
           "stereo for headphones through Corvane Monitor. Without an input it renders a\n"
           "built-in demo: noise bursts circling the listener.\n"
           "\n"
           "Options (in the editor's units; numbers in decimal):\n"
           "  --azimuth DEG        -180..180, 0 is front, +90 right       (default 0)\n"
           "  --elevation DEG      -90..90                                (default 0)\n"
           "  --distance M         0..4 metres; closer than 1 m the source (default 1)\n"
           "                       rises: its elevation is at least\n"
           "                       90 - 180 x M degrees, straight up at 0\n"
           "  --width PCT          0..100, spread of a stereo pair        (default 0)\n"
           "  --gain DB            -90..10                                (default 0)\n"
           "  --format F           ambix or fuma                          (default ambix)\n"
           "  --attenuation A      off or 1..5, distance attenuation      (default off)\n"
           "  --block-size N       samples per processing block, 1..8192  (default 512)\n"
           "  --bits B             16, 24 or 32 (float, WAV only)  (default 32, FLAC/AIFF 24)\n"
           "  --binaural           write headphone stereo (left, right) instead of B-format\n"
           "                       (--binaural=0 or =1 also work)\n"
           "  --head-yaw DEG       -180..180, listener's head turned left (default 0)\n"
           "  --hrtf F             with --binaural, a SOFA file (SimpleFreeFieldHRIR) to\n"
           "                       design the decoder from (default: the built-in MIT KEMAR)\n"
           "  -a, --automation F   text file of 'seconds parameter value' lines\n"
           "  -o, --output F       where to write, a .wav, .flac, .aif or .aiff file\n"
           "                       (default: <input>-bformat.wav, or <input>-binaural.wav\n"
           "                       with --binaural)\n"
           "  --no-progress        no progress bar\n"
           "  -h, --help           this text\n"
           "\n"
           "Automation lines name a parameter (azimuth, elevation, distance, width, gain)\n"
           "and a value in the units above; each takes effect at the first block that starts\n"
           "at or after its time. Lines starting with # are comments.\n";
}

} // namespace corvane::render
