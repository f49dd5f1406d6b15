// The window against services that hang, drag or die in the middle of a count: the GUI thread never waits on
// the network, a GET starts at page 1, a query is what the boxes held at GET, one outage gives one "失败",
// and a worker's box can be answered while the feedback window is open.
#include <QAbstractButton>
#include <QElapsedTimer>
#include <QLabel>
#include <QLineEdit>
#include <QMessageBox>
#include <QPushButton>
#include <QTest>
#include <QTimer>

#include <atomic>
#include <chrono>
#include <cstdlib>
#include <map>

#include "counting_click_sound.h"
#include "feedback_window.h"
#include "fixture_server.h"
#include "hostile_server.h"
#include "main_window.h"
#include "message_box_dismisser.h"
#include "window_queries.h"

using namespace std::chrono_literals;

namespace {

// Pages of a county: its page count, and the first place of page n is "<county>第<20(n-1)+1>号".
const std::map<std::string, int> kCountyPages{{"东城", 3}, {"朝阳", 7}, {"海淀", 5}};

int pageNumberOf(const std::string& pn)
{
    return std::max(1, std::atoi(pn.c_str()));
}

// The page as the bundled service writes it: 20 places a page, a page past the last answered as the last,
// a county of no pages answered without a list.
std::string countyPage(const std::string& county, int page)
{
    const auto found = kCountyPages.find(county);
    if (found == kCountyPages.end())
        return "<html><body>没有找到</body></html>";
    const int shown = std::min(page, found->second);
    std::vector<std::string> rows;
    for (int i = (shown - 1) * 20; i < shown * 20; ++i)
        rows.push_back(resultRow(std::to_string(100001 + i), "北京市", county + "区",
                                 county + "第" + std::to_string(i + 1) + "号"));
    return resultPage(rows);
}

FixtureResponse answer(const FixtureRequest& request)
{
    FixtureResponse response;
    response.body = countyPage(request.param("county"), pageNumberOf(request.param("pn")));
    return response;
}

// The first place the list shows, or "" for an empty list.
QString firstPlace(const QWidget& window)
{
    const QStringList rows = listedRows(window);
    return rows.isEmpty() ? QString() : rows.first().section('|', 3, 3);
}

QString placeOf(const QString& county, int page)
{
    return QStringLiteral("%1第%2号").arg(county).arg((page - 1) * 20 + 1);
}

// An HTTP/1.0 answer with body, as a server that closes the connection after it.
std::string httpAnswer(const std::string& body)
{
    return responseHead("HTTP/1.0 200 OK", {"Content-Type: text/html; charset=utf-8",
                                            "Content-Length: " + std::to_string(body.size())}) +
           body;
}

// The value of a query parameter in a request's first line, undecoded.
std::string paramOf(const std::string& requestLine, const std::string& name)
{
    const std::size_t at = requestLine.find("&" + name + "=");
    if (at == std::string::npos)
        return {};
    const std::size_t from = at + name.size() + 2;
    return requestLine.substr(from, requestLine.find_first_of("& ", from) - from);
}

void clickOk(QMessageBox* box)
{
    QAbstractButton* ok = box->button(QMessageBox::Ok);
    QTest::mouseClick(box->windowHandle(), Qt::LeftButton, {}, ok->mapTo(box, ok->rect().center()));
}

} // namespace

class WindowFaultsTest : public QObject
{
    Q_OBJECT

private slots:
    void cleanup();
    void pagingAgainstAHangingServiceLeavesTheWindowFree();
    void newerPagingClickTakesTheListFromASlowerOne();
    void getStartsAtPageOneAndNextRefusesAtTheLast();
    void editingTheBoxesDuringACountChangesTheNextQueryOnly();
    void serviceDyingMidCountGivesOneFailureAndNoCount_data();
    void serviceDyingMidCountGivesOneFailureAndNoCount();
    void workersBoxIsAnswerableWhileTheFeedbackWindowIsOpen();

private:
    void openWindow(const std::string& serviceUrl);
    void typeCounty(const QString& county) { typeQuery(*m_window, "北京", "北京", county); }
    void click(const char* name)
    {
        QTest::mouseClick(m_window->findChild<QPushButton*>(name), Qt::LeftButton);
    }
    QString label() const { return m_window->findChild<QLabel*>("标签1")->text(); }

    std::unique_ptr<MessageBoxDismisser> m_dismisser;
    std::unique_ptr<MainWindow> m_window;
};

