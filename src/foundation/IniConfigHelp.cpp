/*
 * Keeps the client's settings in two INI files beside the executable, Config.ini through
 * m_pMainSettings and SyncDataBase.ini through m_pSyncSettings. The getters built on ReadText and
 * ReadInt supply a default and, where asked, write it back so that the operator finds the key in
 * the file. Changes pass through Write, which stores them at once and narrows the file's rights. A
 * few passwords and login values come from ReadConfigValue instead, which opens Config.ini afresh
 * and never writes. GetDBName has a side effect: it also sets the program's language.
 */
#include "IniConfigHelp.h"

#include "AppPaths.h"
#include "Language.h"

#include <QFile>
#include <QMutex>
#include <QMutexLocker>
#include <QSettings>

#include <sys/stat.h>

namespace {

// Defaults that are secrets or site values live here once. The operator changes
// them in the files; nothing else in the code knows them.
const char* const kDefaultDbPwd = "1";
const char* const kDefaultSyncPwd = "1234";
const char* const kDefaultSyncHost = "";
const char* const kDefaultSyncDbName = "";
// The device, change-record and card defaults each belong to a key of their own; changing one
// constant leaves the other two as they are.
const char* const kDefaultDevicePwd = "580247";
const char* const kDefaultRemoteAccessPwd = "murkveil";
const char* const kDefaultCheckCardKey = "3A7C1E95B0D2864F";
const char* const kDefaultSearchLoginUser = "admin";
const char* const kDefaultSearchLoginPwd = "verko";
const char* const kDefaultChangeRecordCardPwd = "580247";
const char* const kDefaultCardPwd = "580247";
// unixODBC's name of the FreeTDS driver, as its package registers it.
const char* const kDefaultSyncOdbcDriver = "FreeTDS";
// A customer's server that lets nobody in, or answers nothing, must not hold
// the client or its worker for long.
constexpr int kDefaultSyncLoginTimeout = 10;
// Both limits are in seconds. They also replace a stored value that is zero, negative or not a
// number.
constexpr int kDefaultSyncQueryTimeout = 30;

// Both files can hold passwords: only their owner may read them, from the
// moment they exist. QSettings writes a new file beside the old one and renames
// it into place, so the mode is set through the umask around that write, not
// afterwards. The umask belongs to the whole process: one writer at a time.
void RestrictToOwner(QSettings* pSettings)
{
    {
        // Static, so several IniConfigHelp objects share one lock, as they share the process's
        // umask.
        static QMutex s_umaskLock;
        QMutexLocker lock(&s_umaskLock);
        // Masks out the group and other bits, so a file created with mode 0666 ends up as 0600. A
        // file that another thread creates before the mask is restored gets the same narrow
        // rights, so keep this span short.
        const mode_t oldMask = ::umask(S_IRWXG | S_IRWXO);
        // This is where QSettings writes to disk; setValue alone only changes the value in memory.
        // It must therefore stay between the two umask calls.
        pSettings->sync();
        ::umask(oldMask);
    }
    // A file of an older version may have been made with looser rights.
    const QString strFile = pSettings->fileName();
    // The file may be absent when the write did not succeed; then there are no rights to set.
    if (QFile::exists(strFile))
        QFile::setPermissions(strFile, QFile::ReadOwner | QFile::WriteOwner);
}

}  // namespace

// The two QSettings get no parent, so the destructor has to delete them. IniFormat is given
// explicitly so that the path is read as an INI file.
IniConfigHelp::IniConfigHelp(QObject* parent)
    : QObject(parent),
      m_pMainSettings(new QSettings(AppPaths::BesideExecutable("Config.ini"), QSettings::IniFormat)),
      m_pSyncSettings(new QSettings(AppPaths::BesideExecutable("SyncDataBase.ini"), QSettings::IniFormat))
{
}

IniConfigHelp::~IniConfigHelp()
{
    delete m_pMainSettings;
    delete m_pSyncSettings;
}

// With bWriteBack the default is written whenever the result equals it, not only when the key is
// missing, so such a getter touches the file on each call that yields the default. QSettings drops
// the leading "/" of a key: "/DataBase/Port" is Port in the section [DataBase].
QString IniConfigHelp::ReadText(QSettings* pSettings, const QString& strKey, const QString& strDefault,
                                bool bWriteBack)
{
    const QString strValue = pSettings->value(strKey, strDefault).toString();
    if (bWriteBack && strValue == strDefault)
        Write(pSettings, strKey, strValue);
    return strValue;
}

