#include "CAutoAddStaff.h"

#include "CDataBase.h"
#include "CORVOMessageBox.h"
#include "CSystemHint.h"
#include "CardReadOper.h"
#include "DeviceOperManager.h"
#include "Helpers.h"
#include "Language.h"
#include "MainWindowServices.h"
#include "PageBridge.h"
#include "PageHost.h"
#include "PersonDefaults.h"
#include "Prompts.h"

#include <QPointer>
#include <QSet>
#include <QTimer>

namespace {

constexpr int kCardDigits = 8;
constexpr int kMaxIdZeros = 38;
constexpr int kPauseMsec = 10;

PageDialog::Frame AutoAddFrame()
{
    PageDialog::Frame frame;
    frame.strPage = QStringLiteral("AutoAddStaff.html");
    frame.dialogSize = QSize(662, 523);
    frame.viewSize = QSize(662, 522);
    frame.flags = Qt::Dialog | Qt::FramelessWindowHint | Qt::WindowSystemMenuHint | Qt::WindowMinMaxButtonsHint
                  | Qt::WindowCloseButtonHint;
    return frame;
}

QString Tr(const char* pKey)
{
    return TranslateToQString(pKey);
}

class AutoAddBridge : public PageBridge
{
    Q_OBJECT

public:
    explicit AutoAddBridge(CAutoAddStaff* pDialog) : PageBridge(pDialog), m_pAuto(pDialog) {}

public slots:
    void OnClickNext(QString) {}
    void OnBtnClickOK(int nType, bool bShow)
    {
        Defer([=](CAutoAddStaff* p) { p->OnBtnClickOK(nType, bShow); });
    }
    void OnBtnDeptManagerClick(int nType, bool bShow)
    {
        Defer([=](CAutoAddStaff* p) { p->OnBtnDeptManagerClick(nType, bShow); });
    }
    void OnBtnTabChangeClick(int nType, bool bShow, QString strDoorID)
    {
        Defer([=](CAutoAddStaff* p) { p->OnBtnTabChangeClick(nType, bShow, strDoorID); });
    }
    void InsertReadCard(QString strCard, int nAddType)
    {
        Defer([=](CAutoAddStaff* p) { p->InsertReadCard(strCard, nAddType); });
    }
    void DeleteCard(QString strCard)
    {
        Defer([=](CAutoAddStaff* p) { p->DeleteCard(strCard); });
    }
    void AddPersons(QString strStartCardID, QString strEnCardid, int nStartPersonNo, QString strPersonAffix,
                    int nPersonIDLength)
    {
        Defer([=](CAutoAddStaff* p) {
            p->AddPersons(strStartCardID, strEnCardid, nStartPersonNo, strPersonAffix, nPersonIDLength);
        });
    }
    void DoorSelected(QString strValue)
    {
        Defer([=](CAutoAddStaff* p) { p->DoorSelected(strValue); });
    }
    void DeptSelected(QString strValue)
    {
        Defer([=](CAutoAddStaff* p) { p->DeptSelected(strValue); });
    }
    // Runs at once: it must reach a creation run while that run lets events in.
    void ProcessCancel()
    {
        if (m_pAuto)
            m_pAuto->ProcessCancel();
    }

private:
    void Defer(const std::function<void(CAutoAddStaff*)>& fn)
    {
        DeferPageCall(this, [this, fn] {
            if (m_pAuto)
                fn(m_pAuto);
        });
    }

    QPointer<CAutoAddStaff> m_pAuto;
};

}  // namespace

CAutoAddStaff::CAutoAddStaff(QWidget* pParent, MainWindowServices* pMain, Prompts* pPrompts, PageHost* pHost,
                             CardReadOper* pReader, DeviceOperManager* pManager)
    : PageDialog(pParent, AutoAddFrame(), pHost),
      m_pMain(pMain),
      m_pPrompts(pPrompts ? pPrompts : Prompts::Standard()),
      m_pReader(pReader),
      m_pManager(pManager)
{
    setBridge(new AutoAddBridge(this));
}

CAutoAddStaff::~CAutoAddStaff()
{
    Disconnect();
    if (m_pReader)
        m_pReader->StopRead(true);
}