void WindowFaultsTest::openWindow(const std::string& serviceUrl)
{
    m_window = std::make_unique<MainWindow>(serviceUrl, std::make_unique<CountingClickSound>());
    m_window->show();
    QVERIFY(QTest::qWaitForWindowExposed(m_window.get()));
    QTRY_COMPARE(label(), QString("1/0"));
}

void WindowFaultsTest::cleanup()
{
    m_window.reset();
    m_dismisser.reset();
}

// A service that takes the connection and never answers: the click returns at once, the label follows it,
// the boxes take typing, and closing the window ends the fetch.
void WindowFaultsTest::pagingAgainstAHangingServiceLeavesTheWindowFree()
{
    HostileServer server([](HostileConnection& connection) {
        connection.readRequest();
        connection.holdSilent();
    });
    openWindow(server.baseUrl());

    QElapsedTimer clock;
    clock.start();
    click("按钮3");
    QVERIFY2(clock.elapsed() < 500, qPrintable(QString::number(clock.elapsed())));
    QTRY_COMPARE(label(), QString("2/0"));
    QTRY_COMPARE(server.requestLines().size(), std::size_t(1));
    auto* county = m_window->findChild<QLineEdit*>("编辑框3");
    county->clear();
    QTest::keyClicks(county, "dongcheng");
    QCOMPARE(county->text(), QString("dongcheng"));

    clock.restart();
    m_window->close();
    m_window.reset();
    QVERIFY2(clock.elapsed() < 500, qPrintable(QString::number(clock.elapsed())));
    server.stop();
}

// A slow page 2 and a quick page 3: the list ends on page 3, and page 2's rows, come late, change nothing.
void WindowFaultsTest::newerPagingClickTakesTheListFromASlowerOne()
{
    RequestGate slowPage;
    std::atomic<bool> slow{false};
    FixtureServer server([&](const FixtureRequest& request) {
        if (slow && pageNumberOf(request.param("pn")) == 2)
            slowPage.hold(10s);
        return answer(request);
    });
    openWindow(server.baseUrl());
    typeCounty("朝阳");
    click("按钮1");
    QTRY_COMPARE(label(), QString("1/7"));
    QCOMPARE(firstPlace(*m_window), placeOf("朝阳", 1));

    slow = true;
    click("按钮3");
    QVERIFY(slowPage.waitUntilHolding(5s));
    click("按钮3");
    QTRY_COMPARE(firstPlace(*m_window), placeOf("朝阳", 3));
    QCOMPARE(label(), QString("3/7"));
    slowPage.open();
    QTRY_VERIFY(!m_window->queryRunning());
    QTest::qWait(50);
    QCOMPARE(firstPlace(*m_window), placeOf("朝阳", 3));
    QCOMPARE(listedRows(*m_window).size(), 20);
}

// Paged to page 6 of a long answer, a GET of a shorter one lists its page 1 under "1/3"; 下一页 then stops
// at page 3, and a query that finds nothing afterwards shows "1/0".
void WindowFaultsTest::getStartsAtPageOneAndNextRefusesAtTheLast()
{
    FixtureServer server(answer);
    m_dismisser = std::make_unique<MessageBoxDismisser>();
    openWindow(server.baseUrl());
    typeCounty("朝阳");
    click("按钮1");
    QTRY_COMPARE(label(), QString("1/7"));
    for (int page = 2; page <= 6; ++page) {
        click("按钮3");
        QTRY_COMPARE(firstPlace(*m_window), placeOf("朝阳", page));
    }
    QCOMPARE(label(), QString("6/7"));

    typeCounty("东城");
    click("按钮1");
    QTRY_COMPARE(label(), QString("1/3"));
    QTRY_COMPARE(firstPlace(*m_window), placeOf("东城", 1));
    QTRY_VERIFY(!m_window->queryRunning());
    click("按钮3");
    click("按钮3");
    QTRY_COMPARE(firstPlace(*m_window), placeOf("东城", 3));
    QCOMPARE(label(), QString("3/3"));
    click("按钮3");
    click("按钮3");
    QCOMPARE(m_dismisser->texts(), (QStringList{"已经是最后一页啦！", "已经是最后一页啦！"}));
    QTRY_COMPARE(label(), QString("3/3"));
    QCOMPARE(m_window->pageState().currentPage, 3);

    m_dismisser->clear();
    typeCounty("火星");
    click("按钮1");
    QTRY_VERIFY(!m_window->queryRunning());
    QTRY_COMPARE(label(), QString("1/0"));
    QVERIFY(m_dismisser->texts().contains("失败"));
}

