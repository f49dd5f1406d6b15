// postcode-lookup-launcher: what the menu entry starts. Brings the bundled postcode service up when nothing
// answers on the program's built-in address, then becomes the window. The service it starts ends by itself
// once no window opened this way is left: each holds a shared lock on a file the service watches.
#include <QApplication>
#include <QMessageBox>
#include <QString>

#include <fcntl.h>
#include <netinet/in.h>
#include <sys/file.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iostream>
#include <string>
#include <thread>
#include <vector>

namespace {

// The port of the bundled service on 127.0.0.1 when the program asks it there, else 0.
constexpr int kServicePort = SERVICE_PORT;
constexpr std::chrono::seconds kServiceStartLimit{15};
constexpr std::chrono::seconds kLockWaitLimit{5};
constexpr std::chrono::milliseconds kPollPeriod{50};
constexpr int kProbeTimeoutSeconds = 3;
constexpr std::size_t kProbeReplyLimit = 1 << 20;
// Every result page of the service ends its list with this, a page without places too.
constexpr std::string_view kPageMarker = "\r\n<div id=\"page\">";

enum class Answerer { Nobody, PostcodeService, SomethingElse };

struct Paths
{
    std::filesystem::path window;
    std::filesystem::path service;
    std::string lockFile;
    std::string serviceLog;
};

class FileDescriptor
{
public:
    explicit FileDescriptor(int fd) : m_fd(fd) {}
    ~FileDescriptor()
    {
        if (m_fd >= 0)
            ::close(m_fd);
    }
    FileDescriptor(const FileDescriptor&) = delete;
    FileDescriptor& operator=(const FileDescriptor&) = delete;
    int get() const { return m_fd; }

private:
    int m_fd;
};

Paths pathsBesideThisProgram()
{
    std::error_code error;
    const std::filesystem::path folder = std::filesystem::read_symlink("/proc/self/exe", error).parent_path();
    // The runtime folder is the user's own; /tmp is everybody's, so the file names carry the user too.
    const char* runtimeDir = std::getenv("XDG_RUNTIME_DIR");
    const std::string base =
        runtimeDir != nullptr && *runtimeDir != '\0'
            ? std::string(runtimeDir) + "/postcode-lookup-" + std::to_string(kServicePort)
            : "/tmp/postcode-lookup-" + std::to_string(::getuid()) + "-" + std::to_string(kServicePort);
    return {folder / "postcode-lookup", folder / "postcode-service", base + ".lock", base + "-service.log"};
}

// Who answers on the port: nobody, a postcode service (a result page comes back), or some other program.
Answerer probe()
{
    FileDescriptor socket(::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0));
    if (socket.get() < 0)
        return Answerer::Nobody;
    const timeval timeout{kProbeTimeoutSeconds, 0};
    ::setsockopt(socket.get(), SOL_SOCKET, SO_RCVTIMEO, &timeout, sizeof timeout);
    ::setsockopt(socket.get(), SOL_SOCKET, SO_SNDTIMEO, &timeout, sizeof timeout);
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_port = htons(static_cast<uint16_t>(kServicePort));
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    if (::connect(socket.get(), reinterpret_cast<const sockaddr*>(&address), sizeof address) != 0)
        return Answerer::Nobody;

    const std::string request = "GET /postcode/s?q=&pn=1&prov=&city=&county= HTTP/1.0\r\n"
                                "Host: 127.0.0.1\r\n\r\n";
    if (::send(socket.get(), request.data(), request.size(), MSG_NOSIGNAL) !=
        static_cast<ssize_t>(request.size()))
        return Answerer::SomethingElse;
    std::string reply;
    char buffer[16384];
    while (reply.size() < kProbeReplyLimit) {
        const ssize_t received = ::recv(socket.get(), buffer, sizeof buffer, 0);
        if (received <= 0)
            break;
        reply.append(buffer, static_cast<std::size_t>(received));
    }
    const bool isResultPage = reply.rfind("HTTP/1.", 0) == 0 && reply.find(kPageMarker) != std::string::npos;
    return isResultPage ? Answerer::PostcodeService : Answerer::SomethingElse;
}

