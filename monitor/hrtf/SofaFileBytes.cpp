// Corvane - first-order ambisonic panner
// Copyright (C) 2026 Kestrune
// SPDX-License-Identifier: GPL-3.0-or-later

#include "monitor/hrtf/SofaFileBytes.h"

#include "monitor/hrtf/SofaLimits.h"

#include <algorithm>
#include <cerrno>
#include <cstring>

#if defined(_WIN32)
    #ifndef NOMINMAX
        #define NOMINMAX
    #endif
    #include <windows.h>
#else
    #include <fcntl.h>
    #include <sys/stat.h>
    #include <unistd.h>
#endif

namespace corvane::monitor
{

namespace
{
    // Gets a file's whole contents into memory and refuses what cannot be an intact HDF5 file.
    // SofaFileBytes::read calls the platform's readFile, which opens the path, tests type and size
    // on the open file, and only then allocates and fills the buffer. checkContainer then compares
    // the length the superblock states with the bytes that arrived. A failure at any stage becomes
    // a Result holding one sentence and no bytes, with ok left false.
    SofaFileBytes::Result refuse (std::string why)
    {
        SofaFileBytes::Result result;
        result.error = std::move (why);
        return result;
    }

    // Rounds up, so a file just over the limit is not shown as equal to it: 268435457 bytes gives
    // 257 MB against a limit of 256 MB.
    std::string megabytes (std::int64_t bytes)
    {
        return std::to_string ((bytes + 1024 * 1024 - 1) / (1024 * 1024)) + " MB";
    }

    std::string tooLarge (std::int64_t size, std::int64_t maxBytes)
    {
        return "This file is " + megabytes (size) + "; an HRTF set is far smaller (Corvane Monitor reads files of up to " + megabytes (maxBytes) + ").";
    }

    const std::string missing = "This file does not exist (any more).";
    const std::string forbidden = "Corvane Monitor may not read this file (permission denied).";
    const std::string aFolder = "This is a folder, not a SOFA file.";
    const std::string notAFile = "This is not a regular file, so not a SOFA file.";
    const std::string empty = "This file is empty.";
    const std::string changed = "This file changed while it was read; try again.";

    // Starts from the last byte, the most significant, and shifts the earlier ones in below it:
    // the bytes 00 10 give 0x10, then 0x1000, which is 4096. bytes may be at most 8, or the value
    // overflows.
    std::uint64_t readLittleEndian (const unsigned char* p, int bytes) noexcept
    {
        std::uint64_t value = 0;

        for (int i = bytes - 1; i >= 0; --i)
            value = (value << 8) | p[i];

        return value;
    }

#if defined(_WIN32)
    // Gives an empty string both for empty input and for invalid UTF-8, so the caller needs a
    // single test. The first call only measures. As the length is passed explicitly, no terminator
    // is counted and the result has exactly length characters.
    std::wstring widen (const std::string& utf8)
    {
        if (utf8.empty())
            return {};

        const int length = MultiByteToWideChar (CP_UTF8, MB_ERR_INVALID_CHARS, utf8.data(), (int) utf8.size(), nullptr, 0);

        if (length <= 0)
            return {};

        std::wstring wide ((std::size_t) length, L'\0');
        MultiByteToWideChar (CP_UTF8, MB_ERR_INVALID_CHARS, utf8.data(), (int) utf8.size(), wide.data(), length);
        return wide;
    }

