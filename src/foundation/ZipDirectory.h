#pragma once

// The table of contents of a zip archive (.xlsx and .ods workbooks are zip
// archives), read from its central directory before the workbook library sees
// the file. The library reserves memory for each member by the size the
// archive claims for it, so those sizes are checked here first.

#include "SheetGrid.h"

#include <QByteArrayList>
#include <QString>

// Starts with the signature of a zip archive's first member.
bool LooksLikeZip(const QByteArray& head);

// Reads the member names of the archive at strPath into names. Fails with
// Damaged for an archive without a sound central directory (one cut short, for
// example), Encrypted when a member is encrypted, TooLarge when a member claims
// more than nMaxMemberBytes unpacked, Unreadable when the file cannot be read.
SheetFault ReadZipDirectory(const QString& strPath, qint64 nMaxMemberBytes, QByteArrayList& names);
