// CDataBase: reading persons into STAFF records, and the person photos, kept in
// ACM_OWNER_PIC and cached as image files in the photo folder for the pages.

#include "CDataBase.h"

#include "Helpers.h"
#include "SqlQuote.h"

#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QImage>
#include <QSqlError>
#include <QSqlQuery>
#include <QSqlRecord>
#include <QVariant>

namespace {

// The image formats a photo may have; they are also the file extensions of the
// cached photos.
const QStringList kPhotoFormats = {"JPG", "JPEG", "BMP", "PNG"};

// The extensions under which a cached photo is looked for, in this order.
const char* const kCachedExtensions[] = {".JPG", ".BMP", ".PNG"};

// Column positions of a person result, looked up once per statement; a column
// the result does not carry is -1 and reads as empty text, 0 or a null date.
struct StaffColumns
{
    explicit StaffColumns(const QSqlRecord& rec)
    {
        auto at = [&rec](const char* pName) { return rec.indexOf(QLatin1String(pName)); };
        code = at("OWNER_CODE");
        name = at("OWNER_Name");
        tel = at("OWNER_TEL");
        email = at("OWNER_EMAIL");
        identityCard = at("IDENTITY_CARD");
        nation = at("NATION");
        nativePlace = at("NATIVE_PLACE");
        socialSafeId = at("SOCIAL_SAFE_ID");
        company = at("COMPANY");
        position = at("POSITION");
        level = at("OWNER_LEVEL");
        address = at("OWNER_ADDRESS");
        pic = at("OWNER_PIC");
        deptId = at("DEPT_ID");
        deptFullName = at("DEPT_FULL_NAME");
        cardNumber = at("CARD_NUMBER");
        password = at("PASSWORD");
        memo = at("MEMO");
        superPassword = at("SUPERPASSWORD");
        finger1Data = at("FingerPrint1Data");
        finger2Data = at("FingerPrint2Data");
        finger3Data = at("FingerPrint3Data");
        finger1Property = at("FingerPrint1Property");
        finger2Property = at("FingerPrint2Property");
        finger3Property = at("FingerPrint3Property");
        sex = at("OWNER_SEX");
        certificateType = at("CERTIFICATE_TYPE");
        marriage = at("MARRIAGESTATUS");
        polity = at("POLITY_DEGREE");
        educational = at("EDUCATIONAL");
        type = at("TYPE");
        cardType = at("CARD_TYPE");
        useNumber = at("USE_NUMBER");
        orvoStatus = at("ORVOSTATUS");
        attStatus = at("ATTSTATUS");
        firstEnter = at("FirstEnter");
        birthday = at("OWNER_BIRTHDAY");
        jobDate = at("JOB_DATE");
        leaveDate = at("LEAVE_OFFICE_DATE");
        startDate = at("START_DATE");
        endDate = at("END_DATE");
        rightState = at("OWNER_ACCESS_RIGHT_STATE");
        roleCode = at("ROLE_CODE");
        roleTimeId = at("ROLE_TIME_ID");
        doorRightDoor = at("DOOR_RIGHT_DOOR");
        rowVersion = at("ROW_VERSION");
    }

