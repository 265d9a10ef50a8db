// Corvane - first-order ambisonic panner
// Copyright (C) 2026 Kestrune
// SPDX-License-Identifier: GPL-3.0-or-later

// Corvane Monitor's SOFA reader as the Windows build has it. In the calling process: the KEMAR
// set Debian ships (through Wine's drive Z:), also by a path that is not ASCII, and the refusals
// of the Windows file code. In a process of its own: rundll32 running Corvane Monitor.dll's
// CorvaneReadSofa reads the good sets, and turns a file that crashes the parser, a child that
// crashes, hangs or answers garbage into a refusal while this process lives, leaving no child
// behind; readIsolated inside a DLL finds that DLL for its child.

#include "SofaTestFiles.h"

#include "monitor/hrtf/HrtfSetMessage.h"
#include "monitor/hrtf/SofaReaderProcess.h"

#include <gtest/gtest.h>

#ifndef NOMINMAX
    #define NOMINMAX
#endif
#define WIN32_LEAN_AND_MEAN
#include <windows.h>

#include <tlhelp32.h>

#include <algorithm>
#include <string>
#include <thread>
#include <vector>

namespace corvane::monitor::test
{
namespace
{
    using Fault = SofaReaderProcess::Fault;

    const std::string crashesTheParser = "Corvane Monitor could not read this file (its reader stopped with exception 0xC0000005, an access violation).";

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

    /** The rundll32 processes that a process (this one by default) has started and that are
        still there. */
    int readerChildren (DWORD parent = GetCurrentProcessId())
    {
        const HANDLE snapshot = CreateToolhelp32Snapshot (TH32CS_SNAPPROCESS, 0);

        if (snapshot == INVALID_HANDLE_VALUE)
            return -1;

        PROCESSENTRY32W entry {};
        entry.dwSize = sizeof entry;
        int children = 0;

        for (bool more = Process32FirstW (snapshot, &entry); more; more = Process32NextW (snapshot, &entry))
            if (entry.th32ParentProcessID == parent && lstrcmpiW (entry.szExeFile, L"rundll32.exe") == 0)
                ++children;

        CloseHandle (snapshot);
        return children;
    }

    /** Read in a rundll32 child running Corvane Monitor.dll's entry point. */
    SofaReader::Result readInMonitorChild (const std::string& path, Fault fault = Fault::none, double deadlineSeconds = 20.0)
    {
        SofaReaderProcess::Options options;
        options.fault = fault;
        options.deadlineSeconds = deadlineSeconds;
        options.readerLibrary = CORVANE_MONITOR_DLL;
        return SofaReaderProcess::read (path, options);
    }

    //==============================================================================
    TEST (SofaReaderOnWindows, ReadsKemarInProcess)
    {
        expectKemar (SofaReader::read (CORVANE_KEMAR_SOFA));

        // This program exports no reader entry point, so readIsolated reads here too.
        EXPECT_EQ (SofaReaderProcess::thisReaderLibrary(), "");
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
        expectKemar (readInMonitorChild (utf8));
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
            EXPECT_EQ (readInMonitorChild (c.path).error, c.says) << c.path;
        }
    }

    //==============================================================================
    TEST (SofaReaderInItsOwnProcess, ReadsTheGoodSetsThroughCorvaneMonitorDll)
    {
        expectKemar (readInMonitorChild (CORVANE_KEMAR_SOFA));
        expectSet (readInMonitorChild (sofaFile ("good/rigid_sphere.sofa")), readExpectedSet ("rigid_sphere"));
        expectSet (readInMonitorChild (sofaFile ("good/kemar_48k.sofa")), readExpectedSet ("kemar_48k"));
        EXPECT_EQ (readerChildren(), 0);
    }

    TEST (SofaReaderInItsOwnProcess, RefusesTheBrokenFilesAsThisProcessWould)
    {
        // The one that crashes the parser, here, would take this process with it.
        EXPECT_EQ (readInMonitorChild (sofaFile ("broken/flipped_header_77.sofa")).error, crashesTheParser);

        for (const char* stem : { "truncated_2048", "truncated_last_byte", "flipped_header_1", "flipped_header_3", "flipped_data_1", "wrong_convention", "nan_in_ir", "huge_dimensions", "not_hdf5", "empty", "too_large", "a_folder" })
        {
            const auto path = sofaFile (std::string ("broken/") + stem + ".sofa");
            const auto isolated = readInMonitorChild (path);
            EXPECT_FALSE (isolated.ok) << stem;
            EXPECT_FALSE (isolated.error.empty()) << stem;
            EXPECT_EQ (isolated.error, SofaReader::read (path).error) << stem;
        }

        EXPECT_EQ (readerChildren(), 0);
    }

    TEST (SofaReaderInItsOwnProcess, AChildThatFailsIsARefusal)
    {
        const std::string good = sofaFile ("good/rigid_sphere.sofa");
        EXPECT_EQ (readInMonitorChild (good, Fault::crash).error, crashesTheParser);
        EXPECT_EQ (readInMonitorChild (good, Fault::hang, 0.5).error, "Corvane Monitor could not read this file (its reader took more than 1 second).");
        EXPECT_EQ (readInMonitorChild (good, Fault::garbage).error, "Corvane Monitor could not read this file (its reader answered with damaged data).");
        EXPECT_EQ (readerChildren(), 0);
    }

