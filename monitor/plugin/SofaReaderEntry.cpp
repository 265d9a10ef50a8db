// Corvane - first-order ambisonic panner
// Copyright (C) 2026 Kestrune
// SPDX-License-Identifier: GPL-3.0-or-later

// The entry point through which rundll32 runs Corvane Monitor's SOFA reader in a process of its
// own (see SofaReaderProcess): the DLL's only export beside VSTPluginMain. Its command line
// comes from the reader's parent and is checked before anything of it is used.

#include "monitor/hrtf/SofaReaderProcess.h"

#ifndef NOMINMAX
    #define NOMINMAX
#endif
#ifndef WIN32_LEAN_AND_MEAN
    #define WIN32_LEAN_AND_MEAN
#endif
#include <windows.h>

extern "C" __declspec(dllexport) void CALLBACK CorvaneReadSofa (HWND, HINSTANCE, LPSTR commandLine, int);

extern "C" __declspec(dllexport) void CALLBACK CorvaneReadSofa (HWND, HINSTANCE, LPSTR commandLine, int)
{
    corvane::monitor::SofaReaderProcess::runChild (commandLine);
}
