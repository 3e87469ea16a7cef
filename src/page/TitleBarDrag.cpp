/*
 * Turns a page's mouse reports into window moves: a press offers the drag to the window system,
 * and later moves act only if it declined.
 */
#include "TitleBarDrag.h"

#include <QWidget>
#include <QWindow>

namespace {

int Coordinate(const QString& strValue)
{
    return static_cast<int>(strValue.toLong(nullptr, 10));
}

}  // namespace

void TitleBarDrag::Press(QWidget* pWindow, const QString& x, const QString& y)
{
    m_ptPressed = QPoint(Coordinate(x), Coordinate(y));
    QWindow* pHandle = pWindow->windowHandle();
    m_bSystemMove = pHandle && pHandle->startSystemMove();
}

void TitleBarDrag::Move(QWidget* pWindow, const QString& x, const QString& y)
{
    if (m_bSystemMove)
        return;
    // Pressed at (30, 10) and now at global (530, 210), the window goes to (500, 200).
    pWindow->move(pWindow->mapToGlobal(QPoint(Coordinate(x), Coordinate(y))) - m_ptPressed);
}

void TitleBarDrag::Release()
{
    m_bSystemMove = false;
}
