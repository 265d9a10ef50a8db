// Corvane - first-order ambisonic panner
// Copyright (C) 2026 Kestrune
// SPDX-License-Identifier: GPL-3.0-or-later

#pragma once

#include <cstdlib>
#include <fstream>
#include <string>
#include <sys/stat.h>

namespace corvane::test
{

/** A settings folder of a test's own (XDG_CONFIG_HOME) with Corvane Monitor's settings file in
    it, so that a developer's head-tracker settings never reach the test's instances. */
class MonitorSettingsFolder
{
public:
    /** Makes the folder (from a mkdtemp template) and points XDG_CONFIG_HOME at it. */
    explicit MonitorSettingsFolder (std::string folderTemplate)
    {
        if (mkdtemp (folderTemplate.data()) == nullptr)
            return;

        folder = folderTemplate;
        setenv ("XDG_CONFIG_HOME", folder.c_str(), 1);
        mkdir ((folder + "/Kestrune").c_str(), 0700);
    }

    bool isMade() const { return !folder.empty(); }

    /** The settings file: head tracking on or off, at a port. */
    void write (bool enabled, int port) const
    {
        std::ofstream file (folder + "/Kestrune/CorvaneMonitor.settings");
        file << "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<PROPERTIES>\n"
             << "  <VALUE name=\"oscEnabled\" val=\"" << (enabled ? 1 : 0) << "\"/>\n"
             << "  <VALUE name=\"oscPort\" val=\"" << port << "\"/>\n"
             << "</PROPERTIES>\n";
    }

    /** Removes the folder; true when it has gone. */
    bool remove() const
    {
        return folder.empty() || std::system (("rm -rf '" + folder + "'").c_str()) == 0;
    }

private:
    std::string folder;
};

} // namespace corvane::test
