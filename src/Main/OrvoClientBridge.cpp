/*
 * Forwards calls made on a QObject bridge to an OrvoClient. Apart from PowerOn, each method packs
 * its arguments into a lambda and gives that lambda to DeferPageCall; when the lambda runs, it
 * tests m_pClient and then makes the matching client call with the arguments in the same order.
 * PowerOn calls the client directly, because it has a result to return. The client pointer is the
 * only state used here, so arguments are passed on without checks or conversion, nothing is
 * remembered between calls, and any order the calls need is up to the caller and the client.
 */
#include "OrvoClientBridge.h"

#include "OrvoClient.h"
#include "DeferPageCall.h"

// pClient serves twice: as the QObject parent, so that Qt deletes this bridge along with the
// client, and as the target of the forwarded calls. The bridge must therefore not be held by
// another owner that outlives the client and would delete it again. With a null pClient the bridge
// has no parent, so its creator must delete it, and PowerOn returns false while the other methods
// reach no client.
OrvoClientBridge::OrvoClientBridge(OrvoClient* pClient) : QObject(pClient), m_pClient(pClient) {}

void OrvoClientBridge::OnCallScript()
{
    // The lambda makes the client call, not the method body. It returns nothing, so this form
    // suits only methods without a result; one that must answer its caller needs the direct form
    // used in PowerOn.
    DeferPageCall(this, [this] {
        // m_pClient is not captured itself but reached through the captured this, so the test sees
        // the pointer as it is when the lambda runs. Moved in front of DeferPageCall, the test
        // would only cover the moment of the outer call.
        if (m_pClient)
            m_pClient->OnCallScript();
    });
}

void OrvoClientBridge::callBack(QString a, QString szText)
{
    // Both strings are captured by value, so the lambda holds its own copies and does not depend
    // on the parameters, which end with this method. Reference captures would dangle if the lambda
    // ran after the return. The same holds for the arguments of the methods below.
    DeferPageCall(this, [this, a, szText] {
        if (m_pClient)
            m_pClient->callBack(a, szText);
    });
}

// The coordinates stay text all the way: "120" reaches the client as the string "120", and so does
// an empty or non-numeric value. Parsing and handling of bad input belong on the client side.
void OrvoClientBridge::OnTitleLBDown(QString x, QString y)
{
    DeferPageCall(this, [this, x, y] {
        if (m_pClient)
            m_pClient->OnTitleLBDown(x, y);
    });
}

void OrvoClientBridge::OnTitleLBUp(QString x, QString y)
{
    DeferPageCall(this, [this, x, y] {
        if (m_pClient)
            m_pClient->OnTitleLBUp(x, y);
    });
}

// Makes one DeferPageCall per move. Bursts are not merged and repeated positions are not dropped,
// so ten moves prepare ten client calls. Nor does it check that a button-down call came first.
void OrvoClientBridge::OnTitleLBMove(QString x, QString y)
{
    DeferPageCall(this, [this, x, y] {
        if (m_pClient)
            m_pClient->OnTitleLBMove(x, y);
    });
}

void OrvoClientBridge::OnBtnClickClose()
{
    DeferPageCall(this, [this] {
        if (m_pClient)
            m_pClient->OnBtnClickClose();
    });
}

// Carries no target state. Two clicks in a row prepare two identical client calls, so any switch
// between window states has to be decided by the client.
void OrvoClientBridge::OnBtnClickMax()
{
    DeferPageCall(this, [this] {
        if (m_pClient)
            m_pClient->OnBtnClickMax();
    });
}

void OrvoClientBridge::OnBtnClickMin()
{
    DeferPageCall(this, [this] {
        if (m_pClient)
            m_pClient->OnBtnClickMin();
    });
}

// dwStartIp and dwEndIp are signed int despite their prefix, so the largest value they can carry
// is 2147483647. The pair is neither ordered nor compared here: a start of 20 with an end of 10
// reaches the client just like that. Empty filter strings are passed on too, not left out.
void OrvoClientBridge::StartComplexFilter(int dwStartIp, int dwEndIp, int nState, QString strLocation,
                                          QString strGroup, QString strName, QString strType)
{
    DeferPageCall(this, [this, dwStartIp, dwEndIp, nState, strLocation, strGroup, strName, strType] {
        if (m_pClient)
            m_pClient->StartComplexFilter(dwStartIp, dwEndIp, nState, strLocation, strGroup, strName,
                                          strType);
    });
}

