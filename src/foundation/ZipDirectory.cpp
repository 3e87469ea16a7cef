/*
 * Finds the end record of a zip archive, follows it to the central directory and walks the entries
 * there, collecting the member names. FindDirectory reads the position and size of the directory,
 * from the zip64 records when the short fields cannot hold them. ReadZipDirectory then checks
 * these and each member's claimed sizes against the real file size before they are used. Numbers
 * from the file stay unsigned 64-bit until a range check allows the cast to qint64.
 */
#include "ZipDirectory.h"

#include <QFile>
#include <QtEndian>

#include <algorithm>

namespace {

constexpr quint32 kLocalHeaderSignature = 0x04034b50;
constexpr quint32 kCentralHeaderSignature = 0x02014b50;
constexpr quint32 kEndSignature = 0x06054b50;
constexpr quint32 kZip64EndSignature = 0x06064b50;
constexpr quint32 kZip64LocatorSignature = 0x07064b50;
constexpr quint16 kZip64ExtraId = 0x0001;
constexpr quint16 kEncryptedFlag = 0x0001;
constexpr quint16 kStored = 0;
constexpr quint16 kDeflated = 8;
// Deflate packs at most about 1032 bytes into one: a member claiming more
// unpacked bytes than that is not sound.
constexpr quint64 kMaxDeflateRatio = 1032;
constexpr quint32 kZip64Marker32 = 0xffffffff;
constexpr quint16 kZip64Marker16 = 0xffff;

constexpr int kEndRecordSize = 22;
constexpr int kMaxCommentSize = 0xffff;
constexpr int kZip64LocatorSize = 20;
constexpr int kZip64EndRecordSize = 56;
constexpr int kCentralHeaderSize = 46;

// Little-endian reads that never look past the buffer: a short buffer reads 0.
quint16 U16(const QByteArray& data, qint64 nAt)
{
    if (nAt < 0 || nAt + 2 > data.size())
        return 0;
    return qFromLittleEndian<quint16>(data.constData() + nAt);
}

// The 0 from a short buffer equals none of the signatures, so callers can compare a signature
// without testing first whether the read succeeded.
quint32 U32(const QByteArray& data, qint64 nAt)
{
    if (nAt < 0 || nAt + 4 > data.size())
        return 0;
    return qFromLittleEndian<quint32>(data.constData() + nAt);
}

quint64 U64(const QByteArray& data, qint64 nAt)
{
    if (nAt < 0 || nAt + 8 > data.size())
        return 0;
    return qFromLittleEndian<quint64>(data.constData() + nAt);
}

// Gives the whole range or an empty array, so a caller recognises failure by the size alone.
QByteArray ReadAt(QFile& file, qint64 nOffset, qint64 nLength)
{
    if (nOffset < 0 || nLength < 0 || nOffset + nLength > file.size() || !file.seek(nOffset))
        return QByteArray();
    QByteArray data = file.read(nLength);
    return data.size() == nLength ? data : QByteArray();
}

struct Directory
{
    quint64 nEntries = 0;
    quint64 nOffset = 0;
    quint64 nSize = 0;
};

// The end record sits at the very end, after a comment of up to 64 KiB.
bool FindDirectory(QFile& file, Directory& dir)
{
    const qint64 nTail = std::min<qint64>(file.size(), kEndRecordSize + kMaxCommentSize);
    const qint64 nTailStart = file.size() - nTail;
    const QByteArray tail = ReadAt(file, nTailStart, nTail);
    if (tail.size() < kEndRecordSize)
        return false;
    // Searches backwards from the last place a record fits. The comment length rules out a
    // signature that merely occurs in other data: in a tail of 1000 bytes, a record at 968 with a
    // 10-byte comment matches, since 968 + 22 + 10 = 1000.
    for (qint64 nAt = tail.size() - kEndRecordSize; nAt >= 0; --nAt) {
        if (U32(tail, nAt) != kEndSignature)
            continue;
        if (nAt + kEndRecordSize + U16(tail, nAt + 20) != tail.size())
            continue;  // the comment must reach exactly to the end
        dir.nEntries = U16(tail, nAt + 10);
        dir.nSize = U32(tail, nAt + 12);
        dir.nOffset = U32(tail, nAt + 16);
        const bool bZip64 = dir.nEntries == kZip64Marker16 || dir.nSize == kZip64Marker32
            || dir.nOffset == kZip64Marker32;
        if (!bZip64)
            return true;
        // The zip64 locator lies directly before the end record. nAt counts within the tail, so
        // the tail's start is added; a negative result makes ReadAt return nothing and the
        // signature test fail.
        const qint64 nLocatorAt = nTailStart + nAt - kZip64LocatorSize;
        const QByteArray locator = ReadAt(file, nLocatorAt, kZip64LocatorSize);
        if (U32(locator, 0) != kZip64LocatorSignature)
            return false;
        const quint64 nEndAt = U64(locator, 8);
        // Checked before the cast below, where a huge value would turn negative.
        if (nEndAt > quint64(file.size()))
            return false;
        const QByteArray end = ReadAt(file, qint64(nEndAt), kZip64EndRecordSize);
        if (U32(end, 0) != kZip64EndSignature)
            return false;
        dir.nEntries = U64(end, 32);
        dir.nSize = U64(end, 40);
        dir.nOffset = U64(end, 48);
        return true;
    }
    return false;
}

// The sizes and offset of a member. The zip64 extra field lists only those
// whose 32-bit field holds the marker, in this order.
struct Member
{
    quint64 nUnpacked = 0;
    quint64 nPacked = 0;
    quint64 nOffset = 0;
};

// Walks the extra blocks, each a 2-byte id and a 2-byte length before its data, until the zip64
// one. If only nPacked holds the marker, the first 8 bytes of that block belong to nPacked, not to
// nUnpacked. Returns false when the block is absent or too short, as the real value is then
// unknown.
bool ReadZip64Fields(const QByteArray& extra, Member& member)
{
    for (qint64 nAt = 0; nAt + 4 <= extra.size();) {
        const quint16 nId = U16(extra, nAt);
        const quint16 nLength = U16(extra, nAt + 2);
        if (nId != kZip64ExtraId) {
            nAt += 4 + nLength;
            continue;
        }
        qint64 nField = nAt + 4;
        const qint64 nEnd = nField + nLength;
        for (quint64* pValue : {&member.nUnpacked, &member.nPacked, &member.nOffset}) {
            if (*pValue != kZip64Marker32)
                continue;
            if (nField + 8 > nEnd)
                return false;
            *pValue = U64(extra, nField);
            nField += 8;
        }
        return true;
    }
    return false;
}

}  // namespace

