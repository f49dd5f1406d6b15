// The main window: its controls, the paging buttons, the page label and its 1 ms timer.
#include "main_window.h"

#include <QCloseEvent>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QScreen>
#include <QShortcut>
#include <QTimer>

#include <algorithm>
#include <limits>

#include "accessible_controls.h"
#include "click_sound.h"
#include "feedback_window.h"
#include "flat_button.h"
#include "gui_caller.h"
#include "qt_result_view.h"
#include "query/page_counting.h"
#include "query/result_page.h"
#include "result_list.h"
#include "window_view.h"
#include "worker_thread.h"

namespace {

const char* const kTitle = "栎舟——沃岫科技中心2019年7月19日";
const char* const kFirstPageMessage = "已经是第一页啦！";
const char* const kLastPageMessage = "已经是最后一页啦！";
const char* const kCopyRows = "复制";
const char* const kSelectAllRows = "全选";

// The outer size of the window; on X11 the window manager adds the frame to the client area.
constexpr QSize kOuterSize(519, 382);
constexpr QSize kClientSize(513, 353);

struct Column
{
    const char* title;
    int width;
};
constexpr Column kColumns[] = {{"省", 50}, {"市", 50}, {"区/县", 50}, {"村/街/路", 212}, {"编码", 50}};
constexpr int kPlaceColumn = 3;
constexpr int kPostcodeColumn = 4;
constexpr int kPostcodeDigits = 6;

const QColor kEditTextColour(0, 0, 255);
const QColor kLabelTextColour(255, 0, 0);

// Six digits and the style's margins around them take more than the postcode column's 50 pixels at common
// fonts. The place column, the widest, gives up what they need, so that the list keeps its width.
void fitPostcodeColumn(ResultList& list)
{
    const QFontMetrics metrics = list.fontMetrics();
    QChar widestDigit = u'0';
    for (char16_t digit = u'1'; digit <= u'9'; ++digit) {
        if (metrics.horizontalAdvance(QChar(digit)) > metrics.horizontalAdvance(widestDigit))
            widestDigit = QChar(digit);
    }
    const int needed = list.cellWidthFor(QString(kPostcodeDigits, widestDigit));
    const int extra = std::max(0, needed - kColumns[kPostcodeColumn].width);
    list.setColumnWidth(kPlaceColumn, kColumns[kPlaceColumn].width - extra);
    list.setColumnWidth(kPostcodeColumn, kColumns[kPostcodeColumn].width + extra);
}

void centreOnScreen(QWidget* window, QSize outerSize)
{
    const QRect screen = window->screen()->geometry();
    window->move(screen.left() + (screen.width() - outerSize.width()) / 2,
                 screen.top() + (screen.height() - outerSize.height()) / 2);
}

} // namespace

// A worker thread with what it alone uses: its view of the window, its caller and its copy of the service.
// The thread goes first, once its work is stopped, before what the work reaches.
struct MainWindow::Worker
{
    Worker(MainWindow& window, WindowView& windowView, const query::PostcodeService& service)
        : caller(std::make_shared<GuiCaller>(&window)), view(windowView, caller), service(service)
    {
    }

    std::shared_ptr<GuiCaller> caller;
    QtResultView view;
    query::PostcodeService service;
    bool busy = false; // GUI thread: a job begun and neither ended nor stopped
    WorkerThread thread;
};

std::string MainWindow::defaultServiceUrl()
{
    return POSTCODE_SERVICE_URL;
}

MainWindow::MainWindow(const std::string& serviceUrl, std::unique_ptr<ClickSound> sound)
    : m_service(serviceUrl), m_clickSound(sound ? std::move(sound) : makeClickSound())
{
    installAccessibleControls();
    setWindowTitle(QString::fromUtf8(kTitle));
    setWindowFlags(Qt::Window | Qt::CustomizeWindowHint | Qt::WindowTitleHint | Qt::WindowSystemMenuHint |
                   Qt::WindowMinimizeButtonHint | Qt::WindowCloseButtonHint);
    setFixedSize(kClientSize);
    createControls();
    m_view = std::make_unique<WindowView>(m_provinceEdit, m_cityEdit, m_countyEdit, m_resultList, m_pages);
    m_queryWorker = std::make_unique<Worker>(*this, *m_view, m_service);
    m_pageWorker = std::make_unique<Worker>(*this, *m_view, m_service);

    auto* closeOnEscape = new QShortcut(QKeySequence(Qt::Key_Escape), this);
    connect(closeOnEscape, &QShortcut::activated, this, &QWidget::close);

    connect(m_getButton, &QPushButton::clicked, this, &MainWindow::startQuery);
    connect(m_previousButton, &QPushButton::clicked, this, &MainWindow::showPreviousPage);
    connect(m_nextButton, &QPushButton::clicked, this, &MainWindow::showNextPage);
    connect(m_feedbackButton, &QPushButton::clicked, this, &MainWindow::openFeedbackWindow);

    m_statusTimer = new QTimer(this);
    m_statusTimer->setObjectName(QStringLiteral("时钟1"));
    m_statusTimer->setTimerType(Qt::PreciseTimer);
    m_statusTimer->setInterval(1);
    connect(m_statusTimer, &QTimer::timeout, this, &MainWindow::refreshPageStatus);
    m_statusTimer->start();

    m_pages.currentPage = 1;
    centreOnScreen(this, kOuterSize);
}