// strNum is not turned into a number, so a value such as "007" keeps its leading zeros on the way
// to the client.
void OrvoClientBridge::OnAddManual(QString strNum)
{
    DeferPageCall(this, [this, strNum] {
        if (m_pClient)
            m_pClient->OnAddManual(strNum);
    });
}

void OrvoClientBridge::OnAddAuto()
{
    DeferPageCall(this, [this] {
        if (m_pClient)
            m_pClient->OnAddAuto();
    });
}

void OrvoClientBridge::OnAddManualStaff()
{
    DeferPageCall(this, [this] {
        if (m_pClient)
            m_pClient->OnAddManualStaff();
    });
}

void OrvoClientBridge::OnAddAutoStaff()
{
    DeferPageCall(this, [this] {
        if (m_pClient)
            m_pClient->OnAddAutoStaff();
    });
}

// Neither checks that strIP names an existing entry nor asks for confirmation; an empty string is
// forwarded like any other.
void OrvoClientBridge::OnDeleteDev(QString strIP)
{
    DeferPageCall(this, [this, strIP] {
        if (m_pClient)
            m_pClient->OnDeleteDev(strIP);
    });
}

void OrvoClientBridge::OnModifyDev(QString strIP)
{
    DeferPageCall(this, [this, strIP] {
        if (m_pClient)
            m_pClient->OnModifyDev(strIP);
    });
}

void OrvoClientBridge::OnModifyStaff(QString strPersonID)
{
    DeferPageCall(this, [this, strPersonID] {
        if (m_pClient)
            m_pClient->OnModifyStaff(strPersonID);
    });
}

// The flag travels with the id in the same lambda, so the client receives both in one call and
// need not match up two separate ones.
void OrvoClientBridge::OnDeleteStaff(QString strPersonID, bool bStartDown)
{
    DeferPageCall(this, [this, strPersonID, bStartDown] {
        if (m_pClient)
            m_pClient->OnDeleteStaff(strPersonID, bStartDown);
    });
}

void OrvoClientBridge::OnRightStaff(QString strPersonID)
{
    DeferPageCall(this, [this, strPersonID] {
        if (m_pClient)
            m_pClient->OnRightStaff(strPersonID);
    });
}

void OrvoClientBridge::OnLossCardStaff(QString strPersonID)
{
    DeferPageCall(this, [this, strPersonID] {
        if (m_pClient)
            m_pClient->OnLossCardStaff(strPersonID);
    });
}

// nStatus is passed on as given, with no check against a list of permitted values; a new status
// value needs no change in this method.
void OrvoClientBridge::OnModifyStaffStatus(QString strPersonID, int nStatus)
{
    DeferPageCall(this, [this, strPersonID, nStatus] {
        if (m_pClient)
            m_pClient->OnModifyStaffStatus(strPersonID, nStatus);
    });
}

void OrvoClientBridge::OnAddRight()
{
    DeferPageCall(this, [this] {
        if (m_pClient)
            m_pClient->OnAddRight();
    });
}

void OrvoClientBridge::OnCopyRight()
{
    DeferPageCall(this, [this] {
        if (m_pClient)
            m_pClient->OnCopyRight();
    });
}

void OrvoClientBridge::OnClickModifyStaffRight(QString strPersonID)
{
    DeferPageCall(this, [this, strPersonID] {
        if (m_pClient)
            m_pClient->OnClickModifyStaffRight(strPersonID);
    });
}

void OrvoClientBridge::OnDeleteRightStaff(QString strPersonID, bool bStartDown)
{
    DeferPageCall(this, [this, strPersonID, bStartDown] {
        if (m_pClient)
            m_pClient->OnDeleteRightStaff(strPersonID, bStartDown);
    });
}

// The client method has a different name here, ClearOperIDs without the On prefix. Keep this in
// mind when searching for callers or renaming either side.
void OrvoClientBridge::OnClearOperIDs()
{
    DeferPageCall(this, [this] {
        if (m_pClient)
            m_pClient->ClearOperIDs();
    });
}

// Forwards one id per call and keeps no list in the bridge. Three ids take three calls, and any
// collecting of them, or handling of duplicates, happens behind the client's method.
void OrvoClientBridge::OnSetOperID(QString strID)
{
    DeferPageCall(this, [this, strID] {
        if (m_pClient)
            m_pClient->OnSetOperID(strID);
    });
}

// Only the operation type is passed, no ids, so the client must already hold whatever else it
// needs. Nothing here verifies that OnSetOperID was called before, or that OnClearOperIDs was not
// called in between.
void OrvoClientBridge::OnStartOper(int nOperType)
{
    DeferPageCall(this, [this, nOperType] {
        if (m_pClient)
            m_pClient->OnStartOper(nOperType);
    });
}

