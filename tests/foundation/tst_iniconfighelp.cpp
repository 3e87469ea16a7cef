// The settings files: defaults, which getters write their default back, and the
// rules of the few keys that behave differently.

#include "IniConfigHelp.h"
#include "TempAppDir.h"

#include <QSettings>
#include <QtTest>

#include <fcntl.h>
#include <sys/stat.h>
#include <sys/syscall.h>
#include <unistd.h>

#include <cstdio>
#include <cstring>

namespace {

// The mode each settings file had when it was put into place, seen by the
// calls below (Qt writes a settings file beside the old one, or unnamed, and
// then links or renames it to its name).
QMap<QString, mode_t> g_renamedModes;

// Records the mode of the file at pFrom under the bare name it is about to get. It has to run
// before the real call, because after a rename the old path is gone. Only the two settings files
// are recorded, and a later write of the same file replaces the earlier entry. A source that
// cannot be examined is skipped, and the real call then reports its own error.
void NoteMode(const char* pFrom, const char* pTo)
{
    const QString strTo = QFile::decodeName(pTo);
    struct stat st {};
    if (::stat(pFrom, &st) == 0 && (strTo.endsWith("/Config.ini") || strTo.endsWith("/SyncDataBase.ini")))
        g_renamedModes.insert(QFileInfo(strTo).fileName(), st.st_mode & 07777);
}

}  // namespace

// Stand in for the C library's calls in this test program, so that the moment
// a settings file appears can be seen; the calls themselves are the real ones.
extern "C" int rename(const char* pFrom, const char* pTo) noexcept
{
    NoteMode(pFrom, pTo);
    // Calling rename here would only enter this function again, so the kernel is asked directly.
    // With flags of 0, renameat2 acts as a plain rename, and syscall sets errno and returns -1 on
    // failure just as callers expect.
    return static_cast<int>(::syscall(SYS_renameat2, AT_FDCWD, pFrom, AT_FDCWD, pTo, 0));
}

extern "C" int renameat2(int nFromDir, const char* pFrom, int nToDir, const char* pTo, unsigned int nFlags) noexcept
{
    // NoteMode looks paths up from the current folder, which is right only when neither path is
    // relative to another open folder. Other calls are passed on without a note.
    if (nFromDir == AT_FDCWD && nToDir == AT_FDCWD)
        NoteMode(pFrom, pTo);
    return static_cast<int>(::syscall(SYS_renameat2, nFromDir, pFrom, nToDir, pTo, nFlags));
}

// Covers the unnamed file, which gets its first name through a link. Such a file is reached
// through its entry under /proc/self/fd, and the stat in NoteMode follows that entry to the file
// itself.
extern "C" int linkat(int nFromDir, const char* pFrom, int nToDir, const char* pTo, int nFlags) noexcept
{
    if (nFromDir == AT_FDCWD && nToDir == AT_FDCWD)
        NoteMode(pFrom, pTo);
    return static_cast<int>(::syscall(SYS_linkat, nFromDir, pFrom, nToDir, pTo, nFlags));
}

// Checks IniConfigHelp against real files in a temporary application folder. Each test creates its
// TempAppDir before the first IniConfigHelp, so the settings land there and the folder outlives
// the objects that use it. Values are then read back through a second instance or directly through
// keyIn, which shows what was stored and not just what one object remembers.
class TestIniConfigHelp : public QObject
{
    Q_OBJECT

