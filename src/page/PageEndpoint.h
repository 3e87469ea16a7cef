#pragma once

#include <QObject>
#include <QString>
#include <QVariantList>

// The host's own object in the page (published as "orvoHost"). Its one signal is
// the ordered path of page calls and row signals; the page's shared script calls
// pageReady() once its channel is set up.
class PageEndpoint : public QObject
{
    Q_OBJECT

public:
    using QObject::QObject;

signals:
    void deliver(const QString& strKind, const QString& strName, const QVariantList& args);
    void channelUp();

public slots:
    void pageReady() { emit channelUp(); }
};
