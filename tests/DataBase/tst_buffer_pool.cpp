// The private server's buffer pool size: the Config.ini setting when it is a
// size, else a quarter of the machine's memory within MariaDB's default and 4 GB.

#include "BufferPool.h"

#include <QtTest>

// Checks the sizing rule with plain numbers, so the cases do not depend on the machine the test
// runs on; a last test asks the machine itself. A setting that reads as a positive whole number
// decides, otherwise the memory size does.
class TestBufferPool : public QObject
{
    Q_OBJECT

private slots:
    void sizeRule_data()
    {
        QTest::addColumn<QString>("setting");
        QTest::addColumn<qint64>("physicalMB");
        QTest::addColumn<qint64>("expectedMB");
        QTest::newRow("default: a quarter of 8 GB") << QString() << qint64(8192) << qint64(2048);
        // 24 GB is 24576 MB and a quarter of that 6144, so the cap of 4096 decides.
        QTest::newRow("default capped at 4 GB") << QString() << qint64(24 * 1024) << qint64(4096);
        QTest::newRow("default not below 128 MB") << QString() << qint64(256) << qint64(128);
        QTest::newRow("memory unknown") << QString() << qint64(0) << qint64(128);
        QTest::newRow("explicit") << "1024" << qint64(24 * 1024) << qint64(1024);
        // 6144 is kept here although the default stops at 4096, and the blanks around the number
        // do no harm.
        QTest::newRow("explicit above the cap") << " 6144 " << qint64(24 * 1024) << qint64(6144);
        QTest::newRow("text falls back") << "lots" << qint64(8192) << qint64(2048);
        QTest::newRow("unit suffix falls back") << "512M" << qint64(8192) << qint64(2048);
        QTest::newRow("zero falls back") << "0" << qint64(8192) << qint64(2048);
        QTest::newRow("negative falls back") << "-100" << qint64(8192) << qint64(2048);
    }
    void sizeRule()
    {
        QFETCH(QString, setting);
        QFETCH(qint64, physicalMB);
        QFETCH(qint64, expectedMB);
        QCOMPARE(BufferPool::SizeMB(setting, physicalMB), expectedMB);
    }

    void machineMemoryIsRead() { QVERIFY(BufferPool::PhysicalMB() > 0); }
};

QTEST_GUILESS_MAIN(TestBufferPool)
#include "tst_buffer_pool.moc"