    static QVariant keyIn(const TempAppDir& dir, const QString& strFile, const QString& strKey)
    {
        // A missing key gives an invalid QVariant, while a key stored with an empty value gives a
        // valid one. The write-back checks rely on that difference.
        QSettings settings(dir.file(strFile), QSettings::IniFormat);
        return settings.value(strKey);
    }

private slots:
    void emptyFolderGivesDefaultsAndWritesOnlyWriteBackKeys()
    {
        TempAppDir dir;
        {
            // The block ends the object before the files are examined, so that anything it writes
            // at its end is included.
            IniConfigHelp config;
            QCOMPARE(config.GetDBName(), QString("ORVO"));
            QCOMPARE(config.GetHostName(), QString());
            QCOMPARE(config.GetUserName(), QString("root"));
            QCOMPARE(config.GetPort(), 3306);
            QCOMPARE(config.GetConnectType(), 1);
            QCOMPARE(config.GetDbDriver(), QString("QMYSQL"));
            QCOMPARE(config.GetFingerPrintReader(), QString("none"));
            QCOMPARE(config.GetAllDoorStatus(), 0);
            QCOMPARE(config.GetOnceCollectLogNumber(), 10000);
            QCOMPARE(config.GetOnceCollectLogDays(), 30);
            QCOMPARE(config.GetPersonPhoto(), QString());
            QCOMPARE(config.GetSmartCardReader(), QString());
            QCOMPARE(config.GetPsamCardReader(), QString());
            QCOMPARE(config.GetFingerPrintLibrary(), QString());
            QCOMPARE(config.GetAutoStartUser(), QString());
            QCOMPARE(config.GetSyncUserName(), QString("sa"));
            QCOMPARE(config.GetSyncPort(), QString("1521"));
            QCOMPARE(config.GetSyncType(), QString("0"));
            QCOMPARE(config.GetShowCardType(), 1);
            QCOMPARE(config.GetChangeRecordNo(), 0);
            QVERIFY(!config.GetPwd().isEmpty());
        }
        // GetSystemLang is not called above, yet the key is there: it is written along the way by
        // the constructor or one of the other calls.
        QCOMPARE(keyIn(dir, "Config.ini", "SystemSet/systemLang").toString(), QString("1"));
        QCOMPARE(keyIn(dir, "Config.ini", "SystemSet/OnceCollectLogNumber").toString(), QString("10000"));
        QCOMPARE(keyIn(dir, "Config.ini", "SystemSet/OnceCollectLogDays").toString(), QString("30"));
        // The default is empty, so comparing text could not tell a written key from a missing one.
        QVERIFY(keyIn(dir, "Config.ini", "SystemSet/PersonPhoto").isValid());
        for (const char* key : {"SystemSet/SmartCardReader", "SystemSet/PsamCardReader", "SystemSet/FingerPrintLibrary"})
            QVERIFY2(keyIn(dir, "Config.ini", key).isValid(), key);
        QVERIFY(keyIn(dir, "Config.ini", "SystemSet/AutoStartUser").isValid());
        // These getters return their default without storing it, so a later change of the default
        // still reaches such installations.
        QVERIFY(!keyIn(dir, "Config.ini", "DataBase/HostName").isValid());
        QVERIFY(!keyIn(dir, "Config.ini", "DataBase/DBName").isValid());
        QVERIFY(!keyIn(dir, "Config.ini", "DataBase/Pwd").isValid());
        QCOMPARE(keyIn(dir, "SyncDataBase.ini", "SyncDataBase/SyncType").toString(), QString("0"));
        QCOMPARE(keyIn(dir, "SyncDataBase.ini", "SystemSet/ShowCardType").toString(), QString("1"));
        QCOMPARE(keyIn(dir, "SyncDataBase.ini", "LMTQ/ChangeRecordNo").toString(), QString("0"));

        // Both files can hold passwords.
        for (const char* name : {"Config.ini", "SyncDataBase.ini"}) {
            const QFile::Permissions perms = QFileInfo(dir.file(name)).permissions();
            QVERIFY2(!(perms & (QFile::ReadGroup | QFile::ReadOther)), name);
        }
    }

