// Corvane - first-order ambisonic panner
// Copyright (C) 2026 Kestrune
// SPDX-License-Identifier: GPL-3.0-or-later

// Corvane Monitor's SOFA reader as the Windows build has it, in the process that calls it: the
// KEMAR set Debian ships (through Wine's drive Z:), also by a path that is not ASCII, and the
// refusals of the Windows file code.

#include "monitor/hrtf/SofaReader.h"

#include <gtest/gtest.h>

#ifndef NOMINMAX
    #define NOMINMAX
#endif
#define WIN32_LEAN_AND_MEAN
#include <windows.h>

#include <algorithm>
#include <string>

namespace
{
using corvane::monitor::SofaReader;

std::wstring widen (const std::string& text)
{
    const int length = MultiByteToWideChar (CP_UTF8, 0, text.c_str(), -1, nullptr, 0);
    std::wstring wide ((size_t) length, L'\0');
    MultiByteToWideChar (CP_UTF8, 0, text.c_str(), -1, wide.data(), length);
    wide.resize ((size_t) length - 1);
    return wide;
}

std::string narrow (const std::wstring& text)
{
    const int length = WideCharToMultiByte (CP_UTF8, 0, text.c_str(), -1, nullptr, 0, nullptr, nullptr);
    std::string utf8 ((size_t) length, '\0');
    WideCharToMultiByte (CP_UTF8, 0, text.c_str(), -1, utf8.data(), length, nullptr, nullptr);
    utf8.resize ((size_t) length - 1);
    return utf8;
}

void expectKemar (const SofaReader::Result& result)
{
    ASSERT_TRUE (result.ok) << result.error;
    const auto& set = result.set;
    EXPECT_EQ (set.numDirections(), 710);
    EXPECT_EQ (set.taps, 512);
    EXPECT_EQ (set.sampleRate, 44100.0);
    EXPECT_EQ (set.name, "MIT KEMAR, normal pinna");
    EXPECT_NEAR (set.azimuth[1], 6.428571428571429, 1.0e-5); // the file's double as a float
    EXPECT_EQ (set.elevation[1], -40.0);

    // Taps as h5py reads them.
    EXPECT_EQ (set.response (0, 0)[0], 0x1.0p-14f);
    EXPECT_EQ (set.response (0, 0)[3], 0x1.0p-15f);
    const auto* right = set.response (100, 1);
    EXPECT_EQ (*std::max_element (right, right + 512), 0x1.2d68p-1f);
    EXPECT_EQ (std::max_element (right, right + 512) - right, 41);
}

TEST (SofaReaderOnWindows, ReadsKemarInProcess)
{
    expectKemar (SofaReader::read (CORVANE_KEMAR_SOFA));
    expectKemar (SofaReader::readIsolated (CORVANE_KEMAR_SOFA));
}

TEST (SofaReaderOnWindows, ReadsAPathThatIsNotAscii)
{
    wchar_t folder[MAX_PATH];
    ASSERT_GT (GetTempPathW (MAX_PATH, folder), 0u);
    const std::wstring copy = std::wstring (folder) + L"Corvane \u00e9\u266a.sofa";
    ASSERT_TRUE (CopyFileW (widen (CORVANE_KEMAR_SOFA).c_str(), copy.c_str(), FALSE));
    const auto utf8 = narrow (copy);

    expectKemar (SofaReader::read (utf8));
    DeleteFileW (copy.c_str());
}

TEST (SofaReaderOnWindows, RefusesWhatIsNoSofaFile)
{
    const struct
    {
        const char* path;
        const char* says;
    } cases[] = {
        { "Z:/usr/share/libmysofa", "This is a folder, not a SOFA file." },
        { "Z:/usr/share/libmysofa/no such set.sofa", "This file does not exist (any more)." },
        { "Z:/no such folder/set.sofa", "This file does not exist (any more)." },
        { "Z:/etc/os-release", "This is not a SOFA file: SOFA files are HDF5 files, and this one is not." },
        { "", "This file does not exist (any more)." },
    };

    for (const auto& c : cases)
    {
        const auto result = SofaReader::read (c.path);
        EXPECT_FALSE (result.ok) << c.path;
        EXPECT_EQ (result.error, c.says) << c.path;
    }
}

} // namespace
