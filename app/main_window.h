// The main window: three query boxes, "GET", the result list, the paging buttons and the page label.
#pragma once

#include <functional>
#include <memory>
#include <optional>
#include <string>

#include <QWidget>

#include "click_sound.h"
#include "page_state.h"
#include "query/postcode_service.h"
#include "query_texts.h"

class QLabel;
class QLineEdit;
class QPushButton;
class QTimer;

class FlatButton;
class QtResultView;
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
    // Whether a worker, of "GET" or of the paging buttons, has work that has not yet ended, stopped or not.
    bool queryRunning() const;

    void startQuery();
    void showPreviousPage();
    void showNextPage();
    void refreshPageStatus();
    void openFeedbackWindow();

protected:
    void closeEvent(QCloseEvent* event) override;

private:
    struct Worker;
    using Work = std::function<void(QtResultView& view, const query::PostcodeService& service,
                                    const query::StopSignal& stop)>;

    void createControls();
    void fillCurrentPage(int32_t pageNumber);
    // Stops the worker's job, if any, and hands it the next: work on query, listing under claim.
    void startWork(Worker& worker, const QueryTexts& query, int claim, Work work);
    void stopWork(Worker& worker);
    void workEnded(Worker& worker);
    void showBusyCursor();

    PageState m_pages;
    query::PostcodeService m_service;
    std::unique_ptr<ClickSound> m_clickSound;
    std::unique_ptr<WindowView> m_view;
    // The query of the newest "GET", which paging pages; none before the first.
    std::optional<QueryTexts> m_query;
    // One for "GET", one for paging, so that a page is fetched while the count is still being found.
    std::unique_ptr<Worker> m_queryWorker;
    std::unique_ptr<Worker> m_pageWorker;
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
