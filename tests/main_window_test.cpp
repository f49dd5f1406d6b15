// The main window as it stands after start-up: its controls, its list, its page label, its keys, and
// what a screen reader finds in it; the list filled with a page whose postcodes must read whole.
#include <QAccessible>
#include <QClipboard>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QSignalSpy>
#include <QTest>
#include <QTimer>
#include <QTreeWidget>

#include <thread>

#include "counting_click_sound.h"
#include "filled_list.h"
#include "gui_caller.h"
#include "main_window.h"
#include "qt_result_view.h"
#include "query/gbk.h"
#include "window_layouts.h"
#include "window_queries.h"
#include "window_view_of.h"

// Qt Test runs each private slot as a test, and init and cleanup bracket every one of them, so
// each test gets a freshly built, shown window and nothing carries over between tests.
class MainWindowTest : public QObject
{
    Q_OBJECT

private slots:
    void init();
    void cleanup();
    void controlsAtTheirPlaces_data();
    void controlsAtTheirPlaces();
    void resultListHasFiveFixedColumns();
    void everyPostcodeReadsWhole();
    void firstTickShowsFirstPageOfNone();
    void windowHasFixedFrameWithoutMaximise();
    void editBoxesShowBlueTextOnWhite();
    void editBoxesTakeTextOfAnyLength_data();
    void editBoxesTakeTextOfAnyLength();
    void noButtonIsDefault();
    void headerPressLeavesRowsAlone();
    void escapeClosesWindow();
    void tabVisitsEveryInputControl();
    void controlsAreNamedForScreenReaders_data();
    void controlsAreNamedForScreenReaders();
    void everyControlIsNamed();
    void pageLabelIsReadByItsText();

private:
    std::unique_ptr<MainWindow> m_window;
};

void MainWindowTest::init()
{
    // Each test builds its window anew, so the page label, the page state and the list all start
    // from their initial values.
    m_window = std::make_unique<MainWindow>("http://127.0.0.1:1", std::make_unique<CountingClickSound>());
    m_window->show();
    // Tests that click, type or read geometry need the window mapped; waiting for it to be exposed
    // keeps them from running ahead of the window system.
    QVERIFY(QTest::qWaitForWindowExposed(m_window.get()));
}

void MainWindowTest::cleanup()
{
    // Destroying the window here, before the next init builds another, means there is never more
    // than one window with its timer at a time.
    m_window.reset();
}

void MainWindowTest::controlsAtTheirPlaces_data()
{
    // The four columns feed the QFETCH calls in controlsAtTheirPlaces in this same order; each
    // entry of kMainWindowControls becomes one row, named by its row field.
    QTest::addColumn<QString>("name");
    QTest::addColumn<QString>("kind");
    QTest::addColumn<QRect>("geometry");
    QTest::addColumn<QString>("text");

    for (const ControlPlace& control : kMainWindowControls)
        QTest::newRow(control.row) << control.name << control.kind << control.geometry << control.text;
}

void MainWindowTest::controlsAtTheirPlaces()
{
    QFETCH(QString, name);
    QFETCH(QString, kind);
    QFETCH(QRect, geometry);
    QFETCH(QString, text);

    // Controls are looked up by object name, so a missing or renamed widget fails here with its
    // name in the message rather than crashing on a null pointer below.
    auto* control = m_window->findChild<QWidget*>(name);
    QVERIFY2(control, qPrintable(name));
    // inherits takes the class name as Latin-1 bytes, so the kind column must hold a plain Qt
    // class name.
    QVERIFY(control->inherits(kind.toLatin1()));
    QCOMPARE(control->geometry(), geometry);
    QVERIFY(control->isVisible());
    // Only edit boxes and buttons have their text compared; for any other kind the text column is
    // not checked.
    if (auto* edit = qobject_cast<QLineEdit*>(control))
        QCOMPARE(edit->text(), text);
    else if (auto* button = qobject_cast<QAbstractButton*>(control))
        QCOMPARE(button->text(), text);
}

