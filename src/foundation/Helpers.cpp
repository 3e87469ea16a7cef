/*
 * Converts and compares card numbers, hexadecimal text, file names and IPv4 addresses with free
 * functions whose only lasting state is the display setting stored by SetShowCardType.
 * FormatCardNumber and ParseCardNumber read that setting, so it has to be stored before the first
 * conversion; until then type 1 applies. Card comparison runs through one chain: a list is split
 * at commas, NormaliseCardNumber shapes each card, and a card it refuses falls back to
 * CustomerCardNumber. Addresses have two readers, a strict one for storing and a tolerant one for
 * comparing.
 */
#include "Helpers.h"

#include "Language.h"

#include <QDebug>
#include <QDir>
#include <QProcess>

#include <arpa/inet.h>
#include <netinet/in.h>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <cstdio>
#include <cstring>

namespace {

// Set once at start-up on the GUI thread, read by the customer-integration jobs on
// the worker thread.
std::atomic<int> g_nShowCardType{1};
std::atomic<int> g_nShowCardCount{80000};

bool IsDecimal(const QString& text)
{
    // std::all_of is true for an empty range, so without this test an empty text would count as a
    // number.
    if (text.isEmpty())
        return false;
    return std::all_of(text.begin(), text.end(), [](QChar c) { return c >= '0' && c <= '9'; });
}

// Takes pairs from the right, so "12345678" becomes "78563412". The length must be even: with an
// odd one the first character would be lost, which is why ParseCardNumber pads first.
QString ReverseBytePairs(const QString& hex)
{
    QString result;
    for (int i = hex.size() - 2; i >= 0; i -= 2)
        result += hex.mid(i, 2);
    return result;
}

// For width 8, "FF" becomes "000000FF", while a longer text keeps its last 8 characters.
QString LastDigitsPadded(const QString& digits, int nWidth)
{
    if (digits.size() > nWidth)
        return digits.right(nWidth);
    return digits.rightJustified(nWidth, '0');
}

}  // namespace

void SetShowCardType(int nType, int nCount)
{
    g_nShowCardType = nType;
    g_nShowCardCount = nCount;
}

bool FormatCardNumber(const QString& in, QString& out)
{
    // The type is read once, so a change made by another thread cannot mix two types within one
    // conversion.
    const int nType = g_nShowCardType;
    if (nType != 2 && nType != 3) {
        out = in;  // shown as stored: nothing is lost
        return true;
    }
    const bool bDecimal = IsDecimal(in);
    bool bOk = false;
    quint64 nNumber = in.toULongLong(&bOk, 10);
    // Both tests are needed: toULongLong tolerates blanks around the number, which IsDecimal
    // refuses, while bOk catches digits that overflow 64 bits.
    if (!bDecimal || !bOk)
        nNumber = 0;
    QString hex = LastDigitsPadded(QString::number(nNumber, 16).toUpper(), 8);
    // The number 305419896 is 12345678 in hexadecimal: type 3 gives that, type 2 gives 78563412.
    if (nType == 2)
        hex = ReverseBytePairs(hex);
    out = hex;
    return bDecimal && bOk;
}

bool ParseCardNumber(const QString& in, QString& out)
{
    const int nType = g_nShowCardType;
    if (nType != 2 && nType != 3) {
        out = in;
        return true;
    }
    QString hex = in;
    // Pairs must line up from the right before they are reversed: "ABC" becomes "0ABC", and under
    // type 2 then "BC0A".
    if (hex.size() % 2)
        hex.prepend('0');
    if (nType == 2)
        hex = ReverseBytePairs(hex);
    bool bOk = false;
    const quint64 nNumber = hex.toULongLong(&bOk, 16);
    // Under type 2, "78563412" is turned to 12345678 and gives "0305419896". A text that does not
    // parse gives ten zeros together with false.
    out = LastDigitsPadded(QString::number(bOk ? nNumber : 0), 10);
    return bOk;
}

