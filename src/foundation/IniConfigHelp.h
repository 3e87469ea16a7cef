#pragma once

#include <QObject>
#include <QString>

class QSettings;

// The client's two settings files beside the executable, Config.ini and
// SyncDataBase.ini. Every user makes a short-lived instance where it needs a key.
// Getters carry the defaults; several write the default back so that the key is
// in the file after its first use and an operator can find and edit it.
class IniConfigHelp : public QObject
{
public:
    explicit IniConfigHelp(QObject* parent = nullptr);
    ~IniConfigHelp() override;

    IniConfigHelp(const IniConfigHelp&) = delete;
    IniConfigHelp& operator=(const IniConfigHelp&) = delete;

    // Config.ini, group DataBase
    QString GetDBName();
    QString GetDbDriver();
    QString GetHostName();
    QString GetUserName();
    QString GetPwd();
    int GetPort();
    int GetConnectType();
    bool IsFirstRun();
    void SetDBName(const QString& strValue);
    void SetDbDriver(const QString& strValue);
    void SetHostName(const QString& strValue);
    void SetUserName(const QString& strValue);
    void SetPwd(const QString& strValue);
    void SetPort(int nPort);
    void SetFirstRunDone();
    void WriteDefaultDbSettings();
    // DataBase/PrivateServer: whether this installation runs its own database
    // server beside the executable (1) or uses the server it names (0); -1 while
    // the key is missing (the database object decides it at a start).
    int GetPrivateServer();
    void SetPrivateServer(bool bPrivate);
    // DataBase/BufferPoolMB: the private server's InnoDB buffer pool in
    // megabytes as the file holds it; empty when the key is missing.
    QString GetBufferPoolMB();

    // Config.ini, group SystemSet
    int GetSystemLang();
    QString GetDisplayLargeGuildDlg();
    QString GetCollectFingerPrintType();
    QString GetFingerPrintReader();
    int GetOnceCollectLogNumber();
    int GetOnceCollectLogDays();
    int GetAllDoorStatus();
    QString GetPersonPhoto();
    QString GetFingerPrintImg();
    QString GetStartApp();
    // The readers: the PC/SC reader names of the CPU-card slot and of the PSAM
    // (empty: the first and the second reader found), and the absolute path of the
    // fingerprint device library (empty: the stand-in beside the executable).
    QString GetSmartCardReader();
    QString GetPsamCardReader();
    QString GetFingerPrintLibrary();
    // The operator whom the automatic start ("verko" "autostart", the watchdog's
    // restart) logs in without the login page; empty: the login page shows.
    QString GetAutoStartUser();
    void SetSystemLang(const QString& strValue);
    void SetDisplayLargeGuildDlg(const QString& strValue);
    void SetCollectFingerPrintType(const QString& strValue);
    void SetFingerPrintReader(const QString& strValue);
    void SetOnceCollectLogNumber(const QString& strValue);
    void SetOnceCollectLogDays(const QString& strValue);
    void SetAllDoorStatus(const QString& strValue);
    void SetStartApp(bool bStarted);

    // SyncDataBase.ini
    QString GetSyncHostName();
    QString GetSyncDbName();
    QString GetSyncUserName();
    QString GetSyncPwd();
    QString GetSyncPort();
    QString GetSyncType();
    int GetShowCardType();
    int GetChangeRecordNo();
    void SetChangeRecordNo(int nNo);
    // How the customer's database is reached on this platform. SyncType 1 and 3:
    // the ODBC driver as unixODBC names it (SyncDataBase/OdbcDriver, written back
    // with its default, the FreeTDS driver), and what a driver may need besides
    // the server and the database, empty unless set: SyncDataBase/OdbcPort and
    // SyncDataBase/TdsVersion. SyncType 2 without the Oracle driver of Qt: the
    // ODBC data source SyncDataBase/OracleDsn (empty unless set).
    QString GetSyncOdbcDriver();
    QString GetSyncOdbcPort();
    QString GetSyncTdsVersion();
    QString GetSyncOracleDsn();
    // How long, in seconds, the customer's server may take to let the client in
    // (SyncDataBase/LoginTimeout, default 10) and to answer a statement
    // (SyncDataBase/QueryTimeout, default 30); a value below 1 takes the default.
    int GetSyncLoginTimeout();
    int GetSyncQueryTimeout();
    // The card password a person made by the change-record integration starts
    // with (SyncDataBase.ini LMTQ/CardPassword), a setting rather than code.
    QString GetChangeRecordCardPwd();

    // The login password a new controller record starts with (the controllers'
    // factory setting). Kept as a setting, Config.ini SystemSet/DefaultDevicePwd,
    // rather than in the code; read once per process.
    static QString GetDefaultDevicePwd();
    // The card password a person created by the person import starts with
    // (Config.ini SystemSet/DefaultCardPwd); read once per process.
    static QString GetDefaultCardPwd();

    // The password of the account named mysql that the first run grants remote
    // access to (Config.ini DataBase/RemoteAccessPwd), and the card-issuer key of
    // the first card-check settings a new database is seeded with (Config.ini
    // SystemSet/DefaultCheckCardKey). Settings rather than code, read per call.
    static QString GetRemoteAccessPwd();
    static QString GetDefaultCheckCardKey();

    // The account a controller found by the address-range search starts with
    // (Config.ini SystemSet/SearchLoginUser and SearchLoginPwd). Read per call.
    static QString GetSearchLoginUser();
    static QString GetSearchLoginPwd();

private:
    // A Config.ini value read on its own, for the static getters.
    static QString ReadConfigValue(const char* szKey, const char* szDefault);
    QString ReadText(QSettings* pSettings, const QString& strKey, const QString& strDefault,
                     bool bWriteBack);
    int ReadInt(QSettings* pSettings, const QString& strKey, int nDefault, bool bWriteBack);
    void Write(QSettings* pSettings, const QString& strKey, const QVariant& value);

    bool m_bFirstRun = false;
    QSettings* m_pMainSettings = nullptr;
    QSettings* m_pSyncSettings = nullptr;
};
