/*
 * Writes a short text report when a fatal signal arrives or std::terminate runs, and then lets the
 * process end. Install has to run first: it chooses the folder and does other work that allocates
 * while the process is still healthy, then hooks the signals and the terminate handler. Both
 * handlers compete for a single claim, and the winner calls DoMiniDump, which deletes earlier
 * reports, creates the new file, frees the reserve, writes and closes. Since the heap may be
 * damaged by then, the report's text is built by SafeText in fixed buffers and goes out through
 * plain write calls.
 */
#include "ExceptionDump.h"

#include "AppPaths.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>

#include <cxxabi.h>
#include <dirent.h>
#include <execinfo.h>
#include <fcntl.h>
#include <sys/mman.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/syscall.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <exception>
#include <typeinfo>

namespace {

// Kept back so that a crash that came from exhausted memory still finds room to
// write its report: reserved address space, never touched, released first.
constexpr size_t kReserveBytes = 209715200;
constexpr size_t kAltStackBytes = 256 * 1024;
constexpr int kMaxFrames = 128;
const int kFatalSignals[] = {SIGSEGV, SIGBUS, SIGILL, SIGFPE, SIGABRT, SIGSYS};

// The thread that is writing a report (0: none). A crash on that thread while
// it writes, or the abort that follows std::terminate, lets the signal go on
// at once; a crash on another thread waits for the report to be finished.
std::atomic<long> g_nDumpingThread {0};

// --- async-signal-safe text building ----------------------------------------

class SafeText
{
public:
    // The buffer belongs to the caller and must outlive this object. Text that does not fit is cut
    // off, the buffer stays terminated, and Fits stays false from then on, so a caller that cannot
    // use a shortened text has to ask.
    SafeText(char* buffer, size_t nSize) : m_pBuffer(buffer), m_nSize(nSize), m_nLength(0)
    {
        if (m_nSize)
            m_pBuffer[0] = '\0';
    }
    SafeText& Add(const char* text)
    {
        // A null text adds nothing, the same as an empty one.
        for (; text && *text; ++text)
            AddChar(*text);
        return *this;
    }
    SafeText& AddNumber(unsigned long long nValue, int nWidth = 0, unsigned nBase = 10)
    {
        char digits[32];
        int n = 0;
        // The digits come out lowest first and are therefore stored and then added backwards. The
        // loop runs at least once, so 0 gives "0"; with width 2, the value 7 gives "07".
        do {
            digits[n++] = "0123456789abcdef"[nValue % nBase];
            nValue /= nBase;
        } while (nValue && n < 32);
        for (int i = n; i < nWidth; ++i)
            AddChar('0');
        while (n)
            AddChar(digits[--n]);
        return *this;
    }
    SafeText& AddSigned(long long nValue)
    {
        if (nValue < 0) {
            AddChar('-');
            // Negating the lowest long long directly would overflow. Adding 1 before the negation
            // and again after it, as unsigned, avoids that: -5 becomes -4, then 4, then 5.
            return AddNumber(static_cast<unsigned long long>(-(nValue + 1)) + 1);
        }
        return AddNumber(static_cast<unsigned long long>(nValue));
    }
    bool Fits() const { return m_bFits; }
    size_t Length() const { return m_nLength; }

private:
    void AddChar(char c)
    {
        // One place is kept for the terminator, so a buffer of 4 takes 3 characters. With a size
        // of 0 the test also holds and nothing is written.
        if (m_nLength + 1 >= m_nSize) {
            m_bFits = false;
            return;
        }
        m_pBuffer[m_nLength++] = c;
        m_pBuffer[m_nLength] = '\0';
    }
    char* m_pBuffer;
    size_t m_nSize;
    size_t m_nLength;
    bool m_bFits = true;
};

void WriteAll(int fd, const char* text, size_t nLength)
{
    // One write may take only part of the text, so the loop goes on from where it stopped. An
    // interrupted call is repeated; any other failure ends the output silently, as there is
    // nowhere left to report it.
    while (nLength > 0) {
        const ssize_t n = ::write(fd, text, nLength);
        if (n < 0 && errno == EINTR)
            continue;
        if (n <= 0)
            return;
        text += n;
        nLength -= static_cast<size_t>(n);
    }
}

void WriteText(int fd, const char* text)
{
    WriteAll(fd, text, std::strlen(text));
}

void Print(const char* text)
{
    WriteText(STDOUT_FILENO, text);
}

void ReportError(const char* step, int nError)
{
    char line[160];
    SafeText text(line, sizeof(line));
    text.Add(step).Add(" failed, error: ").AddSigned(nError).Add("\n");
    Print(line);
}

const char* SignalName(int nSignal)
{
    switch (nSignal) {
    case SIGSEGV: return "SIGSEGV";
    case SIGBUS: return "SIGBUS";
    case SIGILL: return "SIGILL";
    case SIGFPE: return "SIGFPE";
    case SIGABRT: return "SIGABRT";
    case SIGSYS: return "SIGSYS";
    default: return "signal";
    }
}

long CurrentThread()
{
    // A thread's id is never 0, which leaves 0 free to mean "no thread" in g_nDumpingThread.
    return static_cast<long>(::syscall(SYS_gettid));
}

bool IsDigits(const char* text, size_t nCount)
{
    for (size_t i = 0; i < nCount; ++i)
        if (text[i] < '0' || text[i] > '9')
            return false;
    return true;
}

// Lets the signal go on with its default action once the handler returns: the
// system ends the process and keeps its core.
void ContinueSignal(int nSignal)
{
    // The handler was installed without SA_NODEFER, so its own signal is blocked while it runs.
    // The raise below therefore only leaves the signal pending, and it strikes when the handler
    // returns. A signal sent from outside would not come again by itself.
    struct sigaction action {};
    action.sa_handler = SIG_DFL;
    sigemptyset(&action.sa_mask);
    ::sigaction(nSignal, &action, nullptr);
    ::raise(nSignal);
}

// Claims the report for the calling thread; false when a report is, or was, written.
bool ClaimReport()
{
    const long nSelf = CurrentThread();
    long nExpected = 0;
    // On failure the exchange puts the present owner's id into nExpected, which the next test
    // relies on. The claim is not given back, so a process writes at most one report through the
    // handlers.
    if (g_nDumpingThread.compare_exchange_strong(nExpected, nSelf))
        return true;
    if (nExpected != nSelf) {
        // Another thread is writing: give it time to finish before this signal
        // ends the process.
        for (int i = 0; i < 100; ++i) {
            // A tenth of a second, 100 times over: about ten seconds at most.
            struct timespec pause {0, 100 * 1000 * 1000};
            ::nanosleep(&pause, nullptr);
        }
    }
    return false;
}

void my_exception_handle(int nSignal, siginfo_t* pInfo, void*)
{
    const int nSavedErrno = errno;
    Print("enter my_exception_handle handle\n");
    if (ClaimReport()) {
        const CrashInfo info {nSignal, pInfo};
        CExceptionDump::GetInstance()->DoMiniDump(&info);
    }
    errno = nSavedErrno;
    ContinueSignal(nSignal);
}

bool IsWritableFolder(const QString& strFolder)
{
    const QByteArray path = QFile::encodeName(strFolder);
    struct stat st {};
    // Creating a file in a folder takes both write and search permission on it.
    return !strFolder.isEmpty() && ::stat(path.constData(), &st) == 0 && S_ISDIR(st.st_mode)
        && ::access(path.constData(), W_OK | X_OK) == 0;
}

// Beside the executable, or the user's state folder (made owner-only) when the
// application folder is read-only, as it is for an installed program.
QString ChooseReportFolder()
{
    const QString strApp = AppPaths::ApplicationDir();
    if (IsWritableFolder(strApp))
        return strApp;
    const QString strState = AppPaths::UserStateDir();
    // Permissions are set only on a folder created here; one that already exists keeps its own. If
    // neither folder can be written, the empty result leaves Install without a folder, and
    // DoMiniDump then stops at its first test.
    if (!QFileInfo::exists(strState) && QDir().mkpath(strState))
        QFile::setPermissions(strState, QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
    return IsWritableFolder(strState) ? strState : QString();
}

[[noreturn]] void purecall_handler()
{
    Print("enter purecall_handler handle\n");
    if (ClaimReport())
        CExceptionDump::GetInstance()->DoMiniDump(nullptr);
    std::abort();
}

}  // namespace

CExceptionDump::CExceptionDump() : m_hDumpFile(-1), m_szPrefix {}, m_szFolder {}, m_pReserve(nullptr) {}

CExceptionDump::~CExceptionDump()
{
    ReleaseMemory();
}

CExceptionDump* CExceptionDump::GetInstance()
{
    // The handlers report through this instance, so Install has to be called on it; any other
    // object would leave its folder empty.
    static CExceptionDump s_instance;
    return &s_instance;
}

int CExceptionDump::Install(const char* prefix)
{
    SafeText(m_szPrefix, sizeof(m_szPrefix)).Add(prefix ? prefix : " ");
    const QByteArray folder = QFile::encodeName(ChooseReportFolder());
    // A shortened path would name some other folder, so one that does not fit is dropped
    // altogether. A prefix that is too long is merely cut.
    if (!SafeText(m_szFolder, sizeof(m_szFolder)).Add(folder.constData()).Fits())
        m_szFolder[0] = '\0';
    if (!m_szFolder[0])
        Print("no folder for crash reports\n");

    // The first backtrace loads the unwinder, which allocates: do it now, not
    // in a crashed process. The local time zone is read now for the same reason.
    void* frames[4];
    ::backtrace(frames, 4);
    ::tzset();

    // A stack overflow leaves no stack to run the handler on.
    void* pStack = ::mmap(nullptr, kAltStackBytes, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
    if (pStack != MAP_FAILED) {
        stack_t altStack {};
        altStack.ss_sp = pStack;
        altStack.ss_size = kAltStackBytes;
        // An alternate stack belongs to the thread that sets it, here the one calling Install. The
        // mapping has to stay for as long as the handler may run, so it is released only when the
        // call fails.
        if (::sigaltstack(&altStack, nullptr) != 0)
            ::munmap(pStack, kAltStackBytes);
    }

    struct sigaction action {};
    action.sa_sigaction = &my_exception_handle;
    // SA_ONSTACK makes the handler use the stack prepared above. SA_RESETHAND restores the default
    // action on entry, so the same signal raised by the handler itself ends the process instead of
    // starting the handler again.
    action.sa_flags = SA_SIGINFO | SA_ONSTACK | SA_RESETHAND;
    sigemptyset(&action.sa_mask);
    for (const int nSignal : kFatalSignals)
        ::sigaction(nSignal, &action, nullptr);
    std::set_terminate(&purecall_handler);

    // A second Install keeps the first reservation; mapping again would lose the only pointer to
    // it.
    if (!m_pReserve)
        ReserveMemory();
    return 0;
}

void CExceptionDump::ReserveMemory()
{
    void* p = ::mmap(nullptr, kReserveBytes, PROT_NONE, MAP_PRIVATE | MAP_ANONYMOUS | MAP_NORESERVE, -1, 0);
    m_pReserve = p == MAP_FAILED ? nullptr : p;
}

void CExceptionDump::ReleaseMemory()
{
    if (m_pReserve) {
        ::munmap(m_pReserve, kReserveBytes);
        // Cleared so that the destructor does not unmap the same range again after a report.
        m_pReserve = nullptr;
    }
}

int CExceptionDump::DoMiniDump(const CrashInfo* info)
{
    if (!m_szFolder[0]) {
        ReportError("CreateMiniDumpFile", ENOENT);
        return 1;
    }
    // Old reports go before the new file exists, because its name would match the same pattern and
    // it would be deleted too.
    DeleteOldDumps(m_szFolder);
    if (CreateMiniDumpFile() != 0)
        return 1;
    ReleaseMemory();
    if (WriteMiniDumpFile(info) != 0)
        ReportError("WriteMiniDumpFile", errno);
    // Without signal details the call came from the terminate path, and the reserve is taken again
    // once the report is written. After a signal the process is about to end, so it stays
    // released.
    if (!info)
        ReserveMemory();
    CloseMiniDumpFile();
    Print("DoMiniDump OK...\n");
    return 1;
}

bool CExceptionDump::FormatDumpName(char* buffer, size_t nSize, int nYear, int nMonth, int nDay,
                                    int nHour, int nMinute, int nSecond, long nPid) const
{
    // With the prefix "app", process 4242 at 09:30:05 on 31 January 2024 gives
    // "app-20240131-093005-4242.dmp". IsDumpName tests for this very form, so the two have to
    // change together.
    SafeText name(buffer, nSize);
    name.Add(m_szPrefix).Add("-");
    name.AddNumber(static_cast<unsigned>(nYear), 4).AddNumber(static_cast<unsigned>(nMonth), 2);
    name.AddNumber(static_cast<unsigned>(nDay), 2).Add("-");
    name.AddNumber(static_cast<unsigned>(nHour), 2).AddNumber(static_cast<unsigned>(nMinute), 2);
    name.AddNumber(static_cast<unsigned>(nSecond), 2).Add("-").AddSigned(nPid).Add(".dmp");
    return name.Fits();
}

bool CExceptionDump::IsDumpName(const char* name) const
{
    // prefix "-" 8 digits "-" 6 digits "-" pid ".dmp"
    const size_t nPrefix = std::strlen(m_szPrefix);
    if (std::strncmp(name, m_szPrefix, nPrefix) != 0)
        return false;
    const char* p = name + nPrefix;
    // The tests run from left to right and stop at the first mismatch. A short name fails at its
    // terminator, so nothing behind it is read.
    if (p[0] != '-' || !IsDigits(p + 1, 8) || p[9] != '-' || !IsDigits(p + 10, 6) || p[16] != '-')
        return false;
    p += 17;
    const size_t nRest = std::strlen(p);
    // More than 4 characters must remain, or a name with no process id before ".dmp" would pass,
    // since IsDigits accepts a count of 0.
    if (nRest <= 4 || std::strcmp(p + nRest - 4, ".dmp") != 0)
        return false;
    return IsDigits(p, nRest - 4);
}

int CExceptionDump::DeleteOldDumps(const char* dir)
{
    const int dirFd = ::open(dir, O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (dirFd < 0)
        return -1;

    // Names are collected first and deleted after the listing, a batch at a time.
    static char s_listing[8192];
    // Static, to keep 16 KB off the handler's stack. That makes the method unfit for two threads
    // at once, which the claim prevents for the handlers.
    static char s_names[32][256];
    for (;;) {
        int nFound = 0;
        ::lseek(dirFd, 0, SEEK_SET);
        for (;;) {
            // The system call is used directly because opendir would allocate memory. Both the end
            // of the listing (0) and an error (below 0) end the loop.
            const long nRead = ::syscall(SYS_getdents64, dirFd, s_listing, sizeof(s_listing));
            if (nRead <= 0)
                break;
            for (long nOffset = 0; nOffset < nRead && nFound < 32;) {
                const auto* pEntry = reinterpret_cast<const struct dirent64*>(s_listing + nOffset);
                nOffset += pEntry->d_reclen;
                bool bRegular = pEntry->d_type == DT_REG;
                // Some file systems do not tell the type in the listing, so it is looked up,
                // without following a link.
                if (pEntry->d_type == DT_UNKNOWN) {
                    struct stat st {};
                    bRegular = ::fstatat(dirFd, pEntry->d_name, &st, AT_SYMLINK_NOFOLLOW) == 0
                        && S_ISREG(st.st_mode);
                }
                if (bRegular && IsDumpName(pEntry->d_name)
                    && SafeText(s_names[nFound], sizeof(s_names[nFound])).Add(pEntry->d_name).Fits())
                    ++nFound;
            }
            if (nFound == 32)
                break;
        }
        for (int i = 0; i < nFound; ++i) {
            if (::unlinkat(dirFd, s_names[i], 0) == 0) {
                char line[320];
                SafeText(line, sizeof(line)).Add("Delete exist dmp file ").Add(s_names[i]).Add("\n");
                Print(line);
            }
        }
        // A batch of fewer than 32 names means the listing was read to its end; a full one may
        // have left names behind, so the folder is read again from the start.
        if (nFound < 32)
            break;
    }
    ::close(dirFd);
    return 0;
}

int CExceptionDump::CreateMiniDumpFile()
{
    const time_t now = ::time(nullptr);
    struct tm local {};
    ::localtime_r(&now, &local);
    char name[260];
    // The two sizes each count a terminator, which leaves just enough room for the slash and the
    // final one.
    char path[sizeof(m_szFolder) + sizeof(name)];
    // tm_year counts from 1900 and tm_mon from 0, so 124 and 0 stand for January 2024.
    if (!FormatDumpName(name, sizeof(name), local.tm_year + 1900, local.tm_mon + 1, local.tm_mday,
                        local.tm_hour, local.tm_min, local.tm_sec, static_cast<long>(::getpid()))
        || !SafeText(path, sizeof(path)).Add(m_szFolder).Add("/").Add(name).Fits()) {
        ReportError("CreateMiniDumpFile", ENAMETOOLONG);
        return 1;
    }
    // No following of a planted link: the report must land in a file of our own.
    m_hDumpFile = ::open(path, O_WRONLY | O_CREAT | O_TRUNC | O_NOFOLLOW | O_CLOEXEC, S_IRUSR | S_IWUSR);
    if (m_hDumpFile < 0) {
        ReportError("CreateMiniDumpFile", errno);
        return 1;
    }
    ::fchmod(m_hDumpFile, S_IRUSR | S_IWUSR);
    return 0;
}

int CExceptionDump::WriteMiniDumpFile(const CrashInfo* info)
{
    if (m_hDumpFile < 0)
        return 1;
    char buffer[512];
    SafeText head(buffer, sizeof(buffer));
    head.Add("crash report\n");
    if (info) {
        head.Add("signal: ").AddSigned(info->nSignal).Add(" (").Add(SignalName(info->nSignal)).Add(")\n");
        if (info->pInfo) {
            head.Add("code: ").AddSigned(info->pInfo->si_code).Add("\n");
            head.Add("address: 0x")
                .AddNumber(reinterpret_cast<unsigned long long>(info->pInfo->si_addr), 16, 16)
                .Add("\n");
        }
    } else {
        head.Add("reason: std::terminate (pure virtual call or uncaught exception)\n");
        // The type is null when no exception is being handled, and the line is then left out. The
        // name is written as the compiler encodes it ("St13runtime_error" for std::runtime_error),
        // since decoding it would allocate.
        if (const std::type_info* pType = abi::__cxa_current_exception_type())
            head.Add("exception type: ").Add(pType->name()).Add("\n");
    }
    head.Add("pid: ").AddSigned(::getpid()).Add("\nthread: ").AddSigned(CurrentThread()).Add("\n");
    head.Add("backtrace:\n");
    // The head is written before the stack is walked, so a crash during the walk still leaves the
    // signal and address in the file.
    WriteAll(m_hDumpFile, buffer, head.Length());

    void* frames[kMaxFrames];
    const int nFrames = ::backtrace(frames, kMaxFrames);
    ::backtrace_symbols_fd(frames, nFrames, m_hDumpFile);
    // EINVAL means that this kind of file cannot be synchronised, which does not count as a failed
    // report.
    return ::fsync(m_hDumpFile) == 0 || errno == EINVAL ? 0 : 1;
}

void CExceptionDump::CloseMiniDumpFile()
{
    if (m_hDumpFile >= 0) {
        ::close(m_hDumpFile);
        m_hDumpFile = -1;
    }
}