int IniConfigHelp::ReadInt(QSettings* pSettings, const QString& strKey, int nDefault, bool bWriteBack)
{
    // The default goes in as text, as the file holds it; a value that is not a
    // number reads as 0.
    const int nValue = pSettings->value(strKey, QString::number(nDefault)).toString().toInt();
    // The comparison is on the number, so with a default of 30 a stored "030" is rewritten as
    // "30".
    if (bWriteBack && nValue == nDefault)
        Write(pSettings, strKey, QString::number(nValue));
    return nValue;
}

// Each call brings its own sync to disk, so setting several values in a row writes the file
// several times.
void IniConfigHelp::Write(QSettings* pSettings, const QString& strKey, const QVariant& value)
{
    pSettings->setValue(strKey, value);
    RestrictToOwner(pSettings);
}

// --- Config.ini, DataBase -------------------------------------------------

QString IniConfigHelp::GetDBName()
{
    // Reading the database name also fixes the language file: every start
    // creates the database object, and that asks for the name first.
    const int nLang = ReadInt(m_pMainSettings, "/SystemSet/systemLang", 1, true);
    // Must run before texts are translated, otherwise they come from the language set earlier.
    // GetSystemLang reads the same key but leaves the language alone.
    SetLanguageIndex(nLang);
    return ReadText(m_pMainSettings, "/DataBase/DBName", "ORVO", false);
}

// The default is the name of Qt's MySQL driver plug-in, so a replacement in the file must be a Qt
// driver name too.
QString IniConfigHelp::GetDbDriver() { return ReadText(m_pMainSettings, "/DataBase/DbDriver", "QMYSQL", false); }
QString IniConfigHelp::GetHostName() { return ReadText(m_pMainSettings, "/DataBase/HostName", "", false); }
QString IniConfigHelp::GetUserName() { return ReadText(m_pMainSettings, "/DataBase/UserName", "root", false); }
QString IniConfigHelp::GetPwd() { return ReadText(m_pMainSettings, "/DataBase/Pwd", kDefaultDbPwd, false); }
// 3306 is MySQL's usual port. It applies only when the key is missing; a stored text that is no
// number gives 0.
int IniConfigHelp::GetPort() { return ReadInt(m_pMainSettings, "/DataBase/Port", 3306, false); }
int IniConfigHelp::GetConnectType() { return ReadInt(m_pMainSettings, "/DataBase/ConnectType", 1, false); }

bool IniConfigHelp::IsFirstRun()
{
    const QString strValue = ReadText(m_pMainSettings, "/DataBase/FirstRun", "0", false);
    m_bFirstRun = false;
    // A missing key reads as "0" and so counts as a first run. The comparison is on text: anything
    // but exactly "0" means the first run is over.
    if (strValue == "0")
        m_bFirstRun = true;
    return m_bFirstRun;
}

void IniConfigHelp::SetFirstRunDone()
{
    Write(m_pMainSettings, "/DataBase/FirstRun", "1");
    m_bFirstRun = true;
}

void IniConfigHelp::SetDBName(const QString& strValue) { Write(m_pMainSettings, "/DataBase/DBName", strValue); }
void IniConfigHelp::SetDbDriver(const QString& strValue) { Write(m_pMainSettings, "/DataBase/DbDriver", strValue); }
void IniConfigHelp::SetHostName(const QString& strValue) { Write(m_pMainSettings, "/DataBase/HostName", strValue); }
void IniConfigHelp::SetUserName(const QString& strValue) { Write(m_pMainSettings, "/DataBase/UserName", strValue); }
void IniConfigHelp::SetPwd(const QString& strValue) { Write(m_pMainSettings, "/DataBase/Pwd", strValue); }
// The number ends up as text in the file, which is the form ReadInt expects.
void IniConfigHelp::SetPort(int nPort) { Write(m_pMainSettings, "/DataBase/Port", nPort); }

// The default -1 tells "never chosen" apart from the 0 and 1 that SetPrivateServer stores.
int IniConfigHelp::GetPrivateServer() { return ReadInt(m_pMainSettings, "/DataBase/PrivateServer", -1, false); }
// Returned as text, so a missing key stays distinct from a stored 0: it gives an empty string.
QString IniConfigHelp::GetBufferPoolMB() { return ReadText(m_pMainSettings, "/DataBase/BufferPoolMB", QString(), false); }
void IniConfigHelp::SetPrivateServer(bool bPrivate) { Write(m_pMainSettings, "/DataBase/PrivateServer", bPrivate ? "1" : "0"); }

// Resets host, database name, user and password only. Driver, port and connection type keep what
// the file holds. These are four separate writes, each with its own sync.
void IniConfigHelp::WriteDefaultDbSettings()
{
    SetHostName("localhost");
    SetDBName("ORVO");
    SetUserName("root");
    SetPwd(kDefaultDbPwd);
}

// --- Config.ini, SystemSet ------------------------------------------------

