// Corvane - first-order ambisonic panner
// Copyright (C) 2026 Kestrune
// SPDX-License-Identifier: GPL-3.0-or-later

// SofaReaderProcess on Windows: the child is rundll32 running this library's CorvaneReadSofa.

#include "monitor/hrtf/SofaReaderProcess.h"

#include "monitor/hrtf/HrtfSetMessage.h"

#ifndef NOMINMAX
    #define NOMINMAX
#endif
#ifndef WIN32_LEAN_AND_MEAN
    #define WIN32_LEAN_AND_MEAN
#endif
#include <windows.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cmath>
#include <csignal>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <new>
#include <optional>
#include <utility>
#include <vector>

namespace corvane::monitor
{

namespace
{
    using Result = SofaReader::Result;
    using Clock = std::chrono::steady_clock;

    // The entry point that the library exports for rundll32 (see SofaReaderEntry.cpp).
    constexpr char entryName[] = "CorvaneReadSofa";
    constexpr wchar_t entryNameWide[] = L"CorvaneReadSofa";

    // The child's exit codes when it sends no message; a crash ends it with the exception's code.
    constexpr DWORD exitOutOfMemory = 103, exitFailed = 104, exitUnsent = 105, exitBadCommandLine = 106, exitAborted = 107, exitKilled = 108;

    // What the child may commit: the file (at most 256 MB), what libmysofa makes of it and the
    // set with its message (at most 64 MB each), as on POSIX, and rundll32 with this library.
    constexpr SIZE_T memoryLimit = SIZE_T { 2048 } * 1024 * 1024;

    // CreateProcessW's limit, which the path's hex must fit in with everything else.
    constexpr std::size_t maxCommandLine = 32767;

    // What one read of the pipe takes at most, and the pipe's buffer.
    constexpr DWORD chunkBytes = 1 << 20;

    Result refuse (std::string why)
    {
        Result result;
        result.error = std::move (why);
        return result;
    }

    Result couldNotRead (const std::string& because)
    {
        return refuse ("Corvane Monitor could not read this file (" + because + ").");
    }

    std::string seconds (double value)
    {
        const auto whole = (long) std::ceil (value);
        return std::to_string (whole) + (whole == 1 ? " second" : " seconds");
    }

    /** What a crash's exception code says, for the refusal. */
    std::string describeException (DWORD code)
    {
        struct Name
        {
            DWORD code;
            const char* name;
        };

        static const Name names[] = { { 0xC0000005, "an access violation" }, { 0xC00000FD, "a stack overflow" }, { 0xC0000409, "a stack buffer overrun" }, { 0xC0000374, "a corrupted heap" }, { 0xC000001D, "an illegal instruction" }, { 0xC0000094, "an integer division by zero" }, { 0xC0000096, "a privileged instruction" }, { 0xC0000006, "a page that could not be read" }, { 0x80000003, "a breakpoint" } };

        char hex[16];
        std::snprintf (hex, sizeof hex, "0x%08lX", (unsigned long) code);

        for (const auto& name : names)
            if (name.code == code)
                return "exception " + std::string (hex) + ", " + name.name;

        return "exception " + std::string (hex);
    }

    class OwnedHandle
    {
    public:
        OwnedHandle() = default;
        explicit OwnedHandle (HANDLE h) noexcept
            : handle (h == INVALID_HANDLE_VALUE ? nullptr : h)
        {
        }
        ~OwnedHandle() { reset(); }

        OwnedHandle (OwnedHandle&& other) noexcept
            : handle (std::exchange (other.handle, nullptr))
        {
        }

        OwnedHandle& operator= (OwnedHandle&& other) noexcept
        {
            reset (std::exchange (other.handle, nullptr));
            return *this;
        }

        HANDLE get() const noexcept { return handle; }
        explicit operator bool() const noexcept { return handle != nullptr; }

        void reset (HANDLE h = nullptr) noexcept
        {
            if (handle != nullptr)
                CloseHandle (handle);

            handle = h == INVALID_HANDLE_VALUE ? nullptr : h;
        }

