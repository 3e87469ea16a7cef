/*
 * Shows a question in a QMessageBox, either waiting for the answer or handing it to a callback.
 * Both ways let Fill set up the box and note which buttons mean OK and All, and AnswerOf later
 * compares the clicked button with these. The waiting form keeps its box on the stack and can end
 * by a time-out; the other allocates it and deletes it once it has finished.
 */
#include "PlainMessageBox.h"

#include "CORVOMessageBox.h"
#include "Language.h"

#include <QMessageBox>
#include <QPushButton>
#include <QTimer>

namespace {

QString Translated(const char* key)
{
    return QString::fromUtf8(TranslateText(key));
}

// The box of the type with its buttons; the buttons that answer OK and All.
void Fill(QMessageBox* pBox, const QString& title, const QString& text, int type,
          QAbstractButton** ppOk, QAbstractButton** ppAll)
{
    pBox->setWindowTitle(title);
    pBox->setText(text);
    pBox->setTextFormat(Qt::PlainText);
    // Changing the flags hides a visible widget, so Fill has to run before the box is shown.
    pBox->setWindowFlags(pBox->windowFlags() | Qt::WindowStaysOnTopHint);
    *ppAll = nullptr;
    switch (type) {
    case MESSAGEBOX_ALARM:
        pBox->setIcon(QMessageBox::Critical);
        *ppOk = pBox->addButton(QMessageBox::Ok);
        break;
    case MESSAGEBOX_QUERY:
        pBox->setIcon(QMessageBox::Question);
        *ppOk = pBox->addButton(QMessageBox::Ok);
        pBox->addButton(QMessageBox::Cancel);
        break;
    case MESSAGEBOX_QUERY3BTN:
        pBox->setIcon(QMessageBox::Question);
        *ppAll = pBox->addButton(Translated("All"), QMessageBox::YesRole);
        *ppOk = pBox->addButton(Translated("selected"), QMessageBox::AcceptRole);
        pBox->addButton(Translated("Cancel"), QMessageBox::RejectRole);
        break;
    default:
        pBox->setIcon(QMessageBox::Information);
        *ppOk = pBox->addButton(QMessageBox::Ok);
        break;
    }
}

int AnswerOf(const QMessageBox* pBox, const QAbstractButton* pOk, const QAbstractButton* pAll)
{
    const QAbstractButton* pAnswer = pBox->clickedButton();
    if (pAnswer && pAnswer == pOk)
        return MESSAGEBOX_RESULT_OK;
    // Without the null check, a box closed with no button clicked would match the null pAll of a
    // two-button question and answer All.
    if (pAnswer && pAnswer == pAll)
        return MESSAGEBOX_RESULT_ALL;
    return MESSAGEBOX_RESULT_CANCEL;
}

}  // namespace

int AskWithoutPage(const QString& title, const QString& text, int type,
                   int timeoutSeconds, int timeoutAnswer)
{
    QMessageBox box;
    QAbstractButton* pOk = nullptr;
    QAbstractButton* pAll = nullptr;
    Fill(&box, title, text, type, &pOk, &pAll);

    bool bTimedOut = false;
    if (timeoutSeconds > 0) {
        // done(0) clicks no button, so the flag is what tells a time-out from a Cancel.
        QTimer::singleShot(timeoutSeconds * 1000, &box, [&] {
            bTimedOut = true;
            box.done(0);
        });
    }
    box.exec();

    // A time-out answer other than OK or All comes back as Cancel.
    if (bTimedOut)
        return timeoutAnswer == MESSAGEBOX_RESULT_OK || timeoutAnswer == MESSAGEBOX_RESULT_ALL
                   ? timeoutAnswer
                   : int(MESSAGEBOX_RESULT_CANCEL);
    return AnswerOf(&box, pOk, pAll);
}

QMessageBox* AskWithoutPageLater(const QString& title, const QString& text, int type,
                                 std::function<void(int)> onAnswer)
{
    auto* pBox = new QMessageBox;
    QAbstractButton* pOk = nullptr;
    QAbstractButton* pAll = nullptr;
    Fill(pBox, title, text, type, &pOk, &pAll);
    pBox->setWindowModality(Qt::NonModal);
    // With pBox as context the connection ends with the box, so deleting it early drops the
    // callback.
    QObject::connect(pBox, &QDialog::finished, pBox, [pBox, pOk, pAll, onAnswer = std::move(onAnswer)](int) {
        // The deletion waits for the event loop, so the box and its buttons are still there for
        // AnswerOf.
        pBox->deleteLater();
        onAnswer(AnswerOf(pBox, pOk, pAll));
    });
    pBox->show();
    return pBox;
}
