/*
 * Reads an old .xls workbook by running a separate reader program and parsing the records it
 * writes to its standard output, so a crash on a bad file ends that process and not this one.
 * ReadXlsWorkbook feeds each chunk of output to a RecordParser, which puts the cells into the grid
 * as they complete. The result counts only when the reader exits with kRead and its output closes
 * with an end record. After a failure the grid may still hold cells, which ReadWorkbookFile
 * clears.
 */
#include "XlsReader.h"

#include "CellText.h"
#include "XlsReaderProtocol.h"

#include <QCoreApplication>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QtEndian>

#include <cstring>

namespace {

using namespace XlsReaderProtocol;

const char kOle2Signature[] = "\xD0\xCF\x11\xE0\xA1\xB1\x1A\xE1";
constexpr int kOle2SignatureSize = 8;
const char kReaderProgram[] = "xls-reader";
// A reader that sends nothing for this long is taken to hang on the file.
constexpr int kReaderStallMs = 120'000;
// UTF-8 takes at most this many bytes for one character of a cell.
constexpr int kMaxUtf8BytesPerChar = 4;
// A password-protected .xlsx is an OLE2 file holding this stream instead of a
// workbook.
const char kEncryptedPackage[] = "EncryptedPackage";

// The reader program lies beside the running program (not in the application
// folder that tests may move).
QString ReaderPath()
{
    // applicationDirPath needs an application object; without one the link to the running
    // executable is resolved to find the same folder.
    const QString strDir = QCoreApplication::instance() ? QCoreApplication::applicationDirPath()
                                                        : QFileInfo(QStringLiteral("/proc/self/exe")).canonicalPath();
    return strDir + QLatin1Char('/') + QLatin1String(kReaderProgram);
}

// Searches the raw bytes for the stream name instead of parsing the OLE2 structure. A file that
// cannot be opened or exceeds nMaxBytes counts as not holding it.
bool HoldsEncryptedPackage(const QString& strPath, qint64 nMaxBytes)
{
    QFile file(strPath);
    if (!file.open(QIODevice::ReadOnly) || file.size() > nMaxBytes)
        return false;
    QByteArray name;  // stream names are stored in UTF-16LE
    // Each ASCII letter is followed by a zero byte, so the 16 letters give a pattern of 32 bytes.
    for (const char* p = kEncryptedPackage; *p; ++p)
        name.append(*p).append('\0');
    return file.readAll().contains(name);
}

SheetFault FaultOfExit(int nExit, const QString& strPath, qint64 nMaxBytes)
{
    switch (nExit) {
    case kUnreadable:
        return SheetFault::Unreadable;
    case kNotWorkbook:
        // The whole file is read again for this, but only after the reader has refused it as no
        // workbook.
        return HoldsEncryptedPackage(strPath, nMaxBytes) ? SheetFault::Encrypted : SheetFault::NotWorkbook;
    case kEncrypted:
        return SheetFault::Encrypted;
    case kNoWorksheet:
        return SheetFault::NoWorksheet;
    case kOutOfMemory:
        return SheetFault::TooLarge;
    // An exit code the protocol does not name is treated as a damaged file.
    default:
        return SheetFault::Damaged;
    }
}

// Takes the complete records from the front of the reader's output.
class RecordParser
{
public:
    RecordParser(SheetGrid& grid, QString& strSheetName) : m_grid(grid), m_strSheetName(strSheetName) {}

    // False when the output is not sound or the grid refused a cell.
    bool Feed(const QByteArray& data)
    {
        m_buffer += data;
        qsizetype nAt = 0;
        bool bSound = true;
        while (bSound && !m_bEnded) {
            // A result of 0 ends the loop for two reasons: the record is still incomplete, or it
            // was refused, in which case bSound is false.
            const qsizetype nUsed = TakeRecord(nAt, bSound);
            if (nUsed == 0)
                break;
            nAt += nUsed;
        }
        // Only whole records are removed. The start of an incomplete one stays and is parsed again
        // from its type byte when more data arrives: a text record with 3 bytes of text takes 1 +
        // 6 + 4 + 3 = 14 bytes, so after 10 of them nothing is taken.
        m_buffer.remove(0, nAt);
        return bSound;
    }
    // Bytes left behind the end record make this false, as does a missing end record.
    bool Ended() const { return m_bEnded && m_buffer.isEmpty(); }

private:
    static constexpr qsizetype kPositionBytes = 4 + 2;

    bool Have(qsizetype nAt, qsizetype nBytes) const { return nAt + nBytes <= m_buffer.size(); }
    template <typename T>
    T Read(qsizetype nAt) const
    {
        return qFromLittleEndian<T>(m_buffer.constData() + nAt);
    }

