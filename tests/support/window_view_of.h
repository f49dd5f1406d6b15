// The engine's view of a main window, made from the widgets the window names, as the window makes its own.
#pragma once

#include <memory>

#include <QLineEdit>
#include <QTreeWidget>

#include "main_window.h"
#include "window_view.h"

inline std::unique_ptr<WindowView> windowViewOf(MainWindow& window)
{
    return std::make_unique<WindowView>(window.findChild<QLineEdit*>("编辑框1"),
                                        window.findChild<QLineEdit*>("编辑框2"),
                                        window.findChild<QLineEdit*>("编辑框3"),
                                        window.findChild<QTreeWidget*>("超级列表框1"), window.pageState());
}