void OrvoClientBridge::OnImportRight()
{
    DeferPageCall(this, [this] {
        if (m_pClient)
            m_pClient->OnImportRight();
    });
}

void OrvoClientBridge::OnImportStaff()
{
    DeferPageCall(this, [this] {
        if (m_pClient)
            m_pClient->OnImportStaff();
    });
}

void OrvoClientBridge::OnImportDevice()
{
    DeferPageCall(this, [this] {
        if (m_pClient)
            m_pClient->OnImportDevice();
    });
}

// btnClick is an int and bMonitor a bool, and C++ converts silently between the two. Swapping them
// at a call would still compile, so keep the order the same in the parameter list and in the
// client call.
void OrvoClientBridge::OperationSelDevID(QString strDevIdId, int btnClick, bool bMonitor)
{
    DeferPageCall(this, [this, strDevIdId, btnClick, bMonitor] {
        if (m_pClient)
            m_pClient->OperationSelDevID(strDevIdId, btnClick, bMonitor);
    });
}

void OrvoClientBridge::GetControlAndDoorInfo(QString strDoorId)
{
    DeferPageCall(this, [this, strDoorId] {
        if (m_pClient)
            m_pClient->GetControlAndDoorInfo(strDoorId);
    });
}

void OrvoClientBridge::RefreshLoginDev(QString strDevIdId)
{
    DeferPageCall(this, [this, strDevIdId] {
        if (m_pClient)
            m_pClient->RefreshLoginDev(strDevIdId);
    });
}

// Returns void like the other Get methods here, so the caller receives no data from this call, and
// its return does not mean that the client has done the work.
void OrvoClientBridge::GetAllDoorAndDepartment()
{
    DeferPageCall(this, [this] {
        if (m_pClient)
            m_pClient->GetAllDoorAndDepartment();
    });
}

void OrvoClientBridge::GetAllDoor()
{
    DeferPageCall(this, [this] {
        if (m_pClient)
            m_pClient->GetAllDoor();
    });
}

void OrvoClientBridge::GetAllArea()
{
    DeferPageCall(this, [this] {
        if (m_pClient)
            m_pClient->GetAllArea();
    });
}

void OrvoClientBridge::GetAllDepartment()
{
    DeferPageCall(this, [this] {
        if (m_pClient)
            m_pClient->GetAllDepartment();
    });
}

// The argument is a single string and is not split here. Any structure inside it must be agreed
// between the caller and the client.
void OrvoClientBridge::GetDoorInfo(QString strDevIdDoorID)
{
    DeferPageCall(this, [this, strDevIdDoorID] {
        if (m_pClient)
            m_pClient->GetDoorInfo(strDevIdDoorID);
    });
}

void OrvoClientBridge::GetUserInfo()
{
    DeferPageCall(this, [this] {
        if (m_pClient)
            m_pClient->GetUserInfo();
    });
}

void OrvoClientBridge::CheckHaveDevice()
{
    DeferPageCall(this, [this] {
        if (m_pClient)
            m_pClient->CheckHaveDevice();
    });
}

void OrvoClientBridge::GetStaffByCardNo(QString strCardNo)
{
    DeferPageCall(this, [this, strCardNo] {
        if (m_pClient)
            m_pClient->GetStaffByCardNo(strCardNo);
    });
}

void OrvoClientBridge::OnClickModifyIp(QString strid)
{
    DeferPageCall(this, [this, strid] {
        if (m_pClient)
            m_pClient->OnClickModifyIp(strid);
    });
}

void OrvoClientBridge::OnAddTimeGroup()
{
    DeferPageCall(this, [this] {
        if (m_pClient)
            m_pClient->OnAddTimeGroup();
    });
}

// The time group is identified by an int, as holidays are, whereas the MuchCardOpenDoor methods
// further down take their number as a string.
void OrvoClientBridge::OnModifyTimeGroup(int nTimeGroupNo)
{
    DeferPageCall(this, [this, nTimeGroupNo] {
        if (m_pClient)
            m_pClient->OnModifyTimeGroup(nTimeGroupNo);
    });
}

