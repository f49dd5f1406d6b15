// The main window: three query boxes, "GET", the result list, the paging buttons and the page label.
#pragma once

#include <memory>
#include <string>

#include <QWidget>

#include "click_sound.h"
#include "page_state.h"
#include "postcode_service.h"

class QLabel;
class QLineEdit;
class QPushButton;
class QTimer;

class FlatButton;
class QueryRunner;
class ResultList;
class WindowView;

class MainWindow : public QWidget
{
    Q_OBJECT

public:
    static std::string defaultServiceUrl();

    // sound: the click of "bug反馈"; the system's sound device when none is given.
    explicit MainWindow(const std::string& serviceUrl = defaultServiceUrl(),
                        std::unique_ptr<ClickSound> sound = nullptr);
    ~MainWindow() override;

    PageState& pageState() { return m_pages; }
    // Whether a query worker has not yet ended, stopped or not.
    bool queryRunning() const;

    void startQuery();
    void showPreviousPage();
    void showNextPage();
    void refreshPageStatus();
    void openFeedbackWindow();

protected:
    void closeEvent(QCloseEvent* event) override;

private:
    void createControls();
    void fillCurrentPage(int32_t pageNumber);

    PageState m_pages;
    query::PostcodeService m_service;
    std::unique_ptr<ClickSound> m_clickSound;
    std::unique_ptr<WindowView> m_view;
    std::unique_ptr<QueryRunner> m_runner;
    QString m_shownStatus;

    ResultList* m_resultList = nullptr;
    FlatButton* m_feedbackButton = nullptr;
    QLineEdit* m_provinceEdit = nullptr;
    QLineEdit* m_cityEdit = nullptr;
    QLineEdit* m_countyEdit = nullptr;
    QPushButton* m_getButton = nullptr;
    QLabel* m_pageLabel = nullptr;
    QPushButton* m_previousButton = nullptr;
    QPushButton* m_nextButton = nullptr;
    QTimer* m_statusTimer = nullptr;
};
