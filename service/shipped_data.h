// Where the national data is found: installed, in the data folder beside the programs' folder; in the build
// tree, in the sources. The service and the batch command read the same files.
#pragma once

#include <string>

namespace service {

// The file of that name among the national data.
std::string shippedFile(const char* name);

// The post offices, and the older and other names of their divisions.
std::string shippedDataFile();
std::string shippedNamesFile();

} // namespace service