// Order matters, because int and bool convert into each other without an error. A C++ call written
// as OnDeleteTimeGroup(true, 5) would compile and address group 1 with bDown true, instead of
// group 5. OnDeleteHoliday has the same parameter types and needs the same care.
void OrvoClientBridge::OnDeleteTimeGroup(int nTimeGroupNo, bool bDown)
{
    DeferPageCall(this, [this, nTimeGroupNo, bDown] {
        if (m_pClient)
            m_pClient->OnDeleteTimeGroup(nTimeGroupNo, bDown);
    });
}

void OrvoClientBridge::OnAddHoliday()
{
    DeferPageCall(this, [this] {
        if (m_pClient)
            m_pClient->OnAddHoliday();
    });
}

void OrvoClientBridge::OnModifyHoliday(int nHolidayNo)
{
    DeferPageCall(this, [this, nHolidayNo] {
        if (m_pClient)
            m_pClient->OnModifyHoliday(nHolidayNo);
    });
}

void OrvoClientBridge::OnDeleteHoliday(int nHolidayNo, bool bDown)
{
    DeferPageCall(this, [this, nHolidayNo, bDown] {
        if (m_pClient)
            m_pClient->OnDeleteHoliday(nHolidayNo, bDown);
    });
}

void OrvoClientBridge::OnAddMuchCardOpenDoor()
{
    DeferPageCall(this, [this] {
        if (m_pClient)
            m_pClient->OnAddMuchCardOpenDoor();
    });
}

void OrvoClientBridge::OnModifyMuchCardOpenDoor(QString strMuchCardOpenDoorNo)
{
    DeferPageCall(this, [this, strMuchCardOpenDoorNo] {
        if (m_pClient)
            m_pClient->OnModifyMuchCardOpenDoor(strMuchCardOpenDoorNo);
    });
}

// The number is text here, so a C++ caller holding an int has to convert it first;
// QString::number(12), for example, gives "12".
void OrvoClientBridge::OnDeleteMuchCardOpenDoor(QString strMuchCardOpenDoorNo, bool bDown)
{
    DeferPageCall(this, [this, strMuchCardOpenDoorNo, bDown] {
        if (m_pClient)
            m_pClient->OnDeleteMuchCardOpenDoor(strMuchCardOpenDoorNo, bDown);
    });
}

void OrvoClientBridge::OnModifyMuchCardOpenDoorStatus(QString strGroupID, int nStatus)
{
    DeferPageCall(this, [this, strGroupID, nStatus] {
        if (m_pClient)
            m_pClient->OnModifyMuchCardOpenDoorStatus(strGroupID, nStatus);
    });
}

void OrvoClientBridge::GetUnQianhuiDev(bool bQianhui)
{
    DeferPageCall(this, [this, bQianhui] {
        if (m_pClient)
            m_pClient->GetUnQianhuiDev(bQianhui);
    });
}

void OrvoClientBridge::GetUnQianhuiDoors(QString strDevID)
{
    DeferPageCall(this, [this, strDevID] {
        if (m_pClient)
            m_pClient->GetUnQianhuiDoors(strDevID);
    });
}

void OrvoClientBridge::GetUnLockDoors(QString strDevID)
{
    DeferPageCall(this, [this, strDevID] {
        if (m_pClient)
            m_pClient->GetUnLockDoors(strDevID);
    });
}

// bUpdateIcon is an int and is not reduced to true or false: a 2 arrives at the client as 2.
// Changing its type to bool would turn that 2 into 1 once converted back to int.
void OrvoClientBridge::UploadRepeatenterCfg(QString strDevID, QString repeatEnterIn, QString repeatEnterOut,
                                            int bUpdateIcon)
{
    DeferPageCall(this, [this, strDevID, repeatEnterIn, repeatEnterOut, bUpdateIcon] {
        if (m_pClient)
            m_pClient->UploadRepeatenterCfg(strDevID, repeatEnterIn, repeatEnterOut, bUpdateIcon);
    });
}

// Here the int switch comes first and the strings follow, while UploadRepeatenterCfg puts its int
// last.
void OrvoClientBridge::UseRepeatEnterCfg(int bUse, QString strIP, QString strInfo)
{
    DeferPageCall(this, [this, bUse, strIP, strInfo] {
        if (m_pClient)
            m_pClient->UseRepeatEnterCfg(bUse, strIP, strInfo);
    });
}

void OrvoClientBridge::DeleteRepeatenter(QString strAllDevID)
{
    DeferPageCall(this, [this, strAllDevID] {
        if (m_pClient)
            m_pClient->DeleteRepeatenter(strAllDevID);
    });
}

