// Crash reports: a child process (this test re-run with --crash <kind> <folder>)
// takes <folder> as its application folder, installs the handler and crashes;
// it must leave exactly one report under our name pattern in that folder (or
// the user's state folder when that one cannot be written), never in its
// current folder, owner-only, remove the older reports of that pattern and
// nothing else, and still die of its signal.

#include "AppPaths.h"
#include "ExceptionDump.h"

#include <QDateTime>
#include <QDir>
#include <QProcess>
#include <QTemporaryDir>
#include <QtTest>

#include <sys/resource.h>
#include <sys/stat.h>

#include <cstring>
#include <stdexcept>

struct Base;
Base* volatile g_pBuilding = nullptr;

// While Base is being built its object is a Base, whose Run is pure. The
// volatile pointer and the classes' outside linkage keep the compiler from
// seeing which Run is called.
struct Base
{
    Base()
    {
        g_pBuilding = this;
        g_pBuilding->Run();
    }
    virtual ~Base() = default;
    virtual void Run() = 0;
};

struct Derived : Base
{
    void Run() override {}
};

namespace {

const char kPrefix[] = "orvoClient.dmp";

volatile int g_nStopAt = -1;

int Recurse(int nDepth)
{
    volatile char frame[1024];
    frame[0] = static_cast<char>(nDepth);
    if (nDepth == g_nStopAt)
        return frame[0];
    return Recurse(nDepth + 1) + frame[0];
}

[[noreturn]] void ThrowUncaught()
{
    throw std::runtime_error("nobody catches this");
}

int RunCrashChild(const char* kind, const char* folder)
{
    const rlimit noCore {0, 0};
    setrlimit(RLIMIT_CORE, &noCore);  // the test's folder, not a core file, is what is checked
    AppPaths::SetApplicationDir(QString::fromLocal8Bit(folder));
    CExceptionDump::GetInstance()->Install(kPrefix);
    if (std::strcmp(kind, "segv") == 0)
        *static_cast<volatile int*>(nullptr) = 1;
    else if (std::strcmp(kind, "abort") == 0)
        std::abort();
    else if (std::strcmp(kind, "purevirtual") == 0) {
        Derived object;
        (void)object;
    }
    else if (std::strcmp(kind, "overflow") == 0)
        return Recurse(0);
    else if (std::strcmp(kind, "throw") == 0)
        ThrowUncaught();
    return 0;
}

const char* const kOldReports[] = {
    "orvoClient.dmp-20240101-101010-4242.dmp",
    "orvoClient.dmp-20231231-235959-1.dmp",
};
const char* const kOtherFiles[] = {
    "notes.dmp.txt",
    "orvoClient.dmp.txt",
    "orvoClient.dmp-20240101-101010-4242.dmp.bak",
    "other.dmp-20240101-101010-1.dmp",
    "orvoClient.dmp-2024-101010-1.dmp",
    "orvoClient.dmp-20240101-101010-x.dmp",
};

// Runs the crashing child; its output, or an empty text when it did not crash.
QByteArray RunCrash(const QString& strKind, const QString& strAppFolder, const QString& strCurrentFolder,
                    qint64* pPid, const QProcessEnvironment& environment = QProcessEnvironment::systemEnvironment())
{
    QProcess child;
    child.setWorkingDirectory(strCurrentFolder);
    child.setProcessEnvironment(environment);
    child.start(QCoreApplication::applicationFilePath(), {"--crash", strKind, strAppFolder});
    if (!child.waitForStarted())
        return QByteArray();
    *pPid = child.processId();
    if (!child.waitForFinished(20000) || child.exitStatus() != QProcess::CrashExit)
        return QByteArray();
    return child.readAllStandardOutput();
}

const QRegularExpression kReportName(R"(^orvoClient\.dmp-(\d{8})-(\d{6})-(\d+)\.dmp$)");

QStringList ReportsIn(const QString& strFolder)
{
    QStringList reports;
    for (const QString& strName : QDir(strFolder).entryList(QDir::Files))
        if (kReportName.match(strName).hasMatch())
            reports << strName;
    return reports;
}

mode_t ModeOf(const QString& strPath)
{
    struct stat st {};
    ::stat(QFile::encodeName(strPath).constData(), &st);
    return st.st_mode & 07777;
}

}  // namespace

