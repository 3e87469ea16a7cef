#include "ScriptQueue.h"

namespace {

// The first argument of changeDoorIcon for a door whose new state was reported
// (a live event or a control result that succeeded); other calls carry a
// failure text the operator is to read.
constexpr int kDoorIconReported = 3;

}  // namespace

ScriptQueue::Entry ScriptQueue::Classify(const Call& call)
{
    Entry entry;
    entry.call = call;
    const QString& fn = call.strFunction;
    if (fn == QLatin1String("OnAddCheckDoorInfoToList")) {
        entry.bCheckLine = true;
    } else if ((fn == QLatin1String("changeDoorIcon") && call.args.value(0).toInt() == kDoorIconReported)
               || fn == QLatin1String("changeDoorSatatusIcon2")) {
        entry.strKey = QStringLiteral("door:") + call.args.value(1).toString();
    } else if (fn == QLatin1String("UpdatedoorIcon")) {
        entry.strKey = QStringLiteral("doors:") + call.args.value(0).toString();
    } else if (fn == QLatin1String("changeTotalDoorIcon")) {
        entry.strKey = QStringLiteral("controller:") + call.args.value(0).toString();
    } else if (fn == QLatin1String("UpdateRealmonitorText")) {
        entry.strKey = fn;
    }
    return entry;
}

void ScriptQueue::Erase(Iterator it)
{
    if (!it->strKey.isEmpty()) {
        const auto keyed = m_keyed.find(it->strKey);
        if (keyed != m_keyed.end() && keyed.value() == it)
            m_keyed.erase(keyed);
    }
    if (it->bCheckLine) {
        for (auto line = m_checkLines.begin(); line != m_checkLines.end(); ++line) {
            if (*line == it) {
                m_checkLines.erase(line);
                break;
            }
        }
    }
    m_entries.erase(it);
}

void ScriptQueue::MakeRoom(const Entry& entry)
{
    if (!entry.strKey.isEmpty()) {
        const auto keyed = m_keyed.constFind(entry.strKey);
        if (keyed != m_keyed.cend())
            Erase(keyed.value());
    }
    if (entry.bCheckLine && int(m_checkLines.size()) >= kCheckListLines) {
        // The oldest waiting line is the front of the list of lines.
        const Iterator oldest = m_checkLines.front();
        m_checkLines.pop_front();
        m_entries.erase(oldest);
    }
}

void ScriptQueue::Track(Iterator it, bool bFront)
{
    if (!it->strKey.isEmpty())
        m_keyed.insert(it->strKey, it);
    if (it->bCheckLine) {
        if (bFront)
            m_checkLines.push_front(it);
        else
            m_checkLines.push_back(it);
    }
}

void ScriptQueue::append(const Call& call)
{
    Entry entry = Classify(call);
    MakeRoom(entry);
    m_entries.push_back(std::move(entry));
    Track(std::prev(m_entries.end()), false);
}

void ScriptQueue::prepend(const Call& call)
{
    Entry entry = Classify(call);
    MakeRoom(entry);
    m_entries.push_front(std::move(entry));
    Track(m_entries.begin(), true);
}

ScriptQueue::Call ScriptQueue::takeFirst()
{
    const Iterator first = m_entries.begin();
    Call call = first->call;
    // A check line at the head is the first of the lines as well.
    if (first->bCheckLine && !m_checkLines.empty() && m_checkLines.front() == first) {
        m_checkLines.pop_front();
        first->bCheckLine = false;
    }
    Erase(first);
    return call;
}

void ScriptQueue::clear()
{
    m_keyed.clear();
    m_checkLines.clear();
    m_entries.clear();
}
