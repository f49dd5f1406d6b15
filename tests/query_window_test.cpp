// "GET", paging and the page label against the bundled service, with the real worker thread.
#include <QElapsedTimer>
#include <QFile>
#include <QLabel>
#include <QPushButton>
#include <QTemporaryDir>
#include <QTest>
#include <QTreeWidget>

#include "counting_click_sound.h"
#include "main_window.h"
#include "message_box_dismisser.h"
#include "service_process.h"
#include "window_queries.h"

namespace {

// The data file the bundled service answers from in every test.
const QString kDataFile = QStringLiteral(FIXTURE_DIR "/window_postcodes.tsv");

// The tests below expect this query to give 3 pages and kShanghai to give 4.
const WindowQuery kBeijing{"北京", "北京", "东城区", "东城第%1街道", 45, 100010};
const WindowQuery kShanghai{"上海", "上海市", "黄浦", "黄浦第%1路", 65, 200010};

} // namespace

class QueryWindowTest : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void init();
    void cleanup();
    void getListsFirstPageAndPageCount();
    void pagingMovesBothWaysAndRefusesAtTheEnds();
    void newQueryStartsAtPageOne();
    void nextBeforeAnyQuerySendsThePromptTexts();
    void failingPagingFetchKeepsTheNewNumber();
    void queryWithoutResultsShowsFailureWithoutBlockingTheWindow();
    void secondGetReplacesTheRunningQuery();
    void pagingWhileDiscoveryRunsEndsOnTheLabelledPage();
    void closingDuringQueryEndsPromptly();

private:
    // These helpers find widgets by object name, so each test depends on the names 按钮1, 按钮2, 按钮3,
    // 标签1 and 超级列表框1 as they stand.
    void typeQuery(const WindowQuery& query) { ::typeQuery(*m_window, query); }
    void clickGet();
    QStringList listedRows() const { return ::listedRows(*m_window); }
    QString label() const { return m_window->findChild<QLabel*>("标签1")->text(); }
    QPushButton* button(const char* name) const { return m_window->findChild<QPushButton*>(name); }

    // Holds the request log of every test. It lives as long as the test object, so earlier logs
    // stay until the end of the run.
    QTemporaryDir m_scratch;
    std::unique_ptr<ServiceProcess> m_service;
    std::unique_ptr<MessageBoxDismisser> m_dismisser;
    std::unique_ptr<MainWindow> m_window;
    QString m_logFile;
};

void QueryWindowTest::initTestCase()
{
    QVERIFY(m_scratch.isValid());
}

void QueryWindowTest::init()
{
    // A counter kept across tests gives each test its own log file: requests-1.log, requests-2.log
    // and so on.
    static int run = 0;
    m_logFile = m_scratch.filePath(QString("requests-%1.log").arg(++run));
    // Each test starts its own service, so stopping it in one test leaves the next test untouched.
    m_service = std::make_unique<ServiceProcess>(kDataFile, m_logFile);
    QVERIFY2(!m_service->baseUrl().isEmpty(), "the bundled service did not start");
    // While a dismisser exists, message boxes are closed and their texts collected in texts().
    // Tests that need a box to stay up reset it first.
    m_dismisser = std::make_unique<MessageBoxDismisser>();
    m_window = std::make_unique<MainWindow>(m_service->baseUrl().toStdString(),
                                            std::make_unique<CountingClickSound>());
    m_window->show();
    QVERIFY(QTest::qWaitForWindowExposed(m_window.get()));
    // Before any query the label reads page 1 of 0 pages.
    QTRY_COMPARE(label(), QString("1/0"));
}

void QueryWindowTest::cleanup()
{
    // The window goes first, so its workers end while the service and dismisser still exist.
    m_window.reset();
    m_dismisser.reset();
    m_service.reset();
}

void QueryWindowTest::clickGet()
{
    QTest::mouseClick(button("按钮1"), Qt::LeftButton);
}

