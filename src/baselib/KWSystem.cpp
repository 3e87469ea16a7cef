/*
 * Gathers thin wrappers over the C library, the dynamic loader and thread services. Most of them
 * check their pointers and sizes first and answer bad input with null, 0 or -1; MemSet and MemCopy
 * pass their arguments straight on. The only state is the thread numbering: a process-wide counter
 * hands out numbers and a thread-local variable keeps the one of the calling thread.
 */
#include "KWSystem.h"

#include <dlfcn.h>
#include <link.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdarg>
#include <cstdio>
#include <cstring>
#include <string>
#include <thread>

namespace KW_LOOM_KIT {

namespace {

std::atomic<unsigned> g_nLastThreadId {0};
thread_local unsigned t_nThreadId = 0;

const char kLibrarySuffix[] = ".so";

}  // namespace

CKWSystem::~CKWSystem() = default;

void CKWSystem::Sleep(int nMilliseconds)
{
    // Zero or a negative time only gives up the rest of the time slice.
    if (nMilliseconds > 0)
        std::this_thread::sleep_for(std::chrono::milliseconds(nMilliseconds));
    else
        std::this_thread::yield();
}

unsigned CKWSystem::NewThreadId()
{
    // Incrementing before the read makes the first number 1, which leaves 0 to mean that a thread
    // has none yet.
    return ++g_nLastThreadId;
}

void CKWSystem::SetCurrentThreadId(unsigned nId)
{
    t_nThreadId = nId;
}

unsigned CKWSystem::GetCurrentThreadId()
{
    // Threads started by CKWThread got their number before their routine ran; any other thread
    // draws one on its first call.
    if (t_nThreadId == 0)
        t_nThreadId = NewThreadId();
    return t_nThreadId;
}

KW_MODULE CKWSystem::LoadDll(const char* name)
{
    // sizeof counts the terminator, so this is 3.
    const size_t nSuffix = sizeof(kLibrarySuffix) - 1;
    if (!name || name[0] != '/')
        return nullptr;
    const size_t nLength = std::strlen(name);
    // The length test comes first so that the suffix pointer cannot fall before the start of name.
    if (nLength < 4 || std::strcmp(name + nLength - nSuffix, kLibrarySuffix) != 0)
        return nullptr;
    // RTLD_NOW makes an unresolved function fail the load here instead of at its first call;
    // RTLD_LOCAL keeps the library's symbols from serving libraries loaded later.
    return dlopen(name, RTLD_NOW | RTLD_LOCAL);
}

void* CKWSystem::GetSymbol(KW_MODULE module, const char* name)
{
    if (!module || !name)
        return nullptr;
    return dlsym(module, name);
}

int CKWSystem::FreeDll(KW_MODULE module)
{
    if (!module)
        return 0;
    return dlclose(module) == 0 ? 1 : 0;
}

int CKWSystem::GetModuleDirectory(KW_MODULE module, char* buffer, int nSize)
{
    if (!buffer || nSize <= 0)
        return 0;
    std::memset(buffer, 0, static_cast<size_t>(nSize));

    std::string path;
    if (!module) {
        char exe[4096];
        // readlink writes no terminator, so the path is taken by the returned length.
        const ssize_t n = readlink("/proc/self/exe", exe, sizeof(exe) - 1);
        if (n <= 0)
            return 0;
        path.assign(exe, static_cast<size_t>(n));
    } else {
        link_map* pMap = nullptr;
        if (dlinfo(module, RTLD_DI_LINKMAP, &pMap) != 0 || !pMap || !pMap->l_name)
            return 0;
        path = pMap->l_name;
    }
    const size_t nSlash = path.find_last_of('/');
    if (nSlash == std::string::npos)
        return 0;
    path.resize(nSlash + 1);
    // The terminator needs a byte too: "/opt/app/" has 9 characters and fits only from nSize 10.
    // The memset above has already supplied it.
    if (path.size() >= static_cast<size_t>(nSize))
        return 0;
    std::memcpy(buffer, path.data(), path.size());
    return static_cast<int>(path.size());
}

void* CKWSystem::MemSet(void* dst, int nValue, size_t nCount)
{
    return std::memset(dst, nValue, nCount);
}

void* CKWSystem::MemCopy(void* dst, const void* src, size_t nCount)
{
    return std::memcpy(dst, src, nCount);
}

char* CKWSystem::StrCopy(char* dst, size_t nSize, const char* src)
{
    if (!dst || nSize == 0)
        return nullptr;
    if (!src)
        src = "";
    // With nSize 4, "abcdef" is stored as "abc" and its terminator.
    const size_t nLength = std::min(std::strlen(src), nSize - 1);
    std::memcpy(dst, src, nLength);
    dst[nLength] = '\0';
    return dst;
}

size_t CKWSystem::StrLength(const char* text)
{
    return text ? std::strlen(text) : 0;
}

int CKWSystem::FormatString(char* buffer, size_t nSize, const char* format, ...)
{
    if (!buffer || nSize == 0 || !format)
        return -1;
    va_list args;
    va_start(args, format);
    const int nNeeded = std::vsnprintf(buffer, nSize, format, args);
    va_end(args);
    if (nNeeded < 0) {
        buffer[0] = '\0';
        return -1;
    }
    // vsnprintf returns the length the whole text needs: 12 characters into 8 bytes give 7, the
    // number really stored.
    return static_cast<size_t>(nNeeded) < nSize ? nNeeded : static_cast<int>(nSize - 1);
}

int CKWSystem::StrCompare(const char* a, const char* b)
{
    // Null compares as an empty string. The unsigned type puts bytes from 128 up after ASCII,
    // whatever the sign of char.
    const auto* pa = reinterpret_cast<const unsigned char*>(a ? a : "");
    const auto* pb = reinterpret_cast<const unsigned char*>(b ? b : "");
    while (*pa && *pa == *pb) {
        ++pa;
        ++pb;
    }
    if (*pa == *pb)
        return 0;
    return *pa < *pb ? -1 : 1;
}

}  // namespace KW_LOOM_KIT
