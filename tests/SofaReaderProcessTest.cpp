// Corvane - first-order ambisonic panner
// Copyright (C) 2026 Kestrune
// SPDX-License-Identifier: GPL-3.0-or-later

// The reader's own process: a child that crashes, hangs, answers garbage or allocates without
// end becomes a refusal, with no child left behind; and the parent as hosts call it, from
// several threads, with signals arriving and with SIGCHLD ignored.

#include "SofaTestFiles.h"

#include "monitor/hrtf/SofaReaderProcess.h"

#include <atomic>
#include <cerrno>
#include <csignal>
#include <thread>

#include <sys/time.h>
#include <sys/wait.h>
#include <chrono>
#include <unistd.h>

#if defined(__SANITIZE_ADDRESS__) || defined(__SANITIZE_THREAD__)
    #define CORVANE_TEST_SANITIZED 1
#elif defined(__has_feature)
    #if __has_feature(address_sanitizer) || __has_feature(thread_sanitizer)
        #define CORVANE_TEST_SANITIZED 1
    #endif
#endif

namespace corvane::monitor::test
{
namespace
{
    using Fault = SofaReaderProcess::Fault;

    /** No child of this process is left, running or a zombie. */
    bool noChildLeft()
    {
        int status = 0;
        return waitpid (-1, &status, WNOHANG) == -1 && errno == ECHILD;
    }

    const std::string sphere = sofaFile ("good/rigid_sphere.sofa");

    SofaReader::Result readWith (Fault fault, double deadlineSeconds = 20.0)
    {
        SofaReaderProcess::Options options;
        options.fault = fault;
        options.deadlineSeconds = deadlineSeconds;
        return SofaReaderProcess::read (sphere, options);
    }

    /** A handler of the host's for a signal, in place while it lives. */
    class HostHandler
    {
    public:
        HostHandler (int signalNumber, void (*handler) (int), int flags = 0)
            : number (signalNumber)
        {
            struct sigaction action
            {
            };
            action.sa_handler = handler;
            action.sa_flags = flags;
            sigemptyset (&action.sa_mask);
            sigaction (number, &action, &previous);
        }

        ~HostHandler() { sigaction (number, &previous, nullptr); }

    private:
        int number;
        struct sigaction previous
        {
        };
    };

    TEST (SofaReaderProcess, ACrashIsARefusalNamingTheSignal)
    {
        // A crash handler of the host's would turn the crash into an exit: the child has none.
        HostHandler crashHandler (SIGSEGV, [] (int)
                                  { _exit (42); });
        const auto result = readWith (Fault::crash);
        EXPECT_FALSE (result.ok);
        EXPECT_EQ (result.error, "Corvane Monitor could not read this file (its reader stopped with SIGSEGV).");
        EXPECT_TRUE (noChildLeft());
    }

    TEST (SofaReaderProcess, AHangIsKilledAtTheDeadline)
    {
        const auto result = readWith (Fault::hang, 0.5);
        EXPECT_FALSE (result.ok);
        EXPECT_EQ (result.error, "Corvane Monitor could not read this file (its reader took more than 1 second).");
        EXPECT_TRUE (noChildLeft());
    }

    TEST (SofaReaderProcess, ACancelEndsAHangingChildLongBeforeTheDeadline)
    {
        // A Monitor closed while its file is read must not wait for the deadline.
        std::atomic<bool> cancel { false };
        SofaReaderProcess::Options options;
        options.fault = Fault::hang;
        options.cancel = &cancel;
        std::thread canceller ([&]
                               { std::this_thread::sleep_for (std::chrono::milliseconds (100));
                                 cancel = true; });
        const auto result = SofaReaderProcess::read (sphere, options);
        canceller.join();
        EXPECT_FALSE (result.ok);
        // Not "took more than 20 seconds": the cancel, not the deadline, ended it.
        EXPECT_EQ (result.error, "Cancelled.");
        EXPECT_TRUE (noChildLeft());
    }

    TEST (SofaReaderProcess, ADamagedAnswerIsRefused)
    {
        const auto result = readWith (Fault::garbage);
        EXPECT_FALSE (result.ok);
        EXPECT_EQ (result.error, "Corvane Monitor could not read this file (its reader answered with damaged data).");
        EXPECT_TRUE (noChildLeft());
    }

    TEST (SofaReaderProcess, ARunawayAllocationRunsOutOfMemory)
    {
#if defined(CORVANE_TEST_SANITIZED)
        GTEST_SKIP() << "The sanitizer's reserved address space leaves the child's memory unlimited";
#endif
        const auto result = readWith (Fault::runaway);
        EXPECT_FALSE (result.ok);
        EXPECT_EQ (result.error, "Corvane Monitor could not read this file (its reader ran out of memory).");
        EXPECT_TRUE (noChildLeft());
    }

    TEST (SofaReaderProcess, ThreadsReadAtOnce)
    {
#if defined(CORVANE_TEST_SANITIZED)
        // Their allocator (clang 14's) is not safe to fork while other threads allocate: a child
        // can wait for ever for a lock that one of them held. glibc's malloc, which the plug-in
        // has, is.
        GTEST_SKIP() << "The sanitizer's allocator is not safe to fork from several threads";
#endif
        const auto expected = readExpectedSet ("rigid_sphere");
        constexpr int threads = 6;
        std::vector<SofaReader::Result> results (threads);
        std::vector<std::thread> readers;

        // One of them crashes its child meanwhile.
        for (int i = 0; i < threads; ++i)
            readers.emplace_back ([&, i]
                                  { results[(size_t) i] = i == 0 ? readWith (Fault::crash) : SofaReader::readIsolated (sphere); });

        for (auto& reader : readers)
            reader.join();

        EXPECT_FALSE (results[0].ok);

        for (int i = 1; i < threads; ++i)
            expectSet (results[(size_t) i], expected);

        EXPECT_TRUE (noChildLeft());
    }

    std::atomic<int> interruptions { 0 };

    TEST (SofaReaderProcess, ReadsWhileSignalsInterruptItsCalls)
    {
        // No SA_RESTART: poll, read and waitpid return EINTR at every tick.
        HostHandler tick (SIGALRM, [] (int)
                          { interruptions.fetch_add (1, std::memory_order_relaxed); });
        const itimerval every { { 0, 500 }, { 0, 500 } };
        setitimer (ITIMER_REAL, &every, nullptr);

        const auto result = SofaReader::readIsolated (sofaFile ("good/kemar_48k.sofa"));

        const itimerval off {};
        setitimer (ITIMER_REAL, &off, nullptr);
        expectSet (result, readExpectedSet ("kemar_48k"));
        EXPECT_GT (interruptions.load(), 0);
        EXPECT_TRUE (noChildLeft());
    }

    TEST (SofaReaderProcess, ReadsWhereTheHostIgnoresSIGCHLD)
    {
        // The system then reaps children itself, and waitpid finds none.
        HostHandler ignored (SIGCHLD, SIG_IGN);
        expectSet (SofaReader::readIsolated (sphere), readExpectedSet ("rigid_sphere"));
        EXPECT_EQ (readWith (Fault::crash).error.find ("Corvane Monitor could not read this file (its reader "), 0u);
        EXPECT_TRUE (noChildLeft());
    }

} // namespace
} // namespace corvane::monitor::test