// 东城 is counted while the box is edited to 朝阳: the list shows 东城's page 1 with 东城 in its third
// column, the count is 东城's, and paging asks for 东城's pages.
void WindowFaultsTest::editingTheBoxesDuringACountChangesTheNextQueryOnly()
{
    RequestGate counting;
    std::atomic<bool> holdCounting{true};
    FixtureServer server([&](const FixtureRequest& request) {
        if (holdCounting && pageNumberOf(request.param("pn")) == 2)
            counting.hold(10s);
        return answer(request);
    });
    openWindow(server.baseUrl());
    typeCounty("东城");
    click("按钮1");
    QVERIFY(counting.waitUntilHolding(5s));
    typeCounty("朝阳");
    holdCounting = false;
    counting.open();
    QTRY_VERIFY(!m_window->queryRunning());
    QCOMPARE(label(), QString("1/3"));
    QCOMPARE(listedRows(*m_window).first(),
             QStringLiteral("北京|北京|东城|%1|100001").arg(placeOf("东城", 1)));

    click("按钮3");
    click("按钮3");
    QTRY_COMPARE(firstPlace(*m_window), placeOf("东城", 3));
    QTRY_VERIFY(!m_window->queryRunning());
    QCOMPARE(label(), QString("3/3"));
    QCOMPARE(listedRows(*m_window).first().section('|', 2, 2), QString("东城"));
    for (const FixtureRequest& request : server.requests())
        QCOMPARE(QString::fromStdString(request.param("county")), QString("东城"));
}

void WindowFaultsTest::serviceDyingMidCountGivesOneFailureAndNoCount_data()
{
    QTest::addColumn<int>("answered");
    QTest::addColumn<bool>("reset");
    QTest::newRow("connections reset after the first pair") << 3 << true;
    QTest::newRow("connections reset deep into the count") << 9 << true;
    QTest::newRow("connections closed unanswered after the first pair") << 3 << false;
}

// The service answers a query of 50 pages, then dies: every later connection is cut without an answer.
void WindowFaultsTest::serviceDyingMidCountGivesOneFailureAndNoCount()
{
    QFETCH(int, answered);
    QFETCH(bool, reset);

    std::atomic<int> connections{0};
    HostileServer server([&](HostileConnection& connection) {
        const std::string head = connection.readRequest();
        if (++connections > answered) {
            if (reset)
                connection.reset();
            return;
        }
        const int page = std::min(50, pageNumberOf(paramOf(head.substr(0, head.find("\r\n")), "pn")));
        connection.send(httpAnswer(resultPage({resultRow(std::to_string(100000 + page), "北京市", "东城区",
                                                         "第" + std::to_string(page) + "页")})));
    });
    m_dismisser = std::make_unique<MessageBoxDismisser>();
    openWindow(server.baseUrl());
    typeCounty("东城");
    click("按钮1");
    QTRY_VERIFY(!m_window->queryRunning());
    QTest::qWait(100);
    QCOMPARE(m_dismisser->texts(), QStringList{"失败"});
    QCOMPARE(label(), QString("1/0"));
    QCOMPARE(m_window->pageState().totalPages, 0);
    server.stop();
}

// A query that fails leaves its worker waiting on a "失败" box; the feedback window opened over the program
// does not hold the box back.
void WindowFaultsTest::workersBoxIsAnswerableWhileTheFeedbackWindowIsOpen()
{
    openWindow("http://127.0.0.1:" + std::to_string(refusingPort()));
    click("按钮1");
    QTRY_VERIFY(visibleMessageBox());
    QMessageBox* box = visibleMessageBox();

    bool answered = false;
    bool feedbackOpen = false;
    QTimer::singleShot(0, [&] {
        auto* feedback = qobject_cast<FeedbackWindow*>(QApplication::activeModalWidget());
        feedbackOpen = feedback != nullptr;
        QTest::qWait(20);
        clickOk(box);
        answered = QTest::qWaitFor([] { return visibleMessageBox() == nullptr; }, 2000);
        if (feedback != nullptr)
            feedback->reject();
    });
    click("超级按钮1");
    QVERIFY(feedbackOpen);
    QVERIFY(answered);
    QTRY_VERIFY(!m_window->queryRunning());
}

QTEST_MAIN(WindowFaultsTest)
#include "window_faults_test.moc"