CardReadOper* CAutoAddStaff::Reader()
{
    if (!m_pReader)
        m_pReader = CardReadOper::Instance();
    return m_pReader;
}

DeviceOperManager* CAutoAddStaff::Manager()
{
    if (!m_pManager)
        m_pManager = DeviceOperManager::Instance();
    return m_pManager;
}

// --- Opening and closing ------------------------------------------------------------

void CAutoAddStaff::OpenAutoAddStaff()
{
    m_nDeviceCode = -1;
    m_nDoorCode = -1;
    m_strDepartment.clear();
    m_cards.clear();
    m_bListening = false;

    if (!m_readerConnection)
        m_readerConnection = connect(Reader(), &CardReadOper::CardReaderOpereMessageSignals, this,
                                     &CAutoAddStaff::CardReaderOpereMessageSlots);
    if (!m_listenConnection)
        m_listenConnection = connect(Manager(), &DeviceOperManager::ListenMessageSignal, this,
                                     &CAutoAddStaff::ORVOListenMessageSlot);

    FillDepartments();
    m_pMain->GetDeviceList(&m_pDevices);
    FillDoors();
    host()->emitRow(QStringLiteral("InitUIData"), {CDataBase::GetInstance()->GetCheckCardType()});
}

void CAutoAddStaff::Disconnect()
{
    disconnect(m_readerConnection);
    disconnect(m_listenConnection);
    m_readerConnection = {};
    m_listenConnection = {};
}

void CAutoAddStaff::OnClickNext(QString) {}

void CAutoAddStaff::OnBtnClickClose()
{
    Reader()->StopRead(true);
    Disconnect();
    close();
}

// --- Lists of the page --------------------------------------------------------------

void CAutoAddStaff::FillDepartments()
{
    host()->emitRow(QStringLiteral("ClearDeptInfoToList"), {});
    std::vector<DEPARTMENT> departments;
    m_pMain->DepartmentDlgList(&departments);
    for (const DEPARTMENT& department : departments)
        host()->emitRow(QStringLiteral("AddInfoToList"),
                        {1, department.FULL_NAME, department.FULL_NAME, 0, 0, 0});
    if (!m_strPickedDepartment.isEmpty())
        ExcuteScript(QStringLiteral("SetSelectDep"), {m_strPickedDepartment});
}

void CAutoAddStaff::FillDoors()
{
    host()->emitRow(QStringLiteral("ClearDoortInfoToList"), {});
    if (!m_pDevices)
        return;
    for (const DEVICE& device : *m_pDevices) {
        for (const DEVICE_DOOR& door : device.doors) {
            if (door.ENABLE != 0)
                host()->emitRow(QStringLiteral("AddInfoToList"),
                                {2, door.DOOR_NAME,
                                 QString::number(door.DOOR_CODE) + "|" + QString::number(device.DEVICE_CODE), 0, 0,
                                 0});
        }
    }
}

void CAutoAddStaff::OnBtnDeptManagerClick(int, bool)
{
    QString strDepartment;
    m_pMain->ShowDepartmentManagerDlg(strDepartment);
    m_strPickedDepartment = strDepartment;
    FillDepartments();
}

void CAutoAddStaff::DeptSelected(QString strValue)
{
    m_strDepartment = strValue;
}

void CAutoAddStaff::ShowError(const QString& strText)
{
    m_pPrompts->ShowMessage(this, Tr("error"), strText, MESSAGEBOX_ALARM);
}

// --- Cards from the reader and from a door --------------------------------------------

