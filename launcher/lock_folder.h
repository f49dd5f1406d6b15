// Where the launcher keeps its locks and the service's log: a folder of this user's alone.
#pragma once

#include <filesystem>
#include <string>

namespace launcher {

// A folder only this user can reach, or the reason there is none.
struct Folder
{
    std::string path;
    std::string problem;
};

// The runtime folder when it is the user's own, closed to others and writable; else a private folder in
// the temporary folder.
Folder lockFolder();

// The programs beside the launcher, and the files of the service on its port in the folder.
struct Paths
{
    std::filesystem::path window;
    std::filesystem::path service;
    std::string useLock;
    std::string startLock;
    std::string serviceLog;
};

Paths pathsIn(const std::string& folder);

} // namespace launcher
