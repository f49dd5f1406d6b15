// The window as a worker's engine sees it: calls from a worker thread, the boxes a worker waits for, the stop
// of a job, and the claims on the list.
#include <QAbstractButton>
#include <QLineEdit>
#include <QMessageBox>
#include <QPushButton>
#include <QTest>
#include <QTimer>
#include <QTreeWidget>

#include <atomic>
#include <thread>

#include "counting_click_sound.h"
#include "feedback_window.h"
#include "gui_caller.h"
#include "main_window.h"
#include "message_box_dismisser.h"
#include "qt_result_view.h"
#include "query/gbk.h"
#include "window_queries.h"
#include "window_view_of.h"

namespace {

const query::Text kFailedGbk = "\xCA\xA7\xB0\xDC"; // 失败

// Runs work on a thread of its own while the GUI thread goes on dispatching events.
class WorkerThread
{
public:
    template <typename Work>
    explicit WorkerThread(Work work)
        : m_thread([this, work] {
              work();
              m_finished = true;
          })
    {
    }
    ~WorkerThread() { m_thread.join(); }
    bool finished() const { return m_finished; }

private:
    std::atomic<bool> m_finished{false};
    std::thread m_thread;
};

// Clicks a box's OK button as the window system delivers a click, so that a modal window can hold it back.
void clickOk(QMessageBox* box)
{
    QAbstractButton* ok = box->button(QMessageBox::Ok);
    QTest::mouseClick(box->windowHandle(), Qt::LeftButton, {}, ok->mapTo(box, ok->rect().center()));
}

} // namespace

class QtResultViewTest : public QObject
{
    Q_OBJECT

private slots:
    void init();
    void cleanup();
    void workerCallsReachListInOrder();
    void workerReadsTheQueryOfItsJob();
    void workerWaitsForMessageBoxWhileWindowStaysUsable();
    void workersBoxIsAnswerableWhileAModalWindowIsOpen_data();
    void workersBoxIsAnswerableWhileAModalWindowIsOpen();
    void stoppingReleasesWaitingWorkerAndClosesItsBox();
    void stoppedJobTouchesNothing();
    void newerJobStopsTheOlder();
    void overtakenFillLeavesListAlone();
    void pagingOvertakesWorkersListing();

private:
    std::unique_ptr<MainWindow> m_window;
    std::unique_ptr<WindowView> m_view;
    std::shared_ptr<GuiCaller> m_caller;
    std::unique_ptr<QtResultView> m_worker;
};

void QtResultViewTest::init()
{
    m_window = std::make_unique<MainWindow>("http://127.0.0.1:1", std::make_unique<CountingClickSound>());
    m_window->show();
    m_view = windowViewOf(*m_window);
    m_caller = std::make_shared<GuiCaller>(m_window.get());
    m_worker = std::make_unique<QtResultView>(*m_view, m_caller);
}

void QtResultViewTest::cleanup()
{
    m_caller->stop();
    for (QMessageBox* box : openMessageBoxes())
        box->close();
    m_worker.reset();
    m_view.reset();
    m_window.reset();
}

void QtResultViewTest::workerCallsReachListInOrder()
{
    std::vector<int> rowIndices;
    WorkerThread worker([&, job = m_caller->beginJob()] {
        m_worker->beginJob(job, {}, 0);
        m_worker->clearRows();
        for (int pass = 1; pass <= 20; ++pass) {
            const int row = m_worker->insertRow(pass, query::gbkFromUtf8("省" + std::to_string(pass)));
            rowIndices.push_back(row);
            m_worker->setCell(row, 4, std::to_string(100000 + pass));
            if (pass % 2 == 0)
                m_worker->deleteRow(row);
        }
    });
    QTRY_VERIFY(worker.finished());

    QStringList expected;
    for (int pass = 1; pass <= 20; pass += 2)
        expected << QString("省%1||||%2").arg(pass).arg(100000 + pass);
    QTRY_COMPARE(listedRows(*m_window), expected);
    // Every row index was that of the row just inserted, so each call had taken effect before the next.
    for (int pass = 1; pass <= 20; ++pass)
        QCOMPARE(rowIndices[pass - 1], pass / 2);
}

