#pragma once

// The end of a right download that the database refused to note, kept until
// a later download notes it. Until it is noted the cards that download wrote
// are not checked and, after a full one, every confirmation of its controller
// is taken as written over; noting it may mark the controller's pairs for
// rewriting. So it is noted before the rights of the next download of this
// client are read (RightDownloadJob, on its own thread), so that what it
// marks is among what that download writes, and at the latest when the
// controller's next right download begins (its polling thread).

#include "RightDownloadNote.h"

#include <mutex>
#include <optional>

class CDataBase;

class UnnotedRightEnd
{
public:
    void Keep(const RightDownloadNote& note);
    // Notes the kept end, if any, on the calling thread's connection; a
    // refusal keeps it for the next try.
    void Note(CDataBase* pDb);

private:
    std::mutex m_mutex;
    std::optional<RightDownloadNote> m_note;
};
