// Corvane - first-order ambisonic panner
// Copyright (C) 2026 Kestrune
// SPDX-License-Identifier: GPL-3.0-or-later

// A bare VST 2 host with a window: it opens the plug-in's editor inside a plain X window and
// logs what the plug-in tells the host (automation, gesture begin and end), so that a test can
// work the editor with a real mouse and see the host's side of it. No framework code here.
//
//   vst2_editor_host <plug-in library> <log file> <quit file>

#include "pluginterfaces/vst2.x/aeffectx.h"

#include <X11/Xlib.h>
#include <X11/Xutil.h>
#include <dlfcn.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <mutex>
#include <thread>

namespace
{
std::mutex logLock;
FILE* logFile = nullptr;

void logLine (const char* what, VstInt32 index, float value)
{
    const std::lock_guard<std::mutex> lock (logLock);
    std::fprintf (logFile, "%s %d %.6f\n", what, index, value);
    std::fflush (logFile);
}

// The editor calls back on its own message thread; the log is the only thing it touches.
VstIntPtr VSTCALLBACK hostCallback (AEffect*, VstInt32 opcode, VstInt32 index, VstIntPtr, void*, float opt)
{
    switch (opcode)
    {
        case audioMasterVersion: return kVstVersion;
        case audioMasterAutomate: logLine ("automate", index, opt); return 1;
        case audioMasterBeginEdit: logLine ("begin", index, 0.0f); return 1;
        case audioMasterEndEdit: logLine ("end", index, 0.0f); return 1;
        case audioMasterGetCurrentProcessLevel: return 1;
        default: return 0;
    }
}
} // namespace

int main (int argc, char* argv[])
{
    if (argc != 4)
        return 2;

    logFile = std::fopen (argv[2], "w");
    auto* display = XOpenDisplay (nullptr);

    if (logFile == nullptr || display == nullptr)
        return 3;

    auto* library = dlopen (argv[1], RTLD_NOW | RTLD_LOCAL);
    auto* entry = library != nullptr ? reinterpret_cast<AEffect* (*) (audioMasterCallback)> (dlsym (library, "VSTPluginMain")) : nullptr;
    auto* effect = entry != nullptr ? entry (hostCallback) : nullptr;

    if (effect == nullptr)
        return 4;

    auto dispatch = [effect] (VstInt32 opcode, VstInt32 index = 0, VstIntPtr value = 0, void* ptr = nullptr, float opt = 0.0f)
    { return effect->dispatcher (effect, opcode, index, value, ptr, opt); };

    dispatch (effOpen);
    dispatch (effSetSampleRate, 0, 0, nullptr, 48000.0f);
    dispatch (effSetBlockSize, 0, 512);
    dispatch (effMainsChanged, 0, 1);

    ERect* rect = nullptr;
    dispatch (effEditGetRect, 0, 0, &rect);
    const int width = rect != nullptr ? rect->right - rect->left : 556;
    const int height = rect != nullptr ? rect->bottom - rect->top : 503;

    const auto screen = DefaultScreen (display);
    const auto window = XCreateSimpleWindow (display, RootWindow (display, screen), 40, 40, (unsigned) width, (unsigned) height, 0,
                                             BlackPixel (display, screen), BlackPixel (display, screen));
    XStoreName (display, window, "Corvane VST 2 editor host");
    XSelectInput (display, window, StructureNotifyMask);
    XMapWindow (display, window);
    XSync (display, False);

    dispatch (effEditOpen, 0, 0, reinterpret_cast<void*> (window));
    std::printf ("editor %d x %d\n", width, height);
    std::fflush (stdout);

    const auto started = std::chrono::steady_clock::now();

    while (access (argv[3], F_OK) != 0 && std::chrono::steady_clock::now() - started < std::chrono::seconds (90))
    {
        while (XPending (display) > 0)
        {
            XEvent event;
            XNextEvent (display, &event);
        }

        dispatch (effEditIdle);
        std::this_thread::sleep_for (std::chrono::milliseconds (20));
    }

    dispatch (effEditClose);
    dispatch (effMainsChanged, 0, 0);
    dispatch (effClose);
    XDestroyWindow (display, window);
    XCloseDisplay (display);
    std::fclose (logFile);
    return 0;
}
