/*
 * Turns the outcomes of the window's fresh read into one text, so a caller only has to test it for
 * empty.
 */
#include "PersonToOpen.h"

#include "Language.h"
#include "MainWindowServices.h"

QString ReadPersonToOpen(MainWindowServices* pMain, const STAFF& listed, STAFF* pStored)
{
    // The window's record may leave its cache as the person is read.
    const QString strCode = listed.OWNER_CODE;
    const QString strName = listed.OWNER_Name;
    QString strWhy;
    switch (pMain->ReloadStaffRecord(strCode, pStored, &strWhy)) {
    case MainWindowServices::StaffRead::Read:
        return QString();
    case MainWindowServices::StaffRead::Gone:
        return strName + "(" + strCode + "): " + TranslateToQString("person is not exist");
    case MainWindowServices::StaffRead::NotRead:
        break;
    }
    // Only NotRead breaks out to here; strWhy carries the reason the reload gave.
    return TranslateToQString("DB OPERATOR error:") + strWhy;
}
