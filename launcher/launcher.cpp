// postcode-lookup-launcher: what the menu entry starts. Brings the bundled postcode service up when nothing
// answers on the program's built-in address, then becomes the window. The service it starts ends by itself
// once no window opened this way is left: each holds a shared lock on a file the service watches.
#include <QApplication>
#include <QMessageBox>
#include <QString>

#include <fcntl.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/file.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/statvfs.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iostream>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "query/page_format.h"

namespace {

using Clock = std::chrono::steady_clock;

// The port of the bundled service on 127.0.0.1 when the program asks it there, else 0.
constexpr int kServicePort = SERVICE_PORT;
constexpr std::chrono::seconds kServiceStartLimit{15};
// How long a service that is ending may keep the lock before a window may rely on the lock again.
constexpr std::chrono::seconds kLockWaitLimit{10};
// A whole probe, from connecting to the last byte of the answer; a service answers in milliseconds.
constexpr std::chrono::seconds kProbeLimit{3};
// Another launcher starting the service holds the start lock for at most a probe, the start and a probe.
constexpr std::chrono::seconds kStartLockWaitLimit = kServiceStartLimit + 3 * kProbeLimit;
constexpr std::chrono::milliseconds kPollPeriod{50};
constexpr std::size_t kProbeReplyLimit = 1 << 20;
// The service names itself in every answer, a refusal when it is busy too.
const std::string kServiceHeader = "\r\nServer: " + std::string(query::kServerName) + "\r\n";

// What the user is told, one place for all of it; %1 is always the service's address.
const QString kTitle = QStringLiteral("邮编查询");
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
const QString kServiceFailedText = QStringLiteral("邮编服务无法启动（%1）。\n%2");

enum class Answerer { Nobody, PostcodeService, BusyPostcodeService, SomethingElse, SilentProgram };

struct Paths
{
    std::filesystem::path window;
    std::filesystem::path service;
    std::string useLock;
    std::string startLock;
    std::string serviceLog;
};

class FileDescriptor
{
public:
    explicit FileDescriptor(int fd = -1) : m_fd(fd) {}
    ~FileDescriptor() { reset(); }
    FileDescriptor(const FileDescriptor&) = delete;
    FileDescriptor& operator=(const FileDescriptor&) = delete;
    int get() const { return m_fd; }
    int release()
    {
        const int fd = m_fd;
        m_fd = -1;
        return fd;
    }
    void reset(int fd = -1)
    {
        if (m_fd >= 0)
            ::close(m_fd);
        m_fd = fd;
    }

private:
    int m_fd;
};

std::string errorText(int error)
{
    return std::strerror(error);
}

// A folder only this user can reach, or the reason there is none.
struct Folder
{
    std::string path;
    std::string problem;
};

// The runtime folder when it is what it should be: the user's own, closed to others, writable.
std::optional<std::string> usableRuntimeFolder(std::string& whyNot)
{
    const char* runtimeDir = std::getenv("XDG_RUNTIME_DIR");
    if (runtimeDir == nullptr || *runtimeDir == '\0')
        return std::nullopt;
    struct stat status
    {
    };
    struct statvfs volume
    {
    };
    if (::stat(runtimeDir, &status) != 0)
        whyNot = std::string(runtimeDir) + ": " + errorText(errno);
    else if (!S_ISDIR(status.st_mode) || status.st_uid != ::getuid() || (status.st_mode & 0777) != 0700)
        whyNot = std::string(runtimeDir) + " is not a folder of this user's alone";
    else if (::access(runtimeDir, W_OK) != 0 || ::statvfs(runtimeDir, &volume) != 0 ||
             (volume.f_flag & ST_RDONLY) != 0)
        whyNot = std::string(runtimeDir) + " cannot be written";
    else
        return std::string(runtimeDir);
    return std::nullopt;
}

// Without a runtime folder, a folder of the user's own in the temporary folder, made private; the files in
// it then need no user in their names, and no other user can put anything in their place.
Folder privateFolder()
{
    const char* temporary = std::getenv("TMPDIR");
    const std::string path = std::string(temporary != nullptr && *temporary == '/' ? temporary : "/tmp") +
                             "/postcode-lookup-" + std::to_string(::getuid());
    if (::mkdir(path.c_str(), 0700) != 0 && errno != EEXIST)
        return {"", path + ": " + errorText(errno)};
    struct stat status
    {
    };
    if (::lstat(path.c_str(), &status) != 0)
        return {"", path + ": " + errorText(errno)};
    if (!S_ISDIR(status.st_mode))
        return {"", path + " is not a folder"};
    if (status.st_uid != ::getuid())
        return {"", path + " belongs to user " + std::to_string(status.st_uid) + ", not to this user"};
    if ((status.st_mode & 0077) != 0 && ::chmod(path.c_str(), 0700) != 0)
        return {"", path + " is open to other users and cannot be closed: " + errorText(errno)};
    return {path, ""};
}

Folder lockFolder()
{
    std::string whyNot;
    if (const std::optional<std::string> runtimeFolder = usableRuntimeFolder(whyNot))
        return {*runtimeFolder, ""};
    if (!whyNot.empty())
        std::cerr << "postcode-lookup-launcher: " << whyNot << "; the lock goes elsewhere\n";
    return privateFolder();
}

Paths pathsIn(const std::string& folder)
{
    std::error_code error;
    const std::filesystem::path programs =
        std::filesystem::read_symlink("/proc/self/exe", error).parent_path();
    const std::string base = folder + "/postcode-lookup-" + std::to_string(kServicePort);
    return {programs / "postcode-lookup", programs / "postcode-service", base + ".lock", base + ".start.lock",
            base + "-service.log"};
}

// The file opened for locking, a regular file of this user's; -1 with the reason otherwise.
int openLockFile(const std::string& path, std::string& problem)
{
    FileDescriptor fd(::open(path.c_str(), O_RDWR | O_CREAT | O_CLOEXEC | O_NOFOLLOW, 0600));
    struct stat status
    {
    };
    if (fd.get() < 0 || ::fstat(fd.get(), &status) != 0) {
        problem = errorText(errno);
        return -1;
    }
    if (!S_ISREG(status.st_mode) || status.st_uid != ::getuid()) {
        problem = "not a file of this user's";
        return -1;
    }
    return fd.release();
}

// Takes the lock within the limit; false when it is held longer.
bool takeLock(int fd, int operation, std::chrono::seconds limit)
{
    const auto deadline = Clock::now() + limit;
    while (::flock(fd, operation | LOCK_NB) != 0) {
        if (Clock::now() > deadline)
            return false;
        std::this_thread::sleep_for(kPollPeriod);
    }
    return true;
}

std::chrono::milliseconds remaining(Clock::time_point deadline)
{
    return std::max(std::chrono::milliseconds(0),
                    std::chrono::duration_cast<std::chrono::milliseconds>(deadline - Clock::now()));
}

// Waits for the socket to be ready for events within the deadline.
bool ready(int socket, short events, Clock::time_point deadline)
{
    pollfd wanted{socket, events, 0};
    int result;
    do {
        result = ::poll(&wanted, 1, static_cast<int>(remaining(deadline).count()));
    } while (result < 0 && errno == EINTR);
    return result > 0;
}

// A reply cut short by the probe's limit is a program that does not answer, whatever it sent so far.
Answerer judge(const std::string& reply, bool complete)
{
    if (reply.find(query::kPageMarker) != std::string::npos)
        return Answerer::PostcodeService;
    if (!complete)
        return Answerer::SilentProgram;
    const std::size_t headEnd = reply.find("\r\n\r\n");
    const bool fromService = reply.rfind("HTTP/1.", 0) == 0 && headEnd != std::string::npos &&
                             reply.substr(0, headEnd + 2).find(kServiceHeader) != std::string::npos;
    return fromService ? Answerer::BusyPostcodeService : Answerer::SomethingElse;
}

// Who answers on the port: nobody, a postcode service (a result page comes back, or a refusal in its name
// while it is busy), some other program, or a program that does not answer within the probe's limit.
Answerer probe()
{
    const auto deadline = Clock::now() + kProbeLimit;
    FileDescriptor socket(::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC | SOCK_NONBLOCK, 0));
    if (socket.get() < 0)
        return Answerer::Nobody;
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_port = htons(static_cast<uint16_t>(kServicePort));
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    if (::connect(socket.get(), reinterpret_cast<const sockaddr*>(&address), sizeof address) != 0) {
        if (errno != EINPROGRESS)
            return Answerer::Nobody;
        int error = 0;
        socklen_t length = sizeof error;
        if (!ready(socket.get(), POLLOUT, deadline))
            return Answerer::SilentProgram;
        if (::getsockopt(socket.get(), SOL_SOCKET, SO_ERROR, &error, &length) != 0 || error != 0)
            return Answerer::Nobody;
    }

