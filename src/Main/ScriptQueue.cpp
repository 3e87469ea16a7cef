/*
 * Holds script calls in order until they are taken, and keeps the queue short. A new call replaces
 * a waiting one with the same key, swipe lines over the limit push out the oldest, and all waiting
 * lines leave together as one call. The key index and the swipe list hold iterators into the
 * entries, so these must stay valid while other entries come and go. Insert and Erase keep the
 * index and the line count in step with the entries.
 */
#include "ScriptQueue.h"

namespace {

// The first argument of changeDoorIcon for a door whose new state was reported
// (a live event or a control result that succeeded); other calls carry a
// failure text the operator is to read.
constexpr int kDoorIconReported = 3;

// A line's category (its fourth argument) for an alarm and for an offline
// controller.
constexpr int kCategoryAlarm = 1;
constexpr int kCategoryOffline = 2;

}  // namespace

const char* const ScriptQueue::kLineFunction = "OnAddCheckDoorInfoToList";
const char* const ScriptQueue::kLinesFunction = "AddCheckDoorInfoLines";

ScriptQueue::Entry ScriptQueue::Classify(const Call& call)
{
    Entry entry;
    entry.call = call;
    const QString& fn = call.strFunction;
    if (fn == QLatin1String(kLineFunction)) {
        entry.bLine = true;
        // A line with fewer than four arguments gives 0 here and so is plain.
        const int nCategory = call.args.value(3).toInt();
        entry.line = nCategory == kCategoryAlarm || nCategory == kCategoryOffline ? Line::Alert : Line::Plain;
    } else if ((fn == QLatin1String("changeDoorIcon") && call.args.value(0).toInt() == kDoorIconReported)
               || fn == QLatin1String("changeDoorSatatusIcon2")) {
        // Both functions share the door's key, so the later call of either replaces the earlier.
        // The prefixes keep a door and a controller with the same number apart.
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

// Leaves m_swipeLines alone: the caller must drop the iterator there, as MakeRoom and takeLines
// do. The index entry goes only if it points at this very call.
void ScriptQueue::Erase(Iterator it)
{
    if (!it->strKey.isEmpty()) {
        const auto keyed = m_keyed.find(it->strKey);
        if (keyed != m_keyed.end() && keyed.value() == it)
            m_keyed.erase(keyed);
    }
    if (it->bLine)
        --m_nLines;
    m_entries.erase(it);
}

void ScriptQueue::MakeRoom(const Entry& entry)
{
    // The older call is removed, not updated in place: with "door:5" waiting before another call,
    // a new "door:5" ends up behind that call when appended.
    if (!entry.strKey.isEmpty()) {
        const auto keyed = m_keyed.constFind(entry.strKey);
        if (keyed != m_keyed.cend())
            Erase(keyed.value());
    }
    // Checked before the new line goes in, so no more than kCheckListLines swipe lines wait. Alert
    // and plain lines are not dropped.
    if (entry.bLine && entry.line == Line::Swipe && int(m_swipeLines.size()) >= kCheckListLines) {
        const Iterator oldest = m_swipeLines.front();
        m_swipeLines.pop_front();
        Erase(oldest);
        ++m_nSkipped;
    }
}

void ScriptQueue::Insert(Entry entry, bool bFront)
{
    // Must come before the insert below: the new entry would take over the key in the index, and
    // the older call could no longer be found.
    MakeRoom(entry);
    const Iterator it = bFront ? m_entries.insert(m_entries.begin(), std::move(entry))
                               : m_entries.insert(m_entries.end(), std::move(entry));
    if (!it->strKey.isEmpty())
        m_keyed.insert(it->strKey, it);
    if (it->bLine) {
        ++m_nLines;
        if (it->line == Line::Swipe) {
            if (bFront)
                m_swipeLines.push_front(it);
            else
                m_swipeLines.push_back(it);
        }
    }
}

void ScriptQueue::append(const Call& call)
{
    Insert(Classify(call), false);
}

void ScriptQueue::prepend(const Call& call)
{
    Insert(Classify(call), true);
}

void ScriptQueue::appendLine(const QVariantList& args, Line line)
{
    Entry entry;
    entry.call = {QLatin1String(kLineFunction), args};
    entry.bLine = true;
    entry.line = line;
    Insert(std::move(entry), false);
}

ScriptQueue::Call ScriptQueue::takeLines()
{
    // Collects lines from the whole queue, in order, past the other calls, which stay. Each line
    // gets one more argument at its end, 1 for an alert and 0 otherwise.
    QVariantList lines;
    lines.reserve(m_nLines);
    for (auto it = m_entries.begin(); it != m_entries.end() && m_nLines > 0;) {
        if (!it->bLine) {
            ++it;
            continue;
        }
        QVariantList line = it->call.args;
        line << (it->line == Line::Alert ? 1 : 0);
        lines.append(QVariant(line));
        // Step on first: erasing makes the iterator to that entry invalid.
        const Iterator taken = it++;
        Erase(taken);
    }
    // Its iterators point at entries just erased.
    m_swipeLines.clear();
    const int nSkipped = m_nSkipped;
    m_nSkipped = 0;
    return {QLatin1String(kLinesFunction), {lines, nSkipped}};
}

ScriptQueue::Call ScriptQueue::takeFirst()
{
    // The queue must not be empty: the first entry is read at once.
    const Iterator first = m_entries.begin();
    if (first->bLine)
        return takeLines();
    // Copied out first, as Erase destroys the entry.
    Call call = first->call;
    Erase(first);
    return call;
}

void ScriptQueue::clear()
{
    m_keyed.clear();
    m_swipeLines.clear();
    m_entries.clear();
    m_nLines = 0;
    m_nSkipped = 0;
}
