#pragma once

// How a workbook cell's value reads as text: the way a person sees it in the
// sheet, so that a card number typed as a number comes back as its digits.

#include <QDate>
#include <QString>

// Decimal digits without a trailing ".0" and without an exponent: 12345678
// reads "12345678", 2.5 reads "2.5", 1e20 reads "100000000000000000000".
QString NumberCellText(double dValue);

// "TRUE" or "FALSE", as a spreadsheet shows a logical value.
QString BoolCellText(bool bValue);

// What a number format shows of a date serial number.
enum class DateKind { None, Date, Time, DateTime };

// The kind of a built-in number format id of an .xlsx workbook (the
// locale-dependent ids of East Asian spreadsheets included).
DateKind BuiltInFormatDateKind(int nFormatId);
// The kind of a number format code such as "yyyy-mm-dd hh:mm": text in quotes,
// escaped characters and bracketed colours or locales are not looked at.
DateKind FormatCodeDateKind(const QString& strCode);

// A date serial number (days since origin, the day's fraction as time) as
// "yyyy-MM-dd", "hh:mm:ss" or "yyyy-MM-dd hh:mm:ss" by kind; an empty text when
// the number is no date (negative, or beyond any calendar).
QString SerialDateText(double dSerial, const QDate& origin, DateKind kind);

// A date and time given in parts: "yyyy-MM-dd", with " hh:mm:ss" when the time
// is not midnight. An empty text for an impossible date.
QString DateTimeCellText(int nYear, int nMonth, int nDay, int nHour, int nMinute, double dSecond);