    const std::string request = "GET " + std::string(query::kPagePath) +
                                "?q=&pn=1&prov=&city=&county= HTTP/1.0\r\nHost: 127.0.0.1\r\n\r\n";
    for (std::size_t sent = 0; sent < request.size();) {
        if (!ready(socket.get(), POLLOUT, deadline))
            return Answerer::SilentProgram;
        const ssize_t written =
            ::send(socket.get(), request.data() + sent, request.size() - sent, MSG_NOSIGNAL);
        if (written < 0 && errno != EAGAIN && errno != EINTR)
            return Answerer::SomethingElse;
        sent += written > 0 ? static_cast<std::size_t>(written) : 0;
    }
    std::string reply;
    char buffer[16384];
    while (reply.size() < kProbeReplyLimit && reply.find(query::kPageMarker) == std::string::npos) {
        if (!ready(socket.get(), POLLIN, deadline))
            return judge(reply, false);
        const ssize_t received = ::recv(socket.get(), buffer, sizeof buffer, 0);
        if (received < 0 && (errno == EAGAIN || errno == EINTR))
            continue;
        // A listener that vanished while the probe waited in its queue.
        if (received < 0 && reply.empty())
            return Answerer::Nobody;
        if (received <= 0)
            break;
        reply.append(buffer, static_cast<std::size_t>(received));
    }
    return judge(reply, true);
}