// Both arguments are plain ints, so the compiler cannot catch a swap: (3, 1) means a count of 3
// with type 1, not the reverse. The count is not compared with the number of ids sent through
// OnSetOperID.
void OrvoClientBridge::SetOperDeviceCount(int nOperatorCount, int nOperatorType)
{
    DeferPageCall(this, [this, nOperatorCount, nOperatorType] {
        if (m_pClient)
            m_pClient->SetOperDeviceCount(nOperatorCount, nOperatorType);
    });
}

// The two lock door ids keep their positions, and equal or empty ids are not rejected here. Since
// both are QString, exchanging them in the client call would go unnoticed by the compiler.
void OrvoClientBridge::UploadDoorLockCfg(QString strDevID, QString strLockDoorID1, QString strLockDoorID2,
                                         int nUse, int bUpdateIcon)
{
    DeferPageCall(this, [this, strDevID, strLockDoorID1, strLockDoorID2, nUse, bUpdateIcon] {
        if (m_pClient)
            m_pClient->UploadDoorLockCfg(strDevID, strLockDoorID1, strLockDoorID2, nUse, bUpdateIcon);
    });
}

void OrvoClientBridge::DeleteDoorlock(QString strAllDevID)
{
    DeferPageCall(this, [this, strAllDevID] {
        if (m_pClient)
            m_pClient->DeleteDoorlock(strAllDevID);
    });
}

// The type comes first: GetPageRecords(1, 20, 3) asks for type 1, 20 records a page, page index 3.
// Whether the index starts at 0 or 1 is not settled here, as it is passed on without adjustment.
void OrvoClientBridge::GetPageRecords(int nType, int nCountOnePage, int nPageIdx)
{
    DeferPageCall(this, [this, nType, nCountOnePage, nPageIdx] {
        if (m_pClient)
            m_pClient->GetPageRecords(nType, nCountOnePage, nPageIdx);
    });
}

void OrvoClientBridge::SetDisplaylargeguilddlg(QString strValue)
{
    DeferPageCall(this, [this, strValue] {
        if (m_pClient)
            m_pClient->SetDisplaylargeguilddlg(strValue);
    });
}

// The old password goes first and the new one second. Both are QString, so a swap would compile;
// no comparison or test for empty text is made before forwarding.
void OrvoClientBridge::ModifyPwd(QString strOldPwd, QString strNewPwd)
{
    DeferPageCall(this, [this, strOldPwd, strNewPwd] {
        if (m_pClient)
            m_pClient->ModifyPwd(strOldPwd, strNewPwd);
    });
}

void OrvoClientBridge::ShowLockDlg(int bShow)
{
    DeferPageCall(this, [this, bShow] {
        if (m_pClient)
            m_pClient->ShowLockDlg(bShow);
    });
}

// Despite the question in its name, this returns void, so the caller gets no yes or no from it.
void OrvoClientBridge::IsLockDlg(QString strPwd)
{
    DeferPageCall(this, [this, strPwd] {
        if (m_pClient)
            m_pClient->IsLockDlg(strPwd);
    });
}

void OrvoClientBridge::ListDoorIcon(QString strAreaID, QString strAreaname, int nOperationtype)
{
    DeferPageCall(this, [this, strAreaID, strAreaname, nOperationtype] {
        if (m_pClient)
            m_pClient->ListDoorIcon(strAreaID, strAreaname, nOperationtype);
    });
}

void OrvoClientBridge::IsWorkDevice(QString strDeviceID, int bWork)
{
    DeferPageCall(this, [this, strDeviceID, bWork] {
        if (m_pClient)
            m_pClient->IsWorkDevice(strDeviceID, bWork);
    });
}

// The order is the reverse of GetPageRecords: the count comes first and the type second. For 20
// records a page of type 1 this takes (20, 1), where GetPageRecords starts with (1, 20).
void OrvoClientBridge::OnSetOnePageCounts(int nOnePageCount, int nType)
{
    DeferPageCall(this, [this, nOnePageCount, nType] {
        if (m_pClient)
            m_pClient->OnSetOnePageCounts(nOnePageCount, nType);
    });
}

void OrvoClientBridge::OnSearchDevByIdOrIP(QString strSearch, QString strID, QString strIP, QString strAreaID)
{
    DeferPageCall(this, [this, strSearch, strID, strIP, strAreaID] {
        if (m_pClient)
            m_pClient->OnSearchDevByIdOrIP(strSearch, strID, strIP, strAreaID);
    });
}

