// The program's start-up as it ships, up to its first frame: the steps of app/main.cpp, linked like the
// program (without the test and bench libraries of window_bench), with the moments of each step printed.
#include <QApplication>
#include <QIcon>

#include "main_window.h"
#include "window_probe.h"

int main(int argc, char* argv[])
{
    bench::printSample("main_entered_ns", double(bench::monotonicNs()));
    QApplication app(argc, argv);
    bench::printSample("app_made_ns", double(bench::monotonicNs()));
    app.setWindowIcon(QIcon(QStringLiteral(":/program_icon.ico")));
    MainWindow window;
    bench::printSample("window_made_ns", double(bench::monotonicNs()));
    bench::quitAfterFirstFrame(window);
    window.show();
    return app.exec();
}
