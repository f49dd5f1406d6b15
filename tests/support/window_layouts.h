// Where each control of the two windows stands, as their descriptions give it: one table per window, for
// every suite that checks the layout.
#pragma once

#include <QRect>

struct ControlPlace
{
    const char* row;       // the row's name in a test table
    const char* name;      // object name
    const char* kind;      // class
    const char* container; // object name of the group it stands in; "" for the window itself
    QRect geometry;
    const char* text; // caption or initial text; "" for none
};

inline const ControlPlace kMainWindowControls[] = {
    {"result list", "超级列表框1", "QTreeWidget", "", {8, 0, 416, 352}, ""},
    {"feedback button", "超级按钮1", "FlatButton", "", {432, 8, 80, 48}, "bug反馈"},
    {"province", "编辑框1", "QLineEdit", "", {424, 64, 88, 24}, "请输入<省份>"},
    {"city", "编辑框2", "QLineEdit", "", {424, 104, 88, 28}, "请输入<市>"},
    {"county", "编辑框3", "QLineEdit", "", {424, 152, 88, 28}, "请输入<县/区>"},
    {"GET", "按钮1", "QPushButton", "", {432, 208, 72, 32}, "GET"},
    {"page label", "标签1", "QLabel", "", {432, 256, 80, 24}, ""},
    {"previous page", "按钮2", "QPushButton", "", {440, 288, 64, 24}, "上一页"},
    {"next page", "按钮3", "QPushButton", "", {440, 320, 64, 24}, "下一页"},
};

inline const ControlPlace kFeedbackWindowControls[] = {
    {"donation group", "分组框1", "QGroupBox", "", {0, 0, 272, 208}, ""},
    {"note", "标签1", "ReliefLabel", "分组框1", {0, 16, 256, 64}, ""},
    {"donation picture 1", "图片框1", "PictureBox", "分组框1", {-8, 88, 144, 112}, ""},
    {"donation picture 2", "图片框2", "PictureBox", "分组框1", {144, 88, 120, 112}, ""},
    {"feedback group", "分组框2", "QGroupBox", "", {272, 0, 160, 208}, ""},
    {"feedback picture", "图片框3", "PictureBox", "分组框2", {0, 16, 152, 184}, ""},
};
