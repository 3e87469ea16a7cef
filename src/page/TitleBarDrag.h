#pragma once

#include <QPoint>
#include <QString>

class QWidget;

// Moves a frameless window by its page's title bar. The page reports the
// mouse in window coordinates as decimal text (anything else counts as 0). The
// window system moves the window itself where it can; the page's moves are the
// fallback for systems that cannot.
class TitleBarDrag
{
public:
    void Press(QWidget* pWindow, const QString& x, const QString& y);
    // Keeps the pressed point of the window under the mouse.
    void Move(QWidget* pWindow, const QString& x, const QString& y);
    void Release();

private:
    QPoint m_ptPressed;
    bool m_bSystemMove = false;
};
