/*
 * Turns the time sections of an access-control record into the flat list the page works with, and
 * back. OpenModeTimeGroup keeps the record in m_info and sends its list; the page's OK returns
 * through the bridge to OnBtnClickOK, where ReadSectionList checks the times and fills m_info. The
 * finished record then goes to the open-mode dialog. Both directions must agree on the entry order
 * and on kRowOfDay.
 */
#include "CModeTimeGroup.h"

#include "CDevOpenMode.h"
#include "ClockText.h"
#include "DeferToDialog.h"
#include "Language.h"
#include "PageBridge.h"
#include "PageHost.h"
#include "Prompts.h"

#include <QPointer>

namespace {

constexpr int kHeader = 4;
constexpr int kDayEntries = 17;
constexpr int kDays = 7;
constexpr int kSections = 4;
// The controller's rows run from Sunday; the page's days from Monday.
constexpr int kRowOfDay[kDays] = {1, 2, 3, 4, 5, 6, 0};
// A section without a method opens as the controller's default does.
constexpr int kDefaultMethod = 8;

// The last two digits of the unsigned value, zero-padded: 7 is "07".
QString TwoDigits(int32_t nValue)
{
    // The padding is cut off again by right(2): 7 becomes "007" and then "07", 12 becomes "0012"
    // and then "12". A value above 99 keeps just its last two digits.
    return (QStringLiteral("00") + QString::number(static_cast<uint32_t>(nValue))).right(2);
}

class ModeTimeZoneBridge : public PageBridge
{
    Q_OBJECT

public:
    explicit ModeTimeZoneBridge(CModeTimeGroup* pDialog) : PageBridge(pDialog), m_pZone(pDialog) {}

public slots:
    void OnBtnClickOK(QVariantList qListTimeGroup)
    {
        DeferToDialog(this, m_pZone, [=](CModeTimeGroup* p) { p->OnBtnClickOK(qListTimeGroup); });
    }
    void OnCopyTimeZone(QString) {}
    void OnClickNext(QString) {}

private:
    QPointer<CModeTimeGroup> m_pZone;
};

}  // namespace

CModeTimeGroup::CModeTimeGroup(CDevOpenMode* pParent, Prompts* pPrompts, PageHost* pHost)
    : PageDialog(pParent, {QStringLiteral("ModeTimeZone.html"), QSize(664, 400), QSize(650, 400)}, pHost),
      m_pOpenMode(pParent), m_pPrompts(pPrompts)
{
    setBridge(new ModeTimeZoneBridge(this));
}

QVariantList CModeTimeGroup::SectionList(const CFG_ACCESS_EVENT_INFO& info)
{
    QVariantList list{0, QStringLiteral("1"), QString(), QString()};
    for (int nRow : kRowOfDay) {
        const controllerlib::DoorTimeSection* sections = info.time_sections[nRow];
        QString strMethods;
        // Two digits per section give a text of eight characters, which ReadSectionList cuts by
        // position: methods 1, 0, 3, 8 become "01080308".
        for (int s = 0; s < kSections; ++s)
            strMethods += TwoDigits(sections[s].openMethod <= 0 ? kDefaultMethod : sections[s].openMethod);
        list << strMethods;
        for (int s = 0; s < kSections; ++s)
            list << TwoDigits(sections[s].beginHour) << TwoDigits(sections[s].beginMinute)
                 << TwoDigits(sections[s].endHour) << TwoDigits(sections[s].endMinute);
    }
    return list;
}

QString CModeTimeGroup::ReadSectionList(const QVariantList& list, CFG_ACCESS_EVENT_INFO* pInfo)
{
    // Works on a copy, so that a refusal on Friday does not leave Monday to Thursday already
    // changed in the caller's record.
    CFG_ACCESS_EVENT_INFO info = *pInfo;
    int nAt = kHeader;
    for (int nDay = 0; nDay < kDays; ++nDay) {
        controllerlib::DoorTimeSection* sections = info.time_sections[kRowOfDay[nDay]];
        // Section s takes the last two characters of the first 2(s+1): a short
        // text repeats its last code.
        const QString strMethods = list.value(nAt).toString();
        for (int s = 0; s < kSections; ++s)
            sections[s].openMethod = strMethods.left(2 * (s + 1)).right(2).toInt();
        for (int s = 0; s < kSections; ++s) {
            // Entry nAt holds the methods, so the times start one later, four per section:
            // Wednesday starts at 4 + 2 * 17 = 38 and its third section at 38 + 1 + 8 = 47.
            const int nBase = nAt + 1 + 4 * s;
            // Checked here and not only by the page: a begin hour of 25 would
            // reach the controller as it is.
            const int nBegin = ClockText::Minutes(list.value(nBase), list.value(nBase + 1));
            const int nEnd = ClockText::Minutes(list.value(nBase + 2), list.value(nBase + 3));
            if (!ClockText::InOrder(nBegin, nEnd))
                return ClockText::Refusal(ClockText::SectionPlace(nDay + 1, s + 1));
            // The minutes of the day are split back into clock fields: 825 gives hour 13 and
            // minute 45.
            sections[s].beginHour = nBegin / 60;
            sections[s].beginMinute = nBegin % 60;
            sections[s].endHour = nEnd / 60;
            sections[s].endMinute = nEnd % 60;
        }
        nAt += kDayEntries;
    }
    *pInfo = info;
    return QString();
}

void CModeTimeGroup::OpenModeTimeGroup(CFG_ACCESS_EVENT_INFO info)
{
    m_info = info;
    host()->emitRow(QStringLiteral("SetData"), SectionList(m_info));
}

void CModeTimeGroup::OnBtnClickOK(QVariantList qListTimeGroup)
{
    const QString strRefused = ReadSectionList(qListTimeGroup, &m_info);
    if (!strRefused.isEmpty()) {
        // The sections stay open as the operator left them.
        m_pPrompts->ShowMessage(this, TranslateToQString("error"), strRefused, 0);
        return;
    }
    // Must come before the reset below, or the open-mode dialog would get an empty record.
    m_pOpenMode->SetAccessControlRecord(m_info);
    m_info = CFG_ACCESS_EVENT_INFO{};
    close();
}

void CModeTimeGroup::OnBtnClickClose()
{
    m_info = CFG_ACCESS_EVENT_INFO{};
    close();
}

void CModeTimeGroup::OnCopyTimeZone(QString) {}

void CModeTimeGroup::OnClickNext(QString) {}

#include "CModeTimeGroup.moc"
