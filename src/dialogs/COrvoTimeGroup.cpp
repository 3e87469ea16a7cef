#include "COrvoTimeGroup.h"

#include "CDataBase.h"
#include "CORVOMessageBox.h"
#include "ClockText.h"
#include "Language.h"
#include "MainWindowServices.h"
#include "PageBridge.h"
#include "PageHost.h"
#include "Prompts.h"

#include <QHideEvent>
#include <QPointer>

#include <array>

namespace {

QString Tr(const char* pKey)
{
    return TranslateToQString(pKey);
}

PageDialog::Frame TimeGroupFrame()
{
    PageDialog::Frame frame;
    frame.strPage = QStringLiteral("OrvoTimeGroup.html");
    frame.dialogSize = QSize(664, 500);
    frame.viewSize = QSize(650, 500);
    return frame;
}

// The sections of a day in the order of the form: start and end of 1 to 4.
std::array<QString TIME_GROUP_DAY::*, 8> SectionTimes()
{
    return {&TIME_GROUP_DAY::TIME_START1, &TIME_GROUP_DAY::TIME_END1, &TIME_GROUP_DAY::TIME_START2,
            &TIME_GROUP_DAY::TIME_END2,   &TIME_GROUP_DAY::TIME_START3, &TIME_GROUP_DAY::TIME_END3,
            &TIME_GROUP_DAY::TIME_START4, &TIME_GROUP_DAY::TIME_END4};
}

// The form of the page: the header items, then the days of source.
QVariantList FormOf(int nShown, const QString& strName, const TIME_GROUP& source)
{
    QVariantList form;
    for (int i = 0; i < COrvoTimeGroup::kFormItems; ++i)
        form << 0;
    form[0] = nShown;
    form[1] = strName;
    form[2] = source.REPEAT_TYPE;
    form[3] = source.MEMO;
    int nItem = COrvoTimeGroup::kHeaderItems;
    for (const TIME_GROUP_DAY& day : source.days) {
        if (nItem + COrvoTimeGroup::kItemsPerDay > COrvoTimeGroup::kFormItems)
            break;
        form[nItem++] = QString(day.DAY_ENABLE != 0 ? "1" : "0");
        for (QString TIME_GROUP_DAY::*pTime : SectionTimes()) {
            form[nItem++] = ClockText::Hour(day.*pTime);
            form[nItem++] = ClockText::Minute(day.*pTime);
        }
    }
    return form;
}

QString DefaultGroupName(int nSlot)
{
    return Tr("TimeZone") + QString::number(nSlot);
}

void SetNewGroupDefaults(TIME_GROUP* pGroup)
{
    pGroup->REPEAT_TYPE = 3;
    pGroup->MEMO.clear();
    pGroup->GROUP_NAME = DefaultGroupName(pGroup->GROUP_NUMBNER);
    for (TIME_GROUP_DAY& day : pGroup->days) {
        day.TIME_Count = 1;
        day.TIME_START1 = QStringLiteral("00:00");
        day.TIME_END1 = QStringLiteral("23:59");
        for (QString* pTime : {&day.TIME_START2, &day.TIME_END2, &day.TIME_START3, &day.TIME_END3,
                               &day.TIME_START4, &day.TIME_END4})
            *pTime = QStringLiteral("00:00");
    }
}

class TimeGroupBridge : public PageBridge
{
    Q_OBJECT

public:
    explicit TimeGroupBridge(COrvoTimeGroup* pDialog) : PageBridge(pDialog), m_pEditor(pDialog) {}

public slots:
    void OnClickNext(QString) {}
    void OnBtnClickOK(QVariantList qListTimeGroup)
    {
        DeferPageCall(this, [this, qListTimeGroup] {
            if (m_pEditor)
                m_pEditor->OnBtnClickOK(qListTimeGroup);
        });
    }
    void OnCopyTimeZone(QString strTimeGroupNo)
    {
        DeferPageCall(this, [this, strTimeGroupNo] {
            if (m_pEditor)
                m_pEditor->OnCopyTimeZone(strTimeGroupNo);
        });
    }

private:
    QPointer<COrvoTimeGroup> m_pEditor;
};

}  // namespace

COrvoTimeGroup::COrvoTimeGroup(QWidget* pParent, MainWindowServices* pMain, Prompts* pPrompts, PageHost* pHost)
    : PageDialog(pParent, TimeGroupFrame(), pHost), m_pMain(pMain), m_pPrompts(pPrompts)
{
    setBridge(new TimeGroupBridge(this));
    connect(this, &COrvoTimeGroup::SetData, this,
            [this](const QVariantList& qList) { host()->emitRow(QStringLiteral("SetData"), {QVariant(qList)}); });
    connect(this, &COrvoTimeGroup::OnClearTaskToList, this,
            [this] { host()->emitRow(QStringLiteral("OnClearTaskToList"), {}); });
    connect(this, &COrvoTimeGroup::OnAddInfoToList, this, [this](const QVariantList& qList) {
        host()->emitRow(QStringLiteral("OnAddInfoToList"), {QVariant(qList)});
    });
}

bool COrvoTimeGroup::OpenTimeGroup(TIME_GROUP* pGroup)
{
    if (pGroup) {
        m_group = *pGroup;
        m_bEdit = true;
        emit SetData(FormOf(1, m_group->GROUP_NAME, *m_group));
        return true;
    }

    CDataBase* pDb = CDataBase::GetInstance();
    const int nGroupNo = pDb->GetNewTimeGroupNo();
    if (nGroupNo <= 0) {
        ShowError(Tr("DB OPERATOR error:") + pDb->GetLastError());
        return false;
    }
    TIME_GROUP group;
    if (!pDb->GetTimeGroup(nGroupNo, &group)) {
        // No row: the number is one past the last of the slots, all of them named.
        const QString strError = pDb->GetLastError();
        ShowError(strError.isEmpty() ? Tr("TimeZone limit exceeded") : Tr("DB OPERATOR error:") + strError);
        return false;
    }
    SetNewGroupDefaults(&group);
    m_group = group;
    m_bEdit = false;
    emit SetData(FormOf(0, m_group->GROUP_NAME, *m_group));
    return true;
}

