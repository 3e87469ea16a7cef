// The quoting helper: whatever a value holds, the server reads back exactly that
// value, a LIKE pattern matches only the literal text, and identifiers are
// checked rather than escaped.

#include "DbTestFixture.h"
#include "SqlQuote.h"

#include <QtTest>

#include <memory>

// Exercises the SqlQuote functions in two ways: by comparing their output with fixed strings, and
// by sending their output to a real test database. The database tests share one fixture, built
// before the first test and released after the last, and go through the CDataBase singleton while
// the fixture's admin calls prepare and inspect ACM_SYS_USER. Rows stay behind between runs, so
// each database test first cuts the table back to the admin row.
class TestSqlQuote : public QObject
{
    Q_OBJECT

private slots:
    // Without a server the fixture still exists but is not started: the pure string tests run, and
    // the database tests can dereference m_fx before their own REQUIRE_TEST_DB check.
    void initTestCase()
    {
        m_fx = std::make_unique<DbTestFixture>("quote");
        if (m_fx->server.available())
            QVERIFY(m_fx->Start()->GetLastError().isEmpty());
    }
    void cleanupTestCase() { m_fx.reset(); }

    void identifiers_data()
    {
        QTest::addColumn<QString>("strName");
        QTest::addColumn<bool>("bValid");
        QTest::newRow("plain") << "ORVO" << true;
        QTest::newRow("digits and underscore") << "2130706433_DEVICE_RIGHT_CHANGE" << true;
        QTest::newRow("dollar") << "a$b" << true;
        QTest::newRow("empty") << "" << false;
        QTest::newRow("back quote") << "orvo`; drop" << false;
        QTest::newRow("blank") << "my db" << false;
        QTest::newRow("dot") << "mysql.user" << false;
        QTest::newRow("non-ascii") << QString::fromUtf8("d\xc3\xa9") << false;
        // The two length rows pin the limit from both sides: 64 characters pass, 65 do not.
        QTest::newRow("65 characters") << QString(65, 'a') << false;
        QTest::newRow("64 characters") << QString(64, 'a') << true;
    }
    void identifiers()
    {
        QFETCH(QString, strName);
        QFETCH(bool, bValid);
        QCOMPARE(SqlQuote::IsValidIdentifier(strName), bValid);
        // A rejected name gives an empty string, not a partly cleaned one, so a caller must check
        // for it before building a statement.
        QCOMPARE(SqlQuote::Identifier(strName), bValid ? "`" + strName + "`" : QString());
    }

    void lists()
    {
        // An empty list becomes NULL because IN () is a syntax error in MySQL, while IN (NULL) is
        // valid and matches no row.
        QCOMPARE(SqlQuote::IntList({}), QString("NULL"));
        QCOMPARE(SqlQuote::IntList({3, -1, 7}), QString("3,-1,7"));
        QCOMPARE(SqlQuote::TextList({}), QString("NULL"));
        QCOMPARE(SqlQuote::TextList({"a", "b'c"}), QString("'a','b\\'c'"));
    }

