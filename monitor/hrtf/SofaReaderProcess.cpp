// Corvane - first-order ambisonic panner
// Copyright (C) 2026 Kestrune
// SPDX-License-Identifier: GPL-3.0-or-later

#include "monitor/hrtf/SofaReaderProcess.h"

#include "monitor/hrtf/HrtfSetMessage.h"

#include <algorithm>
#include <cerrno>
#include <climits>
#include <cmath>
#include <csignal>
#include <cstdlib>
#include <cstring>
#include <new>
#include <vector>

#include <fcntl.h>
#include <poll.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <time.h>
#include <unistd.h>

#if defined(__linux__)
    #include <sys/prctl.h>
#endif

// AddressSanitizer and ThreadSanitizer reserve terabytes of address space up front, so a limit
// on it would stop them rather than the reader.
#if defined(__SANITIZE_ADDRESS__) || defined(__SANITIZE_THREAD__)
    #define CORVANE_SANITIZER_RESERVES_ADDRESS_SPACE 1
#elif defined(__has_feature)
    #if __has_feature(address_sanitizer) || __has_feature(thread_sanitizer) || __has_feature(memory_sanitizer)
        #define CORVANE_SANITIZER_RESERVES_ADDRESS_SPACE 1
    #endif
#endif

namespace corvane::monitor
{

namespace
{
    using Result = SofaReader::Result;

    // The child's exit codes when it sends no message.
    constexpr int exitOutOfMemory = 3, exitFailed = 4, exitUnsent = 5;

    // What the child may take beyond what it inherits: the file (at most 256 MB), what
    // libmysofa makes of it and the set with its message (at most 64 MB each).
    constexpr rlim_t memoryBudget = rlim_t { 1536 } * 1024 * 1024;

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

    double secondsNow() noexcept
    {
        timespec now {};
        clock_gettime (CLOCK_MONOTONIC, &now);
        return (double) now.tv_sec + (double) now.tv_nsec * 1.0e-9;
    }

    std::string signalName (int number)
    {
        struct Name
        {
            int number;
            const char* name;
        };

        static const Name names[] = { { SIGSEGV, "SIGSEGV" }, { SIGBUS, "SIGBUS" }, { SIGABRT, "SIGABRT" }, { SIGFPE, "SIGFPE" }, { SIGILL, "SIGILL" }, { SIGKILL, "SIGKILL" }, { SIGXCPU, "SIGXCPU" }, { SIGXFSZ, "SIGXFSZ" }, { SIGSYS, "SIGSYS" }, { SIGTRAP, "SIGTRAP" }, { SIGPIPE, "SIGPIPE" }, { SIGTERM, "SIGTERM" }, { SIGINT, "SIGINT" }, { SIGHUP, "SIGHUP" }, { SIGQUIT, "SIGQUIT" } };

        for (const auto& name : names)
            if (name.number == number)
                return name.name;

        return "signal " + std::to_string (number);
    }

    //==============================================================================
    // The child: only our reader, libmysofa and async-signal-safe calls.

    bool writeAll (int fd, const unsigned char* data, std::size_t size) noexcept
    {
        while (size > 0)
        {
            const auto written = ::write (fd, data, size);

            if (written < 0 && errno == EINTR)
                continue;

            if (written <= 0)
                return false;

            data += written;
            size -= (std::size_t) written;
        }

        return true;
    }

    /** Closes every file but standard input, output and error and keep: the host's, and the
        pipes of other readers that other threads started at the same time (whose parents would
        otherwise wait for this child to see their end). */
    void closeFilesBut (int keep) noexcept
    {
#if defined(__GLIBC__) && (__GLIBC__ > 2 || (__GLIBC__ == 2 && __GLIBC_MINOR__ >= 34))
        const bool below = keep <= 3 || ::close_range (3, (unsigned) keep - 1, 0) == 0;

        if (below && ::close_range ((unsigned) std::max (3, keep + 1), ~0u, 0) == 0)
            return;
#endif
        rlimit files {};
        const auto most = getrlimit (RLIMIT_NOFILE, &files) == 0 && files.rlim_cur != RLIM_INFINITY ? std::min<rlim_t> (files.rlim_cur, 1 << 16) : rlim_t { 1 << 16 };

        for (int fd = 3; fd < (int) most; ++fd)
            if (fd != keep)
                ::close (fd);
    }

