// The keeper: one process that starts the service with its output on a pipe, copies that output into the
// log line by line, and waits for the service to end; a service that was killed while windows use it is
// started again.
#include "service_start.h"

#include <fcntl.h>
#include <sys/file.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <csignal>
#include <cstring>
#include <fstream>
#include <string>
#include <thread>
#include <vector>

#include "file_descriptor.h"
#include "log_tail.h"
#include "timing.h"

namespace launcher {
namespace {

// A service dying more often than this within kRestartWindow is left dead: something is wrong with it.
constexpr int kRestartLimit = 5;
constexpr std::chrono::minutes kRestartWindow{1};

// Where the keeper writes: the log every service on the port shares, and the launcher's report while the
// first service starts. A line that cannot go into the log goes to the report, said once.
class KeeperOutput
{
public:
    KeeperOutput(const std::string& logFile, int report)
        : m_logFile(logFile),
          m_log(::open(logFile.c_str(), O_WRONLY | O_CREAT | O_APPEND | O_CLOEXEC | O_NOFOLLOW, 0600)),
          m_report(report)
    {
        if (m_log.get() < 0)
            noteLogFailure();
    }

    // One write a line: appending writes land whole, whoever else writes.
    void write(const std::string& line)
    {
        if (m_log.get() >= 0 && ::write(m_log.get(), line.data(), line.size()) < 0)
            noteLogFailure();
        if (m_report.get() >= 0)
            (void)!::write(m_report.get(), line.data(), line.size());
    }

    void endReport() { m_report.reset(); }

private:
    void noteLogFailure()
    {
        if (m_logFailed)
            return;
        m_logFailed = true;
        const std::string note = std::string(kLogNote) + m_logFile + ": " + std::strerror(errno) + "\n";
        if (m_report.get() >= 0)
            (void)!::write(m_report.get(), note.data(), note.size());
    }

