// The shared pieces of the dialogs' pages in the web engine: the tree keeps
// its branches and paths, ticks subtrees and answers the keyboard; the week
// grid reads and writes the program's flat list of day sections unchanged;
// the mover keeps a row in one table only and shows names as text, whole.

#include "PageDialog.h"
#include "PageProbe.h"
#include "TestPages.h"

#include <QtTest>

namespace {

class WidgetPage : public PageDialog
{
public:
    WidgetPage() : PageDialog(nullptr, MakeFrame()) {}

private:
    static Frame MakeFrame()
    {
        Frame frame;
        frame.strPage = "widgets.html";
        frame.dialogSize = QSize(760, 560);
        frame.viewSize = QSize(760, 560);
        return frame;
    }
};

}  // namespace

class TestPageWidgets : public QObject
{
    Q_OBJECT

    TempAppDir m_dir;
    std::unique_ptr<WidgetPage> m_pPage;

    QVariant Run(const QString& strScript) { return RunInPage(m_pPage->GetWebView(), strScript); }

private slots:
    void initTestCase()
    {
        QVERIFY(PutBuiltPages(m_dir));
        QVERIFY(QFile::copy(QStringLiteral(ORVO_TEST_PAGES "/widgets.html"), m_dir.file("WebPage/widgets.html")));
        m_pPage = std::make_unique<WidgetPage>();
        m_pPage->show();
        QVERIFY(m_pPage->WaitForPage());
    }
    void cleanupTestCase() { m_pPage.reset(); }

    void treeKeepsBranchesAndPaths()
    {
        Run("tree.clear(); events.length = 0;"
            "tree.addBranch(['Site', 'Hall', 'Floor 1'], ['1', '2', '3']);"
            "tree.addBranch(['Site', 'Hall', 'Floor 2'], ['1', '2', '5'], ['1', '2', 't5']);"
            "tree.addBranch(['Site', '<b>Yard</b>'], ['1', '4']);");
        QCOMPARE(Run("tree.nodes().map(n => n.id).join(',')").toString(), QString("1,2,3,5,4"));
        QCOMPARE(Run("tree.path(tree.find('5')).join('\\\\') + '|' + tree.path(tree.find('5'), 'tid').join('\\\\')")
                     .toString(),
                 QString("Site\\Hall\\Floor 2|1\\2\\t5"));
        // Names are text: markup in a name is shown, not run.
        QCOMPARE(Run("tree.find('4').label.textContent + '|' + tree.element.querySelectorAll('b').length").toString(),
                 QString("<b>Yard</b>|0"));

        // A node the operator makes is marked as new; removing takes the subtree.
        QCOMPARE(Run("const n = tree.addChild('2', 'Floor 3'); n.id + '|' + n.tid + '|' + tree.selected().id")
                     .toString(),
                 QString("new1|add|new1"));
        Run("tree.remove('2')");
        QCOMPARE(Run("tree.nodes().map(n => n.id).join(',') + '|' + (tree.find('3') === null)").toString(),
                 QString("1,4|true"));
        QCOMPARE(Run("tree.selected() === null && events[events.length - 1] === 'select:'").toBool(), true);
    }

    void treeTicksSubtreesAndAnswersKeys()
    {
        Run("tree.clear(); events.length = 0;"
            "tree.addBranch(['A', 'B', 'C'], ['a', 'b', 'c']); tree.addBranch(['A', 'D'], ['a', 'd']);"
            "tree.select('a'); tree.focus();");
        // Space on A ticks A and everything below it.
        QTest::keyClick(m_pPage->GetWebView()->focusProxy(), Qt::Key_Space);
        QCOMPARE(WaitForPageValue(m_pPage->GetWebView(), "tree.checked().map(n => n.id).join(',')", "a,b,c,d"),
                 QString("a,b,c,d"));
        // Down walks the shown nodes; Left on a child goes to its parent; Enter activates.
        QTest::keyClick(m_pPage->GetWebView()->focusProxy(), Qt::Key_Down);
        QTest::keyClick(m_pPage->GetWebView()->focusProxy(), Qt::Key_Down);
        QCOMPARE(WaitForPageValue(m_pPage->GetWebView(), "tree.selected().id", "c"), QString("c"));
        QTest::keyClick(m_pPage->GetWebView()->focusProxy(), Qt::Key_Left);
        QTest::keyClick(m_pPage->GetWebView()->focusProxy(), Qt::Key_Return);
        QCOMPARE(WaitForPageValue(m_pPage->GetWebView(), "events[events.length - 1]", "activate:b"),
                 QString("activate:b"));
        // A child added under a ticked node starts ticked.
        QCOMPARE(Run("tree.addNode('d', {id: 'e', name: 'E'}).box.checked").toBool(), true);
    }

