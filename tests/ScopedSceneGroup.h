// Corvane - first-order ambisonic panner
// Copyright (C) 2026 Kestrune
// SPDX-License-Identifier: GPL-3.0-or-later

#pragma once

#include <cstdlib>
#include <string>

namespace corvane::test
{

/** Names the scene of the computer that the instances made while it lasts share
    (CORVANE_SCENE_GROUP), and then puts back what the environment said before: "off", as CTest
    gives every test, rather than nothing, which is the user's own scene. */
class ScopedSceneGroup
{
public:
    explicit ScopedSceneGroup (const std::string& group)
    {
        if (const char* before = std::getenv ("CORVANE_SCENE_GROUP"))
            previous = before, hadOne = true;

        setenv ("CORVANE_SCENE_GROUP", group.c_str(), 1);
    }

    ~ScopedSceneGroup()
    {
        if (hadOne)
            setenv ("CORVANE_SCENE_GROUP", previous.c_str(), 1);
        else
            unsetenv ("CORVANE_SCENE_GROUP");
    }

    ScopedSceneGroup (const ScopedSceneGroup&) = delete;
    ScopedSceneGroup& operator= (const ScopedSceneGroup&) = delete;

private:
    std::string previous;
    bool hadOne = false;
};

} // namespace corvane::test