// The workers go first, their jobs stopped, before the view and the widgets their work reaches.
MainWindow::~MainWindow()
{
    stopWork(*m_queryWorker);
    stopWork(*m_pageWorker);
    m_queryWorker.reset();
    m_pageWorker.reset();
}

void MainWindow::createControls()
{
    m_resultList = new ResultList(QString::fromUtf8(kCopyRows), QString::fromUtf8(kSelectAllRows), this);
    m_feedbackButton = new FlatButton(QStringLiteral("bug反馈"), *m_clickSound, this);
    m_provinceEdit = new QLineEdit(QStringLiteral("请输入<省份>"), this);
    m_cityEdit = new QLineEdit(QStringLiteral("请输入<市>"), this);
    m_countyEdit = new QLineEdit(QStringLiteral("请输入<县/区>"), this);
    m_getButton = new QPushButton(QStringLiteral("GET"), this);
    m_pageLabel = new QLabel(this);
    m_previousButton = new QPushButton(QStringLiteral("上一页"), this);
    m_nextButton = new QPushButton(QStringLiteral("下一页"), this);

    const struct
    {
        QWidget* control;
        const char* name;
        QRect geometry;
    } layout[] = {
        {m_resultList, "超级列表框1", {8, 0, 416, 352}}, {m_feedbackButton, "超级按钮1", {432, 8, 80, 48}},
        {m_provinceEdit, "编辑框1", {424, 64, 88, 24}},  {m_cityEdit, "编辑框2", {424, 104, 88, 28}},
        {m_countyEdit, "编辑框3", {424, 152, 88, 28}},   {m_getButton, "按钮1", {432, 208, 72, 32}},
        {m_pageLabel, "标签1", {432, 256, 80, 24}},      {m_previousButton, "按钮2", {440, 288, 64, 24}},
        {m_nextButton, "按钮3", {440, 320, 64, 24}},
    };
    for (const auto& entry : layout) {
        entry.control->setObjectName(QString::fromUtf8(entry.name));
        entry.control->setGeometry(entry.geometry);
    }

    // What a screen reader says for the controls that show no caption of their own. The buttons are read
    // by their captions and the page label by its text: a name set on a label would hide the text.
    const struct
    {
        QWidget* control;
        const char* name;
        const char* description;
    } spoken[] = {
        {m_resultList, "查询结果", "每页二十个地方：省、市、区/县、村/街/路和编码"},
        {m_provinceEdit, "省", "要查询的省份"},
        {m_cityEdit, "市", "要查询的市"},
        {m_countyEdit, "区/县", "要查询的区或县"},
        {m_pageLabel, nullptr, "当前页/总页数"},
    };
    for (const auto& entry : spoken) {
        if (entry.name != nullptr)
            entry.control->setAccessibleName(QString::fromUtf8(entry.name));
        entry.control->setAccessibleDescription(QString::fromUtf8(entry.description));
    }

    m_resultList->setColumnCount(int(std::size(kColumns)));
    QStringList titles;
    for (const Column& column : kColumns)
        titles << QString::fromUtf8(column.title);
    m_resultList->setHeaderLabels(titles);
    for (int i = 0; i < int(std::size(kColumns)); ++i)
        m_resultList->setColumnWidth(i, kColumns[i].width);
    fitPostcodeColumn(*m_resultList);

    for (QLineEdit* edit : {m_provinceEdit, m_cityEdit, m_countyEdit}) {
        // Qt would cut a longer text at 32,767 characters without a sign.
        edit->setMaxLength(std::numeric_limits<int>::max());
        QPalette palette = edit->palette();
        palette.setColor(QPalette::Text, kEditTextColour);
        palette.setColor(QPalette::Base, Qt::white);
        // The selection shows only while the box has the focus.
        palette.setColor(QPalette::Inactive, QPalette::Highlight, Qt::white);
        palette.setColor(QPalette::Inactive, QPalette::HighlightedText, kEditTextColour);
        edit->setPalette(palette);
    }

    for (QPushButton* button : {m_getButton, m_previousButton, m_nextButton}) {
        button->setAutoDefault(false);
        button->setDefault(false);
    }

    QPalette labelPalette = m_pageLabel->palette();
    labelPalette.setColor(QPalette::WindowText, kLabelTextColour);
    m_pageLabel->setPalette(labelPalette);
    m_pageLabel->setAlignment(Qt::AlignLeft | Qt::AlignVCenter);
    m_pageLabel->setFocusPolicy(Qt::NoFocus);

    setTabOrder(m_feedbackButton, m_provinceEdit);
    setTabOrder(m_provinceEdit, m_cityEdit);
    setTabOrder(m_cityEdit, m_countyEdit);
    setTabOrder(m_countyEdit, m_getButton);
    setTabOrder(m_getButton, m_previousButton);
    setTabOrder(m_previousButton, m_nextButton);
    setTabOrder(m_nextButton, m_resultList);
}

