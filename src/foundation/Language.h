#pragma once

#include <QString>

#include <map>
#include <string>

// The language table: every text the client shows is written in English in the
// code and looked up by that text here. The table is read once from
// "Lang_<n>.xml" beside the executable.

using LangPairIterator = std::map<std::string, std::string>::const_iterator;

// The text for key, or the key itself when the table has none. The pointer stays
// valid until the calling thread has made five further lookups (each thread has
// its own ring of results, so controller callback threads can translate too).
const char* TranslateText(const char* key);
QString TranslateToQString(const std::string& key);

// Selects the language file; it has an effect only until the first successful load.
void SetLanguageIndex(int n);

// Walk of the whole table in key order (for pages that receive every pair).
void GetLangPairsBegin(LangPairIterator& it);
bool GetNextLangPair(std::string& name, std::string& value, LangPairIterator& it);
