// The debug fields of a posted task are filled only while task tracing is on.

#include "KWConcreteTask.h"
#include "MessageLoopId.h"
#include "TaskInfo.h"
#include "TaskTrace.h"

#include <QtTest>

using namespace Quillmoor;

namespace {
// Checks that SetTaskInfo fills a task's name, line and loop id and logs one line while tracing is
// on, and leaves them empty or zero and logs nothing while it is off. A message handler collects
// the logged lines in this list.
QStringList g_lines;
void CaptureLines(QtMsgType, const QMessageLogContext&, const QString& strText)
{
    g_lines << strText;
}
}  // namespace

class TestTaskInfo : public QObject
{
    Q_OBJECT

private slots:
    // The tracing switch outlives a test row, so it is turned off after each one.
    void cleanup() { SetTaskTraceEnabled(0); }

    void fieldsFilledOnlyWhileTracing_data()
    {
        QTest::addColumn<int>("enabled");
        QTest::newRow("tracing off") << 0;
        QTest::newRow("tracing on") << 1;
    }
    void fieldsFilledOnlyWhileTracing()
    {
        QFETCH(int, enabled);
        SetTaskTraceEnabled(enabled);
        SetTaskLogLevel(1);
        std::shared_ptr<CKWTask> task = std::make_shared<CKWConcreteTask<int>>([] { return 1; });
        g_lines.clear();
        // Installed only around the call, so the list holds just its output, and put back before a
        // failing check can leave the function.
        const QtMessageHandler previous = qInstallMessageHandler(&CaptureLines);
        SetTaskInfo(task, ML_WORKER, ".\\DataBase\\DataBaseOper", 812, "&CDataBase::Task_LMTQReloadChangeRecord",
                    "CDataBase::LMTQReloadChangeRecord", 1);
        qInstallMessageHandler(previous);

        QCOMPARE(task->GetTaskName().empty(), !enabled);
        QCOMPARE(task->GetLine(), enabled ? 812 : 0);
        QCOMPARE(task->GetLoopId(), enabled ? int(ML_WORKER) : 0);
        // The flag doubles as the expected number of lines: 0 or 1.
        QCOMPARE(g_lines.size(), enabled);
        if (enabled)
            QVERIFY(g_lines.first().contains("<&CDataBase::Task_LMTQReloadChangeRecord> called by "
                                             "<CDataBase::LMTQReloadChangeRecord> at file .\\DataBase\\DataBaseOper, line 812."));

        std::shared_ptr<CKWTask> empty;
        SetTaskInfo(empty, ML_WORKER, "f", 1, "t", "c", 1);  // nothing to fill, no crash
    }
};

QTEST_GUILESS_MAIN(TestTaskInfo)
#include "tst_taskinfo.moc"
