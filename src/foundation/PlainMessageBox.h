#pragma once

#include <QString>

// Asks with a plain Qt message box. For a message box whose page cannot come
// up: an error must still be seen and a question still be answered by the
// operator, not answered "Cancel" behind his back. Types, answers and the
// time-out are those of CORVOMessageBox (MESSAGEBOX_TYPE, MESSAGEBOX_RESULT).
// The box has no parent: a window that goes while it is open cannot take it along.
int AskWithoutPage(const QString& title, const QString& text, int type,
                   int timeoutSeconds, int timeoutAnswer);