void COrvoTimeGroup::AddCopyTimeGroupInfo(const QVariantList& row)
{
    if (m_group && row.value(0).toInt() != m_group->GROUP_NUMBNER)
        emit OnAddInfoToList(row);
}

void COrvoTimeGroup::ClearCopyTimeGroupInfo()
{
    emit OnClearTaskToList();
}

void COrvoTimeGroup::OnBtnClickClose()
{
    m_group.reset();
    close();
}

void COrvoTimeGroup::OnClickNext(QString) {}

void COrvoTimeGroup::OnCopyTimeZone(QString strTimeGroupNo)
{
    if (!m_group)
        return;
    const int nSourceNo = strTimeGroupNo.toInt();
    if (nSourceNo == m_group->GROUP_NUMBNER)
        return;
    const TIME_GROUP* pSource = m_pMain->FindTimeGroup(nSourceNo);
    if (!pSource)
        return;
    // Only the form changes; the group takes the copy when the operator presses OK.
    emit SetData(FormOf(1, m_group->GROUP_NAME, *pSource));
}

void COrvoTimeGroup::OnBtnClickOK(QVariantList qListTimeGroup)
{
    if (!m_group)
        return;
    if (qListTimeGroup.value(1).toString().trimmed().isEmpty()) {
        ShowError(Tr("name is not null"));
        return;
    }

    // Every section is checked before anything is taken: a time such as 25:70
    // would reach the controllers as hour 25.
    int nCheck = kHeaderItems;
    for (const TIME_GROUP_DAY& day : m_group->days) {
        ++nCheck;  // the day flag
        for (int nSection = 1; nSection <= 4; ++nSection, nCheck += 4) {
            const int nStart = ClockText::Minutes(qListTimeGroup.value(nCheck), qListTimeGroup.value(nCheck + 1));
            const int nEnd = ClockText::Minutes(qListTimeGroup.value(nCheck + 2), qListTimeGroup.value(nCheck + 3));
            if (!ClockText::InOrder(nStart, nEnd)) {
                ShowError(ClockText::Refusal(ClockText::SectionPlace(day.WEEEK_INDEX, nSection)));
                return;
            }
        }
    }

    TIME_GROUP group = *m_group;
    group.GROUP_NAME = qListTimeGroup.value(1).toString();
    group.REPEAT_TYPE = qListTimeGroup.value(2).toInt();
    group.MEMO = qListTimeGroup.value(3).toString();
    int nItem = kHeaderItems;
    for (TIME_GROUP_DAY& day : group.days) {
        day.DAY_ENABLE = qListTimeGroup.value(nItem++).toString() == QLatin1String("1") ? 1 : 0;
        for (QString TIME_GROUP_DAY::*pTime : SectionTimes()) {
            day.*pTime = ClockText::Join(qListTimeGroup.value(nItem), qListTimeGroup.value(nItem + 1));
            nItem += 2;
        }
    }

    // A group the database did not take stays out of the cache and off the
    // controllers; the form stays open as the operator left it. The slot is
    // the database's to decide: a new group takes the slot free now, which
    // another operator may have taken since the form opened.
    // A new group's default name kept as it was shown names the slot free
    // when the form opened: it is made again from the slot the store takes.
    std::function<QString(int)> nameOfSlot;
    if (!m_bEdit && group.GROUP_NAME == DefaultGroupName(m_group->GROUP_NUMBNER))
        nameOfSlot = DefaultGroupName;
    CDataBase* pDb = CDataBase::GetInstance();
    switch (pDb->SaveEditedTimeGroup(&group, !m_bEdit, nameOfSlot)) {
    case CDataBase::SlotStore::Stored:
        break;
    case CDataBase::SlotStore::Overtaken: {
        // Another operator freed, gave again or changed the slot since the
        // group was read: the list shows the slot as it is now.
        const QString strWhy = pDb->GetLastError();
        m_pMain->ReloadTimeGroupRecord(group.GROUP_NUMBNER);
        ShowError(strWhy);
        return;
    }
    case CDataBase::SlotStore::Full:
        ShowError(Tr("TimeZone limit exceeded"));
        return;
    case CDataBase::SlotStore::Failed:
        ShowError(Tr("DB OPERATOR error:") + pDb->GetLastError());
        return;
    }
    if (m_bEdit)
        m_pMain->ModifyTimeGroupRecord(group);
    else
        m_pMain->AddTimeGroupRecord(group, true);
    m_pMain->ClearOperDevices();
    m_pMain->StartUploadTimeGroups();
    m_group.reset();
    close();
}

void COrvoTimeGroup::hideEvent(QHideEvent* pEvent)
{
    // The next opening's form is shown only once its group has arrived. A hide
    // by the window system (a minimise) keeps the form: the operator comes back
    // to what was typed.
    if (!pEvent->spontaneous())
        ExcuteScript(QStringLiteral("formWaits"));
    PageDialog::hideEvent(pEvent);
}

void COrvoTimeGroup::ShowError(const QString& strText)
{
    m_pPrompts->ShowMessage(this, Tr("error"), strText, MESSAGEBOX_ALARM);
}

#include "COrvoTimeGroup.moc"