// The five arguments are all QString, the end date included, so only their position tells them
// apart. Date text is not parsed here, and its format must be one the client accepts.
void OrvoClientBridge::OnSearchStaffByIdOrName(QString strSearch, QString strID, QString strName,
                                               QString strDepartmentID, QString strSearchEndDate)
{
    DeferPageCall(this, [this, strSearch, strID, strName, strDepartmentID, strSearchEndDate] {
        if (m_pClient)
            m_pClient->OnSearchStaffByIdOrName(strSearch, strID, strName, strDepartmentID, strSearchEndDate);
    });
}

void OrvoClientBridge::OnSearchRightByIdOrName(QString strSearch, QString strID, QString strName,
                                               QString strDepartmentID, QString strSearchDoorID,
                                               QString strSearchEndDate, QString strSearchRoleID)
{
    // The capture list names each argument and has no default capture, so using a new parameter in
    // the body without adding it here fails to compile. A new parameter thus has to be added to
    // the signature, the capture list and the client call.
    DeferPageCall(this,
                  [this, strSearch, strID, strName, strDepartmentID, strSearchDoorID, strSearchEndDate,
                   strSearchRoleID] {
                      if (m_pClient)
                          m_pClient->OnSearchRightByIdOrName(strSearch, strID, strName, strDepartmentID,
                                                             strSearchDoorID, strSearchEndDate,
                                                             strSearchRoleID);
                  });
}

void OrvoClientBridge::OnLogoutOrvo(int bShow)
{
    DeferPageCall(this, [this, bShow] {
        if (m_pClient)
            m_pClient->OnLogoutOrvo(bShow);
    });
}

// Goes through DeferPageCall, whereas PowerOn does not. Callers should not assume that a PowerOff
// followed by a PowerOn reaches the client in that order.
void OrvoClientBridge::PowerOff()
{
    DeferPageCall(this, [this] {
        if (m_pClient)
            m_pClient->PowerOff();
    });
}

bool OrvoClientBridge::PowerOn()
{
    // Called directly because the caller needs the bool at once, and a lambda given to
    // DeferPageCall has no way to return it from here. The && stops at a null client, so the
    // result is then false and PowerOn is not called on it. False can therefore mean either that
    // there is no client or that the client said no.
    return m_pClient && m_pClient->PowerOn();
}

void OrvoClientBridge::OnAlert(QString strMsg)
{
    DeferPageCall(this, [this, strMsg] {
        if (m_pClient)
            m_pClient->OnAlert(strMsg);
    });
}

// Returns void, so the user's choice cannot be read from this call; code that depends on the
// answer must not simply continue after it.
void OrvoClientBridge::OnConfirm(QString strMsg)
{
    DeferPageCall(this, [this, strMsg] {
        if (m_pClient)
            m_pClient->OnConfirm(strMsg);
    });
}

void OrvoClientBridge::OnOK(QString strMsg)
{
    DeferPageCall(this, [this, strMsg] {
        if (m_pClient)
            m_pClient->OnOK(strMsg);
    });
}

void OrvoClientBridge::OnBtnClickSync()
{
    DeferPageCall(this, [this] {
        if (m_pClient)
            m_pClient->OnBtnClickSync();
    });
}

void OrvoClientBridge::OnBtnClickUpdatePerson()
{
    DeferPageCall(this, [this] {
        if (m_pClient)
            m_pClient->OnBtnClickUpdatePerson();
    });
}

void OrvoClientBridge::OnBtnClickCheckOutCard()
{
    DeferPageCall(this, [this] {
        if (m_pClient)
            m_pClient->OnBtnClickCheckOutCard();
    });
}

void OrvoClientBridge::OnBtnClickReadCardConfig()
{
    DeferPageCall(this, [this] {
        if (m_pClient)
            m_pClient->OnBtnClickReadCardConfig();
    });
}

void OrvoClientBridge::OnBtnClickRoleManager()
{
    DeferPageCall(this, [this] {
        if (m_pClient)
            m_pClient->OnBtnClickRoleManager();
    });
}

void OrvoClientBridge::OnBtnClickDrawRight()
{
    DeferPageCall(this, [this] {
        if (m_pClient)
            m_pClient->OnBtnClickDrawRight();
    });
}

// QueryAttendanceRecord, ExcuteAttendanceRecord and QueryAttendanceStRecord take the same five
// strings in the same order but lead to three different client methods. The compiler cannot tell
// if one is used in place of another, so check the name when copying between them.
void OrvoClientBridge::QueryAttendanceRecord(QString strName, QString strDepartmentName, QString starttime,
                                             QString endtime, QString strPersonID)
{
    DeferPageCall(this, [this, strName, strDepartmentName, starttime, endtime, strPersonID] {
        if (m_pClient)
            m_pClient->QueryAttendanceRecord(strName, strDepartmentName, starttime, endtime, strPersonID);
    });
}