void MainWindowTest::resultListHasFiveFixedColumns()
{
    auto* list = m_window->findChild<QTreeWidget*>("超级列表框1");
    QVERIFY(list);
    // The titles are in column order, and their count also fixes the expected number of columns at
    // five.
    const QStringList titles{"省", "市", "区/县", "村/街/路", "编码"};
    QCOMPARE(list->columnCount(), titles.size());
    for (int column = 0; column < titles.size(); ++column) {
        QCOMPARE(list->headerItem()->text(column), titles[column]);
        QCOMPARE(list->header()->sectionResizeMode(column), QHeaderView::Fixed);
    }
    // The first three columns, province, city and district or county, each keep exactly 50 pixels.
    for (int column = 0; column < 3; ++column)
        QCOMPARE(list->columnWidth(column), 50);
    // 村/街/路 gives 编码 what six digits need beyond its 50 pixels; together they keep their width.
    QCOMPARE(list->columnWidth(3) + list->columnWidth(4), 212 + 50);
    // However the two last columns split their total, the postcode column never falls below its
    // base width of 50.
    QVERIFY(list->columnWidth(4) >= 50);
    QCOMPARE(list->topLevelItemCount(), 0);
    // Sorting off and no edit triggers keep the rows in the order they were filled and read-only;
    // ExtendedSelection lets several rows be selected at once.
    QVERIFY(!list->isSortingEnabled());
    QCOMPARE(list->selectionMode(), QAbstractItemView::ExtendedSelection);
    QCOMPARE(list->editTriggers(), QAbstractItemView::NoEditTriggers);
    QVERIFY(list->header()->isVisible());
}

void MainWindowTest::everyPostcodeReadsWhole()
{
    const QStringList shownShort = postcodesShownShort(*m_window);
    // Joining the short postcodes one per line puts every one of them in the failure message.
    QVERIFY2(shownShort.isEmpty(), qPrintable(shownShort.join('\n')));
    // Comparing the listed rows with fullPageOfPlaces shows the check above ran over a whole page
    // rather than an empty list.
    QCOMPARE(listedRows(*m_window), fullPageOfPlaces());
    // The list's geometry is checked with the page in it, so a list that had grown to fit long
    // postcodes would fail here.
    QCOMPARE(m_window->findChild<QTreeWidget*>("超级列表框1")->geometry(), QRect(8, 0, 416, 352));
}

void MainWindowTest::firstTickShowsFirstPageOfNone()
{
    auto* label = m_window->findChild<QLabel*>("标签1");
    auto* previous = m_window->findChild<QPushButton*>("按钮2");
    // QTRY_COMPARE runs the event loop until the timer's first tick has set the label, and fails
    // after its default timeout; a plain compare could run before that tick.
    QTRY_COMPARE(label->text(), QString("1/0"));
    // On page 1 of none, previous is disabled while next stays enabled, and the label is drawn in
    // red.
    QVERIFY(!previous->isEnabled());
    QVERIFY(m_window->findChild<QPushButton*>("按钮3")->isEnabled());
    QCOMPARE(label->palette().color(QPalette::WindowText), QColor(255, 0, 0));
    QCOMPARE(m_window->pageState().currentPage, 1);
    QCOMPARE(m_window->pageState().totalPages, 0);
    auto* timer = m_window->findChild<QTimer*>("时钟1");
    QVERIFY(timer);
    // The timer still runs after its first tick, at a one-millisecond interval.
    QVERIFY(timer->isActive());
    QCOMPARE(timer->interval(), 1);
}

void MainWindowTest::windowHasFixedFrameWithoutMaximise()
{
    QCOMPARE(m_window->windowTitle(), QString("栎舟——沃岫科技中心2019年7月19日"));
    QCOMPARE(m_window->size(), QSize(513, 353));
    // Equal minimum and maximum sizes pin the window at 513 by 353, so dragging cannot resize it.
    QCOMPARE(m_window->minimumSize(), m_window->maximumSize());
    const Qt::WindowFlags flags = m_window->windowFlags();
    QVERIFY(flags & Qt::WindowMinimizeButtonHint);
    QVERIFY(flags & Qt::WindowCloseButtonHint);
    QVERIFY(!(flags & Qt::WindowMaximizeButtonHint));
}