    private:
        HANDLE handle = nullptr;
    };

    std::optional<std::wstring> widen (const std::string& text)
    {
        if (text.empty())
            return std::wstring();

        const int length = MultiByteToWideChar (CP_UTF8, MB_ERR_INVALID_CHARS, text.data(), (int) text.size(), nullptr, 0);

        if (length <= 0)
            return std::nullopt;

        std::wstring wide ((std::size_t) length, L'\0');
        MultiByteToWideChar (CP_UTF8, MB_ERR_INVALID_CHARS, text.data(), (int) text.size(), wide.data(), length);
        return wide;
    }

    std::string narrow (const std::wstring& text)
    {
        if (text.empty())
            return {};

        const int length = WideCharToMultiByte (CP_UTF8, 0, text.data(), (int) text.size(), nullptr, 0, nullptr, nullptr);

        if (length <= 0)
            return {};

        std::string utf8 ((std::size_t) length, '\0');
        WideCharToMultiByte (CP_UTF8, 0, text.data(), (int) text.size(), utf8.data(), length, nullptr, nullptr);
        return utf8;
    }

    std::wstring modulePath (HMODULE module)
    {
        std::wstring path (MAX_PATH, L'\0');

        while (path.size() <= maxCommandLine)
        {
            const auto got = GetModuleFileNameW (module, path.data(), (DWORD) path.size());

            if (got == 0)
                return {};

            if (got < path.size())
            {
                path.resize (got);
                return path;
            }

            path.resize (path.size() * 2);
        }

        return {};
    }

    std::wstring systemFolder()
    {
        wchar_t folder[MAX_PATH];
        const auto length = GetSystemDirectoryW (folder, MAX_PATH);
        return length > 0 && length < MAX_PATH ? std::wstring (folder, length) : std::wstring();
    }

    //==============================================================================
    // The child: rundll32 with this library, called through CorvaneReadSofa.

    struct ChildCommand
    {
        HANDLE pipe = nullptr;
        SofaReaderProcess::Fault fault = SofaReaderProcess::Fault::none;
        std::string path;
    };

    int hexDigit (char c) noexcept
    {
        if (c >= '0' && c <= '9')
            return c - '0';

        if (c >= 'a' && c <= 'f')
            return c - 'a' + 10;

        return -1;
    }

    /** "<pipe handle, decimal> <fault, one digit> <the path's UTF-8 bytes, lowercase hex>", as
        the parent writes it and nothing else. */
    bool parseCommand (const char* text, ChildCommand& command)
    {
        if (text == nullptr)
            return false;

        const std::size_t length = strnlen (text, maxCommandLine + 1);

        if (length > maxCommandLine)
            return false;

        std::size_t at = 0;
        std::uint64_t handle = 0;

        for (; at < length && text[at] >= '0' && text[at] <= '9'; ++at)
        {
            if (at >= 19)
                return false;

            handle = handle * 10 + (std::uint64_t) (text[at] - '0');
        }

        if (at == 0 || handle == 0 || at + 3 > length || text[at] != ' ')
            return false;

        const char fault = text[at + 1];

        if (fault < '0' || fault > '4' || text[at + 2] != ' ')
            return false;

        const char* hex = text + at + 3;
        const std::size_t hexLength = length - (at + 3);

        if (hexLength == 0 || hexLength % 2 != 0)
            return false;

        command.path.resize (hexLength / 2);

        for (std::size_t i = 0; i < hexLength; i += 2)
        {
            const int high = hexDigit (hex[i]), low = hexDigit (hex[i + 1]);

            if (high < 0 || low < 0 || (high == 0 && low == 0))
                return false;

            command.path[i / 2] = (char) (high * 16 + low);
        }

        command.pipe = (HANDLE) (std::uintptr_t) handle;
        command.fault = (SofaReaderProcess::Fault) (fault - '0');
        return true;
    }