bool NormaliseCardNumber(const QString& in, QString& out)
{
    constexpr int kCardDigits = 8;
    // Cleared before in is read, so in and out must not be the same string.
    out.clear();
    const QString strCard = in.trimmed();
    // An empty text passes this test as well and leaves at the end as empty and true, so callers
    // must check for an empty result themselves.
    const bool bHex = std::all_of(strCard.begin(), strCard.end(), [](QChar c) {
        return (c >= '0' && c <= '9') || (c >= 'a' && c <= 'f') || (c >= 'A' && c <= 'F');
    });
    if (!bHex)
        return false;
    if (strCard.size() > kCardDigits) {
        // The surplus on the left may hold nothing but zeros: "00A1B2C3D4" is cut to "A1B2C3D4",
        // while "1A1B2C3D4" is refused.
        const QString strCut = strCard.left(strCard.size() - kCardDigits);
        if (strCut.count(QLatin1Char('0')) != strCut.size())
            return false;
        out = strCard.right(kCardDigits).toUpper();
        return true;
    }
    out = strCard.isEmpty() ? strCard : strCard.rightJustified(kCardDigits, QLatin1Char('0')).toUpper();
    return true;
}

// Blank input gives an empty key, which CardNumberKeys and CardsHoldKey treat as no card.
QString CardNumberKey(const QString& strCard)
{
    QString strKey;
    if (NormaliseCardNumber(strCard, strKey))
        return strKey;
    return CustomerCardNumber(strCard);
}

QStringList CardNumberKeys(const QString& strCards)
{
    QStringList keys;
    for (const QString& strCard : strCards.split(QLatin1Char(','), Qt::SkipEmptyParts)) {
        // Duplicates are found on the key, not on the spelling: "11, 0011,22" gives "00000011" and
        // "00000022".
        const QString strKey = CardNumberKey(strCard);
        if (!strKey.isEmpty() && !keys.contains(strKey))
            keys << strKey;
    }
    return keys;
}

// strKey must already have the form CardNumberKey returns; a plain "11" would not match the card
// "11", whose key is "00000011".
bool CardsHoldKey(const QString& strCards, const QString& strKey)
{
    if (strKey.isEmpty())
        return false;
    if (!strCards.contains(QLatin1Char(',')))
        return CardNumberKey(strCards) == strKey;
    return CardNumberKeys(strCards).contains(strKey);
}

QString ReplaceCardInList(const QString& strCards, const QString& strKey, const QString& strNew)
{
    QStringList cards;
    bool bReplaced = false;
    for (const QString& strCard : strCards.split(QLatin1Char(','), Qt::SkipEmptyParts)) {
        const QString strTrimmed = strCard.trimmed();
        if (strTrimmed.isEmpty())
            continue;
        // Only the first match is replaced. With key "00000011" and new card "33", the list "11,
        // 22" becomes "33,22"; with an empty strNew the card is dropped and "22" remains.
        if (!bReplaced && !strKey.isEmpty() && CardNumberKey(strTrimmed) == strKey) {
            bReplaced = true;
            if (!strNew.isEmpty())
                cards << strNew;
        } else {
            // The other cards keep their own spelling and lose only the blanks around them.
            cards << strTrimmed;
        }
    }
    return bReplaced ? cards.join(QLatin1Char(',')) : strNew;
}

QString CustomerCardNumber(const QString& strCard)
{
    return strCard.trimmed().toUpper();
}

QString CardNumberRefusal(const QString& strCard)
{
    return TranslateToQString("A card number is at most 8 hexadecimal digits:") + QStringLiteral(" ") + strCard;
}

QString PersonFileName(const QString& strCode)
{
    QString strName;
    // Working on whole code points keeps a character beyond 16 bits in one piece; its surrogate
    // halves could not be turned into UTF-8 separately.
    const QList<uint> codePoints = strCode.toUcs4();
    for (int i = 0; i < codePoints.size(); ++i) {
        const char32_t c = codePoints.at(i);
        // '%' is escaped itself, so a code that already contains "%2F" cannot meet the result of
        // "/". A dot is escaped only in first place: ".." becomes "%2E.".
        const bool bKeep = c != '%'
                           && (QChar::isLetterOrNumber(c) || c == '-' || c == '_' || c == ' ' || (c == '.' && i > 0));
        if (bKeep) {
            strName += QString::fromUcs4(&c, 1);
            continue;
        }
        const QByteArray bytes = QString::fromUcs4(&c, 1).toUtf8();
        // The cast to uchar comes first because a plain char above 0x7F may be negative and would
        // print as more than two digits.
        for (const char byte : bytes)
            strName += QString("%%1").arg(uint(uchar(byte)), 2, 16, QLatin1Char('0')).toUpper();
    }
    return strName;
}

