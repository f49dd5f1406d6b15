// Exec of the window, and the message box when there is no window to open.
#include "window_exec.h"

#include <QApplication>
#include <QMessageBox>

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <iostream>
#include <string>
#include <vector>

namespace launcher {
namespace {

const QString kTitle = QStringLiteral("邮编查询");

} // namespace

int becomeWindow(const Paths& paths, int lockFd, int argc, char** argv)
{
    // Clearing close-on-exec lets the window inherit the shared lock, so the service keeps seeing
    // a window that uses it.
    if (lockFd >= 0)
        ::fcntl(lockFd, F_SETFD, 0);
    std::vector<char*> arguments(argv, argv + argc);
    std::string program = paths.window.string();
    // Only the program name changes; the launcher's own arguments follow unchanged.
    arguments[0] = program.data();
    arguments.push_back(nullptr);
    ::execv(program.c_str(), arguments.data());
    // Reached only when execv fails.
    std::cerr << "postcode-lookup-launcher: cannot start " << paths.window << ": " << std::strerror(errno)
              << "\n";
    return EXIT_FAILURE;
}

int showFailure(int argc, char** argv, const QString& text)
{
    std::cerr << "postcode-lookup-launcher: " << text.toStdString() << "\n";
    // The application object is made only here, so a launcher that becomes the window never starts
    // Qt itself.
    QApplication app(argc, argv);
    QMessageBox::critical(nullptr, kTitle, text);
    return EXIT_FAILURE;
}

} // namespace launcher
