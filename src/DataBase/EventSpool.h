#pragma once

// The live-event spool: events that could not reach the database while its
// server was away, kept as values (one JSON object per line, after a header
// line) in an owner-only file DATA/LiveEvents.spool beside the executable, so
// that they are sent again in order when the server answers, also after a
// restart of the client. Used by the event recorder's thread only.

#include "DeviceRecords.h"

#include <QString>

#include <cstdio>
#include <vector>

struct SpooledEvent
{
    bool bAlarm = false;         // an alarm (ACM_ALARMLOG), else a door record (ACM_RECORD)
    ACCESS_CARDEVENT event;
};

class EventSpool
{
public:
    // strPath: the spool file; empty = DATA/LiveEvents.spool beside the executable.
    explicit EventSpool(const QString& strPath = QString());
    ~EventSpool();

    EventSpool(const EventSpool&) = delete;
    EventSpool& operator=(const EventSpool&) = delete;

    static QString DefaultPath();
    QString Path() const { return m_strPath; }

    // Events in the file (counted once when the spool is opened, then kept).
    qint64 Count() const { return m_nCount; }
    bool IsEmpty() const { return m_nCount == 0; }

    // Appends at the end and makes it durable; false with *pError when the file
    // cannot be written (the events are then not in it).
    bool Append(const std::vector<SpooledEvent>& events, QString* pError);

    // Reading from the front: up to nMax events after those read so far. A line
    // that cannot be read back (cut by a crash while it was written) is skipped
    // and counted in *pUnreadable.
    std::vector<SpooledEvent> ReadNext(int nMax, int* pUnreadable);
    // The first nDone events of the last read are stored: the file keeps the
    // rest of that read and everything after it (emptied when nothing is left).
    bool Keep(size_t nDone, QString* pError);

    static QByteArray ToLine(const SpooledEvent& event);
    static bool FromLine(const QByteArray& line, SpooledEvent* pEvent);

private:
    bool EnsureOpenForReading();
    void CloseReader();
    void CountLines();

    QString m_strPath;
    qint64 m_nCount = 0;
    // The reader's state between ReadNext and Keep.
    FILE* m_pReader = nullptr;
    std::vector<QByteArray> m_lastLines;
};
