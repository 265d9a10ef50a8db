// Corvane - first-order ambisonic panner
// Copyright (C) 2026 Kestrune
// SPDX-License-Identifier: GPL-3.0-or-later

#pragma once

#include <string>

namespace corvane::lv2
{

/** Turns the framework's description of the plug-in (dsp.ttl) into one with parameter ports.

    The framework declares every parameter as an LV2 property (an lv2:Parameter definition,
    listed as patch:writable and patch:readable), which hosts do not save with their control
    values. The rewrite removes those three declarations of the parameters and adds one
    control input port per parameter after the framework's last port, in the order of the
    patch:writable list, with the property's name as the port's symbol and its label, default,
    range and unit (BundleTurtle). It also declares the plug-in a doap:Project, which its
    maintainer and release need to be, and appends the units' definitions. Everything else
    stays byte for byte as the framework wrote it.
*/
class DspTurtle
{
public:
    struct Result
    {
        std::string text;  ///< the rewritten description; empty on failure
        std::string error; ///< what was not as expected; empty on success
    };

    static Result addParameterPorts (const std::string& frameworkText);
};

} // namespace corvane::lv2
