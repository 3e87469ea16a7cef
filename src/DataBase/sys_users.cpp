// CDataBase: operator accounts (ACM_SYS_USER) and the card-check settings with
// their history (ACM_SYS_CHECKCARD_INFO).

#include "CDataBase.h"

#include "Language.h"
#include "SqlQuote.h"
#include "Transaction.h"

#include <QSqlDatabase>
#include <QSqlError>
#include <QSqlQuery>

#include <sodium.h>

namespace {

const char* const kTimeFormat = "yyyy-MM-dd hh:mm:ss";

bool SodiumReady()
{
    static const bool bReady = sodium_init() >= 0;
    return bReady;
}

}  // namespace

// --- Password hashes -----------------------------------------------------------

QString CDataBase::HashSysUserPassword(const QString& strPlain)
{
    if (!SodiumReady())
        return QString();
    const QByteArray plain = strPlain.toUtf8();
    char hash[crypto_pwhash_STRBYTES];
    if (crypto_pwhash_str(hash, plain.constData(), static_cast<unsigned long long>(plain.size()),
                          crypto_pwhash_OPSLIMIT_INTERACTIVE, crypto_pwhash_MEMLIMIT_INTERACTIVE)
        != 0)
        return QString();
    return QString::fromLatin1(hash);
}

bool CDataBase::IsSysUserPasswordHash(const QString& strStored)
{
    // A text the library recognises as one of its hash strings; anything else
    // is a password still in plain text.
    if (!SodiumReady() || !strStored.startsWith("$argon2"))
        return false;
    const QByteArray stored = strStored.toLatin1();
    return crypto_pwhash_str_needs_rehash(stored.constData(), crypto_pwhash_OPSLIMIT_INTERACTIVE,
                                          crypto_pwhash_MEMLIMIT_INTERACTIVE)
           != -1;
}

bool CDataBase::VerifySysUserPassword(const QString& strStored, const QString& strPlain)
{
    if (!IsSysUserPasswordHash(strStored))
        return false;
    const QByteArray stored = strStored.toLatin1();
    const QByteArray plain = strPlain.toUtf8();
    return crypto_pwhash_str_verify(stored.constData(), plain.constData(),
                                    static_cast<unsigned long long>(plain.size()))
           == 0;
}

// --- Operator accounts -----------------------------------------------------------

bool CDataBase::GetAllSysUser(std::vector<SYS_USER_INFO>* pVecUser)
{
    if (!ExecMainSql("SELECT USER_ID,USER_PWD,MANAGE_AREA,MANAGE_DEPT,USER_TYPE,USER_LOGINTIME,"
                     "USER_LOGINIP,USER_MEMO FROM  ACM_SYS_USER   "))
        return false;
    while (MainQuery()->next()) {
        SYS_USER_INFO user;
        user.USER_ID = MainQuery()->value(0).toString();
        user.USER_PWD = MainQuery()->value(1).toString();
        user.MANAGE_AREA = MainQuery()->value(2).toString();
        user.MANAGE_DEPT = MainQuery()->value(3).toString();
        user.USER_TYPE = MainQuery()->value(4).toInt();
        user.USER_LOGINTIME = QDateTime::fromString(MainQuery()->value(5).toString(), kTimeFormat);
        user.USER_LOGINIP = MainQuery()->value(6).toString();
        user.USER_MEMO = MainQuery()->value(7).toString();
        pVecUser->push_back(user);
    }
    return true;
}

bool CDataBase::ModifySysUser(SYS_USER_INFO user)
{
    // The login writes back the record it read (the stored hash); the password
    // change hands in the new password, which is hashed here.
    QString strPwd = user.USER_PWD;
    if (!IsSysUserPasswordHash(strPwd)) {
        strPwd = HashSysUserPassword(strPwd);
        if (strPwd.isEmpty()) {
            LastError() = "password hashing failed";
            return false;
        }
    }
    const QString strSql =
        QString("UPDATE ACM_SYS_USER SET USER_PWD ='%1',MANAGE_AREA='%2',MANAGE_DEPT='%3', USER_TYPE ='%4',"
                "USER_LOGINTIME='%5',USER_LOGINIP='%6',USER_MEMO='%7'    WHERE USER_ID ='%8'")
            .arg(SqlQuote::Escape(strPwd), SqlQuote::Escape(user.MANAGE_AREA), SqlQuote::Escape(user.MANAGE_DEPT),
                 QString::number(user.USER_TYPE), user.USER_LOGINTIME.toString(kTimeFormat),
                 SqlQuote::Escape(user.USER_LOGINIP), SqlQuote::Escape(user.USER_MEMO),
                 SqlQuote::Escape(user.USER_ID));
    if (!ExecMainSql(strSql))
        return false;
    return true;
}

