// Corvane - first-order ambisonic panner
// Copyright (C) 2026 Kestrune
// SPDX-License-Identifier: GPL-3.0-or-later

#include "Lv2DspTurtle.h"

#include "Lv2BundleTurtle.h"

#include <algorithm>
#include <cctype>
#include <cstdlib>
#include <optional>
#include <vector>

namespace corvane::lv2
{

namespace
{
    // Rewrites a Turtle text by exact string matching, without parsing it. One working copy passes
    // through fixed steps: the two property lists are removed and must agree, each listed
    // parameter's definition is cut out into a record, and the records become port blocks inserted
    // at the end of the port list. The plug-in type and the unit definitions follow. Helpers edit
    // the text in place, so an offset holds only until the next edit before it. A mismatch that a
    // step detects throws Failure, which the entry method turns into an error with empty text.
    struct Parameter
    {
        std::string symbol, label, defaultValue, minimum, maximum;
    };

    // Caught only in addParameterPorts; exceptions of other types, such as std::bad_alloc, pass
    // through to its caller.
    struct Failure
    {
        std::string what;
    };

    bool isSymbol (const std::string& text)
    {
        // The casts are needed because the character functions are undefined for negative values,
        // which a byte of a UTF-8 character can be in a plain char.
        if (text.empty() || std::isdigit ((unsigned char) text.front()))
            return false;

        return std::all_of (text.begin(), text.end(), [] (char c)
                            { return std::isalnum ((unsigned char) c) || c == '_'; });
    }

    /** The text between prefix and suffix on the line that starts with prefix, inside [begin, end). */
    std::string valueOfLine (const std::string& text, size_t begin, size_t end, const std::string& prefix, const std::string& suffix)
    {
        const auto start = text.find (prefix, begin);

        if (start == std::string::npos || start >= end)
            throw Failure { "no '" + prefix + "' in a parameter's definition" };

        const auto valueStart = start + prefix.size();
        const auto stop = text.find (suffix, valueStart);

        // The newline test keeps the match on one line: without it, a missing suffix would let the
        // search run on and take in text from a later line.
        if (stop == std::string::npos || stop > end || text.find ('\n', valueStart) < stop)
            throw Failure { "'" + prefix + "' does not end with '" + suffix + "'" };

        return text.substr (valueStart, stop - valueStart);
    }

    /** Removes "\t<header>\n\t\tplug:a ,\n ... \t\tplug:z ;\n" and returns the names in order. */
    std::vector<std::string> removePropertyList (std::string& text, const std::string& header)
    {
        const std::string opening = "\t" + header + "\n";
        const auto start = text.find (opening);

        if (start == std::string::npos)
            throw Failure { "no " + header + " list" };

        std::vector<std::string> names;
        auto position = start + opening.size();

        for (;;)
        {
            const std::string item = "\t\tplug:";

            if (text.compare (position, item.size(), item) != 0)
                throw Failure { "unexpected entry in the " + header + " list" };

            const auto lineEnd = text.find ('\n', position);

            // The line must have room for the prefix and two separator characters, or the unsigned
            // length computed below would wrap around.
            if (lineEnd == std::string::npos || lineEnd < position + item.size() + 2)
                throw Failure { "unfinished " + header + " list" };

            const auto separator = text.substr (lineEnd - 2, 2);
            // For "plug:gain ," after two tabs, the prefix takes 7 characters and lineEnd is
            // position + 13, so the name's length is 13 - 2 - 7 = 4.
            names.push_back (text.substr (position + item.size(), lineEnd - 2 - position - item.size()));
            position = lineEnd + 1;

            if (separator == " ;")
                break;

            if (separator != " ,")
                throw Failure { "unexpected separator in the " + header + " list" };
        }

        // By now position is just past the line that ended in " ;", so the header and all entries
        // go in one cut.
        text.erase (start, position - start);
        return names;
    }

    /** Removes the lv2:Parameter definition of one property and returns what it said. */
    Parameter removeParameterDefinition (std::string& text, const std::string& name)
    {
        const std::string opening = "plug:" + name + "\n\ta lv2:Parameter ;\n";
        const auto start = text.find (opening);

        if (start == std::string::npos)
            throw Failure { "no definition of the parameter " + name };

        const std::string closing = " .\n\n";
        const auto end = text.find (closing, start);

        if (end == std::string::npos)
            throw Failure { "unfinished definition of the parameter " + name };

        Parameter parameter;
        parameter.symbol = name;
        parameter.label = valueOfLine (text, start, end, "\trdfs:label \"", "\" ;\n");
        parameter.defaultValue = valueOfLine (text, start, end, "\tlv2:default ", " ;\n");
        parameter.minimum = valueOfLine (text, start, end, "\tlv2:minimum ", " ;\n");
        parameter.maximum = valueOfLine (text, start, end + 1, "\tlv2:maximum ", " .");

        // find returns npos, which is greater than end, when there is no match, so this refuses
        // only a property inside this definition and not one in a later definition.
        if (text.find ("\tlv2:portProperty", start) < end || text.find ("\tpg:group", start) < end)
            throw Failure { "the parameter " + name + " has properties a port would lose" };

        if (!isSymbol (name))
            throw Failure { "the parameter name " + name + " is no LV2 symbol" };

        // The cut includes the closing full stop and the blank line after it, so the next
        // definition moves up into this one's place.
        text.erase (start, end + closing.size() - start);
        return parameter;
    }