    bool writeAll (HANDLE pipe, const unsigned char* data, std::size_t size) noexcept
    {
        while (size > 0)
        {
            DWORD written = 0;

            if (!WriteFile (pipe, data, (DWORD) std::min<std::size_t> (size, chunkBytes), &written, nullptr) || written == 0)
                return false;

            data += written;
            size -= written;
        }

        return true;
    }

    [[noreturn]] void endChild (HANDLE pipe, DWORD code) noexcept
    {
        // The parent sees the end of the pipe before the library's teardown runs, whatever that does.
        if (pipe != nullptr)
            CloseHandle (pipe);

        ExitProcess (code);
    }

    /** A crash ends the child with its exception's code, at once: no error dialog, no
        debugger, no crash handler of anyone's, no teardown. */
    LONG WINAPI endOnException (EXCEPTION_POINTERS* exception)
    {
        const DWORD code = exception != nullptr && exception->ExceptionRecord != nullptr ? exception->ExceptionRecord->ExceptionCode : 0xC0000005;
        TerminateProcess (GetCurrentProcess(), code);
        return EXCEPTION_EXECUTE_HANDLER;
    }

    void endOnAbort (int)
    {
        TerminateProcess (GetCurrentProcess(), exitAborted);
    }

    [[noreturn]] void runFault (SofaReaderProcess::Fault fault, HANDLE pipe)
    {
        using Fault = SofaReaderProcess::Fault;

        if (fault == Fault::crash)
            RaiseException (EXCEPTION_ACCESS_VIOLATION, EXCEPTION_NONCONTINUABLE, 0, nullptr);

        if (fault == Fault::hang)
            for (;;)
                Sleep (INFINITE);

        if (fault == Fault::garbage)
        {
            // A message whose header is in order and whose taps are not.
            Result result;
            result.ok = true;
            result.set.sampleRate = 48000.0;
            result.set.taps = 4;
            result.set.name = "Damaged";
            result.set.azimuth = { 0.0, 90.0, 180.0, 270.0 };
            result.set.elevation = { 0.0, 0.0, 0.0, 0.0 };
            result.set.responses.assign (4 * 2 * 4, 0.5f);
            result.set.responses[13] = std::nanf ("");
            const auto bytes = HrtfSetMessage::encode (result);
            endChild (pipe, writeAll (pipe, bytes.data(), bytes.size()) ? 0 : exitUnsent);
        }

        // Runaway: memory committed without end (never touched), until the job refuses more.
        static void* volatile blocks[256];

        for (auto& block : blocks)
            if ((block = VirtualAlloc (nullptr, std::size_t { 256 } << 20, MEM_RESERVE | MEM_COMMIT, PAGE_READWRITE)) == nullptr)
                endChild (pipe, exitOutOfMemory);

        const auto bytes = HrtfSetMessage::encode (refuse ("The reader's memory was not limited."));
        endChild (pipe, writeAll (pipe, bytes.data(), bytes.size()) ? 0 : exitUnsent);
    }

    //==============================================================================
    // The parent.

    enum class Got
    {
        all,
        end,  // the child closed its end, or is gone, first
        late, // the deadline passed
        lost  // the pipe failed
    };

    /** Reads the child's pipe (the server end of a pipe of one instance, opened for overlapped
        reads) while watching the child and the deadline. The child's end is its only writer;
        once the child is gone, what is not in the pipe will not come, even should a handle of
        its end have leaked into another process that a thread of the host started meanwhile. */
    class PipeReader
    {
    public:
        PipeReader (HANDLE pipeToRead, HANDLE childProcess, Clock::time_point until, const std::atomic<bool>* cancelWhenSet)
            : pipe (pipeToRead)
            , child (childProcess)
            , deadline (until)
            , cancelled (cancelWhenSet)
            , event (CreateEventW (nullptr, TRUE, FALSE, nullptr))
        {
        }

        Got readFully (unsigned char* into, std::size_t size)
        {
            while (size > 0)
            {
                DWORD got = 0;
                const auto status = readSome (into, size, got);

                if (status != Got::all)
                    return status;

                into += got;
                size -= got;
            }

            return Got::all;
        }

