// postcode-lookup-launcher: what the menu entry starts. Brings the bundled postcode service up when nothing
// answers on the program's built-in address, then becomes the window. The service it starts ends by itself
// once no window opened this way is left: each holds a shared lock on a file the service watches.
#include <QString>

#include <sys/file.h>

#include <iostream>
#include <optional>
#include <string>

#include "file_descriptor.h"
#include "lock_folder.h"
#include "locks.h"
#include "log_tail.h"
#include "port_owner.h"
#include "probe.h"
#include "service_start.h"
#include "timing.h"
#include "window_exec.h"

using namespace launcher;

namespace {

// What the user is told, one place for all of it; %1 is always the service's address.
const QString kPortTakenText = QStringLiteral("邮编服务无法启动：%1 已被另一个程序占用，它不是邮编服务。\n"
                                              "请关闭占用该端口的程序，再打开邮编查询。");
const QString kPortSilentText =
    QStringLiteral("邮编服务无法启动：%1 已被另一个程序占用，它在 %2 秒内没有回答。\n"
                   "请关闭占用该端口的程序，再打开邮编查询。");
const QString kNoFolderText = QStringLiteral("邮编服务无法启动（%1）：没有只属于你的文件夹可放锁文件。\n%2");
const QString kNoLockText = QStringLiteral("邮编服务无法启动（%1）：无法使用锁文件 %2：%3");
const QString kStillEndingText =
    QStringLiteral("邮编服务无法启动（%1）：上一个邮编服务正在退出，%2 秒后仍未结束"
                   "（它持有锁文件 %3）。\n请稍后再打开邮编查询。");
const QString kStartTakesLongText = QStringLiteral("邮编服务无法启动（%1）：另一个邮编查询正在启动邮编服务，"
                                                   "%2 秒后仍未完成（它持有锁文件 %3）。");
const QString kStrangersPortText =
    QStringLiteral("邮编服务无法启动：%1 已被用户 %2 的程序占用。你的查询不交给别的用户的程序。\n"
                   "请该用户关闭这个程序，再打开邮编查询。");
const QString kServiceFailedText = QStringLiteral("邮编服务无法启动（%1）。\n%2");

QString qt(const std::string& text)
{
    return QString::fromStdString(text);
}

// The message for what answers on the address, or empty when a window may open on it.
QString failureFor(Answerer answerer, const QString& address, const StartReport& report)
{
    switch (answerer) {
    case Answerer::BusyPostcodeService:
        std::cerr << "postcode-lookup-launcher: the postcode service on " << address.toStdString()
                  << " is busy; the window opens all the same\n";
        return QString();
    case Answerer::PostcodeService:
        return QString();
    case Answerer::SomethingElse:
        return kPortTakenText.arg(address);
    case Answerer::SilentProgram:
        return kPortSilentText.arg(address).arg(kProbeLimit.count());
    case Answerer::Nobody:
        break;
    }
    return kServiceFailedText.arg(address, qt(lastLines(report, 5)));
}

} // namespace

int main(int argc, char** argv)
{
    if (kServicePort == 0)
        return becomeWindow(pathsIn(""), -1, argc, argv);

    const QString address = QStringLiteral("127.0.0.1:%1").arg(kServicePort);
    const Folder folder = lockFolder();
    if (folder.path.empty())
        return showFailure(argc, argv, kNoFolderText.arg(address, qt(folder.problem)));
    const Paths paths = pathsIn(folder.path);

    // Launchers started at once start one service between them: one at a time looks and starts.
    std::string problem;
    FileDescriptor startLock(openLockFile(paths.startLock, problem));
    if (startLock.get() < 0)
        return showFailure(argc, argv, kNoLockText.arg(address, qt(paths.startLock), qt(problem)));
    if (!takeLock(startLock.get(), LOCK_EX, kStartLockWaitLimit))
        return showFailure(
            argc, argv,
            kStartTakesLongText.arg(address).arg(kStartLockWaitLimit.count()).arg(qt(paths.startLock)));

    // Held from before the probe on, the shared lock keeps a service that answers it from ending. A
    // service that is ending holds the lock itself until it is gone, so waiting here waits that out.
    FileDescriptor useLock(openLockFile(paths.useLock, problem));
    if (useLock.get() < 0)
        return showFailure(argc, argv, kNoLockText.arg(address, qt(paths.useLock), qt(problem)));
    if (!takeLock(useLock.get(), LOCK_SH, kLockWaitLimit))
        return showFailure(argc, argv,
                           kStillEndingText.arg(address).arg(kLockWaitLimit.count()).arg(qt(paths.useLock)));

    // Nothing this user asks goes to a program of another user's, whatever it answers.
    if (const std::optional<uid_t> stranger = strangerListeningOn(kServicePort))
        return showFailure(argc, argv, kStrangersPortText.arg(address).arg(*stranger));
    Answerer answerer = probe();
    Started started;
    if (answerer == Answerer::Nobody) {
        started = startService(paths);
        answerer = started.service > 0 ? awaitService(started) : Answerer::Nobody;
    }
    startLock.reset();
    const StartReport report = readReport(started.service, started.report);
    for (const std::string& note : report.notes)
        std::cerr << "postcode-lookup-launcher: " << note << "\n";

    const QString failure = failureFor(answerer, address, report);
    if (!failure.isEmpty())
        return showFailure(argc, argv, failure);
    return becomeWindow(paths, useLock.get(), argc, argv);
}
