// Corvane - first-order ambisonic panner
// Copyright (C) 2026 Kestrune
// SPDX-License-Identifier: GPL-3.0-or-later

#pragma once

// The ports of a plug-in as its LV2 bundle's description declares them, read with just enough of
// Turtle for the file the build writes, so that the test hosts need no RDF library.

#include <cmath>
#include <fstream>
#include <limits>
#include <regex>
#include <sstream>
#include <string>
#include <vector>

namespace corvane::test
{

inline std::string readFile (const std::string& path)
{
    std::ifstream in (path, std::ios::binary);
    std::stringstream text;
    text << in.rdbuf();
    return text.str();
}

/** One port as the bundle's dsp.ttl declares it. */
struct PortDeclaration
{
    std::string types, symbol, name;
    int index = -1;
    float defaultValue = 0, minimum = 0, maximum = 0;
};

/** The ports of the plug-in's lv2:port list. */
inline std::vector<PortDeclaration> readPorts (const std::string& dspTtl)
{
    const auto begin = dspTtl.find ("\tlv2:port [");
    const auto end = dspTtl.find ("\topts:supportedOption");
    if (begin == std::string::npos || end == std::string::npos)
        return {};

    const auto list = dspTtl.substr (begin, end - begin);
    const auto field = [] (const std::string& block, const std::string& pattern) -> std::string
    {
        std::smatch match;
        return std::regex_search (block, match, std::regex (pattern)) ? match[1].str() : std::string();
    };

    std::vector<PortDeclaration> ports;
    size_t position = 0;

    for (;;)
    {
        const auto open = list.find ('[', position);
        if (open == std::string::npos)
            break;

        // The matching bracket: a port may hold blank nodes of its own (scale points).
        auto close = open;
        for (int depth = 0; close < list.size(); ++close)
        {
            depth += list[close] == '[' ? 1 : list[close] == ']' ? -1 : 0;
            if (depth == 0)
                break;
        }
        const auto block = list.substr (open + 1, close - open - 1);
        position = close;

        PortDeclaration port;
        port.types = field (block, R"re(\ba ([^;]*);)re");
        port.symbol = field (block, R"re(lv2:symbol "([^"]*)")re");
        port.name = field (block, R"re(lv2:name "([^"]*)")re");
        const auto index = field (block, R"re(lv2:index (\d+))re");
        port.index = index.empty() ? -1 : std::stoi (index);
        const auto number = [&] (const char* key)
        {
            const auto text = field (block, std::string (key) + R"re( ([-0-9.e]+))re");
            return text.empty() ? std::numeric_limits<float>::quiet_NaN() : std::stof (text);
        };
        port.defaultValue = number ("lv2:default");
        port.minimum = number ("lv2:minimum");
        port.maximum = number ("lv2:maximum");
        ports.push_back (port);
    }

    return ports;
}

/** The index of the port with this symbol, or -1. */
inline int findPortIndex (const std::vector<PortDeclaration>& ports, const std::string& symbol)
{
    for (const auto& port : ports)
        if (port.symbol == symbol)
            return port.index;
    return -1;
}

} // namespace corvane::test
