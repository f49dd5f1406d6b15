// The folder of the locks: the user's runtime folder when it is sound, else one made private in /tmp.
#include "lock_folder.h"

#include <sys/stat.h>
#include <sys/statvfs.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <iostream>
#include <optional>

#include "timing.h"

namespace launcher {
namespace {

std::string errorText(int error)
{
    return std::strerror(error);
}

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

// The folder at path when it is this user's and closed to others, closed here if need be.
Folder ownPrivateFolder(const std::string& path)
{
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

// Without a runtime folder, a folder of the user's own in the temporary folder, made private; the files in
// it then need no user in their names, and no other user can put anything in their place.
Folder privateFolder()
{
    const char* temporary = std::getenv("TMPDIR");
    const std::string path = std::string(temporary != nullptr && *temporary == '/' ? temporary : "/tmp") +
                             "/postcode-lookup-" + std::to_string(::getuid());
    if (::mkdir(path.c_str(), 0700) != 0 && errno != EEXIST)
        return {"", path + ": " + errorText(errno)};
    return ownPrivateFolder(path);
}

// Where the temporary folder's place is taken by another user, a folder in the user's own cache folder,
// which no other user can reach to plant anything.
Folder homeFolder()
{
    const char* cache = std::getenv("XDG_CACHE_HOME");
    const char* home = std::getenv("HOME");
    std::string path;
    if (cache != nullptr && *cache == '/')
        path = std::string(cache) + "/postcode-lookup";
    else if (home != nullptr && *home == '/')
        path = std::string(home) + "/.cache/postcode-lookup";
    else
        return {"", "no home folder"};
    std::error_code error;
    std::filesystem::create_directories(path, error);
    return ownPrivateFolder(path);
}

} // namespace

Folder lockFolder()
{
    std::string whyNot;
    if (const std::optional<std::string> runtimeFolder = usableRuntimeFolder(whyNot))
        return {*runtimeFolder, ""};
    if (!whyNot.empty())
        std::cerr << "postcode-lookup-launcher: " << whyNot << "; the lock goes elsewhere\n";
    const Folder temporary = privateFolder();
    if (!temporary.path.empty())
        return temporary;
    std::cerr << "postcode-lookup-launcher: refusing " << temporary.problem << "; the lock goes elsewhere\n";
    Folder home = homeFolder();
    if (home.path.empty())
        home.problem = temporary.problem + "; " + home.problem;
    return home;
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

} // namespace launcher
