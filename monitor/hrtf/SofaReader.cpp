// Corvane - first-order ambisonic panner
// Copyright (C) 2026 Kestrune
// SPDX-License-Identifier: GPL-3.0-or-later

#include "monitor/hrtf/SofaReader.h"

#include "monitor/hrtf/SofaContents.h"
#include "monitor/hrtf/SofaFileBytes.h"
#include "monitor/hrtf/SofaLimits.h"

#include "monitor/hrtf/SofaReaderProcess.h"

#include <mysofa.h>

#include <cerrno>
#include <memory>
#include <new>

namespace corvane::monitor
{

namespace
{
    // Turns the path of a SOFA file into an HrtfSet or a one-sentence refusal. In this process,
    // the bytes are loaded and checked by SofaFileBytes, parsed by libmysofa and handed to
    // SofaContents, which builds the result; a failing stage ends the chain with its own reason.
    // The isolated variant passes the path to SofaReaderProcess instead, whose child calls the
    // in-process read.
    SofaReader::Result refuse (std::string why)
    {
        SofaReader::Result result;
        result.error = std::move (why);
        return result;
    }

    /** libmysofa's error codes as sentences. It reports errno values too (from memory: few). */
    std::string describeLoadError (int error)
    {
        switch (error)
        {
            case MYSOFA_INVALID_FORMAT:
                return "This file is damaged, or is an HDF5 file that is not a SOFA set.";
            case MYSOFA_UNSUPPORTED_FORMAT:
                return "This file is damaged, or uses parts of HDF5 that SOFA readers do not (save it again with a SOFA tool).";
            case MYSOFA_NO_MEMORY:
            case ENOMEM:
                return "This file needs more memory than Corvane Monitor lets its reader take; it may be damaged.";
            case MYSOFA_READ_ERROR:
                return "This file ends where its contents say there is more: it may be cut short or damaged.";
            case MYSOFA_INVALID_ATTRIBUTES:
            case MYSOFA_INVALID_DIMENSIONS:
            case MYSOFA_INVALID_DIMENSION_LIST:
                return "This SOFA file's attributes or dimensions are not those of an HRTF set.";
            case MYSOFA_INVALID_COORDINATE_TYPE:
                return "This SOFA file uses a kind of coordinates Corvane Monitor does not know.";
            case MYSOFA_ONLY_EMITTER_WITH_ECI_SUPPORTED:
            case MYSOFA_ONLY_DELAYS_WITH_IR_OR_MR_SUPPORTED:
            case MYSOFA_ONLY_THE_SAME_SAMPLING_RATE_SUPPORTED:
            case MYSOFA_RECEIVERS_WITH_RCI_SUPPORTED:
            case MYSOFA_RECEIVERS_WITH_CARTESIAN_SUPPORTED:
            case MYSOFA_INVALID_RECEIVER_POSITIONS:
            case MYSOFA_ONLY_SOURCES_WITH_MC_SUPPORTED:
                return "This SOFA file lays out its positions, delays or sample rate in a way Corvane Monitor does not read.";
            case MYSOFA_INTERNAL_ERROR:
                return "Corvane Monitor could not read this file (its reader met something it does not handle; the file may be damaged).";
            default:
                return "Corvane Monitor could not read this file (its reader's error " + std::to_string (error) + ").";
        }
    }

    // Lets a unique_ptr own what libmysofa allocated, which has to go back through mysofa_free
    // rather than delete. unique_ptr does not call it for null.
    struct FreeParsed
    {
        void operator() (MYSOFA_HRTF* parsed) const noexcept { mysofa_free (parsed); }
    };

    /** The file's name without its folder and its .sofa, to name a set that names itself not. */
    std::string fileStem (const std::string& path)
    {
#if defined(_WIN32)
        // Windows accepts both separators in a path, so the last of either kind ends the folder.
        const auto slash = path.find_last_of ("/\\");
#else
        const auto slash = path.find_last_of ('/');
#endif
        auto name = slash == std::string::npos ? path : path.substr (slash + 1);

        // Strictly more than 5, so a file called just .sofa keeps its name instead of ending up
        // with an empty one.
        if (name.size() > 5)
        {
            auto extension = name.substr (name.size() - 5);

            // Lowers a copy, and only ASCII letters, so the locale plays no part and the name
            // keeps its case: Room.SOFA gives Room.
            for (auto& c : extension)
                c = (char) (c >= 'A' && c <= 'Z' ? c - 'A' + 'a' : c);

            if (extension == ".sofa")
                name.resize (name.size() - 5);
        }

        return name;
    }

    // The order keeps memory down: the file's bytes are released before the set is built, so the
    // two are not held together. The parsed data is freed on return, after toSet has made its
    // Result.
    SofaReader::Result readFile (const std::string& path)
    {
        auto file = SofaFileBytes::read (path, sofaLimits::maxFileBytes);

        if (!file.ok)
            return refuse (std::move (file.error));

        int error = MYSOFA_OK;
        std::unique_ptr<MYSOFA_HRTF, FreeParsed> parsed (mysofa_load_data (file.bytes.data(), file.bytes.size(), &error));

        // What was parsed holds copies; the bytes are not needed any more.
        std::vector<char>().swap (file.bytes);

        // Null is what decides failure. Should the error still read MYSOFA_OK then, the file is
        // reported as damaged instead of with a sentence about error 0.
        if (parsed == nullptr)
            return refuse (describeLoadError (error != MYSOFA_OK ? error : MYSOFA_INVALID_FORMAT));

        return SofaContents::toSet (*parsed, fileStem (path));
    }
} // namespace

// Running out of memory at any stage becomes a refusal, with the buffers and parsed data released
// as the stack unwinds. Other exceptions pass through to the caller.
SofaReader::Result SofaReader::read (const std::string& path)
{
    try
    {
        return readFile (path);
    }
    catch (const std::bad_alloc&)
    {
        return refuse ("This file needs more memory than Corvane Monitor could find for it.");
    }
}

// Sets only cancel and leaves the other options at their defaults. The pointer is polled while the
// child is awaited, so the flag must outlive this call; null means the read cannot be cancelled.
SofaReader::Result SofaReader::readIsolated (const std::string& path, const std::atomic<bool>* cancel)
{
    SofaReaderProcess::Options options;
    options.cancel = cancel;
    return SofaReaderProcess::read (path, options);
}

} // namespace corvane::monitor