bool CDataBase::StoreSysUserLoginTime(const QString& strUserId, const QDateTime& loginTime)
{
    // The login owns the login time alone: the rest of the account (its
    // password, its type) may have been changed by another operator since
    // the login read it, and is left as stored.
    return ExecMainSql(QString("UPDATE ACM_SYS_USER SET USER_LOGINTIME = %1 WHERE USER_ID = %2")
                           .arg(SqlQuote::Text(loginTime.toString(kTimeFormat)), SqlQuote::Text(strUserId)));
}

bool CDataBase::ChangeSysUserPassword(const QString& strUserId, const QString& strReadHash, const QString& strNewPwd,
                                      QString* pstrStored, bool* pbOvertaken)
{
    *pbOvertaken = false;
    const QString strHash = HashSysUserPassword(strNewPwd);
    if (strHash.isEmpty()) {
        LastError() = "password hashing failed";
        return false;
    }
    // The old password was checked against the hash the login read: the new
    // one goes in only while that hash is still the stored one, or a reset
    // by another operator would be undone by a password the operator here
    // may no longer know to be stale.
    const bool bStored = RunInTransaction([&] {
        *pbOvertaken = false;
        if (!ExecMainSql("SELECT USER_PWD FROM ACM_SYS_USER WHERE USER_ID = " + SqlQuote::Text(strUserId)
                         + " FOR UPDATE"))
            return false;
        RowAtVersion state = RowAtVersion::Gone;
        if (MainQuery()->next())
            state = MainQuery()->value(0).toString() == strReadHash ? RowAtVersion::Held : RowAtVersion::Changed;
        if (state != RowAtVersion::Held) {
            LastError() = ChangedMeanwhileText(SmallForm::Account, state, strUserId);
            *pbOvertaken = true;
            return false;
        }
        return ExecMainSql(QString("UPDATE ACM_SYS_USER SET USER_PWD = %1 WHERE USER_ID = %2")
                               .arg(SqlQuote::Text(strHash), SqlQuote::Text(strUserId)));
    });
    if (bStored)
        *pstrStored = strHash;
    return bStored;
}

CDataBase::RowRead CDataBase::ReadSysUser(const QString& strUserId, SYS_USER_INFO* pUser)
{
    std::vector<SYS_USER_INFO> users;
    if (!GetAllSysUser(&users))
        return RowRead::Failed;
    // The key compares without case; the login takes the id as typed.
    for (const SYS_USER_INFO& user : users) {
        if (user.USER_ID == strUserId) {
            *pUser = user;
            return RowRead::Read;
        }
    }
    return RowRead::Gone;
}

bool CDataBase::AddSysUser(const QString& strUserId, const QString& strPwd, const QString& strManageArea,
                           const QString& strManageDept, int nUserType, const QDateTime& loginTime,
                           const QString& strLoginIp, const QString& strMemo)
{
    const QString strHash = HashSysUserPassword(strPwd);
    if (strHash.isEmpty()) {
        LastError() = "password hashing failed";
        return false;
    }
    const QString strSql =
        QString("INSERT INTO ACM_SYS_USER (USER_ID, USER_PWD, MANAGE_AREA, MANAGE_DEPT, USER_TYPE, "
                "USER_LOGINTIME, USER_LOGINIP, USER_MEMO) VALUES (%1, %2, %3, %4, '%5', %6, %7, %8)")
            .arg(SqlQuote::Text(strUserId), SqlQuote::Text(strHash), SqlQuote::Text(strManageArea),
                 SqlQuote::Text(strManageDept), QString::number(nUserType),
                 SqlQuote::Text(loginTime.toString(kTimeFormat)), SqlQuote::Text(strLoginIp),
                 SqlQuote::Text(strMemo));
    if (!ExecMainSql(strSql))
        return false;
    return true;
}

bool CDataBase::DeleteSysUser(const QString& strUserId)
{
    if (!ExecMainSql(QString("delete from ACM_SYS_USER where USER_ID ='%1'").arg(SqlQuote::Escape(strUserId))))
        return false;
    return true;
}

