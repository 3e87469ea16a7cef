// Opening a file with the desktop's handler: the name reaches the handler as a
// file URL, whatever characters it holds, and is never run through a shell.

#include "KWSystem.h"

#include <QDesktopServices>
#include <QDir>
#include <QGuiApplication>
#include <QTemporaryDir>
#include <QUrl>
#include <QtTest>

// Checks ShellOpen() by standing in for the desktop: a recorder registered as the handler for
// "file" URLs keeps what arrives, and the test turns it back into a path to compare with the one
// passed in. A second test covers names that hold nothing.
class UrlRecorder : public QObject
{
    Q_OBJECT

public:
    QList<QUrl> m_urls;

public slots:
    void open(const QUrl& url) { m_urls << url; }
};

class TestShellOpen : public QObject
{
    Q_OBJECT

private slots:
    void fileNameReachesHandlerUnchanged_data()
    {
        QTest::addColumn<QString>("name");
        QTest::newRow("plain") << "report.txt";
        // A bare # would start the URL's fragment, and toLocalFile() would then give a path ending
        // at "door list ".
        QTest::newRow("blanks and hash") << "door list #2.txt";
        QTest::newRow("shell characters") << "a;touch pwned$(id)`x`&.txt";
    }
    void fileNameReachesHandlerUnchanged()
    {
        QFETCH(QString, name);
        QTemporaryDir dir;
        UrlRecorder recorder;
        // The slot is looked up by this string at run time, so renaming UrlRecorder::open still
        // compiles but no URL arrives.
        QDesktopServices::setUrlHandler("file", &recorder, "open");
        const QString strPath = dir.filePath(name);
        QCOMPARE(KW_LOOM_KIT::CKWSystem::ShellOpen(strPath.toLocal8Bit().constData()), 1);
        QDesktopServices::unsetUrlHandler("file");
        // Must precede first(), which needs a non-empty list; a failed QCOMPARE leaves the
        // function.
        QCOMPARE(recorder.m_urls.size(), 1);
        QCOMPARE(recorder.m_urls.first().toLocalFile(), strPath);
        QVERIFY(!QFile::exists(dir.filePath("pwned")));
        QVERIFY(!QFile::exists(QDir::current().filePath("pwned")));
    }

    void emptyNameIsRefused()
    {
        // Null is tried apart from "", since reading even its first character would be undefined.
        QCOMPARE(KW_LOOM_KIT::CKWSystem::ShellOpen(nullptr), 0);
        QCOMPARE(KW_LOOM_KIT::CKWSystem::ShellOpen(""), 0);
    }
};

QTEST_MAIN(TestShellOpen)
#include "tst_shellopen.moc"