void CAutoAddStaff::OnBtnTabChangeClick(int nType, bool bShow, QString)
{
    if (nType == 1 && bShow) {
        Reader()->StopRead(true);
    } else if (nType == 1) {
        m_cards.clear();
        CDataBase* pDb = CDataBase::GetInstance();
        m_nCheckType = pDb->GetCheckCardType();
        m_strCardPassword = pDb->GetCheckCardPassword();
        CardReadOper* pReader = Reader();
        if (m_nCheckType == CardReadOper::kIssuingReader) {
            QString strReaderPwd;
            if (pReader->ReadReaderPassword(&strReaderPwd) && strReaderPwd != m_strCardPassword
                && m_pPrompts->ShowMessage(
                       this, Tr("confirm"),
                       Tr("setting password is different from device password  ,Confirmed  update  device password?"),
                       MESSAGEBOX_QUERY)
                       == MESSAGEBOX_RESULT_OK)
                pReader->WriteReaderPassword(m_strCardPassword);
        }
        pReader->nPsamCardSlot = pDb->GetPsamCardSlot();
        pReader->StartRead(m_nCheckType, m_strCardPassword, true, true);
    } else if (nType == 2 && !bShow) {
        m_cards.clear();
        if (m_nDeviceCode >= 0)
            Manager()->AddTaskStartListen(QString(), m_nDeviceCode);
    }
    // Leaving the door tab keeps the controller listening: the main window's
    // door monitoring relies on every logged-in controller listening.
    m_nLastTabType = nType;
    m_bLastTabShow = bShow;
}

void CAutoAddStaff::DoorSelected(QString strValue)
{
    const QStringList parts = strValue.split('|');
    if (parts.size() < 2 || !m_pDevices)
        return;
    const int nDoor = parts.at(0).toInt();
    const int nDevice = parts.at(1).toInt();
    for (DEVICE& device : *m_pDevices) {
        if (device.DEVICE_CODE != nDevice)
            continue;
        for (const DEVICE_DOOR& door : device.doors) {
            if (door.DOOR_CODE != nDoor)
                continue;
            m_nDeviceCode = nDevice;
            m_nDoorCode = nDoor;
            DeviceOperManager* pManager = Manager();
            pManager->AddDevice(&device);
            pManager->SetOneDeviceDoors(QString::number(nDevice), QString::number(nDoor));
            pManager->AddTaskStartListen(QString(), nDevice);
            m_bListening = true;
            return;
        }
        return;
    }
}

void CAutoAddStaff::InsertReadCard(QString strCard, int nAddType)
{
    if (strCard.isEmpty() || m_cards.contains(strCard))
        return;
    m_cards.append(strCard);
    ExcuteScript(nAddType == 1 ? QStringLiteral("InsertCard") : QStringLiteral("InsertDoorCard"),
                 {strCard, int(m_cards.size())});
}

void CAutoAddStaff::DeleteCard(QString strCard)
{
    m_cards.removeAll(strCard);
}

void CAutoAddStaff::CardReaderOpereMessageSlots(CARDREADER_OPERATOR_MESSAGE_TYPE emMsgType, QString strMessage)
{
    if (emMsgType == CARDREADER_MSG_CARD)
        InsertReadCard(strMessage, 1);
    else
        ShowError(strMessage);
}

void CAutoAddStaff::ORVOListenMessageSlot(QString, ACCESS_CARDEVENT orvoMessage)
{
    if (m_nDeviceCode >= 0 && orvoMessage.DEVICE_CODE == m_nDeviceCode && orvoMessage.CHANNEL_SEQ == m_nDoorCode)
        InsertReadCard(orvoMessage.CARD_NUMBER, 2);
}

void CAutoAddStaff::OnBtnClickOK(int, bool)
{
    if (m_nLastTabType == 1 && !m_bLastTabShow)
        Reader()->StopRead(true);
    // Refused cards leave the dialog open with its cards for another try.
    CreatePersons([this] {
        Disconnect();
        close();
    });
}

// --- A range of cards -----------------------------------------------------------------

void CAutoAddStaff::AddPersons(QString strStartCardID, QString strEnCardid, int nStartPersonNo,
                               QString strPersonAffix, int nPersonIDLength)
{
    m_cards.clear();
    if (!BuildRange(strStartCardID, strEnCardid, nStartPersonNo, strPersonAffix, nPersonIDLength)) {
        m_cards.clear();
        return;
    }
    // A person refused leaves the dialog open with the range as typed: those
    // stored stay, the refused ones are named.
    CreatePersons([this] {
        Disconnect();
        m_bListening = false;
        disconnect(m_hintConnection);
        close();
    });
}

