#pragma once

#include <QHash>
#include <QString>
#include <QVariantList>

#include <deque>
#include <list>

// The page calls that wait for a tick of the main window's script queue, first
// in, first out, with a way to put one in front.
//
// Live events can arrive by the thousand a second while a tick runs a dozen
// calls, so the lines of the monitoring list travel apart from the other calls:
//   - every line waiting goes to the page in one call ("AddCheckDoorInfoLines"),
//     in the order the lines were queued, and the window's tick sends them
//     before the other calls;
//   - only swipe lines are thinned: of those no more wait than the list shows,
//     the oldest going first, and the next batch tells the page how many were
//     skipped (their events are stored all the same). Alarm, offline and
//     question lines, and the lines of the window's own operations, are never
//     dropped;
//   - a door's icon call, the refresh of a controller's door icons and the
//     listening notice replace the call of the same door or controller that
//     still waits: it leaves its place and the latest goes to the tail, so the
//     page ends in the latest state and in the order the states came.
class ScriptQueue
{
public:
    struct Call
    {
        QString strFunction;
        QVariantList args;
    };

    // What a line of the monitoring list is to the queue and to the page.
    enum class Line
    {
        Plain,  // a result of the window's own operations: always shown
        Swipe,  // an opening at a door: may be thinned under a flood
        Alert,  // an alarm, an offline controller, a question to the operator:
                // always shown, and the list keeps it until the operator clears it
    };

    // Swipe lines the monitoring list of the main page shows.
    static constexpr int kCheckListLines = 200;
    // The page function of a single line, and that of a tick's lines. A line of
    // the batch is the single line's arguments with its alert flag (0 or 1) after them.
    static const char* const kLineFunction;
    static const char* const kLinesFunction;

    void append(const Call& call);
    void prepend(const Call& call);
    // A line of the monitoring list (the arguments of kLineFunction) at the tail.
    void appendLine(const QVariantList& args, Line line);
    // The first call; when it is a line, every waiting line in one call.
    Call takeFirst();
    bool hasLines() const { return m_nLines > 0; }
    int lineCount() const { return m_nLines; }
    // Every waiting line in one call, the other calls left in their places.
    Call takeLines();
    // The first call is a state that a later call of its door or controller
    // replaces (a door's icon, a controller's door icons, the listening notice).
    bool firstIsState() const { return !m_entries.empty() && !m_entries.front().strKey.isEmpty(); }
    bool isEmpty() const { return m_entries.empty(); }
    int size() const { return int(m_entries.size()); }
    void clear();

private:
    struct Entry
    {
        Call call;
        QString strKey;  // calls of one key replace each other; empty: none
        bool bLine = false;
        Line line = Line::Plain;
    };
    using Iterator = std::list<Entry>::iterator;

    static Entry Classify(const Call& call);
    // Makes room for a new entry: drops the waiting call it replaces, and the
    // oldest swipe line when the swipe lines would be too many.
    void MakeRoom(const Entry& entry);
    void Erase(Iterator it);
    void Insert(Entry entry, bool bFront);

    std::list<Entry> m_entries;
    QHash<QString, Iterator> m_keyed;
    std::deque<Iterator> m_swipeLines;  // in queue order
    int m_nLines = 0;
    // Swipe lines dropped since the last batch went to the page.
    int m_nSkipped = 0;
};
