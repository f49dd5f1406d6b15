// The program's main window against the service named on the command line, until it is closed: the
// program itself takes its service address from the build.
#include <QApplication>

#include <cstdio>

#include "counting_click_sound.h"
#include "main_window.h"
#include "postcode_service.h"

int main(int argc, char* argv[])
{
    if (argc != 2) {
        std::fprintf(stderr, "usage: %s SERVICE_URL\n", argv[0]);
        return 2;
    }
    query::initHttpClient();
    QApplication app(argc, argv);
    MainWindow window(argv[1], std::make_unique<CountingClickSound>());
    window.show();
    return app.exec();
}