// A shared lock for as long as this process and the window it becomes live. A service that found the file
// unlocked holds it until it has ended, so waiting here means waiting for that service to be gone.
int takeWindowLock(const std::string& lockFile)
{
    const int fd = ::open(lockFile.c_str(), O_RDWR | O_CREAT | O_CLOEXEC | O_NOFOLLOW, 0600);
    if (fd < 0)
        return -1;
    const auto deadline = std::chrono::steady_clock::now() + kLockWaitLimit;
    while (::flock(fd, LOCK_SH | LOCK_NB) != 0) {
        if (std::chrono::steady_clock::now() > deadline) {
            ::close(fd);
            return -1;
        }
        std::this_thread::sleep_for(kPollPeriod);
    }
    return fd;
}

// Starts the service in a session of its own, a child of init rather than of the window; its process id.
pid_t startService(const Paths& paths)
{
    int pidPipe[2];
    if (::pipe2(pidPipe, O_CLOEXEC) != 0)
        return -1;
    const pid_t child = ::fork();
    if (child == 0) {
        ::setsid();
        const pid_t service = ::fork();
        if (service == 0) {
            const int log = ::open(paths.serviceLog.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_NOFOLLOW, 0600);
            const int null = ::open("/dev/null", O_RDONLY);
            ::dup2(null, STDIN_FILENO);
            ::dup2(log >= 0 ? log : null, STDOUT_FILENO);
            ::dup2(log >= 0 ? log : null, STDERR_FILENO);
            const std::string port = std::to_string(kServicePort);
            ::execl(paths.service.c_str(), paths.service.c_str(), "--port", port.c_str(), "--while-used",
                    paths.lockFile.c_str(), static_cast<char*>(nullptr));
            ::_exit(127);
        }
        (void)!::write(pidPipe[1], &service, sizeof service);
        ::_exit(0);
    }
    ::close(pidPipe[1]);
    pid_t service = -1;
    if (child < 0 || ::read(pidPipe[0], &service, sizeof service) != sizeof service)
        service = -1;
    ::close(pidPipe[0]);
    if (child > 0)
        ::waitpid(child, nullptr, 0);
    return service;
}

bool isRunning(pid_t pid)
{
    return ::kill(pid, 0) == 0 || errno == EPERM;
}

// Who answers once the service started has had its time: it listens, or it has ended (another program
// holds the port, or another launcher's service was quicker), or the limit is reached.
Answerer awaitService(pid_t service)
{
    const auto deadline = std::chrono::steady_clock::now() + kServiceStartLimit;
    for (;;) {
        const Answerer answerer = probe();
        if (answerer != Answerer::Nobody || !isRunning(service) ||
            std::chrono::steady_clock::now() > deadline)
            return answerer;
        std::this_thread::sleep_for(kPollPeriod);
    }
}

std::string lastLines(const std::string& file, std::size_t count)
{
    std::ifstream in(file);
    std::vector<std::string> lines;
    for (std::string line; std::getline(in, line);)
        lines.push_back(line);
    std::string tail;
    for (std::size_t i = lines.size() > count ? lines.size() - count : 0; i < lines.size(); ++i)
        tail += lines[i] + "\n";
    return tail;
}

int showFailure(int argc, char** argv, const QString& text)
{
    std::cerr << "postcode-lookup-launcher: " << text.toStdString() << "\n";
    QApplication app(argc, argv);
    QMessageBox::critical(nullptr, QStringLiteral("邮编查询"), text);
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

} // namespace

int main(int argc, char** argv)
{
    const Paths paths = pathsBesideThisProgram();
    if (kServicePort == 0)
        return becomeWindow(paths, -1, argc, argv);

    const int lockFd = takeWindowLock(paths.lockFile);
    Answerer answerer = probe();
    if (answerer == Answerer::Nobody) {
        const pid_t service = startService(paths);
        answerer = service > 0 ? awaitService(service) : Answerer::Nobody;
    }
    const QString address = QStringLiteral("127.0.0.1:%1").arg(kServicePort);
    switch (answerer) {
    case Answerer::PostcodeService:
        return becomeWindow(paths, lockFd, argc, argv);
    case Answerer::SomethingElse:
        return showFailure(argc, argv,
                           QStringLiteral("邮编服务无法启动：%1 已被另一个程序占用，它不是邮编服务。\n"
                                          "请关闭占用该端口的程序，再打开邮编查询。")
                               .arg(address));
    case Answerer::Nobody:
        break;
    }
    return showFailure(argc, argv,
                       QStringLiteral("邮编服务无法启动（%1）。\n%2")
                           .arg(address, QString::fromStdString(lastLines(paths.serviceLog, 5))));
}
