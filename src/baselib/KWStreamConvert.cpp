/*
 * Converts a text between wide and multibyte form through Qt's string converters and owns both
 * results. Each setter drops the old pair, copies its input unchanged and then stores the
 * conversion. Pointers returned by the setters and getters belong to the object and last until the
 * next setter call, Release or destruction.
 */
#include "KWStreamConvert.h"

#include <QString>
#include <QStringDecoder>
#include <QStringEncoder>

#include <cstring>
#include <cwchar>
#include <optional>

namespace KW_LOOM_KIT {

namespace {

std::optional<QStringConverter::Encoding> EncodingOf(unsigned nCodePage)
{
    if (nCodePage == KW_CP_UTF8)
        return QStringConverter::Utf8;
    if (nCodePage == KW_CP_ACP)
        return QStringConverter::System;
    // Any other code page has no converter, so the setters keep the input and store an empty
    // converted copy.
    return std::nullopt;
}

template <typename Ch>
std::unique_ptr<Ch[]> CopyOf(const Ch* text, size_t nLength)
{
    // One extra element holds the terminator, so a length of 0 still gives a valid empty string.
    std::unique_ptr<Ch[]> copy(new Ch[nLength + 1]);
    std::memcpy(copy.get(), text, nLength * sizeof(Ch));
    copy[nLength] = 0;
    return copy;
}

}  // namespace

CKWStreamConvert::CKWStreamConvert() = default;

CKWStreamConvert::CKWStreamConvert(const wchar_t* text, unsigned nCodePage)
{
    SetWide(text, nCodePage);
}

CKWStreamConvert::CKWStreamConvert(const char* text, unsigned nCodePage)
{
    SetMultiByte(text, nCodePage);
}

CKWStreamConvert::~CKWStreamConvert() = default;

const char* CKWStreamConvert::SetWide(const wchar_t* text, unsigned nCodePage)
{
    // Both copies are freed before text is read, so text must not be a pointer obtained from this
    // object.
    Release();
    if (!text)
        return nullptr;
    const size_t nLength = std::wcslen(text);
    m_pWide = CopyOf(text, nLength);

    QByteArray bytes;
    const auto encoding = EncodingOf(nCodePage);
    if (encoding) {
        QStringEncoder encoder(*encoding);
        // The assignment to bytes is what runs the encoder, so hasError has to be asked after it.
        bytes = encoder.encode(QString::fromWCharArray(text, static_cast<qsizetype>(nLength)));
        if (encoder.hasError())
            bytes.clear();
    }
    m_pMultiByte = CopyOf(bytes.constData(), static_cast<size_t>(bytes.size()));
    return m_pMultiByte.get();
}

const wchar_t* CKWStreamConvert::SetMultiByte(const char* text, unsigned nCodePage)
{
    Release();
    if (!text)
        return nullptr;
    const size_t nLength = std::strlen(text);
    m_pMultiByte = CopyOf(text, nLength);

    std::wstring wide;
    const auto encoding = EncodingOf(nCodePage);
    if (encoding) {
        QStringDecoder decoder(*encoding);
        const QString decoded = decoder.decode(QByteArrayView(text, static_cast<qsizetype>(nLength)));
        // One undecodable sequence discards the whole result; a partly converted text is never
        // stored.
        if (!decoder.hasError())
            wide = decoded.toStdWString();
    }
    m_pWide = CopyOf(wide.c_str(), wide.size());
    return m_pWide.get();
}

const char* CKWStreamConvert::GetMultiByte() const
{
    return m_pMultiByte.get();
}

const wchar_t* CKWStreamConvert::GetWide() const
{
    return m_pWide.get();
}

std::string CKWStreamConvert::ToString() const
{
    // A null copy gives an empty string, so callers cannot tell here a refused text from an empty
    // one.
    return m_pMultiByte ? std::string(m_pMultiByte.get()) : std::string();
}

std::wstring CKWStreamConvert::ToWString() const
{
    return m_pWide ? std::wstring(m_pWide.get()) : std::wstring();
}

void CKWStreamConvert::Release()
{
    m_pMultiByte.reset();
    m_pWide.reset();
}

}  // namespace KW_LOOM_KIT