void QueryWindowTest::getListsFirstPageAndPageCount()
{
    typeQuery(kBeijing);
    clickGet();
    QTRY_COMPARE(label(), QString("1/3"));
    QCOMPARE(listedRows(), expectedRows(kBeijing, 1));
    QVERIFY(m_dismisser->texts().isEmpty());
}

void QueryWindowTest::pagingMovesBothWaysAndRefusesAtTheEnds()
{
    typeQuery(kBeijing);
    clickGet();
    QTRY_COMPARE(label(), QString("1/3"));

    // 按钮3 moves to the next page, and 按钮2 to the previous one, as the label changes below show.
    QTest::mouseClick(button("按钮3"), Qt::LeftButton);
    QTRY_COMPARE(listedRows(), expectedRows(kBeijing, 2));
    QTRY_COMPARE(label(), QString("2/3"));
    QTRY_VERIFY(button("按钮2")->isEnabled());

    QTest::mouseClick(button("按钮3"), Qt::LeftButton);
    QTRY_COMPARE(listedRows(), expectedRows(kBeijing, 3));
    QTRY_COMPARE(label(), QString("3/3"));

    // At the last page, next is refused with a message, and the list and page number stay at 3.
    QTest::mouseClick(button("按钮3"), Qt::LeftButton);
    QCOMPARE(m_dismisser->texts(), QStringList{"已经是最后一页啦！"});
    QCOMPARE(listedRows(), expectedRows(kBeijing, 3));
    QCOMPARE(m_window->pageState().currentPage, 3);

    QTest::mouseClick(button("按钮2"), Qt::LeftButton);
    QTRY_COMPARE(listedRows(), expectedRows(kBeijing, 2));
    QTest::mouseClick(button("按钮2"), Qt::LeftButton);
    QTRY_COMPARE(listedRows(), expectedRows(kBeijing, 1));
    QTRY_COMPARE(label(), QString("1/3"));
    // Previous is disabled on page one, so the refusal below is reached by calling
    // showPreviousPage directly.
    QTRY_VERIFY(!button("按钮2")->isEnabled());

    // A click that arrives while the page is already 1 is refused and changes nothing.
    m_window->showPreviousPage();
    QCOMPARE(m_dismisser->texts().last(), QString("已经是第一页啦！"));
    QCOMPARE(listedRows(), expectedRows(kBeijing, 1));
    QCOMPARE(m_window->pageState().currentPage, 1);
}

// The page reached in the query before is no page of the new one.
void QueryWindowTest::newQueryStartsAtPageOne()
{
    typeQuery(kBeijing);
    clickGet();
    QTRY_COMPARE(label(), QString("1/3"));
    QTest::mouseClick(button("按钮3"), Qt::LeftButton);
    QTest::mouseClick(button("按钮3"), Qt::LeftButton);
    QTRY_COMPARE(label(), QString("3/3"));

    typeQuery(kShanghai);
    clickGet();
    QTRY_COMPARE(label(), QString("1/4"));
    QTRY_COMPARE(listedRows(), expectedRows(kShanghai, 1));
}

// Next before any GET still sends a request for page 2 with the prompt texts the boxes hold. The
// label moves to 2/0, though the answer brings no rows.
void QueryWindowTest::nextBeforeAnyQuerySendsThePromptTexts()
{
    QTest::mouseClick(button("按钮3"), Qt::LeftButton);
    QTRY_COMPARE(m_dismisser->texts(), QStringList{"失败"});
    QTRY_COMPARE(label(), QString("2/0"));
    QVERIFY(listedRows().isEmpty());

    QFile log(m_logFile);
    QVERIFY(log.open(QIODevice::ReadOnly));
    // The first tab-separated field of the log line is left out of the comparison. The rest are
    // the page number and the three box texts.
    const QStringList fields = QString::fromUtf8(log.readAll()).trimmed().split('\t');
    QCOMPARE(fields.mid(1), (QStringList{"2", "请输入<省份>", "请输入<市>", "请输入<县/区>"}));
}