    void weekGridKeepsTheFlatList_data()
    {
        QTest::addColumn<QString>("grid");
        QTest::addColumn<QString>("firstDay");
        QTest::newRow("day flags") << "grid" << "1";
        QTest::newRow("section choices") << "modes" << "01080108";
    }
    void weekGridKeepsTheFlatList()
    {
        QFETCH(QString, grid);
        QFETCH(QString, firstDay);
        // 4 header entries and 7 days of a day text and 16 two-digit texts.
        Run(QString("window.list = [0, '1', '', ''];"
                    "for (let d = 0; d < 7; ++d) {"
                    "  list.push(d === 0 ? '%1' : (d === 6 ? '%2' : '%3'));"
                    "  for (let i = 0; i < 16; ++i) list.push(WeekGrid.two((d * 3 + i) % 24));"
                    "}"
                    "%4.fromList(list);")
                .arg(firstDay, grid == "grid" ? "0" : "08080808", grid == "grid" ? "1" : "01010101", grid));
        QCOMPARE(Run(QString("JSON.stringify(%1.toList([0, '1', '', ''])) === JSON.stringify(list)").arg(grid)).toBool(),
                 true);
        // A one-digit hour from the operator becomes two digits.
        Run(QString("%1.setDay(2, {enabled: true, sections: [{start: '7:05', end: '18:30', choice: 1}]})").arg(grid));
        QCOMPARE(Run(QString("%1.toList().slice(4 + 2 * 17, 4 + 2 * 17 + 5).join(',')").arg(grid)).toString(),
                 grid == "grid" ? QString("1,07,05,18,30") : QString("01010101,07,05,18,30"));
    }

    void moverKeepsARowInOneTable()
    {
        Run("events.length = 0; mover.clear('chosen'); mover.clear('free');"
            "mover.addRow('free', '12/0', ['Front <i>door</i>', 'Site\\\\Hall']);"
            "mover.addRow('free', '12/1', ['Back door', 'Site']);"
            "mover.addRow('chosen', '13/0', ['Gate', 'Yard']);");
        // The program sends a door to the table it enters; it leaves the other.
        Run("mover.addRow('chosen', '12/1', ['Back door', 'Site'])");
        QCOMPARE(Run("mover.ids('free').join(',') + '|' + mover.ids('chosen').join(',')").toString(),
                 QString("12/0|13/0,12/1"));
        QCOMPARE(Run("mover.rows('free')[0].cells.join('|')").toString(), QString("Front <i>door</i>|Site\\Hall"));
        // The row's button reports its id and the row leaves at once.
        Run("mover.element.querySelector('.mover-side:nth-child(2) tbody .row-action').click()");
        QCOMPARE(Run("events.join(',') + '|' + mover.ids('free').length").toString(), QString("add:12/0|0"));
        // Enter on a focused chosen row removes it.
        Run("mover.element.querySelector('.mover-side:first-child tbody tr').focus()");
        QTest::keyClick(m_pPage->GetWebView()->focusProxy(), Qt::Key_Return);
        QCOMPARE(WaitForPageValue(m_pPage->GetWebView(), "events.join(',')", "add:12/0,remove:13/0"),
                 QString("add:12/0,remove:13/0"));
    }

    // Names alike in their beginning (a controller's address first) are shown
    // whole: they wrap instead of being cut, the cell's tip holds the whole
    // text, and a row's accessible name is its cells.
    void moverShowsWholeNames()
    {
        Run("mover.clear('chosen'); mover.clear('free');"
            "mover.addRow('free', '12/0', ['127.0.0.12 Main entrance of the north wing', 'Head office, Building A']);"
            "mover.addRow('free', '13/0', ['127.0.0.13 Main entrance of the north wing', 'Head office, Building A']);"
            "mover.addRow('chosen', '14/0', ['127.0.0.14 Loading bay', '']);");
        const QString strCells = "Array.from(mover.element.querySelectorAll('tbody td:not(.col-actions)'))";
        QCOMPARE(WaitForPageValue(m_pPage->GetWebView(),
                                  strCells + ".every(function (td) { return td.scrollWidth <= td.clientWidth; })",
                                  "true"),
                 QString("true"));
        QCOMPARE(Run(strCells + ".every(function (td) { return td.title === td.textContent; })").toBool(), true);
        QCOMPARE(Run("mover.element.querySelector('tr[data-id=\"13/0\"]').getAttribute('aria-label')").toString(),
                 QString("127.0.0.13 Main entrance of the north wing, Head office, Building A"));
        QCOMPARE(Run("mover.element.querySelector('tr[data-id=\"14/0\"]').getAttribute('aria-label')").toString(),
                 QString("127.0.0.14 Loading bay"));
        QCOMPARE(Run("mover.element.querySelector('tr[data-id=\"12/0\"] .row-action').getAttribute('aria-label')")
                     .toString()
                     .endsWith("127.0.0.12 Main entrance of the north wing"),
                 true);
    }

    void picture()
    {
        Run("tree.clear(); tree.addBranch(['Head office', 'Building A', 'Floor 1'], ['1', '2', '3']);"
            "tree.addBranch(['Head office', 'Building A', 'Floor 2'], ['1', '2', '4']);"
            "tree.addBranch(['Head office', 'Building B'], ['1', '5']); tree.select('3');"
            "mover.clear('chosen'); mover.clear('free');"
            "mover.addRow('chosen', '1/0', ['127.0.0.12 Main entrance', 'Head office']);"
            "mover.addRow('free', '1/1', ['127.0.0.12 Server room', 'Building A']);"
            "mover.addRow('free', '2/0', ['127.0.0.13 Garage', 'Building B']);"
            "grid.setDay(0, {enabled: true, sections: [{start: '08:00', end: '12:00'}, {start: '13:00', end: '18:00'}]});");
        LetThePagePaint();
        QVERIFY(SavePicture(m_pPage.get(), ORVO_ARTIFACT_DIR, "shared_widgets"));
    }
};

QTEST_MAIN(TestPageWidgets)
#include "tst_page_widgets.moc"