    std::string m_logFile;
    FileDescriptor m_log;
    FileDescriptor m_report;
    bool m_logFailed = false;
};

std::string headOf(pid_t service)
{
    return "postcode-service[" + std::to_string(service) + "]: ";
}

// Copies the service's output into the log, each line headed by the service's process id, until the
// service has closed it; whether the service said it listens.
bool relayOutput(int output, pid_t service, KeeperOutput& out)
{
    const std::string head = headOf(service);
    std::string pending;
    bool listening = false;
    char buffer[4096];
    for (;;) {
        const ssize_t received = ::read(output, buffer, sizeof buffer);
        if (received < 0 && errno == EINTR)
            continue;
        if (received > 0)
            pending.append(buffer, static_cast<std::size_t>(received));
        else if (!pending.empty() && pending.back() != '\n')
            pending += '\n';
        for (std::size_t end; (end = pending.find('\n')) != std::string::npos; pending.erase(0, end + 1)) {
            out.write(head + pending.substr(0, end + 1));
            if (pending.compare(0, 13, "listening on ") == 0) {
                listening = true;
                out.endReport();
            }
        }
        if (received <= 0)
            return listening;
    }
}

// The service as a child of the keeper, its output on a pipe; -1 when it cannot be started.
pid_t spawnService(const Paths& paths, FileDescriptor& output)
{
    int pipeFds[2];
    if (::pipe2(pipeFds, O_CLOEXEC) != 0)
        return -1;
    output.reset(pipeFds[0]);
    const pid_t service = ::fork();
    if (service == 0) {
        std::signal(SIGPIPE, SIG_DFL);
        ::dup2(pipeFds[1], STDOUT_FILENO);
        ::dup2(pipeFds[1], STDERR_FILENO);
        const std::string port = std::to_string(kServicePort);
        ::execl(paths.service.c_str(), paths.service.c_str(), "--port", port.c_str(), "--while-used",
                paths.useLock.c_str(), static_cast<char*>(nullptr));
        ::_exit(127);
    }
    ::close(pipeFds[1]);
    return service;
}

std::string howItEnded(int status)
{
    if (WIFSIGNALED(status))
        return "ended by signal " + std::to_string(WTERMSIG(status)) + " (" + strsignal(WTERMSIG(status)) +
               ")";
    return "exited with status " + std::to_string(WEXITSTATUS(status));
}

// True while a window holds its shared lock on the file.
bool windowsUse(const std::string& useLock)
{
    FileDescriptor lock(::open(useLock.c_str(), O_RDONLY | O_CLOEXEC | O_NOFOLLOW));
    if (lock.get() < 0)
        return false;
    return ::flock(lock.get(), LOCK_EX | LOCK_NB) != 0 && errno == EWOULDBLOCK;
}

[[noreturn]] void keep(const Paths& paths, int pidPipe)
{
    // The launcher may stop reading the report at any time.
    std::signal(SIGPIPE, SIG_IGN);
    FileDescriptor output;
    pid_t service = spawnService(paths, output);
    // The process id comes first on the report, whatever follows it.
    (void)!::write(pidPipe, &service, sizeof service);
    ::fcntl(pidPipe, F_SETFL, O_NONBLOCK);
    KeeperOutput out(paths.serviceLog, pidPipe);
    std::vector<Clock::time_point> restarts;
    while (service > 0) {
        const bool listened = relayOutput(output.get(), service, out);
        out.endReport();
        int status = 0;
        ::waitpid(service, &status, 0);
        // A service that ends by itself has found itself unused, or could not start: it stays ended.
        const bool killed = WIFSIGNALED(status) && listened;
        const auto now = Clock::now();
        while (!restarts.empty() && now - restarts.front() > kRestartWindow)
            restarts.erase(restarts.begin());
        const bool again = killed && windowsUse(paths.useLock) && restarts.size() < kRestartLimit;
        out.write(headOf(service) + howItEnded(status) +
                  (again ? "; started again for the windows that use it\n" : "\n"));
        if (!again)
            break;
        restarts.push_back(now);
        service = spawnService(paths, output);
    }
    ::_exit(0);
}

} // namespace

Started startService(const Paths& paths)
{
    int pidPipe[2];
    if (::pipe2(pidPipe, O_CLOEXEC) != 0)
        return {};
    const pid_t keeper = ::fork();
    if (keeper == 0) {
        // Nothing of the launcher's may stay open in what outlives it: a lock held here would keep the
        // service from ever seeing it unused.
        ::close_range(3, static_cast<unsigned>(pidPipe[1]) - 1, 0);
        ::close_range(static_cast<unsigned>(pidPipe[1]) + 1, ~0U, 0);
        ::setsid();
        // Neither the service nor its keeper keeps the launcher's terminal or output open while it runs.
        const int null = ::open("/dev/null", O_RDWR | O_CLOEXEC);
        for (int standard : {STDIN_FILENO, STDOUT_FILENO, STDERR_FILENO})
            ::dup2(null, standard);
        keep(paths, pidPipe[1]);
    }
    ::close(pidPipe[1]);
    Started started;
    started.keeper = keeper;
    started.report = pidPipe[0];
    if (keeper < 0 || ::read(pidPipe[0], &started.service, sizeof started.service) != sizeof started.service)
        started.service = -1;
    return started;
}

bool isRunning(pid_t pid)
{
    std::ifstream stat("/proc/" + std::to_string(pid) + "/stat");
    std::string line;
    if (!std::getline(stat, line))
        return false;
    const std::size_t nameEnd = line.rfind(')');
    return nameEnd != std::string::npos && line.compare(nameEnd, 4, ") Z ") != 0;
}

Answerer awaitService(const Started& started)
{
    const auto deadline = Clock::now() + kServiceStartLimit;
    for (;;) {
        const Answerer answerer = probe();
        if (answerer != Answerer::Nobody || !isRunning(started.service) || Clock::now() > deadline)
            return answerer;
        std::this_thread::sleep_for(kPollPeriod);
    }
}

} // namespace launcher
