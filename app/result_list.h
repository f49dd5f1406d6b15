// The main window's result list: five columns of texts in fixed widths, a row selected and highlighted by
// its first cell.
#pragma once

#include <QTreeWidget>

class ResultList : public QTreeWidget
{
    Q_OBJECT

public:
    explicit ResultList(QWidget* parent = nullptr);

    // The width a cell of this list needs to show text whole: the text and the style's margins around it.
    int cellWidthFor(const QString& text) const;
};
