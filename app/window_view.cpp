// The widgets the engine touches: the query boxes read as GBK, the rows of the list, the "系统提示" box.
#include "window_view.h"

#include <QLineEdit>
#include <QMessageBox>
#include <QTreeWidget>

#include "gbk.h"

namespace {

const char* const kMessageTitle = "系统提示";

} // namespace

WindowView::WindowView(QLineEdit* province, QLineEdit* city, QLineEdit* county, QTreeWidget* list,
                       PageState& pages)
    : m_list(list), m_pages(pages)
{
    const struct
    {
        QLineEdit* edit;
        QueryTexts::Field field;
    } boxes[] = {{province, QueryTexts::Field::Province},
                 {city, QueryTexts::Field::City},
                 {county, QueryTexts::Field::County}};
    for (const auto& box : boxes) {
        auto keep = [texts = m_queryTexts, edit = box.edit, field = box.field] {
            texts->set(field, query::gbkFromUtf8(edit->text().toStdString()));
        };
        keep();
        QObject::connect(box.edit, &QLineEdit::textChanged, box.edit, keep);
    }
}

void WindowView::clearRows(Claim claim)
{
    // A query's probes clear the list again and again; clearing an empty one would only repaint it.
    if (holdsList(claim) && m_list->topLevelItemCount() > 0)
        m_list->clear();
}

int WindowView::insertRow(Claim claim, int position, const QString& firstCell)
{
    if (!holdsList(claim))
        return -1;
    const int row = qBound(0, position, m_list->topLevelItemCount());
    auto* item = new QTreeWidgetItem(QStringList{firstCell});
    item->setFlags(Qt::ItemIsSelectable | Qt::ItemIsEnabled);
    m_list->insertTopLevelItem(row, item);
    return row;
}

void WindowView::setCell(Claim claim, int row, int column, const QString& text)
{
    if (!holdsList(claim))
        return;
    if (QTreeWidgetItem* item = m_list->topLevelItem(row))
        item->setText(column, text);
}

void WindowView::deleteRow(Claim claim, int row)
{
    if (holdsList(claim))
        delete m_list->takeTopLevelItem(row);
}

void WindowView::showModalMessage(const QString& text)
{
    QMessageBox box(QMessageBox::NoIcon, QString::fromUtf8(kMessageTitle), text, QMessageBox::Ok);
    box.exec();
}

QMessageBox* WindowView::openMessage(const QString& text)
{
    auto* box = new QMessageBox(QMessageBox::NoIcon, QString::fromUtf8(kMessageTitle), text, QMessageBox::Ok);
    box->setAttribute(Qt::WA_DeleteOnClose);
    box->setWindowModality(Qt::NonModal);
    box->show();
    return box;
}