    // The bytes of one complete record at nAt, or 0 when it is not all there yet.
    qsizetype TakeRecord(qsizetype nAt, bool& bSound)
    {
        if (!Have(nAt, 1))
            return 0;
        const quint8 nType = quint8(m_buffer.at(nAt));
        const qsizetype nBody = nAt + 1;
        switch (nType) {
        case kEnd:
            m_bEnded = true;
            return 1;
        case kSheetName: {
            if (!Have(nBody, 4))
                return 0;
            const quint32 nLength = Read<quint32>(nBody);
            // The length is judged before waiting for the text, so an absurd length fails at once
            // instead of filling the buffer.
            if (!LengthFits(nLength, bSound) || !Have(nBody + 4, nLength))
                return 0;
            m_strSheetName = QString::fromUtf8(m_buffer.constData() + nBody + 4, qsizetype(nLength));
            return 1 + 4 + nLength;
        }
        case kInteger:
            if (!Have(nBody, kPositionBytes + 4))
                return 0;
            bSound = Put(nBody, QString::number(Read<qint32>(nBody + kPositionBytes)));
            return 1 + kPositionBytes + 4;
        case kNumber: {
            if (!Have(nBody, kPositionBytes + 8))
                return 0;
            // Read as an integer first to get the byte order right, then copied bit for bit into
            // the double.
            const quint64 nBits = Read<quint64>(nBody + kPositionBytes);
            double dValue = 0.0;
            std::memcpy(&dValue, &nBits, sizeof dValue);
            bSound = Put(nBody, NumberCellText(dValue));
            return 1 + kPositionBytes + 8;
        }
        case kText: {
            if (!Have(nBody, kPositionBytes + 4))
                return 0;
            const quint32 nLength = Read<quint32>(nBody + kPositionBytes);
            if (!LengthFits(nLength, bSound) || !Have(nBody + kPositionBytes + 4, nLength))
                return 0;
            const char* pText = m_buffer.constData() + nBody + kPositionBytes + 4;
            bSound = Put(nBody, QString::fromUtf8(pText, qsizetype(nLength)));
            return 1 + kPositionBytes + 4 + nLength;
        }
        default:
            m_grid.SetFault(SheetFault::Damaged);
            bSound = false;
            return 0;
        }
    }

    // A text longer than any cell may be is refused before it is all read.
    bool LengthFits(quint32 nLength, bool& bSound)
    {
        // A coarse bound in bytes: with a limit of 1000 characters, 4000 bytes pass and 4001 are
        // refused. The product is formed in 64 bits so that it cannot overflow an int.
        if (qint64(nLength) <= qint64(m_grid.Limits().nMaxCellText) * kMaxUtf8BytesPerChar)
            return true;
        m_grid.SetFault(SheetFault::CellTooLong);
        bSound = false;
        return false;
    }

    // nAt is where the record's position begins: four bytes of row, then two of column. TakeRecord
    // has checked that they are in the buffer.
    bool Put(qsizetype nAt, const QString& strText)
    {
        const quint32 nRow = Read<quint32>(nAt);
        const quint16 nColumn = Read<quint16>(nAt + 4);
        if (nRow >= kMaxRows || nColumn >= kMaxColumns) {
            m_grid.SetFault(SheetFault::Damaged);
            return false;
        }
        // The reader counts from 0 and the grid from 1, so row 0, column 0 goes to cell 1, 1. The
        // range check above also keeps the conversion to int in bounds.
        return m_grid.Put(int(nRow) + 1, int(nColumn) + 1, strText);
    }

    SheetGrid& m_grid;
    QString& m_strSheetName;
    QByteArray m_buffer;
    bool m_bEnded = false;
};

}  // namespace

bool LooksLikeOle2(const QByteArray& head)
{
    return head.startsWith(QByteArray(kOle2Signature, kOle2SignatureSize));
}

SheetFault ReadXlsWorkbook(const QString& strPath, SheetGrid& grid, QString& strSheetName)
{
    QProcess reader;
    // The reader's messages go to this program's error output, which keeps them out of the records
    // on standard output.
    reader.setProcessChannelMode(QProcess::ForwardedErrorChannel);
    reader.start(ReaderPath(), {strPath}, QIODevice::ReadOnly);
    if (!reader.waitForStarted()) {
        qWarning().noquote() << "The .xls reader" << ReaderPath() << "cannot be started:" << reader.errorString();
        return SheetFault::Unreadable;
    }
    RecordParser parser(grid, strSheetName);
    bool bSound = true;
    while (bSound) {
        // The wait also fails when the reader has ended, so only a failure while it still runs is
        // a stall. The time starts anew with each wait, so a long read that keeps sending is not
        // cut off.
        if (!reader.waitForReadyRead(kReaderStallMs) && reader.state() != QProcess::NotRunning) {
            qWarning().noquote() << "The .xls reader stalled on" << strPath;
            bSound = false;
            grid.SetFault(SheetFault::Damaged);
            break;
        }
        const QByteArray data = reader.readAllStandardOutput();
        bSound = parser.Feed(data);
        // Output may still be buffered when the process has ended, so the loop goes on until a
        // read comes back empty.
        if (data.isEmpty() && reader.state() == QProcess::NotRunning)
            break;
    }
    if (!bSound) {
        reader.kill();
        // Waits for the killed process to end, so that the QProcess is not destroyed while it
        // runs.
        reader.waitForFinished();
        // The grid's own fault says more, such as CellTooLong, and goes first.
        return grid.Fault() != SheetFault::None ? grid.Fault() : SheetFault::Damaged;
    }
    reader.waitForFinished();
    // Checked before the exit code, which means nothing after a crash.
    if (reader.exitStatus() != QProcess::NormalExit)
        return SheetFault::Damaged;  // the library crashed on the file
    if (reader.exitCode() != kRead)
        return FaultOfExit(reader.exitCode(), strPath, grid.Limits().nMaxSourceBytes);
    // A good exit code alone is not enough: output that was cut short must not pass as a whole
    // sheet.
    return parser.Ended() ? SheetFault::None : SheetFault::Damaged;
}
