// Corvane - first-order ambisonic panner
// Copyright (C) 2026 Kestrune
// SPDX-License-Identifier: GPL-3.0-or-later

// A bare LV2 host with a window: it runs the plug-in, opens the plug-in's UI inside a plain X
// window (instance access, idle interface, touch) and logs what the UI tells the host (port
// writes as automation, touches as gesture begin and end), so that a test can work the editor
// with a real mouse and see the host's side of it. Written port values go into the host's
// control ports, as a host does. No framework code here.
//
//   lv2_editor_host <bundle folder> <log file> <quit file>
//
// Log lines: "automate|begin|end <parameter index> <value>", with the parameter index counted
// from the azimuth port; a write to any other port or in another protocol is logged as
// "other <port> <protocol>".

#include "Lv2Bundle.h"

#include <lv2/atom/atom.h>
#include <lv2/buf-size/buf-size.h>
#include <lv2/core/lv2.h>
#include <lv2/instance-access/instance-access.h>
#include <lv2/options/options.h>
#include <lv2/ui/ui.h>
#include <lv2/urid/urid.h>

#include <X11/Xlib.h>
#include <dlfcn.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <cstring>
#include <map>
#include <string>
#include <thread>
#include <vector>

namespace
{
// Serves as the announced maximum block length, the size of each audio buffer and the length of
// every run, so the three cannot drift apart.
constexpr int blockSize = 512;
constexpr int numParameters = 5;

FILE* logFile = nullptr;
// Stays at -1 until main has read dsp.ttl; the two UI callbacks depend on it, so it must be set
// before the UI is instantiated.
int firstParameterPort = -1;
// The plug-in holds pointers to these floats. A map keeps its elements in place as others are
// added, so the addresses stay valid as long as no entry is erased.
std::map<int, float> controls;

std::vector<std::string> uris;

// A URI's number is its position in the list plus one, since 0 is reserved in LV2 for "no URID".
// The first URI gets 1, and asking for it again gives 1 again, so entries must never be removed or
// reordered.
LV2_URID mapUri (LV2_URID_Map_Handle, const char* uri)
{
    for (size_t i = 0; i < uris.size(); ++i)
        if (uris[i] == uri)
            return (LV2_URID) (i + 1);
    uris.emplace_back (uri);
    return (LV2_URID) uris.size();
}

bool isParameterPort (uint32_t port)
{
    // The range is half open: with azimuth at port 11, ports 11 to 15 pass and 16 does not.
    return (int) port >= firstParameterPort && (int) port < firstParameterPort + numParameters;
}

void writePort (LV2UI_Controller, uint32_t port, uint32_t size, uint32_t protocol, const void* buffer)
{
    // Protocol 0 means a single plain float in LV2. Anything else is only logged, so its buffer is
    // never read as a float.
    if (protocol != 0 || size != sizeof (float) || !isParameterPort (port))
    {
        std::fprintf (logFile, "other %u %u\n", port, protocol);
    }
    else
    {
        float value;
        std::memcpy (&value, buffer, sizeof (value));
        // The plug-in is connected to this very float, so the new value takes effect at the next
        // run without another call.
        controls[(int) port] = value;
        std::fprintf (logFile, "automate %d %.6f\n", (int) port - firstParameterPort, value);
    }

    // Flushed line by line, so that a test can read the log while the host is still running.
    std::fflush (logFile);
}

// A gesture carries no value, so the value column is always 0. For other ports, -1 stands where
// writePort logs an unsigned protocol, which keeps the two apart.
void touchPort (LV2UI_Feature_Handle, uint32_t port, bool grabbed)
{
    if (isParameterPort (port))
        std::fprintf (logFile, "%s %d 0\n", grabbed ? "begin" : "end", (int) port - firstParameterPort);
    else
        std::fprintf (logFile, "other %u -1\n", port);

    std::fflush (logFile);
}
} // namespace

