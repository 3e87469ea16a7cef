/*
 * Looks up English texts in a name/value table loaded from an XML file and hands back the
 * translation, or the text itself when there is none. One process-wide table, guarded by its own
 * mutex, serves every function here, and the first lookup or start of a walk loads it.
 * SetLanguageIndex therefore has to run before that, because a loaded table is not read again.
 */
#include "Language.h"

#include "AppPaths.h"

#include <tinyxml2.h>

#include <array>
#include <cstring>
#include <mutex>

namespace {

constexpr int kRingSize = 5;
constexpr size_t kTextSize = 1024;

struct LanguageTable
{
    std::mutex lock;
    int nLanguage = 1;
    bool bLoaded = false;
    std::map<std::string, std::string> pairs;

    // Caller holds the lock. A missing or broken file leaves the table empty and
    // is tried again at the next lookup.
    void LoadIfNeeded()
    {
        if (bLoaded)
            return;
        const QString strFile = AppPaths::BesideExecutable(QString("Lang_%1.xml").arg(nLanguage));
        tinyxml2::XMLDocument doc;
        if (doc.LoadFile(strFile.toLocal8Bit().constData()) != tinyxml2::XML_SUCCESS)
            return;
        // Set as soon as the file has parsed, so a file without a root element counts as loaded
        // and is not tried again.
        bLoaded = true;
        const tinyxml2::XMLElement* pRoot = doc.RootElement();
        if (!pRoot)
            return;
        for (const tinyxml2::XMLElement* pItem = pRoot->FirstChildElement(); pItem;
             pItem = pItem->NextSiblingElement()) {
            const char* pName = pItem->Attribute("name");
            const char* pValue = pItem->Attribute("value");
            if (!pName || !pValue)
                continue;
            pairs[pName] = pValue;  // a later duplicate wins
        }
    }
};

LanguageTable& Table()
{
    static LanguageTable table;
    return table;
}

// Cuts a text to fit a buffer of kTextSize bytes without splitting a UTF-8 sequence.
size_t FittingLength(const std::string& text)
{
    size_t n = text.size();
    if (n < kTextSize)
        return n;
    // Leaves one byte for the terminator. If a three-byte character fills bytes 1022 to 1024, byte
    // 1023 is a continuation byte, so n steps back to 1022 and the whole character is dropped.
    n = kTextSize - 1;
    while (n > 0 && (static_cast<unsigned char>(text[n]) & 0xC0) == 0x80)
        --n;
    return n;
}

}  // namespace

const char* TranslateText(const char* key)
{
    thread_local std::array<std::array<char, kTextSize>, kRingSize> ring{};
    thread_local int nPosition = 0;

    std::string text = key ? key : "";
    {
        LanguageTable& table = Table();
        std::lock_guard<std::mutex> guard(table.lock);
        table.LoadIfNeeded();
        auto it = table.pairs.find(text);
        if (it != table.pairs.end())
            text = it->second;
    }
    char* pBuffer = ring[nPosition].data();
    // Runs 0 to 4 and wraps, so the sixth call on a thread overwrites the result of the first.
    nPosition = (nPosition + 1) % kRingSize;
    const size_t n = FittingLength(text);
    std::memcpy(pBuffer, text.data(), n);
    pBuffer[n] = '\0';
    return pBuffer;
}

// Unlike TranslateText, this returns a string the caller owns and does not cut long texts.
QString TranslateToQString(const std::string& key)
{
    LanguageTable& table = Table();
    std::lock_guard<std::mutex> guard(table.lock);
    table.LoadIfNeeded();
    auto it = table.pairs.find(key);
    return QString::fromUtf8(it != table.pairs.end() ? it->second : key);
}

void SetLanguageIndex(int n)
{
    LanguageTable& table = Table();
    std::lock_guard<std::mutex> guard(table.lock);
    table.nLanguage = n;
}

void GetLangPairsBegin(LangPairIterator& it)
{
    LanguageTable& table = Table();
    std::lock_guard<std::mutex> guard(table.lock);
    table.LoadIfNeeded();
    it = table.pairs.cbegin();
}

// Does not load the table, so the iterator must come from GetLangPairsBegin. At the end, name and
// value keep their old contents.
bool GetNextLangPair(std::string& name, std::string& value, LangPairIterator& it)
{
    LanguageTable& table = Table();
    std::lock_guard<std::mutex> guard(table.lock);
    // Once loaded the table never changes, so an iterator stays valid.
    if (it == table.pairs.cend())
        return false;
    name = it->first;
    value = it->second;
    ++it;
    return true;
}
