// The language table: one process, so the story runs in order: no file yet, then
// the file is put in place and read once.

#include "Language.h"
#include "TempAppDir.h"

#include <QThread>
#include <QtTest>

#include <cstring>

// Checks the translation table read from Lang_2.xml, its lookup rules and the buffers that results
// are returned in. The table belongs to the process and is loaded by the first lookup that finds
// the file, so the slots depend on their order: the first one writes the file and loads it, and
// the later ones use what it loaded. Moving a slot or running a later one alone changes what it
// sees.
class TestLanguage : public QObject
{
    Q_OBJECT

    TempAppDir m_dir;

private slots:
    // The index selects the file name, so it has to be set before the first lookup.
    void initTestCase() { SetLanguageIndex(2); }

    void missingFileReturnsKeysAndIsTriedAgain()
    {
        QCOMPARE(QString(TranslateText("Cancel")), QString("Cancel"));
        QCOMPARE(TranslateToQString("OK"), QString("OK"));
        LangPairIterator it;
        GetLangPairsBegin(it);
        std::string name, value;
        // With no table loaded the walk ends at once.
        QVERIFY(!GetNextLangPair(name, value, it));

        m_dir.write("Lang_2.xml",
                    "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n"
                    "<language>\n"
                    "  <!-- a comment is skipped -->\n"
                    "  <item name=\"Cancel\" value=\"Abbrechen\"/>\n"
                    "  <anything name=\"Door\" value=\"T\xc3\xbcr &amp; Tor\"/>\n"
                    "  <item name=\"Door\" value=\"T\xc3\xbcr\"/>\n"
                    "  <item name=\"NoValue\"/>\n"
                    "  <item name=\"Exit\" value=\"Ausgang\"><item name=\"Nested\" value=\"x\"/></item>\n"
                    "</language>\n");
        // The same lookup now succeeds, so the earlier failure to find the file was not
        // remembered.
        QCOMPARE(QString(TranslateText("Cancel")), QString("Abbrechen"));
    }

    void lookupRules()
    {
        QCOMPARE(QString::fromUtf8(TranslateText("Door")), QString::fromUtf8("T\xc3\xbcr"));  // later one wins
        QCOMPARE(TranslateToQString("Door"), QString::fromUtf8("T\xc3\xbcr"));
        QCOMPARE(QString(TranslateText("OK")), QString("OK"));
        // An item without a value adds no entry, and the lookup falls back to the key.
        QCOMPARE(QString(TranslateText("NoValue")), QString("NoValue"));
        // Only direct children of the root element are read, so the item inside Exit is unknown.
        QCOMPARE(QString(TranslateText("Nested")), QString("Nested"));
        QCOMPARE(QString(TranslateText(nullptr)), QString());
    }

    void tableIsReadOnlyOnce()
    {
        // Neither a new index nor a changed file has any effect once the table is loaded.
        SetLanguageIndex(3);
        m_dir.write("Lang_2.xml", "<l><i name=\"Cancel\" value=\"changed\"/></l>");
        QCOMPARE(QString(TranslateText("Cancel")), QString("Abbrechen"));
    }

    void walkInKeyOrder()
    {
        LangPairIterator it;
        GetLangPairsBegin(it);
        QStringList names;
        std::string name, value;
        while (GetNextLangPair(name, value, it))
            names << QString::fromStdString(name);
        QCOMPARE(names, (QStringList{"Cancel", "Door", "Exit"}));
        QCOMPARE(QString::fromStdString(name), QString("Exit"));  // unchanged at the end
    }

    void ringHoldsFiveResultsPerThread()
    {
        const char* first = TranslateText("Cancel");
        // Cancel and these four fill the five buffers. The sixth lookup reuses the first buffer,
        // so the old pointer then shows the new text.
        for (const char* key : {"a", "b", "c", "d"})
            TranslateText(key);
        QCOMPARE(QString(first), QString("Abbrechen"));
        TranslateText("sixth");
        QCOMPARE(QString(first), QString("sixth"));

        // Another thread's lookups never overwrite this thread's results.
        const char* mine = TranslateText("Cancel");
        QThread* other = QThread::create([] {
            for (int i = 0; i < 1000; ++i)
                TranslateText("Door");
        });
        other->start();
        other->wait();
        delete other;
        QCOMPARE(QString(mine), QString("Abbrechen"));
    }

    void longTextsAreCutInsideTheBuffer()
    {
        const std::string longKey(3000, 'k');
        const char* result = TranslateText(longKey.c_str());
        // The buffer holds 1023 characters and the terminator. The QString form below does not cut
        // the text.
        QCOMPARE(std::strlen(result), size_t(1023));
        QCOMPARE(TranslateToQString(longKey).size(), 3000);
    }
};

QTEST_GUILESS_MAIN(TestLanguage)
#include "tst_language.moc"
