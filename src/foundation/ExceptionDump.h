#pragma once

// The crash handler. On a fatal signal (segmentation fault, bus error, illegal
// instruction, arithmetic fault, abort) or std::terminate (a pure virtual call or
// an exception that nothing caught) it writes a crash report named
// "<prefix>-YYYYMMDD-HHMMSS-<pid>.dmp", readable only by the owner, after
// removing the earlier reports of the same prefix; then the signal goes on, so
// the system still writes its core dump and the process ends.
//
// The report's folder is fixed when the handler is installed: the application
// folder, or the user's state folder when the application folder cannot be
// written. Never the current folder, which for a desktop launcher is the home
// folder or the root.
//
// Everything that runs at crash time is async-signal-safe: no heap, no locks, no stdio.

#include <csignal>
#include <cstddef>

struct CrashInfo
{
    int nSignal;
    const siginfo_t* pInfo;
};

class CExceptionDump
{
public:
    static CExceptionDump* GetInstance();

    // Installs the handlers (a null prefix counts as " "), the alternate signal
    // stack of the calling thread and the memory reserve, and chooses the
    // report folder. Returns 0.
    int Install(const char* prefix);

    // The folder reports go to; empty before Install or when no folder could be
    // written (then a crash writes no report, only the core).
    const char* Folder() const { return m_szFolder; }

    // Writes one report; info is null for std::terminate. Returns 1.
    int DoMiniDump(const CrashInfo* info);

    // Removes the reports of our prefix from dir (only regular files whose whole
    // name has our pattern). -1 when dir cannot be listed, else 0.
    int DeleteOldDumps(const char* dir);

    // Writes the report's file name for the given time fields and pid into
    // buffer; false when it does not fit.
    bool FormatDumpName(char* buffer, size_t nSize, int nYear, int nMonth, int nDay, int nHour,
                        int nMinute, int nSecond, long nPid) const;
    // True when name is a report of our prefix.
    bool IsDumpName(const char* name) const;

    ~CExceptionDump();
    CExceptionDump(const CExceptionDump&) = delete;
    CExceptionDump& operator=(const CExceptionDump&) = delete;

private:
    CExceptionDump();
    int CreateMiniDumpFile();
    int WriteMiniDumpFile(const CrashInfo* info);
    void CloseMiniDumpFile();
    void ReserveMemory();
    void ReleaseMemory();

    int m_hDumpFile;
    char m_szPrefix[192];
    char m_szFolder[4096];
    void* m_pReserve;
};
