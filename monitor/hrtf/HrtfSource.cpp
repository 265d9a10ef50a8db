// Corvane - first-order ambisonic panner
// Copyright (C) 2026 Kestrune
// SPDX-License-Identifier: GPL-3.0-or-later

#include "monitor/hrtf/HrtfSource.h"

namespace corvane::monitor
{

std::string HrtfSource::fileName() const
{
    const auto slash = path.find_last_of ("/\\");
    return slash == std::string::npos ? path : path.substr (slash + 1);
}

} // namespace corvane::monitor