void OrvoClientBridge::OnBtnClickOpenExtendUrl(QString strUrl)
{
    DeferPageCall(this, [this, strUrl] {
        if (m_pClient)
            m_pClient->OnBtnClickOpenExtendUrl(strUrl);
    });
}

void OrvoClientBridge::OnBtnClickAttGeneralInfo()
{
    DeferPageCall(this, [this] {
        if (m_pClient)
            m_pClient->OnBtnClickAttGeneralInfo();
    });
}

void OrvoClientBridge::ExcuteAttendanceRecord(QString strName, QString strDepartmentName, QString starttime,
                                              QString endtime, QString strPersonID)
{
    DeferPageCall(this, [this, strName, strDepartmentName, starttime, endtime, strPersonID] {
        if (m_pClient)
            m_pClient->ExcuteAttendanceRecord(strName, strDepartmentName, starttime, endtime, strPersonID);
    });
}

// Three ints in the order page size, time index, start index. QueryAlarmRecord uses the same
// order, and a mix-up in either would still compile.
void OrvoClientBridge::QueryOpenDoorRecord(int nCoutPerPage, int nQueryTimeIdx, int nStartIdx)
{
    DeferPageCall(this, [this, nCoutPerPage, nQueryTimeIdx, nStartIdx] {
        if (m_pClient)
            m_pClient->QueryOpenDoorRecord(nCoutPerPage, nQueryTimeIdx, nStartIdx);
    });
}

void OrvoClientBridge::StartQueryOpenDoorRecord(int nItemCountPerPage, QString strCardNO, QString strName,
                                                QString strDepartmentid, QString strDeviceID,
                                                QString strDoorid, QString starttime, QString endtime,
                                                QString strPersonID)
{
    // Eight of the nine captured arguments are QString. Capturing them by value stays cheap, since
    // QString is implicitly shared and a copy shares the text data until one side changes it.
    DeferPageCall(this,
                  [this, nItemCountPerPage, strCardNO, strName, strDepartmentid, strDeviceID, strDoorid,
                   starttime, endtime, strPersonID] {
                      if (m_pClient)
                          m_pClient->StartQueryOpenDoorRecord(nItemCountPerPage, strCardNO, strName,
                                                              strDepartmentid, strDeviceID, strDoorid,
                                                              starttime, endtime, strPersonID);
                  });
}

void OrvoClientBridge::QueryAlarmRecord(int nCoutPerPage, int nQueryTimeIdx, int nStartIdx)
{
    DeferPageCall(this, [this, nCoutPerPage, nQueryTimeIdx, nStartIdx] {
        if (m_pClient)
            m_pClient->QueryAlarmRecord(nCoutPerPage, nQueryTimeIdx, nStartIdx);
    });
}

// Takes filters of its own, strAlarmType and strSolvestate, and has no card, name, department or
// person argument, so its argument list cannot be reused from StartQueryOpenDoorRecord.
void OrvoClientBridge::StartQueryAlarmRecord(int nItemCountPerPage, QString strDeviceID, QString strDoorid,
                                             QString strAlarmType, QString strSolvestate, QString starttime,
                                             QString endtime)
{
    DeferPageCall(
        this,
        [this, nItemCountPerPage, strDeviceID, strDoorid, strAlarmType, strSolvestate, starttime, endtime] {
            if (m_pClient)
                m_pClient->StartQueryAlarmRecord(nItemCountPerPage, strDeviceID, strDoorid, strAlarmType,
                                                 strSolvestate, starttime, endtime);
        });
}

void OrvoClientBridge::QueryAttendanceStRecord(QString strName, QString strDepartmentName, QString starttime,
                                               QString endtime, QString strPersonID)
{
    DeferPageCall(this, [this, strName, strDepartmentName, starttime, endtime, strPersonID] {
        if (m_pClient)
            m_pClient->QueryAttendanceStRecord(strName, strDepartmentName, starttime, endtime, strPersonID);
    });
}

// The page index comes before the page size, unlike in the LogManage methods: page index 2 at 20
// per page is (2, 20). AddAlarmRecordLogToList follows the same order.
void OrvoClientBridge::AddOpenDoorLogToList(int nlogPageIdx, int nCountPerPage)
{
    DeferPageCall(this, [this, nlogPageIdx, nCountPerPage] {
        if (m_pClient)
            m_pClient->AddOpenDoorLogToList(nlogPageIdx, nCountPerPage);
    });
}

