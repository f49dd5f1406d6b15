// Finding the national data from where the running program lies, so that an installed tree may be moved.
#include "shipped_data.h"

#include <filesystem>
#include <system_error>

namespace service {

std::string shippedFile(const char* name)
{
    std::error_code error;
    const std::filesystem::path program = std::filesystem::read_symlink("/proc/self/exe", error);
    if (!error) {
        const std::filesystem::path installed = program.parent_path() / DATA_DIR_FROM_PROGRAM / name;
        if (std::filesystem::is_regular_file(installed, error))
            return installed.lexically_normal().string();
    }
    return (std::filesystem::path(SHIPPED_DATA_DIR) / name).string();
}

std::string shippedDataFile()
{
    return shippedFile("post_offices.tsv");
}

std::string shippedNamesFile()
{
    return shippedFile("division_names.tsv");
}

} // namespace service
