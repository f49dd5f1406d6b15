// The main window's result list: rows selected by their first cell, and texts too long for their cell
// shown whole as tooltips.
#pragma once

#include <QTreeWidget>

class ResultList : public QTreeWidget
{
    Q_OBJECT

public:
    explicit ResultList(QWidget* parent = nullptr);

    // The width a cell of this list needs to show text whole: the text and the style's margins around it.
    int cellWidthFor(const QString& text) const;

protected:
    bool viewportEvent(QEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    void mouseMoveEvent(QMouseEvent* event) override;

private:
    // The last press was on a cell other than a first one, so that its drag selects nothing either.
    bool m_pressBesideFirstCells = false;
};
