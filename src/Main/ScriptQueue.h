#pragma once

#include <QHash>
#include <QString>
#include <QVariantList>

#include <deque>
#include <list>

// The page calls that wait for a tick of the main window's script queue, first
// in, first out, with a way to put one in front.
//
// The queue runs twelve calls a tick while live events can arrive by the
// thousand a second, so it keeps itself bounded instead of falling ever further
// behind:
//   - of the monitoring list's lines no more wait than the list shows; beyond
//     that the oldest waiting line goes (its event is stored all the same);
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

    // Lines the monitoring list of the main page keeps.
    static constexpr int kCheckListLines = 200;

    void append(const Call& call);
    void prepend(const Call& call);
    Call takeFirst();
    bool isEmpty() const { return m_entries.empty(); }
    int size() const { return int(m_entries.size()); }
    void clear();

private:
    struct Entry
    {
        Call call;
        QString strKey;      // calls of one key replace each other; empty: none
        bool bCheckLine = false;
    };
    using Iterator = std::list<Entry>::iterator;

    static Entry Classify(const Call& call);
    // Makes room for a new entry: drops the waiting call it replaces, and the
    // oldest check line when the lines would be too many.
    void MakeRoom(const Entry& entry);
    void Erase(Iterator it);
    void Track(Iterator it, bool bFront);

    std::list<Entry> m_entries;
    QHash<QString, Iterator> m_keyed;
    std::deque<Iterator> m_checkLines;  // in queue order
};
