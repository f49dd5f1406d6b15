// Reading back the lines of one service from the log every service on the port shares.
#include "log_tail.h"

#include <sys/wait.h>

#include <chrono>
#include <fstream>
#include <thread>
#include <vector>

#include "timing.h"

namespace launcher {

std::string lastLinesOf(const std::string& file, const Started& started, std::size_t count)
{
    // The keeper ends once it has written the last of what the service said.
    const auto deadline = Clock::now() + std::chrono::seconds(1);
    while (started.keeper > 0 && ::waitpid(started.keeper, nullptr, WNOHANG) == 0 && Clock::now() < deadline)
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

} // namespace launcher