bool CAutoAddStaff::BuildRange(const QString& strStart, const QString& strEnd, int nStartPersonNo,
                               QString strAffix, int nPersonIDLength)
{
    // Both ends are card numbers: a text that is none is refused, not read as 0.
    QString strStartCard;
    QString strEndCard;
    if (!NormaliseCardNumber(strStart, strStartCard)) {
        ShowError(CardNumberRefusal(strStart));
        return false;
    }
    if (!NormaliseCardNumber(strEnd, strEndCard)) {
        ShowError(CardNumberRefusal(strEnd));
        return false;
    }
    const qulonglong nStart = strStartCard.toULongLong(nullptr, 16);
    const qulonglong nEnd = strEndCard.toULongLong(nullptr, 16);
    if (nEnd < nStart) {
        ShowError(Tr("Start card number must lager than end card number"));
        return false;
    }
    if (strStart.trimmed().isEmpty()) {
        ShowError(Tr("Start card number or end card number is not null"));
        return false;
    }
    // Without numbering each person's id is its card number.
    const bool bNumbered = nStartPersonNo >= 0;
    if (!bNumbered)
        strAffix.clear();
    int nDigits = 0;
    if (nPersonIDLength > 0) {
        nDigits = nPersonIDLength - int(strAffix.size());
        if (nDigits < 1) {
            ShowError(Tr("user number length too short!"));
            return false;
        }
    }
    if (nEnd - nStart + 1 > qulonglong(kMaxRange)) {
        ShowError(Tr("once add too much!"));
        return false;
    }
    qulonglong nNumber = bNumbered ? qulonglong(nStartPersonNo) : nStart;
    for (qulonglong nValue = nStart; nValue <= nEnd; ++nValue, ++nNumber) {
        const QString strCard = QString::number(nValue, 16).toUpper().rightJustified(kCardDigits, '0');
        const QString strNumber = QString::number(nNumber);
        if (nDigits > 0 && strNumber.size() > nDigits) {
            ShowError(Tr("user number length too short!"));
            return false;
        }
        if (bNumbered) {
            const int nWidth = std::min(nDigits, int(strNumber.size()) + kMaxIdZeros);
            m_cards << strCard + "|" + (strAffix + strNumber.rightJustified(nWidth, '0')).toUpper();
        } else {
            m_cards << strCard + "|" + strCard;
        }
    }
    return true;
}

// --- Creating the persons --------------------------------------------------------------

// What a run of persons has taken so far: its entries, kept as it started
// (the page may add or delete cards meanwhile), and what it stored.
struct CAutoAddStaff::PersonRun
{
    QStringList entries;
    int nNext = 0;
    std::vector<STAFF> stored;
    QSet<QString> runIds;
    QSet<QString> runCards;
    QStringList refusals;
    std::function<void()> after;
    // The person cache's count of changes when the run started.
    quint64 nCacheGeneration = 0;
};

bool CAutoAddStaff::CreatePersons(std::function<void()> after)
{
    if (m_pRun) {
        ShowError(Tr("Another operation is still running. Try again when it has finished."));
        return false;
    }
    m_pRun = std::make_unique<PersonRun>();
    m_pRun->entries = m_cards;
    m_pRun->after = std::move(after);
    m_pRun->nCacheGeneration = m_pMain->StaffCacheGeneration();
    ShowProgress(int(m_pRun->entries.size()), 0);
    // A person a turn of the event loop, a pause between them: the page and
    // the window answer meanwhile, and no loop of the run's own waits here.
    if (!m_pRunTimer) {
        m_pRunTimer = new QTimer(this);
        m_pRunTimer->setInterval(kPauseMsec);
        connect(m_pRunTimer, &QTimer::timeout, this, &CAutoAddStaff::CreateNextPerson);
    }
    if (m_pRun->entries.isEmpty())
        FinishPersons();
    else
        m_pRunTimer->start();
    return true;
}

