// Corvane - first-order ambisonic panner
// Copyright (C) 2026 Kestrune
// SPDX-License-Identifier: GPL-3.0-or-later

// Reads Corvane.dll's version resource through the Windows version API, as Explorer and hosts'
// plug-in managers do.

#include <gtest/gtest.h>

#ifndef NOMINMAX
    #define NOMINMAX
#endif
#define WIN32_LEAN_AND_MEAN
#include <windows.h>

#include <string>
#include <vector>

namespace
{

std::wstring widen (const char* text)
{
    const int length = MultiByteToWideChar (CP_UTF8, 0, text, -1, nullptr, 0);
    std::wstring wide ((size_t) length, L'\0');
    MultiByteToWideChar (CP_UTF8, 0, text, -1, wide.data(), length);
    wide.resize ((size_t) length - 1);
    return wide;
}

std::string narrow (const wchar_t* text)
{
    const int length = WideCharToMultiByte (CP_UTF8, 0, text, -1, nullptr, 0, nullptr, nullptr);
    std::string result ((size_t) length, '\0');
    WideCharToMultiByte (CP_UTF8, 0, text, -1, result.data(), length, nullptr, nullptr);
    result.resize ((size_t) length - 1);
    return result;
}

class DllVersionTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        const auto path = widen (CORVANE_DLL);
        DWORD unused = 0;
        const DWORD size = GetFileVersionInfoSizeW (path.c_str(), &unused);
        ASSERT_GT (size, 0u) << "no version resource in " << CORVANE_DLL << " (error " << GetLastError() << ")";
        info.resize (size);
        ASSERT_TRUE (GetFileVersionInfoW (path.c_str(), 0, size, info.data()));
    }

    /** A string of the first translation the resource lists. */
    std::string string (const char* name)
    {
        struct Translation
        {
            WORD language, codePage;
        };

        Translation* translations = nullptr;
        UINT length = 0;

        if (!VerQueryValueW (info.data(), L"\\VarFileInfo\\Translation", reinterpret_cast<void**> (&translations), &length) || length < sizeof (Translation))
            return "<no translation>";

        wchar_t key[128];
        swprintf (key, 128, L"\\StringFileInfo\\%04x%04x\\%ls", translations[0].language, translations[0].codePage, widen (name).c_str());

        wchar_t* value = nullptr;
        if (!VerQueryValueW (info.data(), key, reinterpret_cast<void**> (&value), &length) || value == nullptr)
            return "<missing>";

        return narrow (value);
    }

    std::vector<unsigned char> info;
};

TEST_F (DllVersionTest, FixedVersionIsOnePointOneForAFile)
{
    VS_FIXEDFILEINFO* fixed = nullptr;
    UINT length = 0;
    ASSERT_TRUE (VerQueryValueW (info.data(), L"\\", reinterpret_cast<void**> (&fixed), &length));
    ASSERT_GE (length, sizeof (VS_FIXEDFILEINFO));

    EXPECT_EQ (fixed->dwSignature, 0xfeef04bdu);
    EXPECT_EQ (fixed->dwFileVersionMS, 0x00010001u); // 1.1
    EXPECT_EQ (fixed->dwFileVersionLS, 0x00000000u); // .0.0
    EXPECT_EQ (fixed->dwProductVersionMS, 0x00010001u);
    EXPECT_EQ (fixed->dwProductVersionLS, 0x00000000u);
    EXPECT_EQ (fixed->dwFileType, (DWORD) VFT_DLL);
    EXPECT_EQ (fixed->dwFileFlags & fixed->dwFileFlagsMask, 0u) << "marked as a debug, patched or pre-release build";
}

TEST_F (DllVersionTest, StringsNameTheProductAndItsMaker)
{
    const struct
    {
        const char* name;
        const char* value;
    } strings[] = {
        { "CompanyName", "Kestrune" },
        { "FileDescription", "Corvane" },
        { "FileVersion", "1.1.0" },
        { "ProductName", "Corvane" },
        { "ProductVersion", "1.1.0" },
    };

    for (const auto& expected : strings)
        EXPECT_EQ (string (expected.name), expected.value) << expected.name;
}

} // namespace
