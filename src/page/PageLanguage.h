#pragma once

#include <QString>

class PageHost;

// Hands every pair of the language table, in key order, to the page with
// addLangPair(name, value). A null host does nothing.
void PushLangPairs(PageHost* pHost);

// Loads the page again from its files (caches dropped). strUrl is a page of the
// WebPage folder or a file URL inside it. Calls made afterwards wait for the new page.
void ReloadWebView(PageHost* pHost, const QString& strUrl);
