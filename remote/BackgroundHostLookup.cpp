// Corvane - first-order ambisonic panner
// Copyright (C) 2026 Kestrune
// SPDX-License-Identifier: GPL-3.0-or-later

#include "BackgroundHostLookup.h"

#include <mutex>

#if JUCE_WINDOWS
    #ifndef NOMINMAX
        #define NOMINMAX
    #endif
    #define WIN32_LEAN_AND_MEAN
    #include <windows.h>
#else
    #include <dlfcn.h>
#endif

namespace corvane
{
namespace
{
    /** One more reference to the module this code is in, so that it stays loaded while a
        thread runs it; nullptr when the code is part of the program itself.
    */
    void* pinThisModule()
    {
        static const int anchor = 0;

#if JUCE_WINDOWS
        HMODULE module = nullptr;
        GetModuleHandleExW (GET_MODULE_HANDLE_EX_FLAG_FROM_ADDRESS, reinterpret_cast<LPCWSTR> (&anchor), &module);
        return module;
#else
        Dl_info info {};

        if (dladdr (&anchor, &info) == 0 || info.dli_fname == nullptr)
            return nullptr;

        return dlopen (info.dli_fname, RTLD_LAZY | RTLD_NOLOAD);
#endif
    }

    void unpin (void* module)
    {
        if (module == nullptr)
            return;

#if JUCE_WINDOWS
        FreeLibrary (static_cast<HMODULE> (module));
#else
        dlclose (module);
#endif
    }
} // namespace

struct BackgroundHostLookup::Outcome
{
    std::mutex lock;
    bool finished = false;
    bool taken = false;
    juce::String address;
};

BackgroundHostLookup::BackgroundHostLookup (Lookup lookupToUse)
    : lookup (lookupToUse)
{
}

BackgroundHostLookup::~BackgroundHostLookup()
{
    finishOrLeave();
}

bool BackgroundHostLookup::start (const juce::String& hostName)
{
    if (isRunning())
        return false;

    finishOrLeave();

    outcome = std::make_shared<Outcome>();
    modulePin = pinThisModule();

    try
    {
        thread = std::thread ([lookup = lookup, outcome = outcome, hostName]
                              {
                                  const auto address = lookup (hostName);
                                  const std::lock_guard<std::mutex> guard (outcome->lock);
                                  outcome->address = address;
                                  outcome->finished = true; });
    }
    catch (const std::system_error&)
    {
        outcome.reset();
        unpin (modulePin);
        modulePin = nullptr;
        return false;
    }

    return true;
}

bool BackgroundHostLookup::isRunning() const
{
    if (outcome == nullptr)
        return false;

    const std::lock_guard<std::mutex> guard (outcome->lock);
    return !outcome->finished;
}

std::optional<juce::String> BackgroundHostLookup::takeResult()
{
    if (outcome == nullptr)
        return std::nullopt;

    const std::lock_guard<std::mutex> guard (outcome->lock);

    if (!outcome->finished || outcome->taken)
        return std::nullopt;

    outcome->taken = true;
    return outcome->address;
}

void BackgroundHostLookup::finishOrLeave()
{
    if (!thread.joinable())
        return;

    if (isRunning())
    {
        // It ends on its own, some time; the module stays pinned for its code, for good.
        thread.detach();
        modulePin = nullptr;
    }
    else
    {
        // Finished: all that is left of it is returning.
        thread.join();
        unpin (modulePin);
        modulePin = nullptr;
    }

    outcome.reset();
}

} // namespace corvane