    private:
        HANDLE pipe, child;
        Clock::time_point deadline;
        const std::atomic<bool>* cancelled;
        OwnedHandle event;
        bool childGone = false;

        Got readSome (unsigned char* into, std::size_t size, DWORD& got)
        {
            if (!event)
                return Got::lost;

            OVERLAPPED overlapped {};
            overlapped.hEvent = event.get();
            ResetEvent (event.get());

            if (ReadFile (pipe, into, (DWORD) std::min<std::size_t> (size, chunkBytes), &got, &overlapped))
                return got > 0 ? Got::all : Got::end;

            const auto error = GetLastError();

            if (error == ERROR_BROKEN_PIPE)
                return Got::end;

            if (error != ERROR_IO_PENDING)
                return Got::lost;

            for (;;)
            {
                DWORD timeout = 0;

                if (!childGone)
                {
                    const auto left = std::chrono::duration_cast<std::chrono::milliseconds> (deadline - Clock::now()).count() + 1;

                    if (left <= 1 || (cancelled != nullptr && cancelled->load (std::memory_order_relaxed)))
                        return cancel (overlapped, got, Got::late);

                    // In slices, so that a cancel is seen soon.
                    timeout = (DWORD) std::min<long long> (left, cancelled != nullptr ? 50 : 0x7fffffff);
                }

                const HANDLE waited[] = { event.get(), child };
                const auto woken = WaitForMultipleObjects (childGone ? 1 : 2, waited, FALSE, timeout);

                if (woken == WAIT_OBJECT_0)
                {
                    if (GetOverlappedResult (pipe, &overlapped, &got, FALSE))
                        return got > 0 ? Got::all : Got::end;

                    return GetLastError() == ERROR_BROKEN_PIPE ? Got::end : Got::lost;
                }

                if (woken == WAIT_OBJECT_0 + 1)
                {
                    // What it wrote is in the pipe already: look once more, without waiting.
                    childGone = true;
                    continue;
                }

                if (woken == WAIT_TIMEOUT && childGone)
                    return cancel (overlapped, got, Got::end);

                if (woken == WAIT_TIMEOUT)
                    continue; // the deadline and the cancel are looked at again above

                return cancel (overlapped, got, Got::lost);
            }
        }

        /** No read is left pending on a buffer that is about to go; one that completed after
            all still counts. */
        Got cancel (OVERLAPPED& overlapped, DWORD& got, Got otherwise)
        {
            CancelIoEx (pipe, &overlapped);

            if (GetOverlappedResult (pipe, &overlapped, &got, TRUE) && got > 0)
                return Got::all;

            return otherwise;
        }
    };

    struct Answer
    {
        Got got = Got::lost;
        bool damaged = false;
        std::vector<unsigned char> bytes;
    };

    /** The child's message: a header, as many bytes as its counts say (within the reader's
        limits, else damaged), then the end of the pipe (anything more is damage too). */
    Answer receive (PipeReader& reader)
    {
        Answer answer;
        unsigned char header[HrtfSetMessage::headerSize];

        if ((answer.got = reader.readFully (header, sizeof header)) != Got::all)
            return answer;

        const auto body = HrtfSetMessage::bodySize (header);

        if (!body)
        {
            answer.damaged = true;
            return answer;
        }

        answer.bytes.resize (sizeof header + *body);
        std::memcpy (answer.bytes.data(), header, sizeof header);

        if ((answer.got = reader.readFully (answer.bytes.data() + sizeof header, *body)) != Got::all)
            return answer;

        unsigned char more = 0;
        const auto after = reader.readFully (&more, 1);

        if (after == Got::all)
            answer.damaged = true;
        else if (after != Got::end)
            answer.got = after;

        return answer;
    }

