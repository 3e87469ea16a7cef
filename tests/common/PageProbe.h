#pragma once

// Helpers for tests that look into a real page: run a script in it and read the
// result, wait for a dialog to be open. Only for tests labelled "web".

#include <QApplication>
#include <QDebug>
#include <QDialog>
#include <QDir>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QImage>
#include <QPointer>
#include <QTimer>
#include <QVariant>
#include <QWebEnginePage>
#include <QWebEngineView>
#include <QWidget>

#include <functional>
#include <memory>

// Runs strScript in the page shown by pView and returns its value (invalid after
// twenty seconds without an answer: a loaded machine answers late).
inline QVariant RunInPage(QWidget* pView, const QString& strScript)
{
    auto* pWebView = qobject_cast<QWebEngineView*>(pView);
    if (!pWebView)
        return QVariant();
    struct Answer
    {
        QVariant value;
        bool bDone = false;
        QEventLoop loop;
    };
    auto answer = std::make_shared<Answer>();
    pWebView->page()->runJavaScript(strScript, [answer](const QVariant& value) {
        answer->value = value;
        answer->bDone = true;
        answer->loop.quit();
    });
    if (!answer->bDone) {
        QTimer::singleShot(20000, &answer->loop, &QEventLoop::quit);
        answer->loop.exec();
    }
    return answer->value;
}

// Polls strScript until it gives strExpected or twenty seconds have passed;
// returns the last value seen.
inline QString WaitForPageValue(QWidget* pView, const QString& strScript, const QString& strExpected)
{
    QElapsedTimer clock;
    clock.start();
    QString strSeen;
    while (clock.elapsed() < 20000) {
        strSeen = RunInPage(pView, strScript).toString();
        if (strSeen == strExpected)
            break;
        QEventLoop loop;
        QTimer::singleShot(20, &loop, &QEventLoop::quit);
        loop.exec();
    }
    return strSeen;
}

// Gives the renderer time to paint what the page shows now (pictures only).
inline void LetThePagePaint()
{
    QEventLoop loop;
    QTimer::singleShot(600, &loop, &QEventLoop::quit);
    loop.exec();
}

// Waits until pWindow shows a frame that the page in pView painted after this
// call. The renderer hands its frames to the window some time after the page
// changed, so a grab right after a look into the page can show an earlier state
// (a page still without its texts or rows). A mark is put into the page's
// corner until the window shows it (that frame holds every earlier change of
// the page), then taken away until the window no longer shows it. False when
// either did not happen within twenty seconds.
inline bool WaitForNewFrame(QWidget* pWindow, QWidget* pView)
{
    auto* pWebView = qobject_cast<QWebEngineView*>(pView);
    if (!pWebView)
        return false;
    const QRgb mark = qRgb(255, 0, 255);
    const auto markShown = [&] {
        const QImage image = pWindow->grab().toImage();
        // The mark covers the page's corner; look one page pixel into it.
        const qreal scale = image.devicePixelRatio();
        const QPointF corner = QPointF(pView->mapTo(pWindow, QPoint(0, 0))) + QPointF(1, 1) * pWebView->zoomFactor();
        const QPoint pixel = (corner * scale).toPoint();
        return image.valid(pixel) && image.pixel(pixel) == mark;
    };
    const auto waitFor = [](const std::function<bool()>& isDone) {
        QElapsedTimer clock;
        clock.start();
        while (!isDone()) {
            if (clock.elapsed() > 20000)
                return false;
            QEventLoop loop;
            QTimer::singleShot(20, &loop, &QEventLoop::quit);
            loop.exec();
        }
        return true;
    };
    RunInPage(pView, "{ const m = document.createElement('div'); m.id = 'orvo-frame-mark'; "
                     "m.style.cssText = 'position:fixed;left:0;top:0;width:4px;height:4px;z-index:2147483647;"
                     "background:rgb(255,0,255)'; document.body.appendChild(m); }");
    if (!waitFor(markShown))
        return false;
    RunInPage(pView, "document.getElementById('orvo-frame-mark').remove()");
    return waitFor([&] { return !markShown(); });
}

// Saves the window as it shows into strFolder/strName.png once the page is
// painted: the middle of the window is opaque. A loaded machine paints late, so
// the grab is taken again until then, for at most twenty seconds; false when
// the page was never painted or the file could not be written.
inline bool SavePicture(QWidget* pWindow, const QString& strFolder, const QString& strName)
{
    QDir().mkpath(strFolder);
    QElapsedTimer clock;
    clock.start();
    QImage image = pWindow->grab().toImage();
    while (qAlpha(image.pixel(image.width() / 2, image.height() / 2)) != 255 && clock.elapsed() < 20000) {
        QEventLoop loop;
        QTimer::singleShot(50, &loop, &QEventLoop::quit);
        loop.exec();
        image = pWindow->grab().toImage();
    }
    const QString strFile = QString("%1/%2.png").arg(strFolder, strName);
    if (!image.save(strFile))
        return false;
    qInfo().noquote() << "wrote" << strFile;
    return qAlpha(image.pixel(image.width() / 2, image.height() / 2)) == 255;
}

// Clicks the first element of the page that calls slot strSlot, as the operator
// would, once the page shows it.
inline void ClickSlotButton(QWidget* pView, const QString& strSlot)
{
    const QString strButton = QStringLiteral("(document.querySelector('.buttons [data-slot=%1]')"
                                             " || document.querySelector('[data-slot=%1]'))")
                                  .arg(strSlot);
    WaitForPageValue(pView, QStringLiteral("!!") + strButton, QStringLiteral("true"));
    RunInPage(pView, strButton + QStringLiteral(".click()"));
}

// Calls fn once, from the event loop, with the first visible top-level widget of
// type T that pAccept accepts. Gives up after about a minute (a page may take
// that long on a loaded machine) and then closes every open dialog, so that a
// test fails instead of hanging in a modal loop.
// Delete the returned timer to stop waiting.
template <class T>
QPointer<QTimer> WhenShown(std::function<bool(T*)> pAccept, std::function<void(T*)> fn)
{
    auto* pTimer = new QTimer;
    auto nTicks = std::make_shared<int>(0);
    pTimer->setInterval(10);
    QObject::connect(pTimer, &QTimer::timeout, pTimer, [pTimer, nTicks, pAccept, fn] {
        for (QWidget* pWidget : QApplication::topLevelWidgets()) {
            T* pFound = qobject_cast<T*>(pWidget);
            if (pFound && pFound->isVisible() && pAccept(pFound)) {
                pTimer->stop();
                pTimer->deleteLater();
                fn(pFound);
                return;
            }
        }
        if (++*nTicks > 6000) {
            pTimer->stop();
            pTimer->deleteLater();
            qWarning("WhenShown: no such window appeared");
            for (QWidget* pWidget : QApplication::topLevelWidgets()) {
                if (auto* pDialog = qobject_cast<QDialog*>(pWidget); pDialog && pDialog->isVisible())
                    pDialog->reject();
            }
        }
    });
    pTimer->start();
    return pTimer;
}
