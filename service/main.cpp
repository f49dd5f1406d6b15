// postcode-service: the bundled postcode service on 127.0.0.1, serving result pages from a TSV file.
#include <sys/resource.h>

#include <algorithm>
#include <csignal>
#include <cstdlib>
#include <iostream>
#include <memory>
#include <string>

#include "places/catalogue.h"
#include "places/data_files.h"
#include "places/traditional_folding.h"
#include "service/postcode_server.h"
#include "service/request_log.h"
#include "service/use_watch.h"

namespace {

// The port a client expects when none is given; --port 0 instead asks the kernel for any free
// port, and main prints whichever one was bound.
constexpr int kDefaultPort = 8138;
// Exit codes: 1 when the port cannot be listened on or serving cannot begin, 2 for a bad command
// line, catalogue, log file or lock file.
constexpr int kExitCannotListen = 1;
constexpr int kExitBadStart = 2;

struct Options
{
    int port = kDefaultPort;
    places::DataFiles data;
    std::string logFile;
    std::string useLockFile;
};

void printUsage(std::ostream& out)
{
    out << "usage: postcode-service [--port N] [--data FILE] [--names FILE] [--towns FILE] [--log FILE]\n"
           "                        [--while-used LOCKFILE]\n"
           "  --port N     port on 127.0.0.1 (default "
        << kDefaultPort
        << "; 0 picks a free one)\n"
           "  --data FILE  places to serve (default "
        << places::shippedDataFile()
        << ")\n"
           "  --names FILE older and other names of its divisions (default with the default data: "
        << places::shippedNamesFile()
        << "; none with --data)\n"
           "  --towns FILE the towns of its counties, for reading addresses (default with the default data: "
        << places::shippedTownsFile()
        << "; none with --data)\n"
           "  --log FILE   append one line per page request\n"
           "  --while-used LOCKFILE\n"
           "               end once no process holds a shared lock on LOCKFILE (the launcher's windows do)\n";
}

// At most five digits, so std::stoi cannot overflow, and the range is checked afterwards: "65536"
// is refused and "08138" gives 8138. The port is written even when refused, but the caller then
// stops.
bool parsePort(const std::string& text, int& port)
{
    if (text.empty() || text.size() > 5 || text.find_first_not_of("0123456789") != std::string::npos)
        return false;
    port = std::stoi(text);
    return port <= 65535;
}

// False with a message on stderr when the command line is not understood.
bool parseOptions(int argc, char** argv, Options& options, bool& helpOnly)
{
    helpOnly = false;
    // A help flag ends parsing at once, even before a later option that would be refused. Every
    // other option takes the next argument as its value, so a repeated --log or --while-used keeps
    // its last value.
    for (int i = 1; i < argc; ++i) {
        const std::string option = argv[i];
        if (option == "--help" || option == "-h") {
            helpOnly = true;
            return true;
        }
        if (option != "--port" && option != "--data" && option != "--names" && option != "--towns" &&
            option != "--log" && option != "--while-used") {
            std::cerr << "postcode-service: unknown option " << option << "\n";
            return false;
        }
        if (i + 1 >= argc) {
            std::cerr << "postcode-service: " << option << " needs a value\n";
            return false;
        }
        const std::string value = argv[++i];
        if (option == "--port" && !parsePort(value, options.port)) {
            std::cerr << "postcode-service: bad port " << value << "\n";
            return false;
        }
        // Each recognised option and its value are passed to the data files too; settle runs once,
        // after the whole line is read.
        options.data.take(option, value);
        if (option == "--log")
            options.logFile = value;
        if (option == "--while-used")
            options.useLockFile = value;
    }
    options.data.settle();
    return true;
}

// The front door keeps up to 1,024 connections waiting and the server a few hundred more: a desktop's
// usual limit of 1,024 descriptors is raised as far as the system lets it, up to what they need.
void allowConnections()
{
    constexpr rlim_t kDescriptorsNeeded = 4096;
    // Only the soft limit is raised, and never beyond the hard one. A soft 1,024 with a hard
    // 524,288 becomes 4,096; with a hard 2,048 it becomes 2,048. If either call fails, the limit
    // stays as it was.
    rlimit limit{};
    if (::getrlimit(RLIMIT_NOFILE, &limit) != 0 || limit.rlim_cur >= kDescriptorsNeeded)
        return;
    limit.rlim_cur = std::min(limit.rlim_max, kDescriptorsNeeded);
    ::setrlimit(RLIMIT_NOFILE, &limit);
}

} // namespace

int main(int argc, char** argv)
{
    Options options;
    bool helpOnly = false;
    if (!parseOptions(argc, argv, options, helpOnly)) {
        printUsage(std::cerr);
        return kExitBadStart;
    }
    if (helpOnly) {
        printUsage(std::cout);
        return EXIT_SUCCESS;
    }

    places::Catalogue catalogue;
    // The catalogue is read and the log opened before the port is taken, so a bad start exits with
    // 2 without ever listening.
    if (!places::readCatalogue(catalogue, options.data, "postcode-service: refusing to start"))
        return kExitBadStart;
    if (!places::canFoldTraditional())
        std::cerr << "postcode-service: OpenCC's t2s conversion is missing; traditional characters are "
                     "looked for as typed\n";

    std::unique_ptr<service::RequestLog> log;
    if (!options.logFile.empty()) {
        log = std::make_unique<service::RequestLog>(options.logFile);
        if (!log->isOpen()) {
            std::cerr << "postcode-service: cannot open the log file " << options.logFile << "\n";
            return kExitBadStart;
        }
    }

    // A client that hangs up mid-answer must not end the service.
    std::signal(SIGPIPE, SIG_IGN);
    allowConnections();

    service::PostcodeServer server(catalogue, log.get());
    const int port = server.listen(options.port);
    if (port < 0) {
        std::cerr << "postcode-service: cannot listen on 127.0.0.1:" << options.port << "\n";
        return kExitCannotListen;
    }
    // This prints the port actually bound, and std::endl flushes it at once, so a program reading
    // stdout learns it even when 0 was asked for.
    std::cout << "listening on http://127.0.0.1:" << port << std::endl;
    // Declared after server, so on every return it is destroyed first, while the server its stop
    // callback refers to still exists.
    std::unique_ptr<service::UseWatch> useWatch;
    if (!options.useLockFile.empty()) {
        useWatch = std::make_unique<service::UseWatch>(options.useLockFile, [&server] { server.stop(); });
        if (!useWatch->isWatching()) {
            std::cerr << "postcode-service: cannot open the lock file " << options.useLockFile << "\n";
            return kExitBadStart;
        }
    }
    // serve blocks until stop, which the lock-file watch calls when one is given. It returns false
    // when no server could be started on the listening socket.
    return server.serve() ? EXIT_SUCCESS : kExitCannotListen;
}