    // bWholeRecord false: the single-person read, which leaves EDUCATIONAL,
    // TYPE, SUPERPASSWORD and the right summary of the record as they are.
    void Fill(STAFF& staff, const QSqlQuery& query, bool bWholeRecord) const
    {
        // A NULL (the summary columns of a person without a summary row) is
        // empty text, not the "0" of a null number.
        auto text = [&query](int n) {
            const QVariant value = n < 0 ? QVariant() : query.value(n);
            return value.isNull() ? QString() : value.toString();
        };
        auto number = [&query](int n) { return n < 0 ? 0 : query.value(n).toInt(); };
        auto date = [&query](int n) { return n < 0 ? QDate() : query.value(n).toDate(); };

        staff.OWNER_CODE = text(code);
        staff.OWNER_Name = text(name);
        staff.OWNER_TEL = text(tel);
        staff.OWNER_EMAIL = text(email);
        staff.IDENTITY_CARD = text(identityCard);
        staff.NATION = text(nation);
        staff.NATIVE_PLACE = text(nativePlace);
        staff.SOCIAL_SAFE_ID = text(socialSafeId);
        staff.COMPANY = text(company);
        staff.POSITION = text(position);
        staff.OWNER_LEVEL = text(level);
        staff.OWNER_ADDRESS = text(address);
        staff.OWNER_PIC = text(pic);
        staff.DEPT_ID = text(deptId);
        staff.DEPT_FULL_NAME = text(deptFullName);
        staff.CARD_NUMBER = text(cardNumber);
        staff.PASSWORD = text(password);
        staff.MEMO = text(memo);
        staff.FingerPrint1Data = text(finger1Data);
        staff.FingerPrint2Data = text(finger2Data);
        staff.FingerPrint3Data = text(finger3Data);
        staff.FingerPrint1Property = text(finger1Property);
        staff.FingerPrint2Property = text(finger2Property);
        staff.FingerPrint3Property = text(finger3Property);
        staff.OWNER_SEX = number(sex);
        staff.CERTIFICATE_TYPE = number(certificateType);
        staff.MARRIAGESTATUS = number(marriage);
        staff.POLITY_DEGREE = number(polity);
        staff.CARD_TYPE = number(cardType);
        staff.USE_NUMBER = number(useNumber);
        staff.ORVOSTATUS = number(orvoStatus);
        staff.ATTSTATUS = number(attStatus);
        staff.FirstEnter = number(firstEnter);
        staff.OWNER_BIRTHDAY = date(birthday);
        staff.JOB_DATE = date(jobDate);
        staff.LEAVE_OFFICE_DATE = date(leaveDate);
        staff.START_DATE = date(startDate);
        staff.END_DATE = date(endDate);
        staff.OWNER_ACCESS_RIGHT_STATE = number(rightState);
        staff.nRowVersion = rowVersion < 0 ? 0 : query.value(rowVersion).toLongLong();
        if (!bWholeRecord)
            return;

        staff.EDUCATIONAL = number(educational);
        staff.TYPE = number(type);
        staff.SUPERPASSWORD = text(superPassword);
        // The stored right state only knows door rights; a person who holds just
        // a role holds rights too.
        if (roleCode > 0) {
            staff.ROLE_CODE = text(roleCode);
            staff.ROLE_TIME_ID = text(roleTimeId);
            staff.DOOR_RIGHT_DOOR = text(doorRightDoor);
            staff.OWNER_ACCESS_RIGHT_STATE =
                (!staff.ROLE_TIME_ID.isEmpty() || !staff.DOOR_RIGHT_DOOR.isEmpty()) ? 1 : 2;
        } else {
            staff.ROLE_CODE = "0";
            staff.ROLE_TIME_ID.clear();
            staff.DOOR_RIGHT_DOOR.clear();
            staff.OWNER_ACCESS_RIGHT_STATE = 2;
        }
    }

    int code, name, tel, email, identityCard, nation, nativePlace, socialSafeId, company, position, level,
        address, pic, deptId, deptFullName, cardNumber, password, memo, superPassword, finger1Data, finger2Data,
        finger3Data, finger1Property, finger2Property, finger3Property, sex, certificateType, marriage, polity,
        educational, type, cardType, useNumber, orvoStatus, attStatus, firstEnter, birthday, jobDate, leaveDate,
        startDate, endDate, rightState, roleCode, roleTimeId, doorRightDoor, rowVersion;
};


// A person as the window keeps it: the row, its version and its right summary.
// The caller adds the condition.
const char* const kStoredStaffSql =
    "SELECT ACM_owner.*, ACM_owner.ROW_VERSION, ACM_OWNER_EXIT.ROLE_CODE, ACM_OWNER_EXIT.ROLE_TIME_ID, "
    "ACM_OWNER_EXIT.DOOR_RIGHT_DOOR FROM ACM_owner LEFT JOIN ACM_OWNER_EXIT "
    "ON ACM_owner.OWNER_CODE = ACM_OWNER_EXIT.OWNER_CODE WHERE ";

}  // namespace

// --- Persons ----------------------------------------------------------------------------

bool CDataBase::GetStaffBySql(std::vector<STAFF>* pVecStaff, const QString& strSql)
{
    LastError().clear();
    if (!pVecStaff || !MainQuery())
        return false;
    if (!ExecMainSql(strSql))
        return false;
    const StaffColumns columns(MainQuery()->record());
    while (MainQuery()->next()) {
        STAFF staff;
        columns.Fill(staff, *MainQuery(), true);
        pVecStaff->push_back(staff);
    }
    return true;
}

bool CDataBase::GetStaffCards(const QStringList& codes, QHash<QString, QString>* pCards)
{
    LastError().clear();
    // Persons per statement: the IN list stays well below the packet limit.
    constexpr int kChunk = 500;
    for (qsizetype nFrom = 0; nFrom < codes.size(); nFrom += kChunk) {
        if (!ExecMainSql("SELECT OWNER_CODE, CARD_NUMBER FROM ACM_owner WHERE OWNER_CODE IN ("
                         + SqlQuote::TextList(codes.mid(nFrom, kChunk)) + ")"))
            return false;
        while (MainQuery()->next())
            pCards->insert(MainQuery()->value(0).toString(), MainQuery()->value(1).toString());
    }
    return true;
}