    /** One past the highest "lv2:index N" in the text. */
    long nextPortIndex (const std::string& text)
    {
        const std::string key = "\t\tlv2:index ";
        long next = -1;

        for (auto position = text.find (key); position != std::string::npos; position = text.find (key, position + 1))
        {
            char* end = nullptr;
            const long index = std::strtol (text.c_str() + position + key.size(), &end, 10);

            // strtol leaves end where it started when it finds no digits. Requiring " ;" directly
            // after the number also rejects a value such as 3.5.
            if (end == text.c_str() + position + key.size() || std::string (end, 2) != " ;")
                throw Failure { "unreadable port index" };

            // Taking the maximum makes the order of the ports irrelevant: indices 0, 2 and 1 give
            // 3.
            next = std::max (next, index + 1);
        }

        if (next < 0)
            throw Failure { "no ports" };

        return next;
    }

    // Gives a whole line, or nothing for a symbol without a unit, so portText can append it
    // unconditionally. The symbol "gain" refers to plug:gain_unit.
    std::string unitText (const std::string& symbol)
    {
        const auto unit = BundleTurtle::unitName (symbol);
        return unit.empty() ? std::string() : "\t\tunits:unit plug:" + unit + " ;\n";
    }

    /** The plug-in is the project that the doap:maintainer and doap:release describe. */
    void declareProject (std::string& text)
    {
        const std::string plugin = "\ta lv2:Plugin ;\n";
        const auto position = text.find (plugin);

        if (position == std::string::npos || text.find (plugin, position + 1) != std::string::npos)
            throw Failure { "no single plug-in type" };

        text.replace (position, plugin.size(), "\ta lv2:Plugin , doap:Project ;\n");
    }

    // Gives the inside of one port block; the caller supplies the brackets. Values are copied as
    // text, so numbers keep the spelling they had in the definition.
    std::string portText (const Parameter& parameter, long index)
    {
        return "\t\ta lv2:InputPort , lv2:ControlPort ;\n"
               "\t\tlv2:index " +
               std::to_string (index) + " ;\n"
                                        "\t\tlv2:symbol \"" +
               parameter.symbol + "\" ;\n"
                                  "\t\tlv2:name \"" +
               parameter.label + "\" ;\n"
                                 "\t\tlv2:default " +
               parameter.defaultValue + " ;\n"
                                        "\t\tlv2:minimum " +
               parameter.minimum + " ;\n"
                                   "\t\tlv2:maximum " +
               parameter.maximum + " ;\n" + unitText (parameter.symbol);
    }
} // namespace

DspTurtle::Result DspTurtle::addParameterPorts (const std::string& frameworkText)
{
    try
    {
        std::string text = frameworkText;

        const auto names = removePropertyList (text, "patch:writable");

        // Comparing the vectors checks the order as well as the names.
        if (removePropertyList (text, "patch:readable") != names)
            throw Failure { "the readable and writable properties differ" };

        std::vector<Parameter> parameters;

        for (const auto& name : names)
            parameters.push_back (removeParameterDefinition (text, name));

        // The framework's port list ends with its last port, then the supported options.
        const std::string listEnd = "\t] ;\n\topts:supportedOption\n";
        const auto end = text.rfind (listEnd);

        if (end == std::string::npos || text.find (listEnd, end + 1) != std::string::npos)
            throw Failure { "no end of the port list" };

        auto index = nextPortIndex (text);
        std::string ports;

        // Each bracket line closes the port before it and opens a new one; the list's original
        // closing bracket then ends the last. If the existing ports are 0 to 10, the first
        // parameter gets 11. ParameterPorts finds the parameter number by subtracting the first
        // index, so the list must be in the processor's parameter order.
        for (const auto& parameter : parameters)
            ports += "\t] , [\n" + portText (parameter, index++);

        // Insert before declareProject runs: its replacement is longer than the original and could
        // shift the place that end refers to.
        text.insert (end, ports);
        declareProject (text);
        text += "\n" + BundleTurtle::unitDefinitions();
        return { text, {} };
    }
    catch (const Failure& failure)
    {
        return { {}, failure.what };
    }
}

} // namespace corvane::lv2