QString BytesToHexString(const char* pData, int nLength)
{
    if (!pData || nLength <= 0)
        return QString();
    return QString::fromLatin1(QByteArray(pData, nLength).toHex().toUpper());
}

int HexStringToBytes(const QString& hex, unsigned char* out, int nOutSize)
{
    QString text = hex;
    if (text.size() % 2)
        text.prepend('0');
    const qsizetype nBytes = text.size() / 2;
    // An empty text needs no buffer, so it returns 0 even when out is null. Checking the size
    // before the loop is what keeps out untouched on a refusal.
    if (nBytes > 0 && (!out || nBytes > nOutSize))
        return -1;
    for (int i = 0; i + 1 < text.size(); i += 2) {
        bool bOk = false;
        const uint nByte = text.mid(i, 2).toUInt(&bOk, 16);
        out[i / 2] = bOk ? static_cast<unsigned char>(nByte) : 0;
    }
    return static_cast<int>(nBytes);
}

std::string& TrimSpaces(std::string& s)
{
    const size_t nFirst = s.find_first_not_of(' ');
    // Covers an empty string and one of blanks only; substr would throw if it were given npos as
    // its start.
    if (nFirst == std::string::npos) {
        s.clear();
        return s;
    }
    const size_t nLast = s.find_last_not_of(' ');
    s = s.substr(nFirst, nLast - nFirst + 1);
    return s;
}

int SafeStrCopy(char* dst, int nSize, const char* src)
{
    if (!dst || nSize <= 0)
        return -1;
    // The zero fill also supplies the terminator, as at most nSize - 1 bytes are copied: "abcdef"
    // into 4 bytes leaves "abc" and returns -1. Since dst is wiped first, src must not lie inside
    // it.
    std::memset(dst, 0, static_cast<size_t>(nSize));
    if (!src)
        return -1;
    const size_t nLength = std::strlen(src);
    const size_t nCopy = std::min(nLength, static_cast<size_t>(nSize - 1));
    std::memcpy(dst, src, nCopy);
    return nCopy == nLength ? 0 : -1;
}

const char* FindSubString(const char* text, const char* pattern)
{
    if (!text || !pattern)
        return nullptr;
    return std::strstr(text, pattern);
}

void QStringToAscii(const QString& text, char* out, int nSize)
{
    const int n = std::min<int>(text.size(), nSize);
    // Only the low byte is kept, so U+0141 is written as 0x41.
    for (int i = 0; i < n; ++i)
        out[i] = static_cast<char>(text.at(i).unicode() & 0xFF);
}

QString XorWithKey(const QString& text, const QString& key)
{
    if (key.isEmpty())
        return text;
    QString result;
    result.reserve(text.size());
    for (QChar c : text) {
        unsigned char nCode = static_cast<unsigned char>(c.unicode() & 0xFF);
        // Applying the same key again restores the text as long as its characters lie below
        // U+0100. With key "12" (0x31, 0x32), "A" (0x41) becomes "B" (0x42).
        for (QChar k : key)
            nCode ^= static_cast<unsigned char>(k.unicode() & 0xFF);
        result += QChar(nCode);
    }
    return result;
}

int MakeIpRange(const char* pStart, int nCount, char* out, size_t nOutSize)
{
    constexpr size_t kSlot = 64;
    if (!pStart || !out || nCount <= 0)
        return 1;
    // Slot i ends at byte (i + 1) * 64, so a buffer of 130 bytes takes two slots.
    const auto slotFits = [&](int i) { return (static_cast<size_t>(i) + 1) * kSlot <= nOutSize; };
    int a = 0, b = 0, c = 0, d = 0;
    std::sscanf(pStart, "%d.%d.%d.%d", &a, &b, &c, &d);
    if (!slotFits(0))
        return 1;
    std::memset(out, 0, kSlot);
    // Fifteen characters are the longest dotted IPv4 text; the zeroed slot terminates it.
    std::strncpy(out, pStart, 15);
    for (int i = 1; i < nCount && slotFits(i); ++i) {
        if (++d > 255) {
            d = 0;
            if (++c > 255) {
                c = 0;
                if (++b > 255) {
                    b = 0;
                    if (++a > 255)
                        return 1;  // past 255.255.255.255: stop early
                }
            }
        }
        char* pSlot = out + static_cast<size_t>(i) * kSlot;
        std::snprintf(pSlot, kSlot, "%d.%d.%d.%d", a, b, c, d);
    }
    return 1;
}