// Copies the service's output into the log, each line headed by the service's process id, until the
// service has ended; the log is shared by every service started on the port, one after another.
void relayOutput(int output, pid_t service, const std::string& logFile)
{
    FileDescriptor log(::open(logFile.c_str(), O_WRONLY | O_CREAT | O_APPEND | O_CLOEXEC | O_NOFOLLOW, 0600));
    const std::string head = "postcode-service[" + std::to_string(service) + "]: ";
    std::string pending;
    char buffer[4096];
    for (;;) {
        const ssize_t received = ::read(output, buffer, sizeof buffer);
        if (received < 0 && errno == EINTR)
            continue;
        if (received > 0)
            pending.append(buffer, static_cast<std::size_t>(received));
        else if (!pending.empty() && pending.back() != '\n')
            pending += '\n';
        // One write a line: appending writes land whole, whoever else writes.
        for (std::size_t end; (end = pending.find('\n')) != std::string::npos; pending.erase(0, end + 1)) {
            const std::string line = head + pending.substr(0, end + 1);
            if (log.get() >= 0)
                (void)!::write(log.get(), line.data(), line.size());
        }
        if (received <= 0)
            return;
    }
}

struct Started
{
    pid_t service = -1;
    pid_t relay = -1;
};

// Starts the service in a session of its own, a child of init rather than of the window, beside a small
// process that appends its output to the log.
Started startService(const Paths& paths)
{
    int pidPipe[2];
    if (::pipe2(pidPipe, O_CLOEXEC) != 0)
        return {};
    const pid_t child = ::fork();
    if (child == 0) {
        // Nothing of the launcher's may stay open in what outlives it: a lock held here would keep the
        // service from ever seeing it unused.
        ::close_range(3, static_cast<unsigned>(pidPipe[1]) - 1, 0);
        ::close_range(static_cast<unsigned>(pidPipe[1]) + 1, ~0U, 0);
        ::setsid();
        // Neither the service nor its relay keeps the launcher's terminal or output open while it runs.
        const int null = ::open("/dev/null", O_RDWR | O_CLOEXEC);
        for (int standard : {STDIN_FILENO, STDOUT_FILENO, STDERR_FILENO})
            ::dup2(null, standard);
        int output[2];
        Started started;
        if (::pipe2(output, O_CLOEXEC) == 0) {
            const pid_t service = ::fork();
            if (service == 0) {
                ::dup2(output[1], STDOUT_FILENO);
                ::dup2(output[1], STDERR_FILENO);
                const std::string port = std::to_string(kServicePort);
                ::execl(paths.service.c_str(), paths.service.c_str(), "--port", port.c_str(), "--while-used",
                        paths.useLock.c_str(), static_cast<char*>(nullptr));
                ::_exit(127);
            }
            const pid_t relay = service > 0 ? ::fork() : -1;
            if (relay == 0) {
                ::close(output[1]);
                ::close(pidPipe[1]);
                relayOutput(output[0], service, paths.serviceLog);
                ::_exit(0);
            }
            started = {service, relay};
        }
        (void)!::write(pidPipe[1], &started, sizeof started);
        ::_exit(0);
    }
    ::close(pidPipe[1]);
    Started started;
    if (child < 0 || ::read(pidPipe[0], &started, sizeof started) != sizeof started)
        started = Started();
    ::close(pidPipe[0]);
    if (child > 0)
        ::waitpid(child, nullptr, 0);
    return started;
}