bool CDataBase::GetAllStaff(std::vector<STAFF>* pVecStaff)
{
    if (!MainQuery())
        return false;
    // Rights of the older layout are converted before the first read; once the
    // right tables hold a row this does nothing. Its failure is not the reader's.
    MigrateLegacyRights();
    LastError().clear();
    static const char* const kRefresh =
        "UPDATE ACM_owner SET OWNER_ACCESS_RIGHT_STATE = %1 WHERE %2 (SELECT 1 FROM ACM_OWNER_EXIT "
        "WHERE acm_owner.OWNER_CODE = ACM_OWNER_EXIT.OWNER_CODE AND ACM_OWNER_EXIT.DOOR_RIGHT_DOOR <> '')";
    if (!ExecMainSql(QString::fromLatin1(kRefresh).arg("1", "EXISTS"))
        || !ExecMainSql(QString::fromLatin1(kRefresh).arg("2", "NOT EXISTS")))
        return false;
    return GetStaffBySql(pVecStaff, QLatin1String(kStoredStaffSql) + "ACM_owner.STATUS != 0");
}

CDataBase::RowRead CDataBase::ReadStoredStaff(const QString& strCode, STAFF* pStaff)
{
    LastError().clear();
    std::vector<STAFF> persons;
    if (!pStaff
        || !GetStaffBySql(&persons, QLatin1String(kStoredStaffSql) + "ACM_owner.STATUS != 0 AND ACM_owner.OWNER_CODE = "
                                        + SqlQuote::Text(strCode)))
        return RowRead::Failed;
    if (persons.empty())
        return RowRead::Gone;
    *pStaff = std::move(persons.front());
    return RowRead::Read;
}

bool CDataBase::ReadStoredStaffs(const QStringList& codes, std::vector<STAFF>* pStaffs)
{
    LastError().clear();
    // Persons per IN list: a statement stays well below the server's packet limit.
    constexpr int kChunk = 500;
    for (qsizetype nFrom = 0; nFrom < codes.size(); nFrom += kChunk) {
        if (!GetStaffBySql(pStaffs, QLatin1String(kStoredStaffSql) + "ACM_owner.STATUS != 0 AND ACM_owner.OWNER_CODE IN ("
                                        + SqlQuote::TextList(codes.mid(nFrom, kChunk)) + ")"))
            return false;
    }
    return true;
}

int CDataBase::GetSuperPasswordCount(const QString& strCode)
{
    QString strSql = "SELECT COUNT(*) FROM ACM_owner WHERE STATUS = 1 AND SUPERPASSWORD != ''";
    if (!strCode.isEmpty())
        strSql += " AND OWNER_CODE != " + SqlQuote::Text(strCode);
    return QueryFirstValue(strSql, 0).toInt();
}

bool CDataBase::GetStaff(STAFF* pStaff)
{
    if (!pStaff || !MainQuery())
        return false;
    if (!ExecMainSql("SELECT *, ROW_VERSION FROM ACM_owner WHERE OWNER_CODE = " + SqlQuote::Text(pStaff->OWNER_CODE)))
        return false;
    if (!MainQuery()->next()) {
        // Nothing to fill the record from; it stays as it was.
        LastError() = QString("No person with the code %1.").arg(pStaff->OWNER_CODE);
        return false;
    }
    StaffColumns(MainQuery()->record()).Fill(*pStaff, *MainQuery(), false);
    return true;
}

// --- Photos ------------------------------------------------------------------------------

QString CDataBase::StaffPhotoBase(const QString& strCode) const
{
    if (strCode.isEmpty())
        return QString();
    // A folder set in Config.ini may come without its closing separator; the
    // photos still belong inside it, not beside it.
    QString strFolder = m_strPhotoPath;
    if (!strFolder.endsWith(QLatin1Char('/')) && !strFolder.endsWith(QLatin1Char('\\')))
        strFolder += QLatin1Char('/');
    return strFolder + PersonFileName(strCode);
}

bool CDataBase::SaveStaffPicture(const QString& strCode, const QString& strFilePath, QString strOldCode)
{
    if (!MainQuery())
        return false;
    if (strOldCode.isEmpty())
        strOldCode = strCode;
    QString strFormat;
    if (!RunInTransaction([&] { return StorePictureRows(strCode, strFilePath, strOldCode, &strFormat); }))
        return false;
    CachePictureFile(strCode, strFilePath, strOldCode, strFormat);
    return true;
}

