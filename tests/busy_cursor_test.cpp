// The busy cursor of a query at work, against a service on 127.0.0.1 that holds each query's pages until
// the test lets them go: shown while the worker runs, gone when it ends or is stopped, and kept while a
// newer query runs after an older one was stopped.
#include <QLineEdit>
#include <QPushButton>
#include <QTest>

#include <chrono>

#include "counting_click_sound.h"
#include "fixture_server.h"
#include "main_window.h"

using namespace std::chrono_literals;

class BusyCursorTest : public QObject
{
    Q_OBJECT

private slots:
    void init();
    void cleanup();
    void busyWhileQueryRunsAndWindowStaysUsable();
    void closingTheWindowEndsTheBusyCursor();
    void stoppedQueryEndingLeavesNewerQueryBusy();

private:
    // Each query's pages are held at the gate of its province.
    RequestGate& gateFor(const std::string& province)
    {
        return province == "上海" ? *m_shanghai : *m_beijing;
    }
    void startQuery(const QString& province);
    bool showsBusyCursor() const
    {
        return m_window->testAttribute(Qt::WA_SetCursor) && m_window->cursor().shape() == Qt::BusyCursor;
    }
    bool showsNormalCursor() const { return m_window->cursor().shape() == Qt::ArrowCursor; }

    std::unique_ptr<RequestGate> m_beijing;
    std::unique_ptr<RequestGate> m_shanghai;
    std::unique_ptr<FixtureServer> m_server;
    std::unique_ptr<MainWindow> m_window;
};

void BusyCursorTest::init()
{
    m_beijing = std::make_unique<RequestGate>();
    m_shanghai = std::make_unique<RequestGate>();
    m_server = std::make_unique<FixtureServer>([this](const FixtureRequest& request) {
        gateFor(request.param("prov")).hold(10s);
        FixtureResponse response;
        response.body = resultPage({resultRow("100010", "北京市", "东城区", "东华门街道")});
        return response;
    });
    m_window = std::make_unique<MainWindow>(m_server->baseUrl(), std::make_unique<CountingClickSound>());
    m_window->show();
    QVERIFY(QTest::qWaitForWindowExposed(m_window.get()));
    QVERIFY(showsNormalCursor());
}

void BusyCursorTest::cleanup()
{
    m_window.reset();
    m_beijing->open();
    m_shanghai->open();
    m_server.reset();
}

void BusyCursorTest::startQuery(const QString& province)
{
    m_window->findChild<QLineEdit*>("编辑框1")->setText(province);
    QTest::mouseClick(m_window->findChild<QPushButton*>("按钮1"), Qt::LeftButton);
}

void BusyCursorTest::busyWhileQueryRunsAndWindowStaysUsable()
{
    startQuery("北京");
    QVERIFY(m_beijing->waitUntilHolding(5s));
    QVERIFY(showsBusyCursor());
    auto* county = m_window->findChild<QLineEdit*>("编辑框3");
    county->clear();
    QTest::keyClicks(county, "dongcheng");
    QCOMPARE(county->text(), QString("dongcheng"));
    QVERIFY(m_window->isEnabled());
    QVERIFY(showsBusyCursor());

    m_beijing->open();
    QTRY_VERIFY(!m_window->queryRunning());
    QTRY_VERIFY(showsNormalCursor());
}

void BusyCursorTest::closingTheWindowEndsTheBusyCursor()
{
    startQuery("北京");
    QVERIFY(m_beijing->waitUntilHolding(5s));
    QVERIFY(showsBusyCursor());
    m_window->close();
    QVERIFY(showsNormalCursor());
}

// The older worker, stopped by the second "GET", ends within milliseconds of its transfer being cut, while
// the newer one still waits for its page.
void BusyCursorTest::stoppedQueryEndingLeavesNewerQueryBusy()
{
    startQuery("北京");
    QVERIFY(m_beijing->waitUntilHolding(5s));
    startQuery("上海");
    QVERIFY(m_shanghai->waitUntilHolding(5s));
    QVERIFY(showsBusyCursor());
    QTest::qWait(300);
    QVERIFY(showsBusyCursor());

    m_shanghai->open();
    QTRY_VERIFY(showsNormalCursor());
    QTRY_VERIFY(!m_window->queryRunning());
}

QTEST_MAIN(BusyCursorTest)
#include "busy_cursor_test.moc"