void QueryWindowTest::failingPagingFetchKeepsTheNewNumber()
{
    typeQuery(kBeijing);
    clickGet();
    QTRY_COMPARE(label(), QString("1/3"));
    // With the service stopped, the next-page fetch fails. The page number is still raised to 2 of
    // 3, and the list is left empty.
    m_service->stop();

    QTest::mouseClick(button("按钮3"), Qt::LeftButton);
    QTRY_COMPARE(m_dismisser->texts(), QStringList{"失败"});
    QVERIFY(listedRows().isEmpty());
    QTRY_COMPARE(label(), QString("2/3"));
}

void QueryWindowTest::queryWithoutResultsShowsFailureWithoutBlockingTheWindow()
{
    // With no dismisser, the failure box stays up, so the test can act on the window while the
    // worker waits on that box.
    m_dismisser.reset();
    typeQuery({"火星", "", "", "", 0, 0});
    clickGet();
    QTRY_VERIFY(visibleMessageBox());
    QCOMPARE(visibleMessageBox()->text(), QString("失败"));
    // The worker waits for the box, while the window stays usable and its label keeps following.
    QVERIFY(m_window->isEnabled());
    // Writing the page state directly shows that the label follows it even while the worker is
    // blocked.
    m_window->pageState().currentPage = 7;
    QTRY_COMPARE(label(), QString("7/0"));
    m_window->pageState().currentPage = 1;
    QCOMPARE(m_window->pageState().totalPages, 0);

    m_dismisser = std::make_unique<MessageBoxDismisser>();
    QTRY_COMPARE(m_dismisser->texts().size(), 2); // page 1 and then the listing of page 1
    QTRY_VERIFY(!m_window->queryRunning());
    QCOMPARE(label(), QString("1/0"));
    QCOMPARE(listedRows(), QStringList());
}

// The second GET is clicked before the first has ended. After the label settles, a further 100 ms
// must pass with no late Shanghai result replacing Beijing's label or rows.
void QueryWindowTest::secondGetReplacesTheRunningQuery()
{
    typeQuery(kShanghai);
    clickGet();
    typeQuery(kBeijing);
    clickGet();
    QTRY_COMPARE(label(), QString("1/3"));
    QTest::qWait(100);
    QCOMPARE(label(), QString("1/3"));
    QCOMPARE(listedRows(), expectedRows(kBeijing, 1));
}

// Both next clicks land while the first query may still be running. The label ends at 3/4, and
// after a short wait the list must show page 3 rather than the first page the query fetched.
void QueryWindowTest::pagingWhileDiscoveryRunsEndsOnTheLabelledPage()
{
    typeQuery(kShanghai);
    clickGet();
    QTest::mouseClick(button("按钮3"), Qt::LeftButton);
    QTest::mouseClick(button("按钮3"), Qt::LeftButton);
    QTRY_COMPARE(label(), QString("3/4"));
    QTest::qWait(100);
    QTRY_COMPARE(listedRows(), expectedRows(kShanghai, 3));
}

void QueryWindowTest::closingDuringQueryEndsPromptly()
{
    typeQuery(kShanghai);
    m_dismisser.reset();
    m_service->stop(); // every request fails: the worker waits on a "失败" box
    clickGet();
    QTRY_VERIFY(visibleMessageBox());
    QElapsedTimer clock;
    clock.start();
    m_window->close();
    // Closing the window must take down the box the worker waits on before close returns.
    QVERIFY(!visibleMessageBox());
    m_window.reset();
    // The window gives its workers two seconds to end; a worker left hanging would use them all up.
    QVERIFY2(clock.elapsed() < 1500, qPrintable(QString::number(clock.elapsed())));
}

QTEST_MAIN(QueryWindowTest)
#include "query_window_test.moc"
