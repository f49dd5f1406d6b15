// Random interleavings of "GET", paging and closing against the bundled service: no crash, no
// deadlock, and once all has settled the list holds the page that the label names.
#include <QDeadlineTimer>
#include <QLabel>
#include <QPushButton>
#include <QRandomGenerator>
#include <QTest>
#include <QThread>
#include <QTreeWidget>

#include "counting_click_sound.h"
#include "main_window.h"
#include "message_box_dismisser.h"
#include "service_process.h"
#include "window_queries.h"

namespace {

// The rounds draw their queries from this table. Three are answered with pages, and the last one
// has empty boxes beyond its province and zeros in its final two fields. pageCount and
// expectedRows derive from each row what the label and the list should show.
const WindowQuery kQueries[] = {
    {"北京", "北京", "东城区", "东城第%1街道", 45, 100010},
    {"上海", "上海市", "黄浦", "黄浦第%1路", 65, 200010},
    // 市 left empty: the rows name their county, though all lie in one.
    {"天津", "", "", "和平区 和平第%1里", 7, 300010},
    {"火星", "", "", "", 0, 0},
};

// Like QTRY_VERIFY, but looks every millisecond: the rounds are many and each settles quickly.
template <typename Condition> bool settles(Condition condition, int timeoutMs = 20000)
{
    // Polls the condition. Each turn hands the event loop up to one millisecond and then sleeps
    // 200 microseconds, so results queued from the worker thread get delivered between checks. It
    // returns false once the deadline passes with the condition still false.
    QDeadlineTimer deadline(timeoutMs);
    while (!condition()) {
        if (deadline.hasExpired())
            return false;
        QCoreApplication::processEvents(QEventLoop::AllEvents, 1);
        QThread::usleep(200);
    }
    return true;
}

} // namespace

class QueryStressTest : public QObject
{
    Q_OBJECT

private slots:
    void randomInterleavingsSettleConsistently();
};

void QueryStressTest::randomInterleavingsSettleConsistently()
{
    // One service serves every round, while each round builds a fresh window, so no page state
    // carries over from one round to the next.
    ServiceProcess service(QStringLiteral(FIXTURE_DIR "/window_postcodes.tsv"));
    QVERIFY(!service.baseUrl().isEmpty());
    MessageBoxDismisser dismisser;
    // Setting STRESS_SEED repeats the same sequence of actions. Otherwise a seed is drawn at
    // random, and the log line below prints it.
    const quint32 seed = qEnvironmentVariableIsSet("STRESS_SEED")
                             ? qEnvironmentVariableIntValue("STRESS_SEED")
                             : QRandomGenerator::global()->generate();
    qInfo("seed %u (set STRESS_SEED to repeat a run)", seed);
    QRandomGenerator random(seed);
    const int rounds = 300;

    for (int round = 0; round < rounds; ++round) {
        auto window = std::make_unique<MainWindow>(service.baseUrl().toStdString(),
                                                   std::make_unique<CountingClickSound>());
        window->show();
        const WindowQuery* typed = nullptr; // what the edit boxes hold, once a query was typed
        const WindowQuery* asked = nullptr; // the query of the newest "GET"
        bool closed = false;
        // Each round takes one to eight actions and stops early once the window has been closed.
        const int actions = 1 + random.bounded(8);
        for (int action = 0; action < actions && !closed; ++action) {
            // Out of ten draws: four type a query and click GET, two page forward, one pages back,
            // one may close the window (only one time in three), and two wait 0 to 14 ms.
            switch (random.bounded(10)) {
            case 0:
            case 1:
            case 2:
            case 3: {
                typed = &kQueries[random.bounded(int(std::size(kQueries)))];
                typeQuery(*window, *typed);
                QTest::mouseClick(window->findChild<QPushButton*>("按钮1"), Qt::LeftButton);
                asked = typed;
                break;
            }
            case 4:
            case 5:
                window->showNextPage();
                break;
            case 6:
                window->showPreviousPage();
                break;
            case 7:
                closed = random.bounded(3) == 0;
                if (closed)
                    window->close();
                break;
            default:
                QTest::qWait(random.bounded(15));
                break;
            }
            // Delivers what the action queued before the next action runs, so actions interleave
            // with replies instead of all landing first.
            QCoreApplication::processEvents();
        }
        // A closed window is only destroyed. Nothing about its list or label is checked, because
        // the round ended mid-query.
        if (closed) {
            window.reset();
            continue;
        }

        // Page state is read only after no query is running, since a worker could still change it.
        QVERIFY(settles([&] { return !window->queryRunning(); }));
        const int currentPage = window->pageState().currentPage;
        const int totalPages = window->pageState().totalPages;
        // A round with no GET must keep zero pages. Otherwise the count is the newest query's,
        // however much paging came after it.
        QCOMPARE(totalPages, asked ? pageCount(*asked) : 0);
        const QString status = QString("%1/%2").arg(currentPage).arg(totalPages);
        auto* label = window->findChild<QLabel*>("标签1");
        // The label gets up to two more seconds to catch up with the page state it shows.
        QVERIFY2(settles([&] { return label->text() == status; }, 2000),
                 qPrintable(label->text() + " instead of " + status));
        // The list must hold the rows of the labelled page for the last typed query, or no rows
        // when none was typed.
        QCOMPARE(listedRows(*window), typed ? expectedRows(*typed, currentPage) : QStringList());
        window.reset();
    }
}

QTEST_MAIN(QueryStressTest)
#include "query_stress_test.moc"
