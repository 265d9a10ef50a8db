// Corvane - first-order ambisonic panner
// Copyright (C) 2026 Kestrune
// SPDX-License-Identifier: GPL-3.0-or-later

// The SOFA reader on the files the script writes: good sets read as written (in this process
// and in the reader's own), broken files refused with one clear line, in both.

#include "SofaTestFiles.h"

#include "monitor/hrtf/DisplayText.h"
#include "monitor/hrtf/SofaLimits.h"

#if defined(__has_feature)
    #if __has_feature(address_sanitizer)
        #define CORVANE_TEST_HAS_ADDRESS_SANITIZER 1
    #endif
#endif
#if !defined(CORVANE_TEST_HAS_ADDRESS_SANITIZER)
    #define CORVANE_TEST_HAS_ADDRESS_SANITIZER 0
#endif

namespace corvane::monitor::test
{
namespace
{

    TEST (SofaReader, KemarReadsAsH5pyReadsIt)
    {
        const auto result = SofaReader::readIsolated (CORVANE_KEMAR_SOFA);
        ASSERT_TRUE (result.ok) << result.error;
        EXPECT_EQ (result.set.numDirections(), 710);
        EXPECT_EQ (result.set.taps, 512);
        EXPECT_EQ (result.set.sampleRate, 44100.0);
        expectSet (result, readExpectedSet ("kemar"));
    }

    class GoodSofaFiles : public ::testing::TestWithParam<const char*>
    {
    };

    TEST_P (GoodSofaFiles, ReadAsWrittenInEitherProcess)
    {
        const auto path = sofaFile (std::string ("good/") + GetParam() + ".sofa");
        const auto expected = readExpectedSet (GetParam());
        expectSet (SofaReader::readIsolated (path), expected);
        expectSet (SofaReader::read (path), expected);
    }

    // KEMAR with its interaural delay doubled; a rigid sphere (delays in Data.Delay, duplicate
    // directions); KEMAR's upper half, its title needing a clean-up; KEMAR at 48 kHz; KEMAR's
    // positions as cartesian ones, the set named after its file.
    INSTANTIATE_TEST_SUITE_P (Sofa, GoodSofaFiles, ::testing::Values ("kemar_doubled_itd", "rigid_sphere", "kemar_upper_hemisphere", "kemar_48k", "kemar_cartesian"), [] (const auto& info)
                              { return std::string (info.param); });

    struct BrokenFile
    {
        const char* stem;
        const char* says; // a part of the refusal ("" for any clear line)
    };

    void PrintTo (const BrokenFile& file, std::ostream* out)
    {
        *out << file.stem;
    }

    const BrokenFile brokenFiles[] = {
        { "truncated_4", "This is not a SOFA file" },
        { "truncated_100", "cut short (100 of its 1173158 bytes)" },
        { "truncated_2048", "cut short" },
        { "truncated_40000", "cut short" },
        { "truncated_half", "cut short" },
        { "truncated_last_1000", "cut short" },
        { "truncated_last_byte", "cut short (1173157 of its 1173158 bytes)" },
        { "flipped_header_1", "" },
        { "flipped_header_2", "" },
        { "flipped_header_3", "" },
        { "flipped_header_4", "" },
        { "flipped_data_1", "" },
        { "flipped_data_2", "" },
        { "flipped_data_3", "" },
        { "flipped_data_4", "" },
        { "wrong_convention", "This file holds GeneralFIR responses; Corvane Monitor reads SimpleFreeFieldHRIR sets." },
        { "one_direction", "only 1 direction;" },
        { "nan_in_ir", "not numbers" },
        { "silent", "all silent" },
        { "huge_dimensions", "declares 50000000 directions of 16384 taps, more than" },
        { "too_many_samples", "declares 20000 directions of 16384 taps, more than" },
        { "rate_too_low", "(1000 Hz)" },
        { "fractional_delay", "not whole samples (2.5)" },
        { "delay_beyond_taps", "600 samples, beyond its 512 taps" },
        { "positions_in_radians", "\"radian, radian, metre\"; Corvane Monitor reads them in degrees" },
        { "not_hdf5", "This is not a SOFA file" },
        { "empty", "This file is empty." },
        { "too_large", "This file is 300 MB" },
        { "a_folder", "This is a folder" },
        { "missing", "does not exist" },
    };

    class BrokenSofaFiles : public ::testing::TestWithParam<BrokenFile>
    {
    protected:
        static void expectRefused (const SofaReader::Result& result, const char* says)
        {
            EXPECT_FALSE (result.ok);
            EXPECT_TRUE (DisplayText::isOneLine (result.error, sofaLimits::maxErrorLength)) << '"' << result.error << '"';
            EXPECT_NE (result.error.find (says), std::string::npos) << '"' << result.error << "\" does not say \"" << says << '"';
        }

        static std::string path() { return sofaFile (std::string ("broken/") + GetParam().stem + ".sofa"); }
    };

    TEST_P (BrokenSofaFiles, RefusedByTheReadersProcess)
    {
        expectRefused (SofaReader::readIsolated (path()), GetParam().says);
    }

    // As where no process of the reader's own can be started (the sanitizers' stage runs this
    // too).
    TEST_P (BrokenSofaFiles, RefusedInThisProcess)
    {
        const auto result = SofaReader::read (path());
        expectRefused (result, GetParam().says);
        EXPECT_EQ (result.error, SofaReader::readIsolated (path()).error);
    }

    INSTANTIATE_TEST_SUITE_P (Sofa, BrokenSofaFiles, ::testing::ValuesIn (brokenFiles), [] (const auto& info)
                              { return std::string (info.param.stem); });

    // A file on which libmysofa crashes: the reason for the reader's process. (Read in this
    // process, it would take the test down.) Under AddressSanitizer its check of
    // libmysofa's memcpy stops the child first, with an exit of its own.
    TEST (SofaReader, AFileThatCrashesTheParserIsRefused)
    {
        const auto result = SofaReader::readIsolated (sofaFile ("broken/flipped_header_77.sofa"));
        EXPECT_FALSE (result.ok);
#if defined(__SANITIZE_ADDRESS__) || CORVANE_TEST_HAS_ADDRESS_SANITIZER
        EXPECT_EQ (result.error.rfind ("Corvane Monitor could not read this file (its reader ", 0), 0u) << result.error;
#else
        EXPECT_EQ (result.error, "Corvane Monitor could not read this file (its reader stopped with SIGSEGV).");
#endif
    }

} // namespace
} // namespace corvane::monitor::test
