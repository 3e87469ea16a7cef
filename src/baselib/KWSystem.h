#pragma once

#include <cstddef>

namespace KW_LOOM_KIT {

// A loaded shared library.
using KW_MODULE = void*;

// Stateless system services.
class CKWSystem
{
public:
    virtual ~CKWSystem();

    static void Sleep(int nMilliseconds);

    // A small number that names the calling thread for the rest of the process.
    static unsigned GetCurrentThreadId();

    // Loads a shared library. Only an absolute path ending in ".so" is taken: a
    // bare name would be searched for along the library path, where someone else's
    // file could stand. Null when refused or when loading fails.
    static KW_MODULE LoadDll(const char* name);
    static void* GetSymbol(KW_MODULE module, const char* name);
    static int FreeDll(KW_MODULE module);
    // Writes the folder of module (null: the executable) with its trailing "/" into
    // buffer, cleared first. Returns the length written, 0 when it does not fit.
    static int GetModuleDirectory(KW_MODULE module, char* buffer, int nSize);

    static void* MemSet(void* dst, int nValue, size_t nCount);
    static void* MemCopy(void* dst, const void* src, size_t nCount);
    // Copies src into dst, cut to nSize - 1 characters; returns dst (null when
    // nothing can be written).
    static char* StrCopy(char* dst, size_t nSize, const char* src);
    static size_t StrLength(const char* text);
    // printf into buffer, never past nSize bytes (the text is cut and always
    // terminated). Returns the count written without the terminator, -1 on a bad
    // argument.
    static int FormatString(char* buffer, size_t nSize, const char* format, ...)
        __attribute__((format(printf, 3, 4)));
    // Byte by byte as unsigned values: -1, 0 or 1.
    static int StrCompare(const char* a, const char* b);
    // Opens file with the desktop's handler for its type, never through a shell.
    // 1 on success, 0 on failure. Defined in the baselib_gui target (QtGui).
    static int ShellOpen(const char* file);

private:
    friend class CKWThread;
    friend class CKWThreadStart;
    static unsigned NewThreadId();
    static void SetCurrentThreadId(unsigned nId);
};

}  // namespace KW_LOOM_KIT
