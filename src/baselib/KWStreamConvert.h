#pragma once

#include <memory>
#include <string>

namespace KW_LOOM_KIT {

// Code pages understood by CKWStreamConvert: the system's 8-bit encoding and UTF-8.
constexpr unsigned KW_CP_ACP = 0;
constexpr unsigned KW_CP_UTF8 = 65001;

// Holds one text as a wide and as a multibyte string. Once a text is set both
// copies describe it; a text that does not convert leaves an empty copy (a single
// NUL), and a null text is refused (both copies stay null).
class CKWStreamConvert
{
public:
    CKWStreamConvert();
    CKWStreamConvert(const wchar_t* text, unsigned nCodePage);
    CKWStreamConvert(const char* text, unsigned nCodePage);
    virtual ~CKWStreamConvert();

    CKWStreamConvert(const CKWStreamConvert&) = delete;
    CKWStreamConvert& operator=(const CKWStreamConvert&) = delete;

    // Return the converted copy, or null for a null text.
    const char* SetWide(const wchar_t* text, unsigned nCodePage);
    const wchar_t* SetMultiByte(const char* text, unsigned nCodePage);

    const char* GetMultiByte() const;
    const wchar_t* GetWide() const;
    std::string ToString() const;
    std::wstring ToWString() const;
    void Release();

private:
    std::unique_ptr<char[]> m_pMultiByte;
    std::unique_ptr<wchar_t[]> m_pWide;
};

}  // namespace KW_LOOM_KIT
