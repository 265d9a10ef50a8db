// Corvane - first-order ambisonic panner
// Copyright (C) 2026 Kestrune
// SPDX-License-Identifier: GPL-3.0-or-later

// A minimal VST 2 host with a window: loads the DLL, opens the plug-in's editor inside a plain
// top-level window of its own, as a host's plug-in window does, and keeps it on screen until told
// to close it. editor-under-wine.sh runs it under Wine and takes the screenshot.
//
//   editor_window_host DLL READY_FILE DONE_FILE
//
// Once the editor has been shown for a while, it writes the editor's screen rectangle
// ("x y width height") to READY_FILE; it closes everything when DONE_FILE appears (or after a
// minute). Exit status 0 when the editor opened with a sensible size and closed again.

#ifndef NOMINMAX
    #define NOMINMAX
#endif
#define WIN32_LEAN_AND_MEAN
#include <windows.h>

#include <cstdio>

namespace vst
{
#include "pluginterfaces/vst2.x/aeffectx.h"
} // namespace vst

namespace
{
using namespace vst;

constexpr DWORD showTimeBeforeReadyMs = 3000;
constexpr DWORD repaintTimeMs = 500;
constexpr DWORD longestWaitMs = 60000;
constexpr UINT idleIntervalMs = 50;

HWND parentWindow = nullptr;

int fail (const char* message)
{
    std::fprintf (stderr, "editor_window_host: %s\n", message);
    return 1;
}

VstIntPtr VSTCALLBACK hostCallback (AEffect*, VstInt32 opcode, VstInt32 index, VstIntPtr value, void*, float)
{
    switch (opcode)
    {
        case audioMasterVersion:
            return kVstVersion;
        case audioMasterSizeWindow:
        {
            // The editor asks for a new size: the host's window follows.
            RECT frame { 0, 0, index, (LONG) value };
            AdjustWindowRect (&frame, WS_OVERLAPPEDWINDOW, FALSE);
            SetWindowPos (parentWindow, nullptr, 0, 0, frame.right - frame.left, frame.bottom - frame.top, SWP_NOMOVE | SWP_NOZORDER);
            return 1;
        }
        case audioMasterGetSampleRate:
            return 48000;
        case audioMasterGetBlockSize:
            return 512;
        default:
            return 0;
    }
}

bool fileExists (const char* path)
{
    return GetFileAttributesA (path) != INVALID_FILE_ATTRIBUTES;
}

/** Dispatches window messages and gives the editor its idle calls for a while, or until the
    file appears. */
void runFor (DWORD milliseconds, AEffect* effect, const char* untilFileExists = nullptr)
{
    const DWORD start = GetTickCount();

    while (GetTickCount() - start < milliseconds)
    {
        if (untilFileExists != nullptr && fileExists (untilFileExists))
            return;

        MSG message;
        while (PeekMessageW (&message, nullptr, 0, 0, PM_REMOVE))
        {
            TranslateMessage (&message);
            DispatchMessageW (&message);
        }

        effect->dispatcher (effect, effEditIdle, 0, 0, nullptr, 0.0f);
        Sleep (idleIntervalMs);
    }
}

HWND createParentWindow (int width, int height)
{
    WNDCLASSW windowClass {};
    windowClass.lpfnWndProc = DefWindowProcW;
    windowClass.hInstance = GetModuleHandleW (nullptr);
    windowClass.hCursor = LoadCursor (nullptr, IDC_ARROW);
    windowClass.hbrBackground = (HBRUSH) GetStockObject (BLACK_BRUSH);
    windowClass.lpszClassName = L"CorvaneTestHostWindow";
    RegisterClassW (&windowClass);

    RECT frame { 0, 0, width, height };
    AdjustWindowRect (&frame, WS_OVERLAPPEDWINDOW, FALSE);
    return CreateWindowExW (0, windowClass.lpszClassName, L"Corvane editor (VST 2 host under Wine)", WS_OVERLAPPEDWINDOW | WS_VISIBLE, 40, 40, frame.right - frame.left, frame.bottom - frame.top, nullptr, nullptr, windowClass.hInstance, nullptr);
}
} // namespace

int main (int argc, char** argv)
{
    if (argc != 4)
        return fail ("usage: editor_window_host DLL READY_FILE DONE_FILE");

    const char* readyFile = argv[2];
    const char* doneFile = argv[3];

    HMODULE library = LoadLibraryA (argv[1]);
    if (library == nullptr)
        return fail ("cannot load the DLL");

    using EntryPoint = AEffect* (*) (audioMasterCallback);
    auto entry = reinterpret_cast<EntryPoint> (reinterpret_cast<void*> (GetProcAddress (library, "VSTPluginMain")));
    if (entry == nullptr)
        return fail ("no VSTPluginMain");

    AEffect* effect = entry (hostCallback);
    if (effect == nullptr || !(effect->flags & effFlagsHasEditor))
        return fail ("no effect, or one without an editor");

    effect->dispatcher (effect, effOpen, 0, 0, nullptr, 0.0f);

    ERect* rect = nullptr;
    effect->dispatcher (effect, effEditGetRect, 0, 0, &rect, 0.0f);
    if (rect == nullptr)
        return fail ("effEditGetRect gave no rectangle");

    const int width = rect->right - rect->left;
    const int height = rect->bottom - rect->top;
    std::printf ("editor size before opening: %d x %d\n", width, height);
    if (width < 100 || height < 100 || width > 4000 || height > 4000)
        return fail ("implausible editor size");

    parentWindow = createParentWindow (width, height);
    if (parentWindow == nullptr)
        return fail ("cannot create the host window");

    if (effect->dispatcher (effect, effEditOpen, 0, 0, parentWindow, 0.0f) == 0)
        return fail ("effEditOpen refused");

    runFor (showTimeBeforeReadyMs, effect);

    // The framework paints changes on the display's vertical blank, which Wine on a virtual
    // display never reports: after the first paint the window would keep showing the editor as
    // it was before its first refresh. One full repaint shows its current state.
    RedrawWindow (parentWindow, nullptr, nullptr, RDW_INVALIDATE | RDW_ERASE | RDW_ALLCHILDREN | RDW_UPDATENOW);
    runFor (repaintTimeMs, effect);

    HWND editorWindow = GetWindow (parentWindow, GW_CHILD);
    if (editorWindow == nullptr || !IsWindowVisible (editorWindow))
        return fail ("the editor put no visible window into the host's window");

    RECT onScreen;
    GetWindowRect (editorWindow, &onScreen);
    std::printf ("editor window on screen: %ld, %ld, %ld x %ld\n", onScreen.left, onScreen.top, onScreen.right - onScreen.left, onScreen.bottom - onScreen.top);

    if (FILE* ready = std::fopen (readyFile, "w"))
    {
        std::fprintf (ready, "%ld %ld %ld %ld\n", onScreen.left, onScreen.top, onScreen.right - onScreen.left, onScreen.bottom - onScreen.top);
        std::fclose (ready);
    }
    else
    {
        return fail ("cannot write the ready file");
    }

    runFor (longestWaitMs, effect, doneFile);

    effect->dispatcher (effect, effEditClose, 0, 0, nullptr, 0.0f);
    DestroyWindow (parentWindow);
    effect->dispatcher (effect, effClose, 0, 0, nullptr, 0.0f);
    std::printf ("editor closed\n");
    return 0;
}