int IniConfigHelp::GetSystemLang() { return ReadInt(m_pMainSettings, "/SystemSet/systemLang", 1, false); }
QString IniConfigHelp::GetDisplayLargeGuildDlg() { return ReadText(m_pMainSettings, "/SystemSet/Displaylargeguilddlg", "1", false); }
QString IniConfigHelp::GetCollectFingerPrintType() { return ReadText(m_pMainSettings, "/SystemSet/CollectFingerPrintType", "1", false); }
QString IniConfigHelp::GetFingerPrintReader() { return ReadText(m_pMainSettings, "/SystemSet/FingerPrintReader", "none", false); }
// Written back, so the key appears in Config.ini after the first read and the operator can edit it
// there.
int IniConfigHelp::GetOnceCollectLogNumber() { return ReadInt(m_pMainSettings, "/SystemSet/OnceCollectLogNumber", 10000, true); }
int IniConfigHelp::GetOnceCollectLogDays() { return ReadInt(m_pMainSettings, "/SystemSet/OnceCollectLogDays", 30, true); }
int IniConfigHelp::GetAllDoorStatus() { return ReadInt(m_pMainSettings, "/SystemSet/AllDoorStatus", 0, false); }
// The empty default is written back too, which leaves an entry in the file to be filled in.
QString IniConfigHelp::GetPersonPhoto() { return ReadText(m_pMainSettings, "/SystemSet/PersonPhoto", "", true); }
QString IniConfigHelp::GetFingerPrintImg() { return ReadText(m_pMainSettings, "/SystemSet/FingerPrintImg", "", true); }
QString IniConfigHelp::GetStartApp() { return ReadText(m_pMainSettings, "/SystemSet/StartApp", "1", false); }
QString IniConfigHelp::GetSmartCardReader() { return ReadText(m_pMainSettings, "/SystemSet/SmartCardReader", "", true); }
QString IniConfigHelp::GetPsamCardReader() { return ReadText(m_pMainSettings, "/SystemSet/PsamCardReader", "", true); }
QString IniConfigHelp::GetFingerPrintLibrary() { return ReadText(m_pMainSettings, "/SystemSet/FingerPrintLibrary", "", true); }
QString IniConfigHelp::GetAutoStartUser() { return ReadText(m_pMainSettings, "/SystemSet/AutoStartUser", "", true); }

// Only stores the choice; the language in use changes when GetDBName next runs and passes the
// value to SetLanguageIndex.
void IniConfigHelp::SetSystemLang(const QString& strValue) { Write(m_pMainSettings, "/SystemSet/systemLang", strValue); }
void IniConfigHelp::SetDisplayLargeGuildDlg(const QString& strValue) { Write(m_pMainSettings, "/SystemSet/Displaylargeguilddlg", strValue); }
void IniConfigHelp::SetCollectFingerPrintType(const QString& strValue) { Write(m_pMainSettings, "/SystemSet/CollectFingerPrintType", strValue); }
void IniConfigHelp::SetFingerPrintReader(const QString& strValue) { Write(m_pMainSettings, "/SystemSet/FingerPrintReader", strValue); }
// The text is stored unchecked, and GetOnceCollectLogNumber reads anything that is no number as 0.
void IniConfigHelp::SetOnceCollectLogNumber(const QString& strValue) { Write(m_pMainSettings, "/SystemSet/OnceCollectLogNumber", strValue); }
void IniConfigHelp::SetOnceCollectLogDays(const QString& strValue) { Write(m_pMainSettings, "/SystemSet/OnceCollectLogDays", strValue); }
void IniConfigHelp::SetAllDoorStatus(const QString& strValue) { Write(m_pMainSettings, "/SystemSet/AllDoorStatus", strValue); }
// Stores "1" or "0", the same text form as the default in GetStartApp.
void IniConfigHelp::SetStartApp(bool bStarted) { Write(m_pMainSettings, "/SystemSet/StartApp", bStarted ? "1" : "0"); }

// --- SyncDataBase.ini -------------------------------------------------------

QString IniConfigHelp::GetSyncHostName() { return ReadText(m_pSyncSettings, "/SyncDataBase/HostName", kDefaultSyncHost, true); }
QString IniConfigHelp::GetSyncDbName() { return ReadText(m_pSyncSettings, "/SyncDataBase/DbName", kDefaultSyncDbName, true); }
QString IniConfigHelp::GetSyncUserName() { return ReadText(m_pSyncSettings, "/SyncDataBase/UserName", "sa", true); }
// Written back like its neighbours, so the password stands in SyncDataBase.ini from the first read
// on; this is one reason why Write narrows the rights of that file as well.
QString IniConfigHelp::GetSyncPwd() { return ReadText(m_pSyncSettings, "/SyncDataBase/Pwd", kDefaultSyncPwd, true); }
// Kept as text, unlike the port of the main database. 1521 is the usual port of an Oracle
// listener.
QString IniConfigHelp::GetSyncPort() { return ReadText(m_pSyncSettings, "/SyncDataBase/Port", "1521", true); }
QString IniConfigHelp::GetSyncType() { return ReadText(m_pSyncSettings, "/SyncDataBase/SyncType", "0", true); }
// Lives in the [SystemSet] section of SyncDataBase.ini, not in the section of the same name in
// Config.ini.
int IniConfigHelp::GetShowCardType() { return ReadInt(m_pSyncSettings, "/SystemSet/ShowCardType", 1, true); }
int IniConfigHelp::GetChangeRecordNo() { return ReadInt(m_pSyncSettings, "/LMTQ/ChangeRecordNo", 0, true); }