    /** Waits for the child to end by itself until the deadline (not at all when kill), then
        ends it; its exit code. */
    DWORD reap (HANDLE child, bool kill, Clock::time_point deadline) noexcept
    {
        if (!kill)
        {
            const auto left = std::chrono::duration_cast<std::chrono::milliseconds> (deadline - Clock::now()).count() + 1;
            WaitForSingleObject (child, (DWORD) std::clamp<long long> (left, 0, 0x7fffffff));
        }

        if (WaitForSingleObject (child, 0) != WAIT_OBJECT_0)
        {
            TerminateProcess (child, exitKilled);
            WaitForSingleObject (child, INFINITE);
        }

        DWORD code = 0;
        return GetExitCodeProcess (child, &code) ? code : exitKilled;
    }

    /** The pipe: its read end the server end of a pipe of one instance, for overlapped reads
        (which an anonymous pipe has not, and without which the parent could not wait for the
        answer, the child and the deadline at once); its write end the only client, opened
        here, for the child to inherit. */
    bool makePipe (OwnedHandle& readEnd, OwnedHandle& writeEnd)
    {
        static std::atomic<unsigned> serial { 0 };
        const auto name = L"\\\\.\\pipe\\CorvaneMonitor-SofaReader-" + std::to_wstring (GetCurrentProcessId()) + L"-" + std::to_wstring (serial.fetch_add (1, std::memory_order_relaxed)) + L"-" + std::to_wstring (GetTickCount64());

        readEnd.reset (CreateNamedPipeW (name.c_str(),
                                         PIPE_ACCESS_INBOUND | FILE_FLAG_OVERLAPPED | FILE_FLAG_FIRST_PIPE_INSTANCE,
                                         PIPE_TYPE_BYTE | PIPE_READMODE_BYTE | PIPE_WAIT | PIPE_REJECT_REMOTE_CLIENTS,
                                         1,
                                         0,
                                         chunkBytes,
                                         0,
                                         nullptr));

        if (!readEnd)
            return false;

        // Not inheritable until the moment the child is made, so that no other child of the
        // host's takes it meanwhile.
        writeEnd.reset (CreateFileW (name.c_str(), GENERIC_WRITE, 0, nullptr, OPEN_EXISTING, 0, nullptr));
        return (bool) writeEnd;
    }

    /** The job the child runs in: its memory limited, no processes of its own, no error dialog,
        and ended with the job's last handle, which is the parent's. */
    OwnedHandle makeJob()
    {
        OwnedHandle job (CreateJobObjectW (nullptr, nullptr));

        if (!job)
            return job;

        JOBOBJECT_EXTENDED_LIMIT_INFORMATION limits {};
        limits.BasicLimitInformation.LimitFlags = JOB_OBJECT_LIMIT_KILL_ON_JOB_CLOSE | JOB_OBJECT_LIMIT_PROCESS_MEMORY | JOB_OBJECT_LIMIT_ACTIVE_PROCESS | JOB_OBJECT_LIMIT_DIE_ON_UNHANDLED_EXCEPTION;
        limits.BasicLimitInformation.ActiveProcessLimit = 1;
        limits.ProcessMemoryLimit = memoryLimit;

        if (!SetInformationJobObject (job.get(), JobObjectExtendedLimitInformation, &limits, sizeof limits))
            job.reset();

        return job;
    }

    std::wstring hexOf (const std::string& bytes)
    {
        static const wchar_t digits[] = L"0123456789abcdef";
        std::wstring hex;
        hex.reserve (bytes.size() * 2);

        for (const auto byte : bytes)
        {
            hex += digits[((unsigned char) byte) >> 4];
            hex += digits[((unsigned char) byte) & 15];
        }

        return hex;
    }

    /** The reader's library as rundll32 is given it: with backslashes, and without commas
        (rundll32 ends the library's name at the first), so perhaps as its short path. Empty
        when there is none. */
    std::wstring libraryForRundll (std::wstring library)
    {
        std::replace (library.begin(), library.end(), L'/', L'\\');

        if (library.empty() || library.find (L',') == std::wstring::npos)
            return library;

        std::wstring shortPath (library.size() + 1, L'\0');
        const auto length = GetShortPathNameW (library.c_str(), shortPath.data(), (DWORD) shortPath.size());

        if (length == 0 || length >= shortPath.size())
            return {};

        shortPath.resize (length);
        return shortPath.find (L',') == std::wstring::npos ? shortPath : std::wstring();
    }

