// Corvane - first-order ambisonic panner
// Copyright (C) 2026 Kestrune
// SPDX-License-Identifier: GPL-3.0-or-later

#include "Lv2BundleTurtle.h"

namespace corvane::lv2
{

namespace
{
    struct PortUnit
    {
        const char* symbol; // the parameter port's lv2:symbol
        const char* label;
        const char* render; // printf format of the normalised value
        const char* comment;
    };

    // What the editor shows for a normalised value v, in the parameter order of the ports.
    constexpr PortUnit portUnits[] {
        { "azimuth", "azimuth, normalised", "%.4f (0 = -180°, 0.5 = 0°, 1 = +180°)", "Degrees: (v - 0.5) x 360." },
        { "elevation", "elevation, normalised", "%.4f (0 = -90°, 0.5 = 0°, 1 = +90°)", "Degrees upwards: (v - 0.5) x 180." },
        { "distance", "distance, normalised", "%.4f (0 = 0 m, 0.25 = 1 m, 1 = 4 m)", "Metres: v x 4." },
        { "width", "width, normalised", "%.4f (0 = 0 %%, 1 = 100 %%)", "Percent: v x 100." },
        { "gain", "gain, normalised", "%.4f (0 = -90 dB, 0.9 = 0 dB, 1 = +10 dB)", "Decibels: v x 100 - 90." },
    };
} // namespace

std::string BundleTurtle::uiDescription (const std::string& uiUri)
{
    // ui:noUserResize is a feature (the editor has one fixed size); the options interface is
    // extension data, which the host asks for, not a feature it offers.
    std::string text = "@prefix lv2:   <http://lv2plug.in/ns/lv2core#> .\n"
                       "@prefix opts:  <http://lv2plug.in/ns/ext/options#> .\n"
                       "@prefix param: <http://lv2plug.in/ns/ext/parameters#> .\n"
                       "@prefix ui:    <http://lv2plug.in/ns/extensions/ui#> .\n"
                       "@prefix urid:  <http://lv2plug.in/ns/ext/urid#> .\n"
                       "\n";

    text += "<" + uiUri + ">\n";
    text += "\tlv2:extensionData\n"
            "\t\tui:idleInterface ,\n"
            "\t\topts:interface ,\n"
            "\t\tui:resize ;\n"
            "\n"
            "\tlv2:requiredFeature\n"
            "\t\tui:idleInterface ,\n"
            "\t\turid:map ,\n"
            "\t\tui:parent ,\n"
            "\t\t<http://lv2plug.in/ns/ext/instance-access> ;\n"
            "\n"
            "\tlv2:optionalFeature\n"
            "\t\tui:noUserResize ,\n"
            "\t\topts:options ;\n"
            "\n"
            "\topts:supportedOption\n"
            "\t\tui:scaleFactor ,\n"
            "\t\tparam:sampleRate .\n";
    return text;
}

std::string BundleTurtle::programProperty (const std::string& programUri)
{
    std::string text = "<" + programUri + ">\n";
    text += "\ta <http://www.w3.org/1999/02/22-rdf-syntax-ns#Property> ;\n"
            "\trdfs:label \"Program\" ;\n"
            "\trdfs:comment \"The number of the program that a preset selects.\" ;\n"
            "\trdfs:range xsd:int .\n";
    return text;
}

std::string BundleTurtle::unitName (const std::string& portSymbol)
{
    for (const auto& unit : portUnits)
        if (portSymbol == unit.symbol)
            return portSymbol + "_unit";

    return {};
}

std::string BundleTurtle::unitDefinitions()
{
    std::string text;

    for (const auto& unit : portUnits)
    {
        text += "plug:" + unitName (unit.symbol) + "\n";
        text += "\ta units:Unit ;\n";
        text += "\trdfs:label \"" + std::string (unit.label) + "\" ;\n";
        text += "\trdfs:comment \"" + std::string (unit.comment) + "\" ;\n";
        text += "\tunits:render \"" + std::string (unit.render) + "\" .\n\n";
    }

    return text;
}

} // namespace corvane::lv2