    SofaFileBytes::Result readFile (const std::string& path, std::int64_t maxBytes)
    {
        const auto widePath = widen (path);

        if (widePath.empty())
            return refuse (missing);

        // Looked at before opening, because CreateFileW without backup semantics fails on a folder
        // with access denied, which would be reported as a lack of permission.
        const DWORD attributes = GetFileAttributesW (widePath.c_str());

        if (attributes == INVALID_FILE_ATTRIBUTES)
        {
            const auto error = GetLastError();
            return refuse (error == ERROR_ACCESS_DENIED ? forbidden : missing);
        }

        if ((attributes & FILE_ATTRIBUTE_DIRECTORY) != 0)
            return refuse (aFolder);

        // Shares reading only: nobody can open the file for writing while it is read here, and if
        // a writer already has it open, this fails with a sharing violation, reported below as
        // forbidden.
        HANDLE file = CreateFileW (widePath.c_str(), GENERIC_READ, FILE_SHARE_READ, nullptr, OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL | FILE_FLAG_SEQUENTIAL_SCAN, nullptr);

        if (file == INVALID_HANDLE_VALUE)
        {
            const auto error = GetLastError();

            if (error == ERROR_FILE_NOT_FOUND || error == ERROR_PATH_NOT_FOUND)
                return refuse (missing);

            if (error == ERROR_ACCESS_DENIED || error == ERROR_SHARING_VIOLATION)
                return refuse (forbidden);

            return refuse ("Corvane Monitor could not open this file (Windows error " + std::to_string (error) + ").");
        }

        // Declared only once the handle is known to be valid; it closes the handle on every return
        // from here on.
        struct Closer
        {
            HANDLE handle;
            ~Closer() { CloseHandle (handle); }
        } closer { file };

        if (GetFileType (file) != FILE_TYPE_DISK)
            return refuse (notAFile);

        LARGE_INTEGER size {};

        if (!GetFileSizeEx (file, &size))
            return refuse ("Corvane Monitor could not read this file (Windows error " + std::to_string (GetLastError()) + ").");

        if (size.QuadPart == 0)
            return refuse (empty);

        // Must come before the resize below, so that maxBytes also bounds the memory taken.
        if (size.QuadPart > maxBytes)
            return refuse (tooLarge (size.QuadPart, maxBytes));

        SofaFileBytes::Result result;
        result.bytes.resize ((std::size_t) size.QuadPart);
        std::size_t done = 0;

        while (done < result.bytes.size())
        {
            DWORD got = 0;
            // ReadFile counts in a DWORD, so each request is capped at 1 MiB: a file of 2.5 MiB
            // asks for 1, 1 and then 0.5 MiB.
            const auto wanted = (DWORD) std::min<std::size_t> (result.bytes.size() - done, 1u << 20);

            if (!ReadFile (file, result.bytes.data() + done, wanted, &got, nullptr))
                return refuse ("Corvane Monitor could not read this file (Windows error " + std::to_string (GetLastError()) + ").");

            // A successful read of nothing is the end of the file: it has become shorter since its
            // size was taken.
            if (got == 0)
                return refuse (changed);

            done += got;
        }

        result.ok = true;
        return result;
    }
#else
    // Serves both open and fstat. ENOTDIR counts as missing too, since a path that runs through a
    // plain file names nothing.
    std::string describeOpenError (int error)
    {
        switch (error)
        {
            case ENOENT:
            case ENOTDIR:
                return missing;
            case EACCES:
            case EPERM:
                return forbidden;
            case ELOOP:
                return "This path leads round a loop of links, not to a file.";
            case ENAMETOOLONG:
                return "This file's path is too long to open.";
            default:
                return "Corvane Monitor could not open this file (error " + std::to_string (error) + ").";
        }
    }

