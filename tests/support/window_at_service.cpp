// The program's main window against the service named on the command line; the program itself takes its
// service address from the build. Given a query, it types it into the three boxes and presses "GET"; given
// CLOSE_AFTER_MS as well, it closes the window that long after, whatever the query is doing by then.
// Otherwise the window stays open until closed. The exit code is the program's.
#include <QApplication>
#include <QPushButton>
#include <QTimer>

#include <cstdio>
#include <cstdlib>

#include "counting_click_sound.h"
#include "main_window.h"
#include "window_queries.h"

int main(int argc, char* argv[])
{
    if (argc != 2 && argc != 5 && argc != 6) {
        std::fprintf(stderr, "usage: %s SERVICE_URL [PROVINCE CITY COUNTY [CLOSE_AFTER_MS]]\n", argv[0]);
        return 2;
    }
    QApplication app(argc, argv);
    MainWindow window(argv[1], std::make_unique<CountingClickSound>());
    window.show();
    if (argc >= 5) {
        typeQuery(window, QString::fromUtf8(argv[2]), QString::fromUtf8(argv[3]), QString::fromUtf8(argv[4]));
        QTimer::singleShot(0, &window, [&window] { window.findChild<QPushButton*>("按钮1")->click(); });
    }
    if (argc == 6)
        QTimer::singleShot(std::atoi(argv[5]), &window, &QWidget::close);
    return app.exec();
}