// A job that ended has had its calls carried out; a stopped one may still be unwinding on its thread.
bool MainWindow::queryRunning() const
{
    return m_queryWorker->busy || m_pageWorker->busy || m_queryWorker->thread.busy() ||
           m_pageWorker->thread.busy();
}

// The query is what the boxes hold now; the paging of an older one is over.
void MainWindow::startQuery()
{
    m_query = m_view->typedQuery();
    m_view->beginQuery();
    stopWork(*m_pageWorker);
    startWork(*m_queryWorker, *m_query, 0,
              [](QtResultView& view, const query::PostcodeService& service, const query::StopSignal& stop) {
                  query::runPageCounting(view, service, view, stop);
              });
}

void MainWindow::showPreviousPage()
{
    if (m_pages.currentPage <= 1) {
        WindowView::showModalMessage(QString::fromUtf8(kFirstPageMessage));
        return;
    }
    fillCurrentPage(--m_pages.currentPage);
}

// Before any count the page moves on: the count may still be under way.
void MainWindow::showNextPage()
{
    if (m_pages.totalPages > 0 && m_pages.currentPage >= m_pages.totalPages) {
        WindowView::showModalMessage(QString::fromUtf8(kLastPageMessage));
        return;
    }
    fillCurrentPage(++m_pages.currentPage);
}

// The fill claims the list now, at the click, so that a later click or a "GET"'s listing overtakes it.
// Before the first "GET" there is no query yet, and the page is that of what the boxes hold.
void MainWindow::fillCurrentPage(int32_t pageNumber)
{
    const WindowView::Claim claim = m_view->claimList();
    startWork(
        *m_pageWorker, m_query ? *m_query : m_view->typedQuery(), claim,
        [pageNumber](QtResultView& view, const query::PostcodeService& service, const query::StopSignal&) {
            query::Text resultBlock;
            query::fetchResultPage(view, service, pageNumber, resultBlock, false);
        });
}

void MainWindow::startWork(Worker& worker, const QueryTexts& query, int claim, Work work)
{
    GuiCaller::Job job = worker.caller->beginJob();
    worker.busy = true;
    showBusyCursor();
    worker.thread.run([this, &worker, job, query, claim, work = std::move(work)] {
        worker.view.beginJob(job, query, claim);
        worker.service.setStopSignal(job);
        work(worker.view, worker.service, *job);
        worker.view.endJob([this, &worker] { workEnded(worker); });
    });
}

void MainWindow::stopWork(Worker& worker)
{
    worker.caller->stop();
    workEnded(worker);
}

void MainWindow::workEnded(Worker& worker)
{
    worker.busy = false;
    showBusyCursor();
}

void MainWindow::showBusyCursor()
{
    if (m_queryWorker->busy || m_pageWorker->busy)
        setCursor(Qt::BusyCursor);
    else
        unsetCursor();
}

void MainWindow::refreshPageStatus()
{
    const int32_t currentPage = m_pages.currentPage;
    const int32_t totalPages = m_pages.totalPages;
    m_previousButton->setEnabled(currentPage != 1);
    const QString status = QString::number(currentPage) + QLatin1Char('/') + QString::number(totalPages);
    // Unchanged text is not set again, so that an idle window does not repaint every millisecond.
    if (status != m_shownStatus) {
        m_shownStatus = status;
        m_pageLabel->setText(status);
    }
}

void MainWindow::openFeedbackWindow()
{
    FeedbackWindow window(this);
    window.exec();
}

void MainWindow::closeEvent(QCloseEvent* event)
{
    // A worker's open "失败" box must not keep the program alive once the main window is closed.
    stopWork(*m_queryWorker);
    stopWork(*m_pageWorker);
    event->accept();
}