void OrvoClientBridge::AddAlarmRecordLogToList(int nAlarmPageIdx, int nCountPerPage)
{
    DeferPageCall(this, [this, nAlarmPageIdx, nCountPerPage] {
        if (m_pClient)
            m_pClient->AddAlarmRecordLogToList(nAlarmPageIdx, nCountPerPage);
    });
}

// The third argument is the number of items, not of pages. With 45 items at 20 per page it is 45,
// while LogManageLastBtn expects the page count, which is 3 in that case.
void OrvoClientBridge::LogManageFirstBtn(int nType, int nCountPerPage, int nItemCount)
{
    DeferPageCall(this, [this, nType, nCountPerPage, nItemCount] {
        if (m_pClient)
            m_pClient->LogManageFirstBtn(nType, nCountPerPage, nItemCount);
    });
}

// The current index is forwarded unchanged: with (1, 20, 4, 9) the client receives 4, not 3. The
// step to the previous page and the stop at the first one must be made there, and a caller that
// has already subtracted 1 would move the index twice.
void OrvoClientBridge::LogManageUpBtn(int nType, int nCountPerPage, int nCurPageIdx, int nPageCount)
{
    DeferPageCall(this, [this, nType, nCountPerPage, nCurPageIdx, nPageCount] {
        if (m_pClient)
            m_pClient->LogManageUpBtn(nType, nCountPerPage, nCurPageIdx, nPageCount);
    });
}

// Has the same parameters as LogManageUpBtn, so the direction lies solely in which client method
// is called. The upper limit is not applied here: index 9 of 9 pages is forwarded as well.
void OrvoClientBridge::LogManageDownBtn(int nType, int nCountPerPage, int nCurPageIdx, int nPageCount)
{
    DeferPageCall(this, [this, nType, nCountPerPage, nCurPageIdx, nPageCount] {
        if (m_pClient)
            m_pClient->LogManageDownBtn(nType, nCountPerPage, nCurPageIdx, nPageCount);
    });
}

void OrvoClientBridge::LogManageLastBtn(int nType, int nCountPerPage, int nPageCount)
{
    DeferPageCall(this, [this, nType, nCountPerPage, nPageCount] {
        if (m_pClient)
            m_pClient->LogManageLastBtn(nType, nCountPerPage, nPageCount);
    });
}

// Sends the index without limiting it to the page count, so typed input such as page 12 of 9
// reaches the client as 12.
void OrvoClientBridge::LogManageEditPageIdx(int nType, int nCountPerPage, int nCurPageIdx, int nPageCount)
{
    DeferPageCall(this, [this, nType, nCountPerPage, nCurPageIdx, nPageCount] {
        if (m_pClient)
            m_pClient->LogManageEditPageIdx(nType, nCountPerPage, nCurPageIdx, nPageCount);
    });
}

// Page size and total are passed side by side and the number of pages is not worked out here: 20
// and 45 arrive as 20 and 45. The total is the caller's figure and is not compared with the stored
// records.
void OrvoClientBridge::ExportOpenDoorRecord(int nCoutPerPage, int nRecordTotalCount)
{
    DeferPageCall(this, [this, nCoutPerPage, nRecordTotalCount] {
        if (m_pClient)
            m_pClient->ExportOpenDoorRecord(nCoutPerPage, nRecordTotalCount);
    });
}

void OrvoClientBridge::ExportAlarmRecord(int nCoutPerPage, int nRecordTotalCount)
{
    DeferPageCall(this, [this, nCoutPerPage, nRecordTotalCount] {
        if (m_pClient)
            m_pClient->ExportAlarmRecord(nCoutPerPage, nRecordTotalCount);
    });
}

void OrvoClientBridge::GetAllRoles()
{
    DeferPageCall(this, [this] {
        if (m_pClient)
            m_pClient->GetAllRoles();
    });
}

// Leads to a client method separate from the one behind GetAllDoor, so the two calls cannot be
// merged on the strength of their names alone.
void OrvoClientBridge::StaffRightGetAllDoor()
{
    DeferPageCall(this, [this] {
        if (m_pClient)
            m_pClient->StaffRightGetAllDoor();
    });
}

// The spelling matches the client's method, so a rename has to cover the declaration, this
// definition and the client together.
void OrvoClientBridge::OnSeOperShow()
{
    DeferPageCall(this, [this] {
        if (m_pClient)
            m_pClient->OnSeOperShow();
    });
}
