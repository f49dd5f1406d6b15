// The result list as people work it with mouse and keys: rows selected by their first cell, whole texts
// as tooltips, rows copied to the clipboard with Ctrl+C or the context menu, every row selected with Ctrl+A.
#include <QAccessible>
#include <QApplication>
#include <QClipboard>
#include <QContextMenuEvent>
#include <QHelpEvent>
#include <QMenu>
#include <QTest>
#include <QToolTip>
#include <QTreeWidget>

#include "counting_click_sound.h"
#include "filled_list.h"
#include "main_window.h"

namespace {

const QStringList kRows{"北京|北京|东城区|东华门街道|100010", "上海|上海市|黄浦|外滩街道|200001",
                        "广东|深圳|南山区|粤海街道|518000"};

// The clipboard's text as a spreadsheet reads it: one line per row, the cells of each split by tabs.
QStringList clipboardRows()
{
    QStringList rows;
    for (const QString& line : QGuiApplication::clipboard()->text().split('\n', Qt::SkipEmptyParts))
        rows << line.split('\t').join('|');
    return rows;
}

} // namespace

class ResultListTest : public QObject
{
    Q_OBJECT

private slots:
    void init();
    void cleanup();
    void onlyAFirstCellSelectsItsRow_data();
    void onlyAFirstCellSelectsItsRow();
    void cutTextShowsWholeAsTooltip_data();
    void cutTextShowsWholeAsTooltip();
    void ctrlCCopiesSelectedRowsInListOrder_data();
    void ctrlCCopiesSelectedRowsInListOrder();
    void ctrlASelectsEveryRow();
    void contextMenuCopiesAndSelectsAll();

private:
    QTreeWidget* list() const { return m_window->findChild<QTreeWidget*>("超级列表框1"); }
    QPoint cellCentre(int row, int column) const;
    void click(int row, int column, Qt::KeyboardModifiers modifiers = {});
    QList<int> selectedRows() const;
    QMenu* openContextMenu(int row, int column);

    std::unique_ptr<MainWindow> m_window;
};

void ResultListTest::init()
{
    m_window = std::make_unique<MainWindow>("http://127.0.0.1:1", std::make_unique<CountingClickSound>());
    m_window->show();
    m_window->activateWindow();
    QVERIFY(QTest::qWaitForWindowActive(m_window.get()));
    fillList(*m_window, kRows);
    list()->setFocus();
}

void ResultListTest::cleanup()
{
    m_window.reset();
}

QPoint ResultListTest::cellCentre(int row, int column) const
{
    return list()->visualRect(list()->model()->index(row, column)).center();
}

void ResultListTest::click(int row, int column, Qt::KeyboardModifiers modifiers)
{
    QTest::mouseClick(list()->viewport(), Qt::LeftButton, modifiers, cellCentre(row, column));
}

QList<int> ResultListTest::selectedRows() const
{
    QList<int> rows;
    for (int row = 0; row < list()->topLevelItemCount(); ++row)
        if (list()->topLevelItem(row)->isSelected())
            rows << row;
    return rows;
}

QMenu* ResultListTest::openContextMenu(int row, int column)
{
    // The press, then the menu event that the window system makes of it, then the release.
    const QPoint at = cellCentre(row, column);
    QTest::mousePress(list()->viewport(), Qt::RightButton, {}, at);
    QContextMenuEvent menuEvent(QContextMenuEvent::Mouse, at, list()->viewport()->mapToGlobal(at));
    QApplication::sendEvent(list()->viewport(), &menuEvent);
    QTest::mouseRelease(list()->viewport(), Qt::RightButton, {}, at);
    return qobject_cast<QMenu*>(QApplication::activePopupWidget());
}

void ResultListTest::onlyAFirstCellSelectsItsRow_data()
{
    QTest::addColumn<int>("column");
    QTest::addColumn<QList<int>>("selected");
    QTest::newRow("省") << 0 << QList<int>{1};
    QTest::newRow("市") << 1 << QList<int>{};
    QTest::newRow("区/县") << 2 << QList<int>{};
    QTest::newRow("村/街/路") << 3 << QList<int>{};
    QTest::newRow("编码") << 4 << QList<int>{};
}

// A click beside the first cells is one beside the rows: it selects nothing and clears what was selected.
void ResultListTest::onlyAFirstCellSelectsItsRow()
{
    QFETCH(int, column);
    QFETCH(QList<int>, selected);

    click(0, 0);
    QCOMPARE(selectedRows(), QList<int>{0});
    click(1, column);
    QCOMPARE(selectedRows(), selected);
    // Nor does a drag that starts there select the rows it passes, nor a double click.
    QTest::mousePress(list()->viewport(), Qt::LeftButton, {}, cellCentre(1, column));
    QTest::mouseMove(list()->viewport(), cellCentre(2, column));
    QTest::mouseRelease(list()->viewport(), Qt::LeftButton, {}, cellCentre(2, column));
    QCOMPARE(selectedRows().isEmpty(), column != 0);
    click(0, 0);
    QTest::mouseDClick(list()->viewport(), Qt::LeftButton, {}, cellCentre(2, column));
    QCOMPARE(selectedRows(), column == 0 ? QList<int>{2} : QList<int>{});
}

