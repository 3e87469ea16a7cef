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

}  // namespace

int AskWithoutPage(const QString& title, const QString& text, int type,
                   int timeoutSeconds, int timeoutAnswer)
{
    QMessageBox box;
    box.setWindowTitle(title);
    box.setText(text);
    box.setTextFormat(Qt::PlainText);
    box.setWindowFlags(box.windowFlags() | Qt::WindowStaysOnTopHint);

    QAbstractButton* pOk = nullptr;
    QAbstractButton* pAll = nullptr;
    switch (type) {
    case MESSAGEBOX_ALARM:
        box.setIcon(QMessageBox::Critical);
        pOk = box.addButton(QMessageBox::Ok);
        break;
    case MESSAGEBOX_QUERY:
        box.setIcon(QMessageBox::Question);
        pOk = box.addButton(QMessageBox::Ok);
        box.addButton(QMessageBox::Cancel);
        break;
    case MESSAGEBOX_QUERY3BTN:
        box.setIcon(QMessageBox::Question);
        pAll = box.addButton(Translated("All"), QMessageBox::YesRole);
        pOk = box.addButton(Translated("selected"), QMessageBox::AcceptRole);
        box.addButton(Translated("Cancel"), QMessageBox::RejectRole);
        break;
    default:
        box.setIcon(QMessageBox::Information);
        pOk = box.addButton(QMessageBox::Ok);
        break;
    }

    bool bTimedOut = false;
    if (timeoutSeconds > 0) {
        QTimer::singleShot(timeoutSeconds * 1000, &box, [&] {
            bTimedOut = true;
            box.done(0);
        });
    }
    box.exec();

    if (bTimedOut)
        return timeoutAnswer == MESSAGEBOX_RESULT_OK || timeoutAnswer == MESSAGEBOX_RESULT_ALL
                   ? timeoutAnswer
                   : int(MESSAGEBOX_RESULT_CANCEL);
    QAbstractButton* pAnswer = box.clickedButton();
    if (pAnswer && pAnswer == pOk)
        return MESSAGEBOX_RESULT_OK;
    if (pAnswer && pAnswer == pAll)
        return MESSAGEBOX_RESULT_ALL;
    return MESSAGEBOX_RESULT_CANCEL;
}