// A process that has ended but is not yet waited for counts as ended.
bool isRunning(pid_t pid)
{
    std::ifstream stat("/proc/" + std::to_string(pid) + "/stat");
    std::string line;
    if (!std::getline(stat, line))
        return false;
    const std::size_t nameEnd = line.rfind(')');
    return nameEnd != std::string::npos && line.compare(nameEnd, 4, ") Z ") != 0;
}

// Who answers once the service started has had its time: it listens, or it has ended (another program
// holds the port), or the limit is reached.
Answerer awaitService(pid_t service)
{
    const auto deadline = Clock::now() + kServiceStartLimit;
    for (;;) {
        const Answerer answerer = probe();
        if (answerer != Answerer::Nobody || !isRunning(service) || Clock::now() > deadline)
            return answerer;
        std::this_thread::sleep_for(kPollPeriod);
    }
}

// The last lines the service wrote into the log, once they are all there.
std::string lastLinesOf(const std::string& file, const Started& started, std::size_t count)
{
    const auto deadline = Clock::now() + std::chrono::seconds(1);
    while (!isRunning(started.service) && isRunning(started.relay) && Clock::now() < deadline)
        std::this_thread::sleep_for(kPollPeriod);
    const std::string head = "postcode-service[" + std::to_string(started.service) + "]: ";
    std::ifstream in(file);
    std::vector<std::string> lines;
    for (std::string line; std::getline(in, line);) {
        if (line.rfind(head, 0) == 0)
            lines.push_back(line.substr(head.size()));
    }
    std::string tail;
    for (std::size_t i = lines.size() > count ? lines.size() - count : 0; i < lines.size(); ++i)
        tail += lines[i] + "\n";
    return tail;
}

int showFailure(int argc, char** argv, const QString& text)
{
    std::cerr << "postcode-lookup-launcher: " << text.toStdString() << "\n";
    QApplication app(argc, argv);
    QMessageBox::critical(nullptr, kTitle, text);
    return EXIT_FAILURE;
}

// The window is started under its own name, which is what the desktop and screen readers know it by.
int becomeWindow(const Paths& paths, int lockFd, int argc, char** argv)
{
    // The window keeps the lock: the descriptor stays open across exec.
    if (lockFd >= 0)
        ::fcntl(lockFd, F_SETFD, 0);
    std::vector<char*> arguments(argv, argv + argc);
    std::string program = paths.window.string();
    arguments[0] = program.data();
    arguments.push_back(nullptr);
    ::execv(program.c_str(), arguments.data());
    std::cerr << "postcode-lookup-launcher: cannot start " << paths.window << ": " << std::strerror(errno)
              << "\n";
    return EXIT_FAILURE;
}

QString qt(const std::string& text)
{
    return QString::fromStdString(text);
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

    Answerer answerer = probe();
    Started started;
    if (answerer == Answerer::Nobody) {
        started = startService(paths);
        answerer = started.service > 0 ? awaitService(started.service) : Answerer::Nobody;
    }
    startLock.reset();

    switch (answerer) {
    case Answerer::BusyPostcodeService:
        std::cerr << "postcode-lookup-launcher: the postcode service on " << address.toStdString()
                  << " is busy; the window opens all the same\n";
        [[fallthrough]];
    case Answerer::PostcodeService:
        return becomeWindow(paths, useLock.get(), argc, argv);
    case Answerer::SomethingElse:
        return showFailure(argc, argv, kPortTakenText.arg(address));
    case Answerer::SilentProgram:
        return showFailure(argc, argv, kPortSilentText.arg(address).arg(kProbeLimit.count()));
    case Answerer::Nobody:
        break;
    }
    return showFailure(argc, argv,
                       kServiceFailedText.arg(address, qt(lastLinesOf(paths.serviceLog, started, 5))));
}
