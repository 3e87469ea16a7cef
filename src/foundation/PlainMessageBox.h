#pragma once

#include <QString>

#include <functional>

class QMessageBox;

// Asks with a plain Qt message box. For a message box whose page cannot come
// up: an error must still be seen and a question still be answered by the
// operator, not answered "Cancel" behind his back. Types, answers and the
// time-out are those of CORVOMessageBox (MESSAGEBOX_TYPE, MESSAGEBOX_RESULT).
// The box has no parent: a window that goes while it is open cannot take it along.
int AskWithoutPage(const QString& title, const QString& text, int type,
                   int timeoutSeconds, int timeoutAnswer);

// The same question without waiting for it: the box shows at once and blocks
// no other window; onAnswer gets the answer when a button is pressed or the box
// is closed, and the box then goes by itself. The caller may delete the box
// before that (it answered otherwise, by a time-out of its own); then onAnswer
// is not called.
QMessageBox* AskWithoutPageLater(const QString& title, const QString& text, int type,
                                 std::function<void(int)> onAnswer);