QString CDataBase::GetSysUserPassword(const QString& strUserId)
{
    if (!ExecMainSql(
            QString("SELECT USER_PWD FROM  ACM_SYS_USER WHERE USER_ID ='%1'  ").arg(SqlQuote::Escape(strUserId))))
        return QString();
    if (!MainQuery()->next())
        return QString();
    return MainQuery()->value(0).toString();
}

// --- Card-check settings ------------------------------------------------------------

bool CDataBase::SetCheckCardInfo(CHECKCARD_INFO info, const CHECKCARD_INFO* pRead)
{
    LastError().clear();
    // The old settings become history and the new ones current in one step: a
    // failing insert must not leave the installation without current settings.
    Transaction tx(this);
    if (!tx.Begin()) {
        LastError() = tx.ErrorText();
        return false;
    }
    if (pRead) {
        // Locked, so that another client's change waits for this one and then
        // finds its own reading outdated.
        if (!ExecMainSql("SELECT CHECKCARD_TYPE, CHECKCARD_PASSWORD, PSAMCARD_SLOT FROM ACM_SYS_CHECKCARD_INFO "
                         "WHERE CITY_ID = '0' FOR UPDATE"))
            return false;
        if (MainQuery()->next()
            && (MainQuery()->value(0).toInt() != pRead->CHECKCARD_TYPE
                || MainQuery()->value(1).toString() != pRead->CHECKCARD_PASSWORD
                || MainQuery()->value(2).toInt() != pRead->PSAMCARD_SLOT)) {
            // The readers of this client go on with the settings in force,
            // the other client's, not with the ones this store was refused over.
            m_CheckCardInfo.CHECKCARD_TYPE = MainQuery()->value(0).toInt();
            m_CheckCardInfo.CHECKCARD_PASSWORD = MainQuery()->value(1).toString();
            m_CheckCardInfo.PSAMCARD_SLOT = MainQuery()->value(2).toInt();
            LastError() = TranslateToQString("The card settings were changed meanwhile; nothing was stored. "
                                             "Open them again.");
            return false;
        }
    }

    const QString strSql =
        QString(
            "INSERT INTO ACM_SYS_CHECKCARD_INFO ( CITY_ID, COMPANY_ID, CHECKCARD_TYPE, CHECKCARD_PASSWORD, "
            "PSAMCARD_SLOT, USER_UPDATETIME, USER_LOGINIP )VALUES ('0' , '0' , '%1' , '%2' ,%3 ,  NOW() , '%4' )")
            .arg(QString::number(info.CHECKCARD_TYPE), SqlQuote::Escape(info.CHECKCARD_PASSWORD),
                 QString::number(info.PSAMCARD_SLOT), SqlQuote::Escape(m_strLocalIp));
    if (!ExecMainSql("UPDATE   ACM_SYS_CHECKCARD_INFO SET  CITY_ID = '1' WHERE CITY_ID ='0' ") || !ExecMainSql(strSql))
        return false;
    if (!tx.Commit()) {
        LastError() = tx.ErrorText();
        return false;
    }
    m_CheckCardInfo = info;
    return true;
}

bool CDataBase::GetCheckCardInfo(CHECKCARD_INFO* pInfo)
{
    LastError().clear();
    if (!ExecMainSql("SELECT CHECKCARD_TYPE, CHECKCARD_PASSWORD, PSAMCARD_SLOT FROM ACM_SYS_CHECKCARD_INFO "
                     "WHERE  CITY_ID ='0' "))
        return false;
    if (MainQuery()->next()) {
        pInfo->CHECKCARD_TYPE = MainQuery()->value(0).toInt();
        pInfo->CHECKCARD_PASSWORD = MainQuery()->value(1).toString();
        pInfo->PSAMCARD_SLOT = MainQuery()->value(2).toInt();
    }
    m_CheckCardInfo = *pInfo;
    return true;
}

bool CDataBase::GetCheckCardPasswordHistory(QList<STRING_PAIR>* pList)
{
    LastError().clear();
    if (!ExecMainSql("SELECT USER_UPDATETIME, CHECKCARD_PASSWORD FROM ACM_SYS_CHECKCARD_INFO "
                     " ORDER BY USER_UPDATETIME DESC, ID DESC LIMIT 1000 "))
        return false;
    while (MainQuery()->next()) {
        STRING_PAIR entry;
        entry.first = MainQuery()->value(1).toString();
        entry.second = MainQuery()->value(0).toDateTime().toString(kTimeFormat);
        pList->append(entry);
    }
    return true;
}