    /** The signals' dispositions as the system's: a crash handler of the host must not run in
        the child. A write to a pipe whose reader has gone fails instead of killing it. */
    void resetSignals() noexcept
    {
        struct sigaction initial
        {
        };
        initial.sa_handler = SIG_DFL;
        sigemptyset (&initial.sa_mask);

#if defined(NSIG)
        const int count = NSIG;
#else
        const int count = 65;
#endif
        for (int number = 1; number < count; ++number)
            if (number != SIGKILL && number != SIGSTOP)
                sigaction (number, &initial, nullptr);

        struct sigaction ignore = initial;
        ignore.sa_handler = SIG_IGN;
        sigaction (SIGPIPE, &ignore, nullptr);

        sigset_t none;
        sigemptyset (&none);
        sigprocmask (SIG_SETMASK, &none, nullptr);
    }

#if defined(__linux__) && !defined(CORVANE_SANITIZER_RESERVES_ADDRESS_SPACE)
    /** The address space the child has inherited, in bytes (0 when unknown). */
    rlim_t inheritedAddressSpace() noexcept
    {
        const int fd = ::open ("/proc/self/statm", O_RDONLY | O_CLOEXEC);

        if (fd < 0)
            return 0;

        char text[64] = {};
        const auto got = ::read (fd, text, sizeof text - 1);
        ::close (fd);

        rlim_t pages = 0;

        for (ssize_t i = 0; i < got && text[i] >= '0' && text[i] <= '9'; ++i)
            pages = pages * 10 + (rlim_t) (text[i] - '0');

        return pages * (rlim_t) sysconf (_SC_PAGESIZE);
    }
#endif

    void limitResources (double deadlineSeconds) noexcept
    {
        const rlimit none { 0, 0 };
        setrlimit (RLIMIT_CORE, &none);  // a crash here dumps no copy of the host
        setrlimit (RLIMIT_FSIZE, &none); // and the reader writes no file

        // The parent kills the child at the deadline; this stops it should the parent be gone.
        const auto cpu = (rlim_t) std::ceil (deadlineSeconds) + 1;
        const rlimit cpuTime { cpu, cpu + 2 };
        setrlimit (RLIMIT_CPU, &cpuTime);

#if defined(__linux__) && !defined(CORVANE_SANITIZER_RESERVES_ADDRESS_SPACE)
        if (const auto inherited = inheritedAddressSpace(); inherited > 0)
        {
            const rlimit memory { inherited + memoryBudget, inherited + memoryBudget };
            setrlimit (RLIMIT_AS, &memory);
        }
#endif
    }

    [[noreturn]] void runFault (SofaReaderProcess::Fault fault, int fd)
    {
        using Fault = SofaReaderProcess::Fault;

        if (fault == Fault::crash)
            raise (SIGSEGV);

        if (fault == Fault::hang)
            for (;;)
                pause();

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
            _exit (writeAll (fd, bytes.data(), bytes.size()) ? 0 : exitUnsent);
        }

        // Runaway: address space without end (never touched, so harmless where nothing limits
        // it), until an allocation fails.
        static void* volatile blocks[256];

        for (auto& block : blocks)
            if ((block = std::malloc (std::size_t { 256 } << 20)) == nullptr)
                _exit (exitOutOfMemory);

        const auto bytes = HrtfSetMessage::encode (refuse ("The reader's memory was not limited."));
        _exit (writeAll (fd, bytes.data(), bytes.size()) ? 0 : exitUnsent);
    }