    void presentValuesAreKeptAndNotRewritten()
    {
        TempAppDir dir;
        // ShowCardType=3 is a decoy in the wrong file, and Port=abc is there to show how text that
        // is not a number is read.
        dir.write("Config.ini", "[SystemSet]\nsystemLang=2\nOnceCollectLogNumber=5000\nShowCardType=3\n"
                                "[DataBase]\nFirstRun=1\nPort=abc\n");
        dir.write("SyncDataBase.ini", "[LMTQ]\nChangeRecordNo=57\n[SyncDataBase]\nSyncType=4\n");
        IniConfigHelp config;
        config.GetDBName();
        QCOMPARE(config.GetSystemLang(), 2);
        QCOMPARE(config.GetOnceCollectLogNumber(), 5000);
        QVERIFY(!config.IsFirstRun());
        QCOMPARE(config.GetPort(), 0);          // not a number reads as 0
        QCOMPARE(config.GetShowCardType(), 1);  // only SyncDataBase.ini counts
        QCOMPARE(config.GetSyncType(), QString("4"));
        // Zero and negative numbers are ignored, so the 57 from the file survives both calls. Only
        // the 60 below replaces it.
        config.SetChangeRecordNo(0);
        config.SetChangeRecordNo(-3);
        QCOMPARE(config.GetChangeRecordNo(), 57);
        config.SetChangeRecordNo(60);
        QCOMPARE(IniConfigHelp().GetChangeRecordNo(), 60);
    }

    void firstRunFlag()
    {
        TempAppDir dir;
        IniConfigHelp config;
        QVERIFY(config.IsFirstRun());
        config.SetFirstRunDone();
        QVERIFY(!IniConfigHelp().IsFirstRun());
        // The file is replaced with a value other than 1. It still counts as done, so the flag
        // does not depend on that exact number.
        dir.write("Config.ini", "[DataBase]\nFirstRun=yes\n");
        QVERIFY(!IniConfigHelp().IsFirstRun());
    }

    // A new Config.ini holds the database password at once: it must never be
    // readable by others, not even before it gets its final rights.
    void newFilesAreOwnerOnlyFromTheStart()
    {
        TempAppDir dir;
        // Earlier tests in this process wrote settings files too, and their entries would
        // otherwise satisfy the checks below.
        g_renamedModes.clear();
        // With no mask, the files get exactly the mode the code asks for. Under a strict mask such
        // as 077 the test would pass even if the code asked for too much.
        const mode_t oldMask = ::umask(0);
        {
            IniConfigHelp config;
            config.SetPwd("secret");
            // This getter writes its default back, which is what creates SyncDataBase.ini here.
            config.GetSyncType();
        }
        ::umask(oldMask);
        // Without this check, a write that bypassed the three functions above would show up only
        // as a puzzling mode of 0.
        QVERIFY2(g_renamedModes.contains("Config.ini") && g_renamedModes.contains("SyncDataBase.ini"),
                 "the settings were not written through a rename");
        QCOMPARE(g_renamedModes.value("Config.ini"), mode_t(0600));
        QCOMPARE(g_renamedModes.value("SyncDataBase.ini"), mode_t(0600));
        // The process keeps its own umask.
        const mode_t nowMask = ::umask(oldMask);
        QCOMPARE(nowMask, oldMask);
    }

    void settersReachTheNextInstance()
    {
        TempAppDir dir;
        {
            IniConfigHelp config;
            config.SetHostName("db.example");
            config.SetPort(3307);
            // The setter takes a bool, but the getter returns the stored text, so false comes back
            // as 0.
            config.SetStartApp(false);
            config.SetDisplayLargeGuildDlg("0");
        }
        IniConfigHelp config;
        QCOMPARE(config.GetHostName(), QString("db.example"));
        QCOMPARE(config.GetPort(), 3307);
        QCOMPARE(config.GetStartApp(), QString("0"));
        QCOMPARE(config.GetDisplayLargeGuildDlg(), QString("0"));
    }
};

QTEST_GUILESS_MAIN(TestIniConfigHelp)
#include "tst_iniconfighelp.moc"