class TestExceptionDump : public QObject
{
    Q_OBJECT

private slots:
    void crashLeavesOneReport_data()
    {
        QTest::addColumn<QString>("kind");
        QTest::addColumn<QString>("reason");
        QTest::newRow("segmentation fault") << "segv" << "signal: 11 (SIGSEGV)";
        QTest::newRow("abort") << "abort" << "signal: 6 (SIGABRT)";
        QTest::newRow("pure virtual call") << "purevirtual" << "reason: std::terminate";
        QTest::newRow("uncaught exception") << "throw" << "reason: std::terminate";
        QTest::newRow("stack overflow") << "overflow" << "signal: 11 (SIGSEGV)";
    }
    void crashLeavesOneReport()
    {
        QFETCH(QString, kind);
        QFETCH(QString, reason);
        QTemporaryDir dir;
        QDir folder(dir.path());
        for (const char* name : kOldReports) {
            QFile file(folder.filePath(name));
            QVERIFY(file.open(QIODevice::WriteOnly));
            file.setPermissions(QFileDevice::ReadOwner);  // read-only goes too
        }
        for (const char* name : kOtherFiles) {
            QFile file(folder.filePath(name));
            QVERIFY(file.open(QIODevice::WriteOnly));
        }
        QVERIFY(folder.mkdir("orvoClient.dmp-20240101-101010-77.dmp"));  // a folder is no report

        // The current folder of a desktop launcher is the home folder: an old
        // report there is not ours to remove, and no new one lands there.
        QTemporaryDir current;
        QFile(QDir(current.path()).filePath(kOldReports[0])).open(QIODevice::WriteOnly);

        const QString strDay = QDate::currentDate().toString("yyyyMMdd");
        qint64 nPid = 0;
        const QByteArray output = RunCrash(kind, dir.path(), current.path(), &nPid);
        QVERIFY2(output.contains("DoMiniDump OK..."), output.constData());
        QCOMPARE(ReportsIn(current.path()), QStringList({kOldReports[0]}));

        const QStringList reports = ReportsIn(dir.path());
        QCOMPARE(reports.size(), 1);
        const auto match = kReportName.match(reports.first());
        QCOMPARE(match.captured(3).toLongLong(), nPid);
        QVERIFY(match.captured(1) == strDay || match.captured(1) == QDate::currentDate().toString("yyyyMMdd"));

        const QString strReport = folder.filePath(reports.first());
        QCOMPARE(ModeOf(strReport), mode_t(0600));
        QFile report(strReport);
        QVERIFY(report.open(QIODevice::ReadOnly));
        const QString strContent = QString::fromUtf8(report.readAll());
        QVERIFY2(strContent.contains(reason), qPrintable(strContent));
        QVERIFY(strContent.contains(QString("pid: %1\n").arg(nPid)));
        const int nTrace = strContent.indexOf("backtrace:\n");
        QVERIFY(nTrace > 0);
        QVERIFY(strContent.mid(nTrace).count('\n') >= 3);
        if (kind == "segv")
            QVERIFY(strContent.contains("address: 0x0000000000000000"));
        if (kind == "throw")
            QVERIFY(strContent.contains("exception type:"));

        for (const char* name : kOldReports) {
            QVERIFY2(!folder.exists(name), name);
            QVERIFY(output.contains(QByteArray("Delete exist dmp file ") + name));
        }
        for (const char* name : kOtherFiles)
            QVERIFY2(folder.exists(name), name);
        QVERIFY(QFileInfo(folder.filePath("orvoClient.dmp-20240101-101010-77.dmp")).isDir());
    }

    // An installed program's folder cannot be written: the report goes to the
    // user's state folder, which only the user may enter.
    void unwritableApplicationFolderFallsBackToTheStateFolder()
    {
        QTemporaryDir dir;
        QTemporaryDir current;
        const QString strState = QDir(dir.path()).filePath("state");
        QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
        environment.insert("XDG_STATE_HOME", strState);
        qint64 nPid = 0;
        // A folder that does not exist is one nobody can write, root included.
        const QByteArray output = RunCrash("segv", QDir(dir.path()).filePath("no-such-folder"), current.path(),
                                           &nPid, environment);
        QVERIFY2(output.contains("DoMiniDump OK..."), output.constData());
        const QString strReports = strState + "/orvoClient";
        const QStringList reports = ReportsIn(strReports);
        QCOMPARE(reports.size(), 1);
        QVERIFY(reports.first().endsWith(QString("-%1.dmp").arg(nPid)));
        QCOMPARE(ModeOf(strReports + "/" + reports.first()), mode_t(0600));
        QCOMPARE(ModeOf(strReports), mode_t(0700));
        QVERIFY(ReportsIn(current.path()).isEmpty());
    }
};

int main(int argc, char** argv)
{
    if (argc > 3 && std::strcmp(argv[1], "--crash") == 0)
        return RunCrashChild(argv[2], argv[3]);
    QCoreApplication app(argc, argv);
    TestExceptionDump test;
    QTEST_SET_MAIN_SOURCE_PATH
    return QTest::qExec(&test, argc, argv);
}

#include "tst_exceptiondump.moc"
