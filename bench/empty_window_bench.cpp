// The limits of the window benches: an empty Qt Widgets window of the program's size, with a bare 1 ms
// timer and an empty slot when idle.   empty_window_bench idle | startup
// Built a second time as like_window_bench (LIKE_THE_PROGRAM): the same window, but linked to the
// libraries the program loads at start (libcurl, set up as the program does, and ALSA) and showing the
// program's Chinese texts, so that the font fallback and the CJK glyphs are loaded as well.
#include <cstdio>
#include <string>

#include <QApplication>
#include <QTimer>
#include <QWidget>

#ifdef LIKE_THE_PROGRAM
#include <QLabel>

#include <alsa/asoundlib.h>
#include <curl/curl.h>
#endif

#include "window_probe.h"

namespace {

#ifdef LIKE_THE_PROGRAM
void ignoreAlsaError(const char*, int, const char*, int, const char*, ...)
{
}

void showProgramTexts(QWidget& window)
{
    curl_global_init(CURL_GLOBAL_DEFAULT);
    snd_lib_error_set_handler(ignoreAlsaError);
    auto* label =
        new QLabel(QStringLiteral("省 市 区/县 村/街/路 编码\n请输入<省份> 请输入<市> 请输入<县/区>\n"
                                  "GET 上一页 下一页 bug反馈 1/1"),
                   &window);
    label->setGeometry(8, 8, 497, 337);
}
#else
void showProgramTexts(QWidget&)
{
}
#endif

} // namespace

int main(int argc, char* argv[])
{
    bench::printSample("main_entered_ns", double(bench::monotonicNs()));
    const std::string mode = argc > 1 ? argv[1] : "";
    QApplication app(argc, argv);
    bench::printSample("app_made_ns", double(bench::monotonicNs()));
    QWidget window;
    window.setFixedSize(513, 353);
    if (mode == "idle") {
        QTimer timer;
        timer.setTimerType(Qt::PreciseTimer);
        timer.setInterval(1);
        QObject::connect(&timer, &QTimer::timeout, &window, [] {});
        timer.start();
        bench::measureIdle(window, 1000, 10000);
        return 0;
    }
    if (mode == "startup") {
        showProgramTexts(window);
        bench::printSample("window_made_ns", double(bench::monotonicNs()));
        bench::quitAfterFirstFrame(window);
        window.show();
        return app.exec();
    }
    std::fprintf(stderr, "usage: %s idle | startup\n", argv[0]);
    return 2;
}
