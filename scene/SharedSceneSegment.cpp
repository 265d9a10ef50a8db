// Corvane - first-order ambisonic panner
// Copyright (C) 2026 Kestrune
// SPDX-License-Identifier: GPL-3.0-or-later

#include "SharedSceneSegment.h"

#include "SharedSceneLayout.h"

#include <algorithm>
#include <cstdlib>
#include <cstring>

#if defined(_WIN32)
    #ifndef NOMINMAX
        #define NOMINMAX
    #endif
    #define WIN32_LEAN_AND_MEAN
    #include <windows.h>

    #include <sddl.h>
    #include <wchar.h>
#else
    #include <cerrno>
    #include <ctime>
    #include <fcntl.h>
    #include <sys/mman.h>
    #include <sys/stat.h>
    #include <unistd.h>
#endif

namespace
{
constexpr std::size_t largestMapping = 64u << 20; // a segment claiming more is not ours

bool isGroupName (const std::string& group)
{
    if (group.empty() || group.size() > 32)
        return false;

    for (const char c : group)
        if (!((c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '-' || c == '_'))
            return false;

    return true;
}
} // namespace

bool SharedSceneSegment::isUsableGroup (const std::string& group)
{
    if (group == "off")
        return false;

    if (!group.empty() && !isGroupName (group))
    {
        problem = "the scene's group \"" + group + "\" is no name a scene can have";
        return false;
    }

    return true;
}

std::string SharedSceneSegment::groupFromEnvironment()
{
    const char* value = std::getenv ("CORVANE_SCENE_GROUP");
    return value != nullptr && isGroupName (value) ? std::string (value) : std::string();
}

#if defined(_WIN32)

namespace
{
/** The user's security identifier as text ("S-1-5-21-..."): unique to the user, unlike a name
    that can be changed or reused, and plain ASCII, as an object's name wants it. */
std::string currentUserSid()
{
    HANDLE token = nullptr;
    std::string text;

    if (!OpenProcessToken (GetCurrentProcess(), TOKEN_QUERY, &token))
        return text;

    DWORD needed = 0;
    GetTokenInformation (token, TokenUser, nullptr, 0, &needed);

    if (needed > 0 && needed <= 4096)
    {
        std::string buffer (needed, '\0');
        char* sidText = nullptr;

        if (GetTokenInformation (token, TokenUser, &buffer[0], needed, &needed) && ConvertSidToStringSidA (reinterpret_cast<TOKEN_USER*> (&buffer[0])->User.Sid, &sidText))
        {
            text = sidText;
            LocalFree (sidText);
        }
    }

    CloseHandle (token);
    return text;
}

std::string toUtf8 (const wchar_t* text, int length)
{
    const int size = WideCharToMultiByte (CP_UTF8, 0, text, length, nullptr, 0, nullptr, nullptr);
    std::string converted ((std::size_t) std::max (size, 0), '\0');

    if (size > 0)
        WideCharToMultiByte (CP_UTF8, 0, text, length, &converted[0], size, nullptr, nullptr);

    return converted;
}
} // namespace

std::string SharedSceneSegment::nameFor (const std::string& group)
{
    // The session's own namespace, and the user's id: two users of one session never meet.
    auto user = currentUserSid();

    if (user.empty())
        user = "user";

    const auto name = "Local\\corvane-scene-" + user;
    return group.empty() ? name : name + "-" + group;
}

SharedSceneSegment::SharedSceneSegment (const std::string& group)
{
    if (!isUsableGroup (group))
        return;

    // Made with the session's default security: only this user (and the system) may open it.
    // A mapping already there keeps the size it was made with, whatever is asked for here.
    const auto name = nameFor (group);
    mapping = CreateFileMappingA (INVALID_HANDLE_VALUE, nullptr, PAGE_READWRITE, 0, (DWORD) sharedscene::segmentBytes, name.c_str());

    if (mapping == nullptr)
    {
        problem = "the scene of this computer cannot be opened (error " + std::to_string (GetLastError()) + ")";
        return;
    }

    void* mapped = MapViewOfFile (mapping, FILE_MAP_ALL_ACCESS, 0, 0, 0);
    MEMORY_BASIC_INFORMATION info {};

    if (mapped == nullptr || VirtualQuery (mapped, &info, sizeof info) == 0)
    {
        problem = "the scene of this computer cannot be mapped (error " + std::to_string (GetLastError()) + ")";

        if (mapped != nullptr)
            UnmapViewOfFile (mapped);

        return;
    }

    // The view covers whole pages: the mapping's size rounded up. The bytes past its end are in
    // its last page, which is shared as the rest is, so the view may use them; one too small
    // for the layout is still smaller than it and is left alone by the reader.
    if (info.RegionSize < sizeof (sharedscene::Header) || info.RegionSize > largestMapping)
    {
        problem = "the scene of this computer has a size no Corvane gives it";
        UnmapViewOfFile (mapped);
        return;
    }

    base = mapped;
    bytes = info.RegionSize;
}

SharedSceneSegment::~SharedSceneSegment()
{
    if (base != nullptr)
        UnmapViewOfFile (base);

    if (mapping != nullptr)
        CloseHandle (mapping);
}

void SharedSceneSegment::removeGroup (const std::string&)
{
    // A file mapping goes with the last handle to it.
}

std::uint64_t SharedSceneSegment::nowMs()
{
    // Counted from the system's start, the same in every process.
    return (std::uint64_t) GetTickCount64();
}

std::uint32_t SharedSceneSegment::currentProcessId()
{
    return (std::uint32_t) GetCurrentProcessId();
}

std::string SharedSceneSegment::currentProcessName()
{
    // The program's file name without its folder and ".exe", as its own name: "Host", not
    // "C:\Program Files\Host\Host.exe". Cut to what a slot holds, between two characters.
    wchar_t path[MAX_PATH] {};
    const auto length = (int) GetModuleFileNameW (nullptr, path, MAX_PATH);
    std::wstring name (path, (std::size_t) std::max (length, 0));
    const auto slash = name.find_last_of (L"\\/");

    if (slash != std::wstring::npos)
        name.erase (0, slash + 1);

    if (name.size() > 4 && _wcsicmp (name.c_str() + name.size() - 4, L".exe") == 0)
        name.resize (name.size() - 4);

    if (name.empty())
        return "process " + std::to_string (GetCurrentProcessId());

    auto text = toUtf8 (name.data(), (int) name.size());

    if (text.size() > sharedscene::processNameCapacity)
    {
        auto end = sharedscene::processNameCapacity;

        while (end > 0 && ((unsigned char) text[end] & 0xc0) == 0x80)
            --end;

        text.resize (end);
    }

    return text;
}

#else

std::string SharedSceneSegment::nameFor (const std::string& group)
{
    const auto name = "/corvane-scene-" + std::to_string ((unsigned long) geteuid());
    return group.empty() ? name : name + "-" + group;
}

SharedSceneSegment::SharedSceneSegment (const std::string& group)
{
    if (!isUsableGroup (group))
        return;

    const auto name = nameFor (group);
    const int descriptor = shm_open (name.c_str(), O_RDWR | O_CREAT | O_CLOEXEC, 0600);

    if (descriptor < 0)
    {
        problem = std::string ("the scene of this computer cannot be opened: ") + std::strerror (errno);
        return;
    }

    // Someone else's segment under our name, or ours opened up to others, is not used.
    struct stat status
    {
    };

    if (fstat (descriptor, &status) != 0 || status.st_uid != geteuid() || (status.st_mode & 077) != 0)
    {
        problem = "the scene of this computer belongs to someone else or is open to others";
        close (descriptor);
        return;
    }

    auto size = (std::size_t) status.st_size;

    if (size == 0)
    {
        // Two processes may both find it empty: both give it the same size.
        if (ftruncate (descriptor, (off_t) sharedscene::segmentBytes) != 0 || fstat (descriptor, &status) != 0)
        {
            problem = std::string ("the scene of this computer cannot be made: ") + std::strerror (errno);
            close (descriptor);
            return;
        }

        size = (std::size_t) status.st_size;
    }

    if (size < sizeof (sharedscene::Header) || size > largestMapping)
    {
        problem = "the scene of this computer has a size no Corvane gives it";
        close (descriptor);
        return;
    }

    void* mapped = mmap (nullptr, size, PROT_READ | PROT_WRITE, MAP_SHARED, descriptor, 0);
    close (descriptor);

    if (mapped == MAP_FAILED)
    {
        problem = std::string ("the scene of this computer cannot be mapped: ") + std::strerror (errno);
        return;
    }

    base = mapped;
    bytes = size;
}

SharedSceneSegment::~SharedSceneSegment()
{
    if (base != nullptr)
        munmap (base, bytes);
}

void SharedSceneSegment::removeGroup (const std::string& group)
{
    if (isGroupName (group) && group != "off")
        shm_unlink (nameFor (group).c_str());
}

std::uint64_t SharedSceneSegment::nowMs()
{
    timespec now {};
    clock_gettime (CLOCK_MONOTONIC, &now);
    return (std::uint64_t) now.tv_sec * 1000u + (std::uint64_t) now.tv_nsec / 1000000u;
}

std::uint32_t SharedSceneSegment::currentProcessId()
{
    return (std::uint32_t) getpid();
}

std::string SharedSceneSegment::currentProcessName()
{
    char name[64] {};
    const int file = open ("/proc/self/comm", O_RDONLY | O_CLOEXEC);

    if (file < 0)
        return "process " + std::to_string (getpid());

    const auto length = read (file, name, sizeof name - 1);
    close (file);
    std::string text (name, length > 0 ? (std::size_t) length : 0);

    while (!text.empty() && (text.back() == '\n' || text.back() == '\0'))
        text.pop_back();

    return text;
}

#endif