bool CDataBase::StorePictureRows(const QString& strCode, const QString& strFilePath, const QString& strOldCode,
                                 QString* pFormat)
{
    // The format names the cached file's extension, so it is taken from the
    // file's own name and must be an image format; nothing is changed otherwise.
    QString strFormat = QFileInfo(strFilePath).suffix().toUpper();
    if (strFormat.isEmpty())
        strFormat = "JPG";
    if (!kPhotoFormats.contains(strFormat)) {
        LastError() = QString("A photo must be a JPG, JPEG, BMP or PNG file: %1").arg(strFilePath);
        return false;
    }
    if (StaffPhotoBase(strCode).isEmpty()) {
        LastError() = "A photo needs a person code.";
        return false;
    }
    QFile file(strFilePath);
    if (!file.open(QIODevice::ReadOnly)) {
        LastError() = QString("The photo file cannot be read: %1: %2").arg(strFilePath, file.errorString());
        return false;
    }
    const QByteArray bytes = file.readAll();
    if (file.error() != QFileDevice::NoError) {
        LastError() = QString("The photo file cannot be read: %1: %2").arg(strFilePath, file.errorString());
        return false;
    }

    for (const QString& strDeleteCode : {strOldCode, strCode}) {
        if (!ExecMainSql("DELETE FROM ACM_OWNER_PIC WHERE OWNER_CODE = " + SqlQuote::Text(strDeleteCode)))
            return false;
    }
    MainQuery()->prepare("insert into ACM_OWNER_PIC (OWNER_CODE,OWNER_PIC,PIC_FORMAT) values(?,?,?)");
    MainQuery()->addBindValue(strCode);
    MainQuery()->addBindValue(bytes);
    MainQuery()->addBindValue(strFormat);
    if (!MainQuery()->exec()) {
        LastError() = StatementFailure(*MainQuery());
        return false;
    }
    // The photo is part of the person a form read.
    if (!RaiseRowVersion(VersionedRow::Person, strCode))
        return false;
    *pFormat = strFormat;
    return true;
}

void CDataBase::CachePictureFile(const QString& strCode, const QString& strFilePath, const QString& strOldCode,
                                 const QString& strFormat)
{
    // Only a stored photo is cached: the folder is read before the table, so
    // a copy of one the database refused would be shown as the person's.
    const QString strBase = StaffPhotoBase(strCode);
    const QString strOldBase = StaffPhotoBase(strOldCode);
    const QString strTarget = strBase + "." + strFormat;
    if (QFile::exists(strTarget))
        QFile::remove(strTarget);
    for (const QString& strCachedBase : {strOldBase, strBase}) {
        for (const char* pExtension : kCachedExtensions) {
            const QString strOld = strCachedBase + QLatin1String(pExtension);
            if (QFile::exists(strOld))
                QFile::remove(strOld);
        }
    }
    QDir().mkpath(QFileInfo(strTarget).absolutePath());
    QFile::copy(strFilePath, strTarget);
}

bool CDataBase::GetStaffPicture(const QString& strCode, QString* pStrPicPath)
{
    if (!pStrPicPath)
        return true;
    pStrPicPath->clear();
    const QString strBase = StaffPhotoBase(strCode);
    if (strBase.isEmpty() || !MainQuery())
        return true;

    for (const char* pExtension : kCachedExtensions) {
        const QString strFile = strBase + QLatin1String(pExtension);
        if (QFile::exists(strFile)) {
            // The page would show its cached copy of an older photo; a query that
            // changes makes it load the file again.
            *pStrPicPath = strFile + "?" + QDateTime::currentDateTime().toString("ss");
            return true;
        }
    }

    if (!MainQuery()->exec("SELECT OWNER_PIC, PIC_FORMAT FROM ACM_OWNER_PIC WHERE OWNER_CODE =" + SqlQuote::Text(strCode))
        || !MainQuery()->next())
        return true;
    const QImage image = QImage::fromData(MainQuery()->value(0).toByteArray());
    QString strFormat = MainQuery()->value(1).toString().toUpper();
    // The stored format becomes a file extension; one that is no image format
    // (an older row, an edited table) is written as JPG.
    if (!kPhotoFormats.contains(strFormat))
        strFormat = "JPG";
    *pStrPicPath = strBase + "." + strFormat;
    QDir().mkpath(QFileInfo(*pStrPicPath).absolutePath());
    image.save(*pStrPicPath);
    return true;
}
