// Corvane - first-order ambisonic panner
// Copyright (C) 2026 Kestrune
// SPDX-License-Identifier: GPL-3.0-or-later

#pragma once

// Loads a plug-in library as a host does, on Linux (dlopen) and on Windows (LoadLibrary), so
// that the host-level tests build for both.

#include <string>

#if defined(_WIN32)
    #ifndef NOMINMAX
        #define NOMINMAX
    #endif
    #define WIN32_LEAN_AND_MEAN
    #include <windows.h>
#else
    #include <dlfcn.h>
#endif

namespace corvane::test
{

/** The library, or null. Never unloaded: most hosts keep a plug-in library for the whole run. */
inline void* openLibrary (const char* path)
{
#if defined(_WIN32)
    return reinterpret_cast<void*> (LoadLibraryA (path));
#else
    return dlopen (path, RTLD_NOW | RTLD_LOCAL);
#endif
}

/** An exported function of the library, or null. */
template<typename Function>
Function findFunction (void* library, const char* name)
{
#if defined(_WIN32)
    return reinterpret_cast<Function> (reinterpret_cast<void*> (GetProcAddress (static_cast<HMODULE> (library), name)));
#else
    return reinterpret_cast<Function> (dlsym (library, name));
#endif
}

/** Why the last openLibrary or findFunction failed, for a test's message. */
inline std::string lastLibraryError()
{
#if defined(_WIN32)
    return "Windows error " + std::to_string (GetLastError());
#else
    const char* error = dlerror();
    return error != nullptr ? error : "no error";
#endif
}

} // namespace corvane::test