// The boxes are read as GBK when the job is handed over; what they hold later is the next query's.
void QtResultViewTest::workerReadsTheQueryOfItsJob()
{
    m_window->findChild<QLineEdit*>("编辑框2")->setText("北京");
    const QueryTexts typed = m_view->typedQuery();
    m_window->findChild<QLineEdit*>("编辑框2")->setText("上海");
    query::Text province;
    query::Text city;
    WorkerThread worker([&, job = m_caller->beginJob()] {
        m_worker->beginJob(job, typed, 0);
        province = m_worker->provinceText();
        city = m_worker->cityText();
    });
    QTRY_VERIFY(worker.finished());
    QCOMPARE(QByteArray::fromStdString(province), QByteArray("\xC7\xEB\xCA\xE4\xC8\xEB<\xCA\xA1\xB7\xDD>"));
    QCOMPARE(QByteArray::fromStdString(city), QByteArray("\xB1\xB1\xBE\xA9"));
}

void QtResultViewTest::workerWaitsForMessageBoxWhileWindowStaysUsable()
{
    WorkerThread worker([&, job = m_caller->beginJob()] {
        m_worker->beginJob(job, {}, 0);
        m_worker->showMessage(kFailedGbk);
    });
    QTRY_COMPARE(openMessageBoxes().size(), 1);
    QMessageBox* box = openMessageBoxes().first();
    QCOMPARE(box->text(), QString("失败"));
    QCOMPARE(box->windowTitle(), QString("系统提示"));
    QCOMPARE(box->icon(), QMessageBox::NoIcon);
    QCOMPARE(box->parentWidget(), nullptr);
    QCOMPARE(box->windowModality(), Qt::NonModal);
    QCOMPARE(box->buttons().size(), 1);

    QTest::qWait(50);
    QVERIFY(!worker.finished());
    QVERIFY(m_window->isEnabled());
    QVERIFY(QApplication::activeModalWidget() == nullptr);

    clickOk(box);
    QTRY_VERIFY(worker.finished());
}

void QtResultViewTest::workersBoxIsAnswerableWhileAModalWindowIsOpen_data()
{
    QTest::addColumn<bool>("boxFirst");
    QTest::newRow("box, then the feedback window") << true;
    QTest::newRow("feedback window, then the box") << false;
}

// The feedback window is modal over the program; a worker's "失败" box, opened before it or while it is
// open, still takes its click, and the worker waiting for it goes on.
void QtResultViewTest::workersBoxIsAnswerableWhileAModalWindowIsOpen()
{
    QFETCH(bool, boxFirst);

    std::atomic<bool> showBox{boxFirst};
    WorkerThread worker([&, job = m_caller->beginJob()] {
        m_worker->beginJob(job, {}, 0);
        for (int wait = 0; !showBox && wait < 5000; ++wait)
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
        m_worker->showMessage(kFailedGbk);
    });
    if (boxFirst)
        QTRY_COMPARE(openMessageBoxes().size(), 1);

    bool workerWentOn = false;
    bool feedbackStillOpen = false;
    QTimer::singleShot(0, [&] {
        auto* feedback = qobject_cast<FeedbackWindow*>(QApplication::activeModalWidget());
        showBox = true;
        if (QTest::qWaitFor([] { return openMessageBoxes().size() == 1; }, 5000)) {
            QMessageBox* box = openMessageBoxes().first();
            QTest::qWait(20);
            clickOk(box);
            workerWentOn = QTest::qWaitFor([&] { return worker.finished(); }, 2000);
        }
        feedbackStillOpen = feedback != nullptr && feedback->isVisible();
        if (feedback != nullptr)
            feedback->reject();
    });
    m_window->openFeedbackWindow();
    QVERIFY(feedbackStillOpen);
    QVERIFY(workerWentOn);
    QVERIFY(openMessageBoxes().isEmpty());
}

void QtResultViewTest::stoppingReleasesWaitingWorkerAndClosesItsBox()
{
    WorkerThread worker([&, job = m_caller->beginJob()] {
        m_worker->beginJob(job, {}, 0);
        m_worker->showMessage(kFailedGbk);
    });
    QTRY_COMPARE(openMessageBoxes().size(), 1);
    m_caller->stop();
    QTRY_VERIFY(worker.finished());
    QTRY_COMPARE(openMessageBoxes().size(), 0);
}