    void valuesRoundTripThroughTheServer_data()
    {
        QTest::addColumn<QString>("strValue");
        QTest::newRow("quote") << "O'Brien";
        QTest::newRow("closing quote and statement") << "x'; DROP TABLE ACM_SYS_USER; -- ";
        QTest::newRow("backslash before quote") << "a\\' OR '1'='1";
        QTest::newRow("trailing backslash") << "C:\\path\\";
        QTest::newRow("double quote") << "say \"hi\"";
        // The zero character is appended as a QChar because a C string literal would end there.
        QTest::newRow("control characters") << QString("a\nb\rc") + QChar(0x1a) + QChar(0) + "d";
        QTest::newRow("percent and underscore") << "50%_off";
        QTest::newRow("non-ascii") << QString::fromUtf8("\xe9\x97\xa8 \xc3\xa9");
        // Each of these characters is a surrogate pair in QString and four bytes in UTF-8, so a
        // connection or column limited to three-byte UTF-8 would lose it.
        QTest::newRow("four-byte characters") << QString::fromUtf8("\xf0\x9f\x98\x80 \xf0\xa0\x80\x80 \xf0\xab\x9d\x86");
    }
    void valuesRoundTripThroughTheServer()
    {
        QFETCH(QString, strValue);
        DbTestFixture& fx = *m_fx;
        REQUIRE_TEST_DB(fx.server);
        CDataBase* pDb = CDataBase::GetInstance();
        // The UPDATE below has no WHERE and the count expects 1, so rows left by the previous data
        // row must go first.
        QCOMPARE(fx.AdminExec("DELETE FROM ACM_SYS_USER WHERE USER_ID <> 'admin'"), QString());
        QSqlQuery query(pDb->ThreadConnection());

        QVERIFY2(pDb->ExecSql(&query, "SELECT " + SqlQuote::Text(strValue)), qPrintable(query.lastError().text()));
        QVERIFY(query.next());
        QCOMPARE(query.value(0).toString(), strValue);

        // Escape gives only the body of the literal; the quotes around it belong to the statement,
        // unlike with Text.
        QVERIFY(pDb->ExecSql(&query, QString("UPDATE ACM_SYS_USER SET USER_MEMO = '%1'").arg(SqlQuote::Escape(strValue))));
        QVERIFY(pDb->ExecSql(&query, "SELECT COUNT(*) FROM ACM_SYS_USER"));
        QVERIFY(query.next());
        QCOMPARE(query.value(0).toInt(), 1);
        QCOMPARE(fx.AdminValue("SELECT USER_MEMO FROM ACM_SYS_USER"), strValue);

        // As a LIKE body the value matches itself and nothing wider.
        QCOMPARE(fx.AdminExec("INSERT INTO ACM_SYS_USER (USER_ID, USER_MEMO) VALUES ('other', 'x" + SqlQuote::Escape(strValue) + "')"),
                 QString());
        QCOMPARE(fx.AdminExec("INSERT INTO ACM_SYS_USER (USER_ID, USER_MEMO) VALUES ('near', 'zzzz')"), QString());
        QVERIFY(pDb->ExecSql(&query, "SELECT USER_ID FROM ACM_SYS_USER WHERE USER_MEMO LIKE '"
                                         + SqlQuote::LikeBody(strValue) + "' ORDER BY USER_ID"));
        QStringList ids;
        while (query.next())
            ids << query.value(0).toString();
        QCOMPARE(ids, QStringList({"admin"}));
        // The leading % is a real wildcard: it matches nothing before admin's memo and the x
        // before other's, which makes 2, while zzzz stays out.
        QVERIFY(pDb->ExecSql(&query, "SELECT COUNT(*) FROM ACM_SYS_USER WHERE USER_MEMO LIKE '%"
                                         + SqlQuote::LikeBody(strValue) + "'"));
        QVERIFY(query.next());
        QCOMPARE(query.value(0).toInt(), 2);
    }

    void likeBodyKeepsWildcardsLiteral()
    {
        DbTestFixture& fx = *m_fx;
        REQUIRE_TEST_DB(fx.server);
        CDataBase* pDb = CDataBase::GetInstance();
        QCOMPARE(fx.AdminExec("DELETE FROM ACM_SYS_USER WHERE USER_ID <> 'admin'"), QString());
        // Two levels of escaping apply: the last value reaches the server as a\\c and is stored as
        // a\c.
        QCOMPARE(fx.AdminExec("INSERT INTO ACM_SYS_USER (USER_ID) VALUES ('a_c'), ('abc'), ('a%c'), ('a\\\\c')"), QString());
        // Unescaped, a_c and a%c would each match all four rows. The backslash must survive both
        // the string literal and the LIKE pattern to match itself.
        const QStringList patterns = {"a_c", "a%c", "a\\c"};
        for (const QString& strPattern : patterns) {
            QSqlQuery query(pDb->ThreadConnection());
            QVERIFY(pDb->ExecSql(&query, "SELECT USER_ID FROM ACM_SYS_USER WHERE USER_ID LIKE '"
                                             + SqlQuote::LikeBody(strPattern) + "'"));
            QStringList ids;
            while (query.next())
                ids << query.value(0).toString();
            QCOMPARE(ids, QStringList({strPattern}));
        }
    }

private:
    std::unique_ptr<DbTestFixture> m_fx;
};

QTEST_GUILESS_MAIN(TestSqlQuote)
#include "tst_sqlquote.moc"