void CAutoAddStaff::CreateNextPerson()
{
    // Each person is checked against the cache and the persons of this run,
    // then stored; only what the database took goes to the cache at the end,
    // so a person the database refused can be created again. What the
    // database took stays stored, whatever the cache makes of it later.
    PersonRun& run = *m_pRun;
    const QStringList parts = run.entries.at(run.nNext++).split('|');
    const QString strId = parts.size() > 1 ? parts.at(1) : parts.at(0);
    QString strCard;
    QString strRefusal;
    if (!NormaliseCardNumber(parts.at(0), strCard))
        strRefusal = CardNumberRefusal(parts.at(0));
    STAFF staff = NewStaffRecord(strId, strId, strCard);
    staff.DEPT_ID = m_strDepartment;
    staff.DEPT_FULL_NAME = m_strDepartment;
    if (strRefusal.isEmpty())
        strRefusal = m_pMain->StaffRecordRefusal(staff, true, QString());
    if (strRefusal.isEmpty() && run.runIds.contains(strId))
        strRefusal = Tr("person id repeat") + ":" + strId + "; ";
    if (strRefusal.isEmpty() && !strCard.isEmpty() && run.runCards.contains(strCard.toUpper()))
        strRefusal = Tr("person card repeat") + ":" + strId + "; ";
    CDataBase* pDb = CDataBase::GetInstance();
    if (strRefusal.isEmpty() && !pDb->AddStaff(staff, QString(), {}, true))
        strRefusal = Tr("DB OPERATOR error:") + strId + ": " + pDb->GetLastError() + "; ";
    if (!strRefusal.isEmpty()) {
        run.refusals << strRefusal;
    } else {
        run.stored.push_back(staff);
        run.runIds.insert(strId);
        run.runCards.insert(strCard.toUpper());
    }
    if (m_bCancel || run.nNext >= run.entries.size())
        FinishPersons();
}

void CAutoAddStaff::FinishPersons()
{
    m_pRunTimer->stop();
    const std::unique_ptr<PersonRun> pRun = std::move(m_pRun);
    // The cache as one batch: the first empties the window's collection of
    // refusals, the last redraws the list and shows what it refused.
    if (m_pPrompts == Prompts::Standard())
        CSystemHint::GetInstance()->hide();
    const int nStored = int(pRun->stored.size());
    if (nStored > 0 && m_pMain->StaffCacheGeneration() != pRun->nCacheGeneration) {
        // The window changed its persons while the run stored these (a
        // reload of the customer sync or at an import's or a drawing's end
        // may have taken some of them in already, a delete may have taken
        // one out again): the cache is read again, and holds what the
        // database holds, every person the run stored among them.
        m_pMain->ReloadStaffCache();
    } else {
        bool bRefused = false;
        for (int i = 0; i < nStored; ++i) {
            const bool bLast = i == nStored - 1;
            const int nMode = bLast ? 3 : (i == 0 ? 1 : 2);
            if (!m_pMain->AddStaffRecord(pRun->stored[size_t(i)], true, bLast || i == 0, nMode, this))
                bRefused = true;
        }
        // Each was checked against this same cache before it was stored; one
        // it refuses now is still stored, and the cache reads it from there.
        if (bRefused)
            m_pMain->ReloadStaffCache();
    }
    if (!pRun->refusals.isEmpty())
        ShowError(pRun->refusals.join(QString()));
    ShowProgress(int(pRun->entries.size()), int(pRun->entries.size()));
    if (pRun->refusals.isEmpty() && pRun->after)
        pRun->after();
}

void CAutoAddStaff::ShowProgress(int nTotal, int nDone)
{
    if (nDone == 0)
        m_bCancel = false;
    const int nPercent = nTotal < 1 ? 100 : nDone * 100 / nTotal;
    // The program's progress hint cancels a run; other prompts cancel through
    // ProcessCancel.
    const bool bProgramHint = m_pPrompts == Prompts::Standard();
    if (nPercent < 100) {
        m_pPrompts->SetHintText(Tr("Operation in progress."));
        if (bProgramHint && !m_hintConnection)
            m_hintConnection =
                connect(CSystemHint::GetInstance(), &CSystemHint::Cancel, this, &CAutoAddStaff::ProcessCancel);
    } else {
        m_pPrompts->SetHintText(Tr("Finish"));
        disconnect(m_hintConnection);
        m_hintConnection = {};
    }
}

void CAutoAddStaff::ProcessCancel()
{
    m_bCancel = true;
}

#include "CAutoAddStaff.moc"