int main (int argc, char* argv[])
{
    if (argc != 4)
        return 2;

    const std::string bundle = argv[1];
    const auto ports = corvane::test::readPorts (corvane::test::readFile (bundle + "/dsp.ttl"));
    firstParameterPort = corvane::test::findPortIndex (ports, "azimuth");
    logFile = std::fopen (argv[2], "w");
    auto* display = XOpenDisplay (nullptr);

    if (logFile == nullptr || display == nullptr || firstParameterPort < 0)
        return 3;

    auto* library = dlopen ((bundle + "/libCorvane.so").c_str(), RTLD_NOW | RTLD_LOCAL);
    // A null from any step is passed on to the next, so the one check below covers a missing
    // library, entry point or descriptor.
    auto dspEntry = library != nullptr ? reinterpret_cast<const LV2_Descriptor* (*) (uint32_t)> (dlsym (library, "lv2_descriptor")) : nullptr;
    auto uiEntry = library != nullptr ? reinterpret_cast<const LV2UI_Descriptor* (*) (uint32_t)> (dlsym (library, "lv2ui_descriptor")) : nullptr;
    const auto* dsp = dspEntry != nullptr ? dspEntry (0) : nullptr;
    const auto* ui = uiEntry != nullptr ? uiEntry (0) : nullptr;

    if (dsp == nullptr || ui == nullptr)
        return 4;

    // The plug-in, with every port connected.
    LV2_URID_Map map { nullptr, mapUri };
    int32_t maxBlockLength = blockSize;
    // Options are passed by pointer, so maxBlockLength must outlive their use. The entry with key
    // 0 ends the array.
    const LV2_Options_Option options[] {
        { LV2_OPTIONS_INSTANCE, 0, mapUri (nullptr, LV2_BUF_SIZE__maxBlockLength), sizeof (int32_t), mapUri (nullptr, LV2_ATOM__Int), &maxBlockLength },
        { LV2_OPTIONS_INSTANCE, 0, 0, 0, 0, nullptr },
    };
    const LV2_Feature mapFeature { LV2_URID__map, &map };
    const LV2_Feature optionsFeature { LV2_OPTIONS__options, const_cast<LV2_Options_Option*> (options) };
    const LV2_Feature boundedFeature { LV2_BUF_SIZE__boundedBlockLength, nullptr };
    const LV2_Feature* dspFeatures[] { &mapFeature, &optionsFeature, &boundedFeature, nullptr };

    auto* instance = dsp->instantiate (dsp, 48000.0, argv[1], dspFeatures);

    if (instance == nullptr)
        return 5;

    std::map<int, std::vector<float>> audio;
    // Elements of 64 bits give the atoms the alignment they need.
    std::vector<uint64_t> eventsIn (1024), eventsOut (4096);

    for (const auto& port : ports)
    {
        // Ports without a default start at 0. Atom ports match neither branch and are connected by
        // symbol further down.
        if (port.types.find ("lv2:ControlPort") != std::string::npos)
            controls[port.index] = std::isnan (port.defaultValue) ? 0.0f : port.defaultValue;
        else if (port.types.find ("lv2:AudioPort") != std::string::npos)
            audio[port.index].assign (blockSize, 0.0f);
    }

    // Addresses are handed out only once both maps are filled; the audio vectors must not be
    // resized from here on.
    for (auto& [index, value] : controls)
        dsp->connect_port (instance, (uint32_t) index, &value);
    for (auto& [index, buffer] : audio)
        dsp->connect_port (instance, (uint32_t) index, buffer.data());
    dsp->connect_port (instance, (uint32_t) corvane::test::findPortIndex (ports, "in"), eventsIn.data());
    dsp->connect_port (instance, (uint32_t) corvane::test::findPortIndex (ports, "out"), eventsOut.data());
    dsp->activate (instance);

    // Both headers are written again before each block, because the plug-in overwrites the output
    // one. The input size covers the sequence body alone, meaning no events. The output size tells
    // the plug-in its room: 4096 * 8 - 8 = 32760 bytes after the atom header.
    const auto run = [&]
    {
        auto* in = reinterpret_cast<LV2_Atom_Sequence*> (eventsIn.data());
        in->atom.type = mapUri (nullptr, LV2_ATOM__Sequence);
        in->atom.size = sizeof (LV2_Atom_Sequence_Body);
        in->body = {};
        auto* out = reinterpret_cast<LV2_Atom_Sequence*> (eventsOut.data());
        out->atom.type = mapUri (nullptr, LV2_ATOM__Chunk);
        out->atom.size = (uint32_t) (eventsOut.size() * sizeof (uint64_t) - sizeof (LV2_Atom));
        dsp->run (instance, blockSize);
    };

    run();

    // The UI in a plain window.
    const auto screen = DefaultScreen (display);
    const auto window = XCreateSimpleWindow (display, RootWindow (display, screen), 40, 40, 556, 503, 0, BlackPixel (display, screen), BlackPixel (display, screen));
    XStoreName (display, window, "Corvane LV2 editor host");
    XSelectInput (display, window, StructureNotifyMask);
    XMapWindow (display, window);
    // Makes the server create the window before its ID goes to the UI, which may use a display
    // connection of its own.
    XSync (display, False);

    LV2UI_Touch touch { nullptr, touchPort };
    // The window ID itself travels in the data pointer, not the address of a variable.
    const LV2_Feature parentFeature { LV2_UI__parent, reinterpret_cast<void*> (window) };
    const LV2_Feature instanceFeature { LV2_INSTANCE_ACCESS_URI, instance };
    const LV2_Feature idleFeature { LV2_UI__idleInterface, nullptr };
    const LV2_Feature touchFeature { LV2_UI__touch, &touch };
    const LV2_Feature* uiFeatures[] { &mapFeature, &parentFeature, &instanceFeature, &idleFeature, &touchFeature, &optionsFeature, nullptr };

    LV2UI_Widget widget = nullptr;
    auto* uiHandle = ui->instantiate (ui, "https://kestrune.example/plugins/corvane", argv[1], writePort, nullptr, &widget, uiFeatures);
    const auto* idle = static_cast<const LV2UI_Idle_Interface*> (ui->extension_data (LV2_UI__idleInterface));

    if (uiHandle == nullptr || idle == nullptr)
        return 6;

    std::printf ("editor open\n");
    // Without the flush the line could sit in the buffer when stdout is a pipe, and a waiting test
    // would not see it.
    std::fflush (stdout);

    const auto started = std::chrono::steady_clock::now();

    // The time limit ends the host even if the quit file never appears. A quit file left from an
    // earlier run would end the loop before its first pass.
    while (access (argv[3], F_OK) != 0 && std::chrono::steady_clock::now() - started < std::chrono::seconds (90))
    {
        // The events are not used, only taken off the queue so that it does not grow.
        while (XPending (display) > 0)
        {
            XEvent event;
            XNextEvent (display, &event);
        }

        // Idle and run share this thread, so values the UI writes during idle are in the ports for
        // the run that follows.
        idle->idle (uiHandle);
        run();
        // A block holds 512 / 48000 s, about 10.7 ms of sound, so with this pause the plug-in runs
        // slower than real time.
        std::this_thread::sleep_for (std::chrono::milliseconds (20));
    }

    // The UI goes first, as it holds the instance and sits in the window. The log closes last,
    // because the UI's callbacks write to it.
    ui->cleanup (uiHandle);
    dsp->deactivate (instance);
    dsp->cleanup (instance);
    XDestroyWindow (display, window);
    XCloseDisplay (display);
    std::fclose (logFile);
    return 0;
}
