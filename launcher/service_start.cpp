// The keeper: one process that starts the service with its output on a pipe, and copies that output into
// the log line by line until the service ends.
#include "service_start.h"

#include <fcntl.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <fstream>
#include <string>
#include <thread>

#include "file_descriptor.h"
#include "timing.h"

namespace launcher {
namespace {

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

// The service as a child of the keeper, its output on a pipe; -1 when it cannot be started.
pid_t spawnService(const Paths& paths, FileDescriptor& output)
{
    int pipeFds[2];
    if (::pipe2(pipeFds, O_CLOEXEC) != 0)
        return -1;
    output.reset(pipeFds[0]);
    const pid_t service = ::fork();
    if (service == 0) {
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

[[noreturn]] void keep(const Paths& paths, int pidPipe)
{
    FileDescriptor output;
    const pid_t service = spawnService(paths, output);
    (void)!::write(pidPipe, &service, sizeof service);
    ::close(pidPipe);
    if (service > 0) {
        relayOutput(output.get(), service, paths.serviceLog);
        ::waitpid(service, nullptr, 0);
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
    if (keeper < 0 || ::read(pidPipe[0], &started.service, sizeof started.service) != sizeof started.service)
        started.service = -1;
    ::close(pidPipe[0]);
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