void MainWindowTest::editBoxesShowBlueTextOnWhite()
{
    // All three boxes must show blue text on a white base, with a frame and normal echo of what is
    // typed.
    for (const char* name : {"编辑框1", "编辑框2", "编辑框3"}) {
        auto* edit = m_window->findChild<QLineEdit*>(name);
        QCOMPARE(edit->palette().color(QPalette::Text), QColor(0, 0, 255));
        QCOMPARE(edit->palette().color(QPalette::Base), QColor(255, 255, 255));
        QVERIFY(edit->hasFrame());
        QCOMPARE(edit->echoMode(), QLineEdit::Normal);
    }
}

void MainWindowTest::editBoxesTakeTextOfAnyLength_data()
{
    QTest::addColumn<QString>("name");
    QTest::addColumn<int>("field");
    // The field index picks from the member tables in editBoxesTakeTextOfAnyLength: 0 province, 1
    // city, 2 county, in the order of the boxes 编辑框1 to 编辑框3.
    QTest::newRow("province") << "编辑框1" << 0;
    QTest::newRow("city") << "编辑框2" << 1;
    QTest::newRow("county") << "编辑框3" << 2;
}

// A long paste arrives whole in the box, and from there in the query a "GET" takes, and in what the
// engine reads of it on a worker's thread.
void MainWindowTest::editBoxesTakeTextOfAnyLength()
{
    QFETCH(QString, name);
    QFETCH(int, field);

    const std::unique_ptr<WindowView> windowView = windowViewOf(*m_window);
    QString longText;
    // Each step adds one digit and one 路, two UTF-16 units, so the loop stops at exactly 100,000
    // units, which is 50,000 pairs.
    for (int i = 0; longText.size() < 100'000; ++i)
        longText += QString::number(i % 10) + QStringLiteral("路");
    QCOMPARE(longText.size(), 100'000);
    QGuiApplication::clipboard()->setText(longText);
    auto* edit = m_window->findChild<QLineEdit*>(name);
    // The paste arrives as a Ctrl+V key event, which reaches the box only when the window is
    // active and the box has focus.
    m_window->activateWindow();
    QVERIFY(QTest::qWaitForWindowActive(m_window.get()));
    edit->setFocus();
    // Selecting all first makes the paste replace the box's initial text instead of adding to it.
    edit->selectAll();
    QTest::keyClick(edit, Qt::Key_V, Qt::ControlModifier);
    QCOMPARE(edit->text().size(), longText.size());
    QCOMPARE(edit->text(), longText);

    const query::Text gbk = query::gbkFromUtf8(longText.toStdString());
    // Each digit is one byte in GBK and each 路 two, so 50,000 pairs come to 150,000 bytes.
    QCOMPARE(gbk.size(), std::size_t(150'000));
    const QueryTexts typed = windowView->typedQuery();
    // Pointers to members pick the province, city or county field by the row's index, so one test
    // body covers all three boxes, here and in the readers below.
    query::Text QueryTexts::*const fields[] = {&QueryTexts::province, &QueryTexts::city, &QueryTexts::county};
    QVERIFY(typed.*fields[field] == gbk);
    auto caller = std::make_shared<GuiCaller>(m_window.get());
    QtResultView view(*windowView, caller);
    query::Text read;
    // The box is read on a separate thread, through a QtResultView given a job begun on the
    // GuiCaller, so the text must arrive whole across threads.
    std::thread worker([&, job = caller->beginJob()] {
        view.beginJob(job, typed, 0);
        query::Text (QtResultView::*const readers[])() = {&QtResultView::provinceText,
                                                          &QtResultView::cityText, &QtResultView::countyText};
        read = (view.*readers[field])();
    });
    worker.join();
    // The caller is stopped only after the join, so it outlives every call the worker made.
    caller->stop();
    QVERIFY(read == gbk);
}

void MainWindowTest::noButtonIsDefault()
{
    // With no button default or auto-default, Return in a box has no button to press: focus stays
    // in the box and the window stays open.
    for (QPushButton* button : m_window->findChildren<QPushButton*>()) {
        QVERIFY2(!button->isDefault(), qPrintable(button->objectName()));
        QVERIFY2(!button->autoDefault(), qPrintable(button->objectName()));
    }
    auto* edit = m_window->findChild<QLineEdit*>("编辑框1");
    edit->setFocus();
    QTest::keyClick(edit, Qt::Key_Return);
    QCOMPARE(QApplication::focusWidget(), edit);
    QVERIFY(m_window->isVisible());
}

void MainWindowTest::headerPressLeavesRowsAlone()
{
    auto* list = m_window->findChild<QTreeWidget*>("超级列表框1");
    // Rows are filled as b then a; after a click on the first header section they must still read
    // b, a.
    fillList(*m_window, {"b", "a"});
    QHeaderView* header = list->header();
    QTest::mouseClick(header->viewport(), Qt::LeftButton, {},
                      QPoint(header->sectionViewportPosition(0) + 5, 5));
    QCOMPARE(list->topLevelItem(0)->text(0), QString("b"));
    QCOMPARE(list->topLevelItem(1)->text(0), QString("a"));
}

void MainWindowTest::escapeClosesWindow()
{
    auto* edit = m_window->findChild<QLineEdit*>("编辑框2");
    edit->setFocus();
    QTest::keyClick(edit, Qt::Key_Escape);
    // QTRY_VERIFY waits because the window may finish closing through the event loop after the key
    // press.
    QTRY_VERIFY(!m_window->isVisible());
}

void MainWindowTest::tabVisitsEveryInputControl()
{
    QSet<QString> visited;
    QWidget* start = m_window->findChild<QWidget*>("编辑框1");
    QWidget* widget = start;
    // The walk follows the focus chain from 编辑框1, skipping widgets that take no focus, are hidden,
    // or are the window itself, until it comes back to the start; the cap of 50 names ends it if
    // the chain never returns.
    do {
        visited.insert(widget->objectName());
        widget = widget->nextInFocusChain();
        while (widget->focusPolicy() == Qt::NoFocus || !widget->isVisible() || widget == m_window.get())
            widget = widget->nextInFocusChain();
    } while (widget != start && visited.size() < 50);
    const QSet<QString> expected{"超级列表框1", "超级按钮1", "编辑框1", "编辑框2",
                                 "编辑框3",     "按钮1",     "按钮2",   "按钮3"};
    // Every input control must be reached, and the page label must never be visited.
    QVERIFY(visited.contains(expected));
    QVERIFY(!visited.contains("标签1"));
}

void MainWindowTest::controlsAreNamedForScreenReaders_data()
{
    QTest::addColumn<QString>("name");
    QTest::addColumn<QAccessible::Role>("role");
    QTest::addColumn<QString>("spokenName");
    QTest::addColumn<QString>("description");

    // The buttons carry no description, and the page label's spoken name is its text after the
    // first tick, 1/0.
    QTest::newRow("result list") << "超级列表框1" << QAccessible::Tree << "查询结果"
                                 << "每页二十个地方：省、市、区/县、村/街/路和编码";
    QTest::newRow("feedback button") << "超级按钮1" << QAccessible::Button << "bug反馈"
                                     << "";
    QTest::newRow("province") << "编辑框1" << QAccessible::EditableText << "省"
                              << "要查询的省份";
    QTest::newRow("city") << "编辑框2" << QAccessible::EditableText << "市"
                          << "要查询的市";
    QTest::newRow("county") << "编辑框3" << QAccessible::EditableText << "区/县"
                            << "要查询的区或县";
    QTest::newRow("GET") << "按钮1" << QAccessible::Button << "GET"
                         << "";
    QTest::newRow("previous page") << "按钮2" << QAccessible::Button << "上一页"
                                   << "";
    QTest::newRow("next page") << "按钮3" << QAccessible::Button << "下一页"
                               << "";
    QTest::newRow("page label") << "标签1" << QAccessible::StaticText << "1/0"
                                << "当前页/总页数";
}

void MainWindowTest::controlsAreNamedForScreenReaders()
{
    QFETCH(QString, name);
    QFETCH(QAccessible::Role, role);
    QFETCH(QString, spokenName);
    QFETCH(QString, description);

    auto* control = m_window->findChild<QWidget*>(name);
    QVERIFY2(control, qPrintable(name));
    // The first tick is awaited before reading names, so the page label is heard as 1/0 and not as
    // its text before that tick.
    QTRY_COMPARE(m_window->findChild<QLabel*>("标签1")->text(), QString("1/0"));
    QAccessibleInterface* accessible = QAccessible::queryAccessibleInterface(control);
    QVERIFY(accessible);
    QCOMPARE(accessible->role(), role);
    QCOMPARE(accessible->text(QAccessible::Name), spokenName);
    QCOMPARE(accessible->text(QAccessible::Description), description);
    // Each control's accessible parent is the window itself, with nothing between them.
    QCOMPARE(accessible->parent(), QAccessible::queryAccessibleInterface(m_window.get()));
    // A box's name says what it is for; what is typed in it stays its value.
    if (auto* edit = qobject_cast<QLineEdit*>(control)) {
        QCOMPARE(accessible->text(QAccessible::Value), edit->text());
        QVERIFY(accessible->textInterface());
        QVERIFY(accessible->editableTextInterface());
    }
}

void MainWindowTest::everyControlIsNamed()
{
    QAccessibleInterface* window = QAccessible::queryAccessibleInterface(m_window.get());
    QVERIFY(window);
    QCOMPARE(window->role(), QAccessible::Window);
    QCOMPARE(window->text(QAccessible::Name), m_window->windowTitle());
    QTRY_COMPARE(m_window->findChild<QLabel*>("标签1")->text(), QString("1/0"));
    // Only direct children count, and the window's accessible children must match them in number.
    const QList<QWidget*> controls = m_window->findChildren<QWidget*>(QString(), Qt::FindDirectChildrenOnly);
    QCOMPARE(window->childCount(), controls.size());
    for (int i = 0; i < window->childCount(); ++i) {
        QAccessibleInterface* child = window->child(i);
        const QString objectName = child->object()->objectName();
        // Each child must have a non-empty name and a role other than Client.
        QVERIFY2(!child->text(QAccessible::Name).isEmpty(), qPrintable(objectName));
        QVERIFY2(child->role() != QAccessible::Client, qPrintable(objectName));
    }
}

void MainWindowTest::pageLabelIsReadByItsText()
{
    auto* label = m_window->findChild<QLabel*>("标签1");
    QAccessibleInterface* accessible = QAccessible::queryAccessibleInterface(label);
    QVERIFY(accessible);
    // The label has no accessibleName of its own, so its spoken name comes from its text and
    // follows that text as the page state changes.
    QVERIFY(label->accessibleName().isEmpty());
    QTRY_COMPARE(label->text(), QString("1/0"));
    QCOMPARE(accessible->text(QAccessible::Name), QString("1/0"));

    // Writing the page state directly, without a fetch, leaves it to the timer to redraw the
    // label; QTRY_COMPARE waits for that tick.
    m_window->pageState().totalPages = 4;
    QTRY_COMPARE(label->text(), QString("1/4"));
    QCOMPARE(accessible->text(QAccessible::Name), QString("1/4"));
    m_window->pageState().currentPage = 3;
    QTRY_COMPARE(label->text(), QString("3/4"));
    QCOMPARE(accessible->text(QAccessible::Name), QString("3/4"));
}

QTEST_MAIN(MainWindowTest)
#include "main_window_test.moc"
