#include "CModeTimeGroup.h"

#include "CDevOpenMode.h"
#include "DeferToDialog.h"
#include "PageBridge.h"
#include "PageHost.h"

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

CModeTimeGroup::CModeTimeGroup(CDevOpenMode* pParent, PageHost* pHost)
    : PageDialog(pParent, {QStringLiteral("ModeTimeZone.html"), QSize(664, 400), QSize(650, 400)}, pHost),
      m_pOpenMode(pParent)
{
    setBridge(new ModeTimeZoneBridge(this));
}

QVariantList CModeTimeGroup::SectionList(const CFG_ACCESS_EVENT_INFO& info)
{
    QVariantList list{0, QStringLiteral("1"), QString(), QString()};
    for (int nRow : kRowOfDay) {
        const controllerlib::DoorTimeSection* sections = info.time_sections[nRow];
        QString strMethods;
        for (int s = 0; s < kSections; ++s)
            strMethods += TwoDigits(sections[s].openMethod <= 0 ? kDefaultMethod : sections[s].openMethod);
        list << strMethods;
        for (int s = 0; s < kSections; ++s)
            list << TwoDigits(sections[s].beginHour) << TwoDigits(sections[s].beginMinute)
                 << TwoDigits(sections[s].endHour) << TwoDigits(sections[s].endMinute);
    }
    return list;
}

void CModeTimeGroup::ReadSectionList(const QVariantList& list, CFG_ACCESS_EVENT_INFO* pInfo)
{
    int nAt = kHeader;
    for (int nRow : kRowOfDay) {
        controllerlib::DoorTimeSection* sections = pInfo->time_sections[nRow];
        // Section s takes the last two characters of the first 2(s+1): a short
        // text repeats its last code.
        const QString strMethods = list.value(nAt).toString();
        for (int s = 0; s < kSections; ++s)
            sections[s].openMethod = strMethods.left(2 * (s + 1)).right(2).toInt();
        for (int s = 0; s < kSections; ++s) {
            const int nBase = nAt + 1 + 4 * s;
            sections[s].beginHour = list.value(nBase).toInt();
            sections[s].beginMinute = list.value(nBase + 1).toInt();
            sections[s].endHour = list.value(nBase + 2).toInt();
            sections[s].endMinute = list.value(nBase + 3).toInt();
        }
        nAt += kDayEntries;
    }
}

void CModeTimeGroup::OpenModeTimeGroup(CFG_ACCESS_EVENT_INFO info)
{
    m_info = info;
    host()->emitRow(QStringLiteral("SetData"), SectionList(m_info));
}

void CModeTimeGroup::OnBtnClickOK(QVariantList qListTimeGroup)
{
    ReadSectionList(qListTimeGroup, &m_info);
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
