#pragma once

#include <QObject>
#include <QString>

// Carries the readers' message boxes to whoever shows them. The readers hold no
// windows: the program connects informationBox to its message box at start-up,
// tests connect a recorder.
class ReaderNotifier : public QObject
{
    Q_OBJECT

public:
    static ReaderNotifier* instance();

signals:
    // An information box with one OK button and no parent.
    void informationBox(const QString& strTitle, const QString& strText);

private:
    ReaderNotifier() = default;
};