void QtResultViewTest::stoppedJobTouchesNothing()
{
    m_view->insertRow(0, 0, "kept");
    m_window->pageState().currentPage = 4;
    const GuiCaller::Job job = m_caller->beginJob();
    m_caller->stop();
    int row = 0;
    int32_t page = -1;
    WorkerThread worker([&] {
        m_worker->beginJob(job, {}, 0);
        m_worker->clearRows();
        row = m_worker->insertRow(1, "new");
        m_worker->showMessage(kFailedGbk);
        page = m_worker->currentPage();
        m_worker->publishTotalPages(9);
    });
    QTRY_VERIFY(worker.finished());
    QTest::qWait(20);
    QCOMPARE(listedRows(*m_window), QStringList{"kept||||"});
    QCOMPARE(row, -1);
    QCOMPARE(page, 0);
    QCOMPARE(m_window->pageState().totalPages, 0);
    QCOMPARE(openMessageBoxes().size(), 0);
}

// One caller serves a worker thread for good: the job begun next stops the one before, whose posted calls
// then never reach the list.
void QtResultViewTest::newerJobStopsTheOlder()
{
    const GuiCaller::Job older = m_caller->beginJob();
    const WindowView::Claim claim = m_view->claimList();
    {
        // Its calls are all posted: the thread ends without the GUI thread's help, before any of them ran.
        WorkerThread worker([&] {
            m_worker->beginJob(older, {}, claim);
            m_worker->clearRows();
            m_worker->insertRow(1, "older");
        });
    }
    const GuiCaller::Job newer = m_caller->beginJob();
    QVERIFY(older->requested());
    QVERIFY(!newer->requested());
    QCoreApplication::processEvents();
    QVERIFY(listedRows(*m_window).isEmpty());
    WorkerThread worker([&] {
        m_worker->beginJob(newer, {}, 0);
        m_worker->insertRow(1, "newer");
    });
    QTRY_VERIFY(worker.finished());
    QCOMPARE(listedRows(*m_window), QStringList{"newer||||"});
}

void QtResultViewTest::overtakenFillLeavesListAlone()
{
    auto otherCaller = std::make_shared<GuiCaller>(m_window.get());
    QtResultView other(*m_view, otherCaller);
    const WindowView::Claim olderClaim = m_view->claimList();
    const WindowView::Claim newerClaim = m_view->claimList();
    {
        WorkerThread newer([&, job = m_caller->beginJob()] {
            m_worker->beginJob(job, {}, newerClaim);
            m_worker->clearRows();
            m_worker->insertRow(1, "newer");
        });
        QTRY_VERIFY(newer.finished());
    }
    WorkerThread older([&, job = otherCaller->beginJob()] {
        other.beginJob(job, {}, olderClaim);
        other.clearRows();
        other.insertRow(1, "older");
        other.showMessage(kFailedGbk);
    });
    QTRY_VERIFY(older.finished());
    QTest::qWait(20);
    QCOMPARE(listedRows(*m_window), QStringList{"newer||||"});
    QVERIFY(openMessageBoxes().isEmpty());
    otherCaller->stop();
}

// A paging click while a "GET"'s worker lists its page: the paging fill's claim, taken at the click, is
// newer, and the listing's rows, posted after it, never reach the list.
void QtResultViewTest::pagingOvertakesWorkersListing()
{
    auto pagingCaller = std::make_shared<GuiCaller>(m_window.get());
    QtResultView paging(*m_view, pagingCaller);
    std::atomic<bool> cleared{false};
    std::atomic<bool> paged{false};
    WorkerThread listing([&, job = m_caller->beginJob()] {
        m_worker->beginJob(job, {}, 0);
        m_worker->currentPage();
        m_worker->clearRows();
        cleared = true;
        for (int wait = 0; !paged && wait < 5000; ++wait)
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
        const int row = m_worker->insertRow(1, "worker");
        m_worker->setCell(row, 4, "100000");
        // Calls run in order: once this one has, so have the posted ones before it.
        m_worker->currentPage();
    });
    QTRY_VERIFY(cleared);
    const WindowView::Claim pagingClaim = m_view->claimList();
    {
        WorkerThread fill([&, job = pagingCaller->beginJob()] {
            paging.beginJob(job, {}, pagingClaim);
            paging.clearRows();
            paging.insertRow(1, "paging");
        });
        QTRY_VERIFY(fill.finished());
    }
    QTRY_COMPARE(listedRows(*m_window), QStringList{"paging||||"});
    paged = true;
    QTRY_VERIFY(listing.finished());
    QCOMPARE(listedRows(*m_window), QStringList{"paging||||"});
    pagingCaller->stop();
}

QTEST_MAIN(QtResultViewTest)
#include "qt_result_view_test.moc"
