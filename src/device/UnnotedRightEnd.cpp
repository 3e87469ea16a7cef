#include "UnnotedRightEnd.h"

#include "CDataBase.h"

void UnnotedRightEnd::Keep(const RightDownloadNote& note)
{
    std::lock_guard<std::mutex> lock(m_mutex);
    m_note = note;
}

void UnnotedRightEnd::Note(CDataBase* pDb)
{
    // Held while the database notes it: two threads never note it twice.
    std::lock_guard<std::mutex> lock(m_mutex);
    if (m_note && pDb && pDb->EndRightDownload(*m_note))
        m_note.reset();
}
