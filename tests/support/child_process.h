// A program of the build started as a child process, with its standard streams where the caller puts them,
// and its end waited for.
#pragma once

#include <fcntl.h>
#include <spawn.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <stdexcept>
#include <string>
#include <vector>

// What the child's file descriptors become before it runs.
class SpawnActions
{
public:
    SpawnActions() { posix_spawn_file_actions_init(&m_actions); }
    ~SpawnActions() { posix_spawn_file_actions_destroy(&m_actions); }
    SpawnActions(const SpawnActions&) = delete;
    SpawnActions& operator=(const SpawnActions&) = delete;

    // fd opened on path, created with mode 0600 where flags ask for it.
    SpawnActions& open(int fd, const std::string& path, int flags)
    {
        posix_spawn_file_actions_addopen(&m_actions, fd, path.c_str(), flags, 0600);
        return *this;
    }
    SpawnActions& duplicate(int from, int to)
    {
        posix_spawn_file_actions_adddup2(&m_actions, from, to);
        return *this;
    }
    SpawnActions& close(int fd)
    {
        posix_spawn_file_actions_addclose(&m_actions, fd);
        return *this;
    }

    const posix_spawn_file_actions_t* get() const { return &m_actions; }

private:
    posix_spawn_file_actions_t m_actions;
};

// Starts program with the arguments after its name; throws when it cannot be started.
inline pid_t spawnProgram(const std::string& program, std::vector<std::string> arguments,
                          const SpawnActions& actions)
{
    arguments.insert(arguments.begin(), program);
    std::vector<char*> argv;
    for (std::string& argument : arguments)
        argv.push_back(argument.data());
    argv.push_back(nullptr);
    pid_t pid = 0;
    if (posix_spawn(&pid, argv[0], actions.get(), nullptr, argv.data(), environ) != 0)
        throw std::runtime_error("cannot start " + program);
    return pid;
}

// The child's exit code once it has ended, -1 when a signal ended it; its resource use in usage when given.
inline int waitForExit(pid_t pid, rusage* usage = nullptr)
{
    int status = 0;
    rusage ignored{};
    wait4(pid, &status, 0, usage != nullptr ? usage : &ignored);
    return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}