    TEST (SofaReaderInItsOwnProcess, ARunawayChildRunsOutOfMemory)
    {
        const auto result = readInMonitorChild (sofaFile ("good/rigid_sphere.sofa"), Fault::runaway);

        if (result.error == "The reader's memory was not limited.")
            GTEST_SKIP() << "This system does not enforce a job's memory limit (Wine does not)";

        EXPECT_EQ (result.error, "Corvane Monitor could not read this file (its reader ran out of memory).");
        EXPECT_EQ (readerChildren(), 0);
    }

    // Run by the next test in a process of its own: a host that a child hangs in.
    TEST (SofaReaderInItsOwnProcess, DISABLED_HostOfAHangingChild)
    {
        readInMonitorChild (sofaFile ("good/rigid_sphere.sofa"), Fault::hang, 600.0);
    }

    TEST (SofaReaderInItsOwnProcess, AChildEndsWithItsHost)
    {
        wchar_t program[MAX_PATH];
        ASSERT_GT (GetModuleFileNameW (nullptr, program, MAX_PATH), 0u);
        std::wstring commandLine = L"\"" + std::wstring (program) + L"\" --gtest_also_run_disabled_tests --gtest_filter=SofaReaderInItsOwnProcess.DISABLED_HostOfAHangingChild";
        STARTUPINFOW startup {};
        startup.cb = sizeof startup;
        PROCESS_INFORMATION host {};
        ASSERT_TRUE (CreateProcessW (program, commandLine.data(), nullptr, nullptr, FALSE, 0, nullptr, nullptr, &startup, &host));
        CloseHandle (host.hThread);

        // Until its child is there (or it has ended, having failed).
        while (readerChildren (host.dwProcessId) == 0 && WaitForSingleObject (host.hProcess, 20) == WAIT_TIMEOUT)
        {
        }

        EXPECT_EQ (readerChildren (host.dwProcessId), 1);

        // The host crashes: its job's handle closes, and that ends the child.
        TerminateProcess (host.hProcess, 1);
        WaitForSingleObject (host.hProcess, INFINITE);
        CloseHandle (host.hProcess);

        while (readerChildren (host.dwProcessId) > 0)
            Sleep (20);
    }

    TEST (SofaReaderInItsOwnProcess, ThreadsReadAtOnce)
    {
        const auto expected = readExpectedSet ("rigid_sphere");
        constexpr int threads = 5;
        std::vector<SofaReader::Result> results (threads);
        std::vector<std::thread> readers;

        // One of them crashes its child meanwhile, one hangs until its deadline.
        for (int i = 0; i < threads; ++i)
            readers.emplace_back ([&, i]
                                  { results[(size_t) i] = readInMonitorChild (sofaFile ("good/rigid_sphere.sofa"), i == 0 ? Fault::crash : i == 1 ? Fault::hang
                                                                                                                                                  : Fault::none,
                                                                              i == 1 ? 2.0 : 20.0); });

        for (auto& reader : readers)
            reader.join();

        EXPECT_EQ (results[0].error, crashesTheParser);
        EXPECT_EQ (results[1].error, "Corvane Monitor could not read this file (its reader took more than 2 seconds).");

        for (int i = 2; i < threads; ++i)
            expectSet (results[(size_t) i], expected);

        EXPECT_EQ (readerChildren(), 0);
    }

    //==============================================================================
    /** The probe DLL: the reader linked into a DLL with the entry point, as in the plug-in. */
    class ReaderInADll : public ::testing::Test
    {
    protected:
        using Receive = void (*) (const unsigned char*, size_t, void*);

        void SetUp() override
        {
            probe = LoadLibraryW (widen (CORVANE_SOFA_PROBE_DLL).c_str());
            ASSERT_NE (probe, nullptr);
        }

        void TearDown() override { FreeLibrary (probe); }

        static void keep (const unsigned char* bytes, size_t size, void* into)
        {
            static_cast<std::vector<unsigned char>*> (into)->assign (bytes, bytes + size);
        }

        SofaReader::Result readIsolated (const std::string& path)
        {
            const auto read = reinterpret_cast<void (*) (const char*, Receive, void*)> (GetProcAddress (probe, "CorvaneProbeReadIsolated"));
            std::vector<unsigned char> bytes;
            read (path.c_str(), keep, &bytes);
            return HrtfSetMessage::decode (bytes.data(), bytes.size());
        }

        std::string readerLibrary()
        {
            const auto library = reinterpret_cast<void (*) (Receive, void*)> (GetProcAddress (probe, "CorvaneProbeReaderLibrary"));
            std::vector<unsigned char> bytes;
            library (keep, &bytes);
            return std::string (bytes.begin(), bytes.end());
        }

        HMODULE probe = nullptr;
    };

    TEST_F (ReaderInADll, ReadIsolatedRunsTheDllItIsIn)
    {
        wchar_t path[MAX_PATH];
        ASSERT_GT (GetModuleFileNameW (probe, path, MAX_PATH), 0u);
        EXPECT_EQ (readerLibrary(), narrow (path));

        expectKemar (readIsolated (CORVANE_KEMAR_SOFA));
        EXPECT_EQ (readIsolated (sofaFile ("broken/flipped_header_77.sofa")).error, crashesTheParser);
        EXPECT_EQ (readerChildren(), 0);
    }

} // namespace
} // namespace corvane::monitor::test
