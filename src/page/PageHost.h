#pragma once

#include <QList>
#include <QObject>
#include <QString>
#include <QVariantList>

class QTimer;
class QWidget;

// One HTML page shown by a window, as the window sees it. The window calls page
// functions and emits row signals; both travel through one ordered path and are
// held until the page has loaded and its channel is up, so the page receives them
// in the order they were sent. Arguments are handed over as data (JSON on the
// wire) and never become script text.
//
// When the page comes up, the handlers of loaded(true) run first (language
// pairs, reset of the page texts) and what was sent while it was loading
// follows. A page that fails, or does not come up within the load time-out,
// reports loaded(false); calls to a failed page are dropped, as a page that
// never loaded ignores them.
class PageHost : public QObject
{
    Q_OBJECT

public:
    enum class Kind { Call, Signal };
    struct Message
    {
        Kind kind = Kind::Call;
        QString strName;
        QVariantList args;
    };

    explicit PageHost(QObject* pParent = nullptr);
    ~PageHost() override;

    // The widget that shows the page, or null where nothing is shown.
    virtual QWidget* widget() const = 0;

    // Publishes the object the page may call, under the name the page knows it by.
    // Must be called before the first load.
    virtual void setBridge(QObject* pBridge, const QString& strObjectName) = 0;

    // Loads a page of the WebPage folder beside the executable ("SystemAlarm.html"),
    // or a file URL inside that folder. Anything else is refused (false, and the
    // page reports loaded(false)).
    virtual bool load(const QString& strPage) = 0;

    // Forgets cached page content so that the next load reads the files again.
    virtual void clearCaches() {}

    // Calls the page function strFunction with the arguments. Arguments must be
    // plain data: text, numbers, booleans, and lists or maps of them.
    void callPage(const QString& strFunction, const QVariantList& args = {});
    // Emits the row signal strSignal to the page's listeners.
    void emitRow(const QString& strSignal, const QVariantList& args);

    bool isReady() const;
    bool hasFailed() const;

    // Runs the event loop until the page is up or has failed; never longer than
    // the load time-out. Returns isReady().
    bool waitUntilReady();

    // How long a page may take to load and bring its channel up (all hosts).
    static void setLoadTimeout(int nMsec);
    static int loadTimeout();

signals:
    void loaded(bool bOk);

protected:
    void markLoading();
    void markReady();
    void markFailed();
    virtual void deliver(const Message& message) = 0;

private:
    void send(Message message);

    enum class State { Loading, Ready, Failed };
    State m_state = State::Loading;
    QList<Message> m_pending;
    QTimer* m_pLoadTimer = nullptr;
};