QString IniConfigHelp::GetSyncOdbcDriver() { return ReadText(m_pSyncSettings, "/SyncDataBase/OdbcDriver", kDefaultSyncOdbcDriver, true); }
// This key and the TDS version are not written back: an empty result means that the operator has
// set nothing, and the file stays as it is.
QString IniConfigHelp::GetSyncOdbcPort() { return ReadText(m_pSyncSettings, "/SyncDataBase/OdbcPort", "", false); }
QString IniConfigHelp::GetSyncTdsVersion() { return ReadText(m_pSyncSettings, "/SyncDataBase/TdsVersion", "", false); }
int IniConfigHelp::GetSyncLoginTimeout()
{
    const int nSeconds = ReadInt(m_pSyncSettings, "/SyncDataBase/LoginTimeout", kDefaultSyncLoginTimeout, false);
    // A stored "abc" reads as 0 and so gives 10 seconds, as do 0 and negative values.
    return nSeconds > 0 ? nSeconds : kDefaultSyncLoginTimeout;
}
int IniConfigHelp::GetSyncQueryTimeout()
{
    const int nSeconds = ReadInt(m_pSyncSettings, "/SyncDataBase/QueryTimeout", kDefaultSyncQueryTimeout, false);
    // Same rule as for the login: a value that is not above zero gives 30 seconds.
    return nSeconds > 0 ? nSeconds : kDefaultSyncQueryTimeout;
}
QString IniConfigHelp::GetSyncOracleDsn() { return ReadText(m_pSyncSettings, "/SyncDataBase/OracleDsn", "", false); }
QString IniConfigHelp::GetChangeRecordCardPwd() { return ReadText(m_pSyncSettings, "/LMTQ/CardPassword", kDefaultChangeRecordCardPwd, false); }

void IniConfigHelp::SetChangeRecordNo(int nNo)
{
    // The counter only grows; 0 and negative values never reset it.
    if (nNo > 0)
        Write(m_pSyncSettings, "/LMTQ/ChangeRecordNo", nNo);
}

QString IniConfigHelp::GetDefaultDevicePwd()
{
    // Read once per process: a change in Config.ini takes effect only after a restart. C++ makes
    // the initialisation of a local static thread-safe, so the first call may come from more than
    // one thread at once.
    static const QString strPwd = ReadConfigValue("/SystemSet/DefaultDevicePwd", kDefaultDevicePwd);
    return strPwd;
}

QString IniConfigHelp::GetDefaultCardPwd()
{
    // Cached like the device password, under a key of its own.
    static const QString strPwd = ReadConfigValue("/SystemSet/DefaultCardPwd", kDefaultCardPwd);
    return strPwd;
}

// Uses a QSettings of its own on each call and none of the members, so callers on different
// threads do not share an object. A missing key gives szDefault and is not added to the file. Key
// and default are taken as Latin-1, so a default outside that range would be misread.
QString IniConfigHelp::ReadConfigValue(const char* szKey, const char* szDefault)
{
    QSettings settings(AppPaths::BesideExecutable("Config.ini"), QSettings::IniFormat);
    return settings.value(QLatin1String(szKey), QLatin1String(szDefault)).toString();
}

// Unlike the device and card passwords above, this value and the three after it are looked up on
// each call and not kept.
QString IniConfigHelp::GetRemoteAccessPwd() { return ReadConfigValue("/DataBase/RemoteAccessPwd", kDefaultRemoteAccessPwd); }
QString IniConfigHelp::GetDefaultCheckCardKey() { return ReadConfigValue("/SystemSet/DefaultCheckCardKey", kDefaultCheckCardKey); }
QString IniConfigHelp::GetSearchLoginUser() { return ReadConfigValue("/SystemSet/SearchLoginUser", kDefaultSearchLoginUser); }
QString IniConfigHelp::GetSearchLoginPwd() { return ReadConfigValue("/SystemSet/SearchLoginPwd", kDefaultSearchLoginPwd); }
