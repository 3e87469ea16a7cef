#pragma once

// A right download of one controller as the database knows it while it runs
// (CDataBase::BeginRightDownload, right_downloads.cpp): what it is about to
// write is noted before the first card goes out, so that it can be checked
// against the persons at its end, also when the client that ran it ended
// before (killed, power lost).

#include <QHash>
#include <QString>
#include <QStringList>

struct RightDownloadNote
{
    // Given by BeginRightDownload; 0 before (or when the note was refused).
    qint64 nDownloadId = 0;
    int nDeviceCode = 0;
    // A full download: the controller's count of full writes stays open
    // (odd) while it may write.
    bool bFull = false;
    // A full download: the controller's count of commits read before the
    // rights were (CDataBase::ReadRightCommits), -1 when not read.
    qint64 nCommitsBase = -1;
    // A full download: every person it writes or removes.
    QStringList writtenOwners;
    // Every person whose card record it writes, with the card list written.
    // At its end: the cards of the persons it could not write (their rows
    // stay pending); a card of them its person no longer holds is queued for
    // removal.
    QHash<QString, QString> writtenCards;
    // At its end: the cards it wrote, kept for their holders or removed that
    // its end could not settle with what the database grants (a refused
    // read or write, a stop), by the person it wrote or dropped them for
    // ("" for the removal queue's own): nothing pending would come back to
    // them, so each is queued, whoever holds it now, and the next download
    // of the controller settles it.
    QHash<QString, QString> unsettledCards;
};
