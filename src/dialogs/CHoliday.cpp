#include "CHoliday.h"

#include "CDataBase.h"
#include "CORVOMessageBox.h"
#include "Language.h"
#include "MainWindowServices.h"
#include "PageBridge.h"
#include "PageHost.h"
#include "Prompts.h"

#include <QPointer>

namespace {

const QString kDateFormat = QStringLiteral("yyyy-MM-dd");

QString Tr(const char* pKey)
{
    return TranslateToQString(pKey);
}

QString DefaultHolidayName(int nSlot)
{
    return Tr("Holiday") + QString::number(nSlot);
}

PageDialog::Frame HolidayFrame()
{
    PageDialog::Frame frame;
    frame.strPage = QStringLiteral("Holiday.html");
    frame.dialogSize = QSize(510, 288);
    frame.viewSize = QSize(501, 288);
    return frame;
}

class HolidayBridge : public PageBridge
{
    Q_OBJECT

public:
    explicit HolidayBridge(CHoliday* pDialog) : PageBridge(pDialog), m_pEditor(pDialog) {}

public slots:
    void OnClickNext(QString) {}
    void AddHoliday(QVariantList qList)
    {
        DeferPageCall(this, [this, qList] {
            if (m_pEditor)
                m_pEditor->AddHoliday(qList);
        });
    }

private:
    QPointer<CHoliday> m_pEditor;
};

}  // namespace

CHoliday::CHoliday(QWidget* pParent, MainWindowServices* pMain, Prompts* pPrompts, PageHost* pHost)
    : PageDialog(pParent, HolidayFrame(), pHost), m_pMain(pMain), m_pPrompts(pPrompts)
{
    setBridge(new HolidayBridge(this));
    connect(this, &CHoliday::SetData, this,
            [this](const QVariantList& qList) { host()->emitRow(QStringLiteral("SetData"), {QVariant(qList)}); });
}

bool CHoliday::OpenHoliday(HOLIDAY* pHoliday)
{
    int nShown = 1;
    if (pHoliday) {
        m_holiday = *pHoliday;
        m_bEdit = true;
    } else {
        CDataBase* pDb = CDataBase::GetInstance();
        const int nHolidayNo = pDb->GetNewHolidayNo();
        if (nHolidayNo <= 0) {
            ShowError(Tr("DB OPERATOR error:") + pDb->GetLastError());
            return false;
        }
        HOLIDAY holiday;
        if (!pDb->GetHoliday(nHolidayNo, &holiday)) {
            // No row: the number is one past the last of the slots, all of them named.
            const QString strError = pDb->GetLastError();
            ShowError(strError.isEmpty() ? Tr("Holiday limit exceeded") : Tr("DB OPERATOR error:") + strError);
            return false;
        }
        holiday.HOLIDAY_NAME = DefaultHolidayName(nHolidayNo);
        holiday.MEMO.clear();
        holiday.HOLIDAY_TYPE = 0;
        holiday.START_DATE = QDate::currentDate();
        holiday.END_DATE = holiday.START_DATE.addDays(2);
        m_holiday = holiday;
        m_bEdit = false;
        nShown = 0;
    }
    emit SetData({nShown, m_holiday->HOLIDAY_NAME, m_holiday->MEMO, m_holiday->START_DATE.toString(kDateFormat),
                  m_holiday->END_DATE.toString(kDateFormat), 0, m_holiday->HOLIDAY_TYPE});
    return true;
}

void CHoliday::OnClickNext(QString) {}

void CHoliday::AddHoliday(QVariantList qList)
{
    if (!m_holiday)
        return;
    // An empty name would free the slot while the list still shows the holiday,
    // and the next new holiday would take the same number.
    if (qList.value(0).toString().trimmed().isEmpty()) {
        ShowError(Tr("name is not null"));
        return;
    }

    // The dates are checked here, whatever the page let through: a date that
    // cannot be read would be stored empty and reach the controllers as none.
    const QDate start = QDate::fromString(qList.value(2).toString(), kDateFormat);
    const QDate end = QDate::fromString(qList.value(3).toString(), kDateFormat);
    if (!start.isValid() || !end.isValid() || end < start) {
        ShowError(Tr("The holiday needs a first and a last day as yyyy-MM-dd, the last not before the first."));
        return;
    }

    HOLIDAY holiday = *m_holiday;
    holiday.HOLIDAY_NAME = qList.value(0).toString();
    holiday.MEMO = qList.value(1).toString();
    holiday.START_DATE = start;
    holiday.END_DATE = end;
    holiday.TIME_TEMP_ID = 0;
    holiday.HOLIDAY_TYPE = qList.value(4).toString().toInt();

    // A holiday the database did not take stays out of the cache and off the
    // controllers; the form stays open as the operator left it, with the
    // reason. The slot is the database's to decide, as for a time group.
    // A default name kept as shown is made again from the slot the store takes.
    std::function<QString(int)> nameOfSlot;
    if (!m_bEdit && holiday.HOLIDAY_NAME == DefaultHolidayName(m_holiday->HOLIDAY_NUMBNER))
        nameOfSlot = DefaultHolidayName;
    CDataBase* pDb = CDataBase::GetInstance();
    switch (pDb->SaveEditedHoliday(&holiday, !m_bEdit, nameOfSlot)) {
    case CDataBase::SlotStore::Stored:
        break;
    case CDataBase::SlotStore::Overtaken: {
        const QString strWhy = pDb->GetLastError();
        m_pMain->ReloadHolidayRecord(holiday.HOLIDAY_NUMBNER);
        ShowError(strWhy);
        return;
    }
    case CDataBase::SlotStore::Full:
        ShowError(Tr("Holiday limit exceeded"));
        return;
    case CDataBase::SlotStore::Failed:
        ShowError(Tr("DB OPERATOR error:") + pDb->GetLastError());
        return;
    }
    if (m_bEdit)
        m_pMain->ModifyHolidayRecord(holiday);
    else
        m_pMain->AddHolidayRecord(holiday, true);
    m_pMain->ClearOperDevices();
    m_pMain->StartUploadHolidays();
    m_holiday.reset();
    close();
}

void CHoliday::ShowError(const QString& strText)
{
    m_pPrompts->ShowMessage(this, Tr("error"), strText, MESSAGEBOX_ALARM);
}

#include "CHoliday.moc"
