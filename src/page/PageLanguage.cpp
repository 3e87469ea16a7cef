/*
 * Feeds the language table to a page and reloads pages from their files. Pairs sent while the page
 * is still loading wait in the host's queue.
 */
#include "PageLanguage.h"

#include "Language.h"
#include "PageHost.h"

void PushLangPairs(PageHost* pHost)
{
    if (!pHost)
        return;
    LangPairIterator it;
    GetLangPairsBegin(it);
    std::string name;
    std::string value;
    while (GetNextLangPair(name, value, it))
        pHost->callPage(QStringLiteral("addLangPair"),
                        {QString::fromStdString(name), QString::fromStdString(value)});
}

void ReloadWebView(PageHost* pHost, const QString& strUrl)
{
    if (!pHost)
        return;
    pHost->clearCaches();
    pHost->load(strUrl);
}