    [[noreturn]] void runChild (int fd, pid_t parent, const std::string& path, const SofaReaderProcess::Options& options)
    {
        resetSignals();
#if defined(__linux__)
        // Gone with the thread that waits for it, should that end.
        prctl (PR_SET_PDEATHSIG, SIGKILL);

        if (getppid() != parent)
            _exit (exitUnsent);
#else
        (void) parent;
#endif
        closeFilesBut (fd);
        limitResources (options.deadlineSeconds);

        if (options.fault != SofaReaderProcess::Fault::none)
            runFault (options.fault, fd);

        int code = 0;

        try
        {
            const auto bytes = HrtfSetMessage::encode (SofaReader::read (path));

            if (!writeAll (fd, bytes.data(), bytes.size()))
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

        // Neither the host's atexit handlers nor its stdio buffers: they are the parent's.
        _exit (code);
    }

    //==============================================================================
    // The parent.

    enum class Got
    {
        all,
        end,  // the child closed its end first
        late, // the deadline passed
        lost  // the pipe failed
    };

    Got readFully (int fd, unsigned char* into, std::size_t size, double deadline, const std::atomic<bool>* cancel) noexcept
    {
        while (size > 0)
        {
            const double left = deadline - secondsNow();

            if (left <= 0.0 || (cancel != nullptr && cancel->load (std::memory_order_relaxed)))
                return Got::late;

            // In slices, so that a cancel is seen soon.
            pollfd waiting { fd, POLLIN, 0 };
            const int ready = poll (&waiting, 1, (int) std::min (std::ceil (left * 1000.0), cancel != nullptr ? 50.0 : (double) INT_MAX));

            if (ready < 0 && errno == EINTR)
                continue;

            if (ready < 0)
                return Got::lost;

            if (ready == 0)
                continue; // the deadline is looked at again above

            const auto got = ::read (fd, into, size);

            if (got < 0 && (errno == EINTR || errno == EAGAIN))
                continue;

            if (got < 0)
                return Got::lost;

            if (got == 0)
                return Got::end;

            into += got;
            size -= (std::size_t) got;
        }

        return Got::all;
    }

    struct Answer
    {
        Got got = Got::lost;
        bool damaged = false;
        std::vector<unsigned char> bytes;
    };

    /** The child's message: a header, as many bytes as its counts say (within the reader's
        limits, else damaged), then the end of the pipe (anything more is damage too). */
    Answer receive (int fd, double deadline, const std::atomic<bool>* cancel)
    {
        Answer answer;
        unsigned char header[HrtfSetMessage::headerSize];

        if ((answer.got = readFully (fd, header, sizeof header, deadline, cancel)) != Got::all)
            return answer;

        const auto body = HrtfSetMessage::bodySize (header);

        if (!body)
        {
            answer.damaged = true;
            return answer;
        }

        answer.bytes.resize (sizeof header + *body);
        std::memcpy (answer.bytes.data(), header, sizeof header);

        if ((answer.got = readFully (fd, answer.bytes.data() + sizeof header, *body, deadline, cancel)) != Got::all)
            return answer;

        unsigned char more = 0;
        const auto after = readFully (fd, &more, 1, deadline, cancel);

        if (after == Got::all)
            answer.damaged = true;
        else if (after != Got::end)
            answer.got = after;

        return answer;
    }

    struct Ending
    {
        bool known = false; // false: the child was reaped elsewhere (a handler of the host's)
        int status = 0;
    };

    Ending waitFor (pid_t child, int options) noexcept
    {
        for (;;)
        {
            int status = 0;
            const auto waited = waitpid (child, &status, options);

            if (waited == child)
                return { true, status };

            if (waited < 0 && errno == EINTR)
                continue;

            if (waited == 0)
                return { false, -1 }; // still running (with WNOHANG)

            return {};
        }
    }

    /** Reaps the child: killed at once when kill, else when it ends by itself (killed at the
        deadline if it has not). */
    Ending reap (pid_t child, bool kill, double deadline) noexcept
    {
        for (;;)
        {
            auto ending = waitFor (child, WNOHANG);

            if (ending.known || ending.status != -1)
                return ending;

            if (kill || secondsNow() >= deadline)
            {
                // Still ours (not yet reaped), so this signal reaches no other process.
                ::kill (child, SIGKILL);
                return waitFor (child, 0);
            }

            // It closed its end of the pipe and is exiting: moments.
            const timespec moment { 0, 1000000 };
            nanosleep (&moment, nullptr);
        }
    }

    std::string seconds (double value)
    {
        const auto whole = (long) std::ceil (value);
        return std::to_string (whole) + (whole == 1 ? " second" : " seconds");
    }
} // namespace

SofaReader::Result SofaReaderProcess::read (const std::string& path, const Options& options)
{
    auto settings = options;
    settings.deadlineSeconds = std::clamp (options.deadlineSeconds, 0.1, 600.0);

    int ends[2];

#if defined(__linux__)
    if (pipe2 (ends, O_CLOEXEC) != 0)
#else
    if (pipe (ends) != 0)
#endif
        return couldNotRead ("its reader could not be started: error " + std::to_string (errno));

    const auto deadline = secondsNow() + settings.deadlineSeconds;
    const auto parent = getpid();
    const auto child = fork();

    if (child == 0)
        runChild (ends[1], parent, path, settings);

    const int forkError = errno;
    ::close (ends[1]);

    if (child < 0)
    {
        ::close (ends[0]);
        return couldNotRead ("its reader could not be started: error " + std::to_string (forkError));
    }

    const auto answer = receive (ends[0], deadline, settings.cancel);
    ::close (ends[0]);

    // A child that answered, or closed its end (ending of itself), gets until the deadline to
    // exit; one that is late or sends what is not a message is killed at once.
    const bool whole = answer.got == Got::all && !answer.damaged;
    const bool ended = whole || (answer.got == Got::end && !answer.damaged);
    const auto ending = reap (child, !ended, deadline);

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

    if (ending.known && WIFSIGNALED (ending.status))
        return couldNotRead ("its reader stopped with " + signalName (WTERMSIG (ending.status)));

    if (ending.known && WIFEXITED (ending.status) && WEXITSTATUS (ending.status) == exitOutOfMemory)
        return couldNotRead ("its reader ran out of memory");

    return couldNotRead ("its reader ended without an answer");
}

} // namespace corvane::monitor