// An archive without members begins with its end record and so does not match.
bool LooksLikeZip(const QByteArray& head)
{
    return head.size() >= 4 && U32(head, 0) == kLocalHeaderSignature;
}

// After a failure names may hold the members read up to that point.
SheetFault ReadZipDirectory(const QString& strPath, qint64 nMaxMemberBytes, QByteArrayList& names)
{
    names.clear();
    QFile file(strPath);
    if (!file.open(QIODevice::ReadOnly))
        return SheetFault::Unreadable;
    Directory dir;
    if (!FindDirectory(file, dir))
        return SheetFault::Damaged;
    // Comparing with the remaining size avoids a sum that could overflow. Each entry takes at
    // least 46 bytes, so a directory of 100 bytes can hold at most 2 entries, and a larger count
    // is refused before the loop.
    if (dir.nOffset > quint64(file.size()) || dir.nSize > quint64(file.size()) - dir.nOffset
        || dir.nEntries > dir.nSize / kCentralHeaderSize)
        return SheetFault::Damaged;
    const QByteArray central = ReadAt(file, qint64(dir.nOffset), qint64(dir.nSize));
    // The range is known to lie within the file, so a short result means the reading itself
    // failed.
    if (qint64(central.size()) != qint64(dir.nSize))
        return SheetFault::Unreadable;

    qint64 nAt = 0;
    for (quint64 n = 0; n < dir.nEntries; ++n) {
        if (nAt + kCentralHeaderSize > central.size() || U32(central, nAt) != kCentralHeaderSignature)
            return SheetFault::Damaged;
        const quint16 nFlags = U16(central, nAt + 8);
        const quint16 nMethod = U16(central, nAt + 10);
        Member member;
        member.nPacked = U32(central, nAt + 20);
        member.nUnpacked = U32(central, nAt + 24);
        member.nOffset = U32(central, nAt + 42);
        const quint16 nNameLength = U16(central, nAt + 28);
        const quint16 nExtraLength = U16(central, nAt + 30);
        const quint16 nCommentLength = U16(central, nAt + 32);
        const qint64 nNext = nAt + kCentralHeaderSize + nNameLength + nExtraLength + nCommentLength;
        // This one test covers name, extra field and comment, so the mid calls below get their
        // full length.
        if (nNext > central.size())
            return SheetFault::Damaged;
        const bool bZip64 = member.nPacked == kZip64Marker32 || member.nUnpacked == kZip64Marker32
            || member.nOffset == kZip64Marker32;
        if (bZip64 && !ReadZip64Fields(central.mid(nAt + kCentralHeaderSize + nNameLength, nExtraLength), member))
            return SheetFault::Damaged;
        // Tested before the sizes: encryption can make a stored member longer packed than
        // unpacked, which would otherwise be reported as Damaged.
        if (nFlags & kEncryptedFlag)
            return SheetFault::Encrypted;
        // The packed data lies within the file; the library reserves memory
        // for it and for the unpacked data by these sizes.
        if (member.nOffset > quint64(file.size()) || member.nPacked > quint64(file.size()) - member.nOffset)
            return SheetFault::Damaged;
        // Dividing avoids an overflow that multiplying the packed size could cause. Integer
        // division rounds down: with 10 packed bytes, 11351 unpacked pass (11351 / 1032 = 10) and
        // 11352 do not (11).
        if ((nMethod == kStored && member.nUnpacked != member.nPacked)
            || (nMethod == kDeflated && member.nUnpacked / kMaxDeflateRatio > member.nPacked))
            return SheetFault::Damaged;
        if (member.nUnpacked > quint64(nMaxMemberBytes))
            return SheetFault::TooLarge;
        names.append(central.mid(nAt + kCentralHeaderSize, nNameLength));
        nAt = nNext;
    }
    return SheetFault::None;
}