void ResultListTest::cutTextShowsWholeAsTooltip_data()
{
    QTest::addColumn<int>("column");
    QTest::addColumn<QString>("text");
    QTest::addColumn<QString>("tooltip");

    const QString longPlace = "新疆维吾尔自治区伊犁哈萨克自治州霍尔果斯市经济开发区伊宁园区第一大街第二巷";
    QTest::newRow("long 村/街/路") << 3 << longPlace << longPlace;
    QTest::newRow("long 省") << 0 << "新疆维吾尔自治区"
                             << "新疆维吾尔自治区";
    QTest::newRow("short 村/街/路") << 3 << "东华门街道"
                                    << "";
    QTest::newRow("编码") << 4 << "100010"
                          << "";
}

// A text that fits its cell needs no tip and shows none.
void ResultListTest::cutTextShowsWholeAsTooltip()
{
    QFETCH(int, column);
    QFETCH(QString, text);
    QFETCH(QString, tooltip);

    list()->topLevelItem(1)->setText(column, text);
    QToolTip::hideText();
    QTRY_VERIFY(!QToolTip::isVisible());
    const QPoint at = cellCentre(1, column);
    QHelpEvent rest(QEvent::ToolTip, at, list()->viewport()->mapToGlobal(at));
    QApplication::sendEvent(list()->viewport(), &rest);
    QCOMPARE(QToolTip::isVisible(), !tooltip.isEmpty());
    if (!tooltip.isEmpty())
        QCOMPARE(QToolTip::text(), tooltip);
}

void ResultListTest::ctrlCCopiesSelectedRowsInListOrder_data()
{
    QTest::addColumn<QList<int>>("clicked");
    QTest::addColumn<QStringList>("copied");

    QTest::newRow("one row") << QList<int>{1} << QStringList{kRows[1]};
    QTest::newRow("two, bottom up") << QList<int>{2, 0} << QStringList{kRows[0], kRows[2]};
    QTest::newRow("all, out of order") << QList<int>{1, 2, 0} << kRows;
    QTest::newRow("none") << QList<int>{} << QStringList{"as it was"};
}

// Rows are picked with Ctrl on their first cells, in the order given; nothing selected leaves the
// clipboard as it was.
void ResultListTest::ctrlCCopiesSelectedRowsInListOrder()
{
    QFETCH(QList<int>, clicked);
    QFETCH(QStringList, copied);

    QGuiApplication::clipboard()->setText("as it was");
    for (int row : clicked)
        click(row, 0, Qt::ControlModifier);
    QTest::keyClick(list(), Qt::Key_C, Qt::ControlModifier);
    QCOMPARE(clipboardRows(), copied);
    if (!clicked.isEmpty())
        QVERIFY(QGuiApplication::clipboard()->text().endsWith('\n'));
}

void ResultListTest::ctrlASelectsEveryRow()
{
    click(1, 0);
    QTest::keyClick(list(), Qt::Key_A, Qt::ControlModifier);
    QCOMPARE(selectedRows(), (QList<int>{0, 1, 2}));
    QTest::keyClick(list(), Qt::Key_C, Qt::ControlModifier);
    QCOMPARE(clipboardRows(), kRows);
}

// The menu opens where the pointer is, on a postcode too, and keeps the selection it is to copy.
void ResultListTest::contextMenuCopiesAndSelectsAll()
{
    click(0, 0);
    click(2, 0, Qt::ControlModifier);
    QMenu* menu = openContextMenu(2, 4);
    QVERIFY(menu);
    const QList<QAction*> actions = menu->actions();
    QCOMPARE(actions.size(), 2);
    QAccessibleInterface* accessibleMenu = QAccessible::queryAccessibleInterface(menu);
    QVERIFY(accessibleMenu);
    QCOMPARE(accessibleMenu->childCount(), 2);
    const QStringList texts{"复制", "全选"};
    for (int i = 0; i < 2; ++i) {
        QCOMPARE(actions[i]->text(), texts[i]);
        QCOMPARE(accessibleMenu->child(i)->text(QAccessible::Name), texts[i]);
    }

    QGuiApplication::clipboard()->clear();
    QTest::mouseClick(menu, Qt::LeftButton, {}, menu->actionGeometry(actions[0]).center());
    QCOMPARE(clipboardRows(), (QStringList{kRows[0], kRows[2]}));
    QTRY_VERIFY(!QApplication::activePopupWidget());

    menu = openContextMenu(1, 3);
    QVERIFY(menu);
    QTest::mouseClick(menu, Qt::LeftButton, {}, menu->actionGeometry(menu->actions()[1]).center());
    QCOMPARE(selectedRows(), (QList<int>{0, 1, 2}));
}

QTEST_MAIN(ResultListTest)
#include "result_list_test.moc"
