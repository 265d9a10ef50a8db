// Corvane - first-order ambisonic panner
// Copyright (C) 2026 Kestrune
// SPDX-License-Identifier: GPL-3.0-or-later

#pragma once

#include <string>

namespace corvane::lv2
{

/** The parts of the bundle's description that Corvane writes from its own description rather
    than taking the framework's text: the whole ui.ttl, the definition of the property under
    which the framework's preset keeps its program number, and the units of the parameter
    ports. All of it is what the LV2 schemas allow, so that lv2_validate finds nothing.
*/
class BundleTurtle
{
public:
    /** The whole ui.ttl for the UI with this URI: the features it needs and the extension data
        it offers (idle, options and resize interfaces), each declared as what it is. */
    static std::string uiDescription (const std::string& uiUri);

    /** Turtle to append to manifest.ttl: the program property of the framework's preset,
        with the label that every property must have. */
    static std::string programProperty (const std::string& programUri);

    /** For a parameter port with this symbol, the name of its unit after the "plug:" prefix of
        dsp.ttl; empty for any other symbol. */
    static std::string unitName (const std::string& portSymbol);

    /** dsp.ttl's definitions of the units that unitName names.

        The ports carry the parameters' normalised values (0..1), which hosts automate and save;
        a unit in degrees or decibels would have them shown as such. Each unit therefore shows
        the normalised value together with what it stands for in the units the editor shows. */
    static std::string unitDefinitions();
};

} // namespace corvane::lv2