namespace {

// Four decimal parts of 0 to 255 joined by dots, leading zeros read as decimal:
// the addresses stored before the stricter rule still compare as addresses.
bool DottedDecimal(unsigned int& nOut, const std::string& address)
{
    nOut = 0;
    unsigned int nValue = 0;
    int nParts = 0;
    size_t nPos = 0;
    while (nParts < 4) {
        // One to three decimal digits, no sign or blank, at most 255.
        size_t nDigits = 0;
        unsigned int nPart = 0;
        // Stopping after three digits keeps nPart small; in "1234" the "4" is then found where a
        // dot must stand, and the text is refused.
        while (nPos < address.size() && nDigits < 3 && address[nPos] >= '0' && address[nPos] <= '9') {
            nPart = nPart * 10 + static_cast<unsigned int>(address[nPos] - '0');
            ++nPos;
            ++nDigits;
        }
        if (nDigits == 0 || nPart > 255)
            return false;
        nValue = (nValue << 8) | nPart;
        if (++nParts < 4) {
            if (nPos >= address.size() || address[nPos] != '.')
                return false;
            ++nPos;
        }
    }
    if (nPos != address.size())
        return false;  // anything after the fourth part
    nOut = nValue;
    return true;
}

}  // namespace

bool IpTextToNumber(int& nOut, const std::string& address)
{
    // The controller session opens only what inet_pton reads, which refuses a
    // part with a leading zero ("010.0.0.1"): an address it cannot open would
    // be stored and never log in.
    nOut = 0;
    in_addr addr{};
    if (::inet_pton(AF_INET, address.c_str(), &addr) != 1)
        return false;
    nOut = static_cast<int>(ntohl(addr.s_addr));
    return true;
}

bool SameIpAddress(const QString& strA, const QString& strB)
{
    unsigned int nA = 0;
    unsigned int nB = 0;
    if (DottedDecimal(nA, strA.trimmed().toStdString()) && DottedDecimal(nB, strB.trimmed().toStdString()))
        return nA == nB;
    return strA.trimmed() == strB.trimmed();
}

bool IpNumberToText(std::string& out, unsigned int n)
{
    out.clear();
    if (n == 0)
        return false;
    char buffer[16];
    std::snprintf(buffer, sizeof buffer, "%u.%u.%u.%u", (n >> 24) & 0xFF, (n >> 16) & 0xFF, (n >> 8) & 0xFF,
                  n & 0xFF);
    out = buffer;
    return true;
}

bool PingHost(const QString& strHost, int nCount, int nInterval, int nTimeout)
{
    // The host is one argument of the list; one that looks like an option is refused.
    if (strHost.isEmpty() || strHost.startsWith('-'))
        return false;
    const QStringList arguments{"-c", QString::number(nCount), "-i", QString::number(nInterval),
                                "-W", QString::number(nTimeout), strHost};
    // Blocks the calling thread until ping ends. A ping that cannot be started gives a negative
    // code and so counts as no answer.
    return QProcess::execute("ping", arguments) == 0;
}

int MakeDirPath(const std::wstring& path)
{
    DebugPrintWide(path.c_str());
    const QString strPath = QString::fromStdWString(path);
    if (QDir(strPath).exists())
        return 0;
    int nResult = -1;
    // Starts at 1 to pass over the root slash. For "/data/photos/a.jpg" it makes "/data" and
    // "/data/photos"; a last folder is made only when a "/" follows it.
    for (int i = 1; i < strPath.size(); ++i) {
        if (strPath.at(i) != '/')
            continue;
        const QString strPrefix = strPath.left(i);
        if (QDir(strPrefix).exists())
            continue;
        if (!QDir().mkdir(strPrefix))
            return -1;
        nResult = 0;
    }
    return nResult;
}

QString GetLastErrorText()
{
    // Copied before anything else, since the calls below may change errno.
    const int nError = errno;
    char buffer[80] = {0};
    std::snprintf(buffer, sizeof buffer, "%s", std::strerror(nError));
    return QString(" failed with error %1: %2").arg(nError).arg(QString::fromLocal8Bit(buffer));
}

void DebugPrintWide(const wchar_t* text)
{
    if (text)
        qDebug().noquote() << QString::fromWCharArray(text);
}