    SofaFileBytes::Result readFile (const std::string& path, std::int64_t maxBytes)
    {
        if (path.empty())
            return refuse (missing);

        // Non-blocking, so that a FIFO someone named .sofa does not wait for a writer.
        int fd;

        // A signal may interrupt open before it finishes; that is no fault of the file, so the
        // call is repeated.
        do
            fd = ::open (path.c_str(), O_RDONLY | O_CLOEXEC | O_NOCTTY | O_NONBLOCK);
        while (fd < 0 && errno == EINTR);

        if (fd < 0)
            return refuse (describeOpenError (errno));

        struct Closer
        {
            int fd;
            ~Closer() { ::close (fd); }
        } closer { fd };

        struct stat status
        {
        };

        // Asks the descriptor, not the path, so type and size belong to the very file that is read
        // below, even if the path is replaced meanwhile.
        if (::fstat (fd, &status) != 0)
            return refuse (describeOpenError (errno));

        // Tested before the regular-file check, which would refuse a folder as well but with a
        // less helpful sentence.
        if (S_ISDIR (status.st_mode))
            return refuse (aFolder);

        if (!S_ISREG (status.st_mode))
            return refuse (notAFile);

        if (status.st_size == 0)
            return refuse (empty);

        if ((std::int64_t) status.st_size > maxBytes)
            return refuse (tooLarge ((std::int64_t) status.st_size, maxBytes));

        SofaFileBytes::Result result;
        result.bytes.resize ((std::size_t) status.st_size);
        // Counts the bytes already filled. A read may return fewer than asked for, so the loop
        // goes on from here until the size fstat gave is reached; anything appended later is not
        // read.
        std::size_t done = 0;

        while (done < result.bytes.size())
        {
            const auto got = ::read (fd, result.bytes.data() + done, result.bytes.size() - done);

            if (got < 0 && (errno == EINTR || errno == EAGAIN))
                continue;

            if (got < 0)
                return refuse ("Corvane Monitor could not read this file (error " + std::to_string (errno) + ").");

            if (got == 0)
                return refuse (changed);

            done += (std::size_t) got;
        }

        result.ok = true;
        return result;
    }
#endif
} // namespace

// A refusal from readFile is passed on as it is. When the container check fails, a fresh Result is
// returned, so the bytes already read are dropped and ok is false.
SofaFileBytes::Result SofaFileBytes::read (const std::string& path, std::int64_t maxBytes)
{
    auto result = readFile (path, maxBytes);

    if (result.ok)
    {
        auto problem = checkContainer (result.bytes.data(), result.bytes.size());

        if (!problem.empty())
            return refuse (std::move (problem));
    }

    return result;
}

// Finds the address size and the end-of-file address at the places the superblock's version
// dictates. Each length test precedes the access it covers, so truncated data of any size can be
// passed in.
std::string SofaFileBytes::checkContainer (const char* data, std::size_t size)
{
    static constexpr unsigned char signature[] = { 0x89, 'H', 'D', 'F', '\r', '\n', 0x1a, '\n' };
    const auto* bytes = reinterpret_cast<const unsigned char*> (data);

    if (size < sizeof signature || std::memcmp (bytes, signature, sizeof signature) != 0)
        return "This is not a SOFA file: SOFA files are HDF5 files, and this one is not.";

    // The superblock: its version, the size of addresses, the base and end-of-file addresses.
    std::size_t sizesAt = 0, addressesAt = 0;
    int eofIndex = 0;

    // A file of just the 8 signature bytes has no version byte; 0xff stands in for it and leads to
    // the default case.
    switch (size > 8 ? bytes[8] : 0xff)
    {
        case 0:
            sizesAt = 13, addressesAt = 24, eofIndex = 2; // base, free space, end of file
            break;
        // Version 1 has four more bytes ahead of its addresses than version 0, hence 28 rather
        // than 24.
        case 1:
            sizesAt = 13, addressesAt = 28, eofIndex = 2;
            break;
        case 2:
        case 3:
            sizesAt = 9, addressesAt = 12, eofIndex = 2; // base, extension, end of file
            break;
        default:
            return "This file's HDF5 superblock is of a version Corvane Monitor does not know; the file may be damaged.";
    }

    if (size < sizesAt + 1)
        return "This file is cut short: it ends inside its HDF5 superblock.";

    const int addressBytes = bytes[sizesAt];

    if (addressBytes != 2 && addressBytes != 4 && addressBytes != 8)
        return "This file's HDF5 superblock is damaged.";

    // The addresses lie one after another, each addressBytes wide. For version 0 with 8-byte
    // addresses this is 24 + 2 * 8 = 40, so the file needs at least 48 bytes to hold the field.
    const auto eofAt = addressesAt + (std::size_t) (eofIndex * addressBytes);

    if (size < eofAt + (std::size_t) addressBytes)
        return "This file is cut short: it ends inside its HDF5 superblock.";

    const auto base = readLittleEndian (bytes + addressesAt, addressBytes);
    const auto end = readLittleEndian (bytes + eofAt, addressBytes);

    // With a base of 0, end counts from the start of the file and can be compared with size below.
    // An end beyond the file limit is taken as damage, not as a download cut short.
    if (base != 0 || end < 48 || end > (std::uint64_t) sofaLimits::maxFileBytes)
        return "This file's HDF5 superblock is damaged.";

    // Only a shortfall is refused; bytes after the stated end are accepted.
    if (end > (std::uint64_t) size)
        return "This file is cut short (" + std::to_string (size) + " of its " + std::to_string (end) + " bytes): it may not have been downloaded or copied whole.";

    return {};
}

} // namespace corvane::monitor
