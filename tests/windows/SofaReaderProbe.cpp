// Corvane - first-order ambisonic panner
// Copyright (C) 2026 Kestrune
// SPDX-License-Identifier: GPL-3.0-or-later

// A DLL that holds the SOFA reader and its rundll32 entry point as Corvane Monitor.dll does, and
// lets a test call SofaReader::readIsolated inside it: the child it starts is then rundll32 with
// this DLL, found from the reader's own code.

#include "monitor/hrtf/HrtfSetMessage.h"
#include "monitor/hrtf/SofaReaderProcess.h"

#include <cstddef>
#include <string>

using Receive = void (*) (const unsigned char* bytes, std::size_t size, void* context);

/** readIsolated's result, as the reader's message. */
extern "C" __declspec(dllexport) void CorvaneProbeReadIsolated (const char* path, Receive receive, void* context)
{
    using namespace corvane::monitor;
    const auto bytes = HrtfSetMessage::encode (SofaReader::readIsolated (path));
    receive (bytes.data(), bytes.size(), context);
}

/** The library that readIsolated would have rundll32 load, UTF-8. */
extern "C" __declspec(dllexport) void CorvaneProbeReaderLibrary (Receive receive, void* context)
{
    const auto library = corvane::monitor::SofaReaderProcess::thisReaderLibrary();
    receive (reinterpret_cast<const unsigned char*> (library.data()), library.size(), context);
}