    struct Child
    {
        OwnedHandle process, job, pipe;
    };

    enum class Start
    {
        started,
        impossible, // no child can be made here: read in this process
        pathTooLong
    };

    Start startChild (const std::wstring& library, const std::string& path, SofaReaderProcess::Fault fault, Child& child)
    {
        const auto folder = systemFolder();
        const auto rundll = folder.empty() ? std::wstring() : folder + L"\\rundll32.exe";

        if (rundll.empty() || library.empty() || GetFileAttributesW (rundll.c_str()) == INVALID_FILE_ATTRIBUTES)
            return Start::impossible;

        OwnedHandle writeEnd;

        if (!makePipe (child.pipe, writeEnd))
            return Start::impossible;

        std::wstring commandLine = L"\"" + rundll + L"\" \"" + library + L"\"," + entryNameWide + L" " + std::to_wstring ((std::uint64_t) (std::uintptr_t) writeEnd.get()) + L" " + std::to_wstring ((int) fault) + L" " + hexOf (path);

        if (commandLine.size() >= maxCommandLine)
            return Start::pathTooLong;

        SIZE_T attributeBytes = 0;
        InitializeProcThreadAttributeList (nullptr, 1, 0, &attributeBytes);
        std::vector<unsigned char> attributeStorage (attributeBytes);
        auto* attributes = reinterpret_cast<LPPROC_THREAD_ATTRIBUTE_LIST> (attributeStorage.data());

        if (attributeBytes == 0 || !InitializeProcThreadAttributeList (attributes, 1, 0, &attributeBytes))
            return Start::impossible;

        HANDLE inherited = writeEnd.get();
        const bool listed = UpdateProcThreadAttribute (attributes, 0, PROC_THREAD_ATTRIBUTE_HANDLE_LIST, &inherited, sizeof inherited, nullptr, nullptr);

        STARTUPINFOEXW startup {};
        startup.StartupInfo.cb = sizeof startup;
        startup.StartupInfo.dwFlags = STARTF_USESTDHANDLES | STARTF_USESHOWWINDOW;
        startup.StartupInfo.wShowWindow = SW_HIDE;
        startup.lpAttributeList = attributes;

        PROCESS_INFORMATION info {};
        bool made = false;

        if (listed && SetHandleInformation (inherited, HANDLE_FLAG_INHERIT, HANDLE_FLAG_INHERIT))
        {
            // Suspended until it is in its job, so that it runs no instruction outside it.
            made = CreateProcessW (rundll.c_str(), commandLine.data(), nullptr, nullptr, TRUE, CREATE_NO_WINDOW | CREATE_SUSPENDED | EXTENDED_STARTUPINFO_PRESENT, nullptr, folder.c_str(), &startup.StartupInfo, &info);
            SetHandleInformation (inherited, HANDLE_FLAG_INHERIT, 0);
        }

        DeleteProcThreadAttributeList (attributes);

        // The parent keeps no write end: the pipe ends when the child's does.
        writeEnd.reset();

        if (!made)
            return Start::impossible;

        child.process.reset (info.hProcess);
        OwnedHandle thread (info.hThread);

        // Without a job (one the host's own job forbids, say) the deadline still holds.
        child.job = makeJob();

        if (child.job && !AssignProcessToJobObject (child.job.get(), child.process.get()))
            child.job.reset();

        if (ResumeThread (thread.get()) == (DWORD) -1)
        {
            TerminateProcess (child.process.get(), exitKilled);
            WaitForSingleObject (child.process.get(), INFINITE);
            return Start::impossible;
        }

        return Start::started;
    }
} // namespace

std::string SofaReaderProcess::thisReaderLibrary()
{
    static const char anchor = 0;
    HMODULE module = nullptr;

    if (!GetModuleHandleExW (GET_MODULE_HANDLE_EX_FLAG_FROM_ADDRESS | GET_MODULE_HANDLE_EX_FLAG_UNCHANGED_REFCOUNT, reinterpret_cast<LPCWSTR> (&anchor), &module))
        return {};

    if (GetProcAddress (module, entryName) == nullptr)
        return {};

    return narrow (modulePath (module));
}

SofaReader::Result SofaReaderProcess::read (const std::string& path, const Options& options)
{
    auto settings = options;
    settings.deadlineSeconds = std::clamp (options.deadlineSeconds, 0.1, 600.0);

    const auto library = widen (settings.readerLibrary.empty() ? thisReaderLibrary() : settings.readerLibrary);
    const auto rundllLibrary = library ? libraryForRundll (*library) : std::wstring();

    // Where no child can be made (see the class's comment), and for an empty path, which names
    // no file for the parser to see, this process reads.
    if (rundllLibrary.empty() || path.empty())
        return SofaReader::read (path);

    const auto deadline = Clock::now() + std::chrono::duration_cast<Clock::duration> (std::chrono::duration<double> (settings.deadlineSeconds));
    Child child;

    switch (startChild (rundllLibrary, path, settings.fault, child))
    {
        case Start::started:
            break;
        case Start::impossible:
            return SofaReader::read (path);
        case Start::pathTooLong:
            return refuse ("This file's path is too long for Corvane Monitor's reader.");
    }

    PipeReader reader (child.pipe.get(), child.process.get(), deadline, settings.cancel);
    const auto answer = receive (reader);
    child.pipe.reset();

    // A child that answered, or closed its end (ending of itself), gets until the deadline to
    // exit; one that is late or sends what is not a message is killed at once.
    const bool whole = answer.got == Got::all && !answer.damaged;
    const bool ended = whole || (answer.got == Got::end && !answer.damaged);
    const auto code = reap (child.process.get(), !ended, deadline);

    if (whole)
    {
        auto result = HrtfSetMessage::decode (answer.bytes.data(), answer.bytes.size());

        if (result.ok || !result.error.empty())
            return result;

        return couldNotRead ("its reader answered with damaged data");
    }

    if (answer.damaged)
        return couldNotRead ("its reader answered with damaged data");

    if (answer.got == Got::late && settings.cancel != nullptr && settings.cancel->load())
    {
        SofaReader::Result result;
        result.error = "Cancelled.";
        return result;
    }

    if (answer.got == Got::late)
        return couldNotRead ("its reader took more than " + seconds (settings.deadlineSeconds));

    if (code == exitOutOfMemory || code == 0xC0000017)
        return couldNotRead ("its reader ran out of memory");

    if (code == exitAborted)
        return couldNotRead ("its reader stopped with an abort");

    if (code >= 0x80000000)
        return couldNotRead ("its reader stopped with " + describeException (code));

    return couldNotRead ("its reader ended without an answer");
}

void SofaReaderProcess::runChild (const char* commandLine) noexcept
{
    SetErrorMode (SEM_FAILCRITICALERRORS | SEM_NOGPFAULTERRORBOX | SEM_NOOPENFILEERRORBOX);
    SetUnhandledExceptionFilter (endOnException);
    std::signal (SIGABRT, endOnAbort);

    ChildCommand command;

    if (!parseCommand (commandLine, command) || GetFileType (command.pipe) != FILE_TYPE_PIPE)
        ExitProcess (exitBadCommandLine);

    if (command.fault != Fault::none)
        runFault (command.fault, command.pipe);

    DWORD code = 0;

    try
    {
        const auto bytes = HrtfSetMessage::encode (SofaReader::read (command.path));

        if (!writeAll (command.pipe, bytes.data(), bytes.size()))
            code = exitUnsent;
    }
    catch (const std::bad_alloc&)
    {
        code = exitOutOfMemory;
    }
    catch (...)
    {
        code = exitFailed;
    }

    endChild (command.pipe, code);
}

} // namespace corvane::monitor
