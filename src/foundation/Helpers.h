#pragma once

// Text, number and address helpers shared by the database, reader and device code.

#include <QString>
#include <QStringList>

#include <cstddef>
#include <string>

// --- Card numbers ---------------------------------------------------------
// The client stores card numbers in decimal; some installations print them in
// hexadecimal. The display type: 1 and 4 as stored, 2 hexadecimal with the byte
// order reversed, 3 hexadecimal.

void SetShowCardType(int nType, int nCount);

// Converts a decimal card number by the display type. Returns false when a
// converting type meets an input that is not a decimal number; out then holds what the conversion gives for it
// (00000000 under types 2 and 3), so a caller that stores the result can refuse it
// rather than let two different cards end up with one number.
bool FormatCardNumber(const QString& in, QString& out);

// The reverse of FormatCardNumber: hexadecimal back to ten decimal digits.
// Returns false when the input is not hexadecimal.
bool ParseCardNumber(const QString& in, QString& out);

// A card number the operator types, a reader reports or a file names, as the
// controllers hold it: 8 hexadecimal digits, in upper case (the one form
// stored and shown; "a1b2c3d4" and "A1B2C3D4" are one card). Blanks around it are dropped; a
// shorter number is padded with "0" on the left; a longer one is taken only
// when every digit before its last 8 is "0" (nothing of the card is lost). An
// empty text stays empty. Anything else (another character, a longer number)
// is refused: false, out empty. Numbers converted from a customer's decimal
// card numbers (FormatCardNumber) already have 8 digits.
bool NormaliseCardNumber(const QString& in, QString& out);
// The operator's text for a card number NormaliseCardNumber refused, naming it.
QString CardNumberRefusal(const QString& strCard);
// The form two card numbers are compared in, wherever they came from (the
// person dialog, a controller, a reader, a file, the customer's database):
// what NormaliseCardNumber makes of it, and a number it refuses (a customer's
// longer number, a list of cards) trimmed in upper case. Cards stored by
// older versions in lower case or without their leading zeros match.
QString CardNumberKey(const QString& strCard);
// The keys of every card of a person's card list ("11, 22"), each once, in
// their order; two persons share a card when their lists share a key.
QStringList CardNumberKeys(const QString& strCards);
// Whether a card list ("11, 22", or one card) holds the card key strKey; an
// empty key is no card.
bool CardsHoldKey(const QString& strCards, const QString& strKey);
// The card list strCards with the card of key strKey, where the list holds it,
// replaced by strNew; a list without it becomes strNew alone.
QString ReplaceCardInList(const QString& strCards, const QString& strKey, const QString& strNew);
// A card number taken from a customer's database: kept as the customer writes
// it (a longer decimal number stays whole), trimmed, in upper case.
QString CustomerCardNumber(const QString& strCard);

// --- Files named after a person -----------------------------------------------

// A person code as a file name (photos, fingerprint images): letters, digits,
// '-', '_', ' ' and '.' (not first) stay, so ordinary codes keep their names;
// anything else, '%' included, becomes %XX of its UTF-8 bytes. No result holds a
// path separator or is "." or "..", so no code leads out of its folder, and two
// codes never share a file.
QString PersonFileName(const QString& strCode);

// --- Hexadecimal byte strings ---------------------------------------------

// Two upper-case hexadecimal digits per byte, no separators.
QString BytesToHexString(const char* pData, int nLength);

// Parses pairs of digits from the left into out (an odd-length text gets a leading
// "0"; an invalid pair gives 0). Writes hex.length()/2 bytes (rounded up), no
// terminator, and returns that count; a text whose bytes do not fit the nOutSize
// bytes of out is refused with -1 and nothing is written.
int HexStringToBytes(const QString& hex, unsigned char* out, int nOutSize);

// --- C strings ------------------------------------------------------------

// Removes leading and trailing blanks (' ' only); returns s.
std::string& TrimSpaces(std::string& s);

// Zero-fills size bytes of dst, then copies src, cut to fit. Returns 0, or
// -1 when src was cut or an argument is unusable.
int SafeStrCopy(char* dst, int nSize, const char* src);

// The first occurrence of pattern in text, or null.
const char* FindSubString(const char* text, const char* pattern);

// Writes the 8-bit code of each character of text into out, without terminator,
// at most nSize bytes.
void QStringToAscii(const QString& text, char* out, int nSize);

// Each character's 8-bit code combined by exclusive or with every character of
// the key in turn; an empty key returns text unchanged.
QString XorWithKey(const QString& text, const QString& key);

// --- IPv4 addresses ---------------------------------------------------------

// Fills count slots of 64 bytes with consecutive addresses from start. Never
// writes past nOutSize bytes: slots that do not fit are not written. Returns 1.
int MakeIpRange(const char* pStart, int nCount, char* out, size_t nOutSize);

// "a.b.c.d" to (a << 24) | (b << 16) | (c << 8) | d. False, and 0, for a text
// that is not exactly four decimal parts of 0 to 255 joined by dots, or that
// has a part with a leading zero: the controller session's rule.
bool IpTextToNumber(int& nOut, const std::string& address);
// True when the two texts name one address ("10.0.0.1" and "010.000.0.1" do).
// Texts that are no address are compared as texts.
bool SameIpAddress(const QString& strA, const QString& strB);
// The reverse; 0 gives an empty text and false.
bool IpNumberToText(std::string& out, unsigned int n);

// Runs the system's ping with an argument list (no shell); true when it exits 0.
bool PingHost(const QString& strHost, int nCount, int nInterval, int nTimeout);

// --- Files and diagnostics --------------------------------------------------

// Creates every missing folder of path up to its last "/". Returns 0 when the
// path exists or the last creation succeeded, -1 when a creation failed or none was made.
int MakeDirPath(const std::wstring& path);

// " failed with error %d: %s" with the thread's last system error.
QString GetLastErrorText();

// Writes a wide text to the debug output.
void DebugPrintWide(const wchar_t* text);
