// The tab-separated files read beside the places (pinyin, the places beyond the mainland): lines split at
// their tabs, comments and blank lines passed over, every malformed line reported with its number.
#pragma once

#include <fstream>
#include <istream>
#include <string>
#include <string_view>
#include <vector>

#include "places/catalogue.h"

namespace places {

inline std::vector<std::string> splitAt(std::string_view text, char separator)
{
    std::vector<std::string> parts;
    for (;;) {
        const std::size_t end = text.find(separator);
        parts.emplace_back(text.substr(0, end));
        if (end == std::string_view::npos)
            return parts;
        text.remove_prefix(end + 1);
    }
}

// Every line of in that is neither blank nor a comment, split at its tabs, to takeLine, which says why a line
// is malformed (empty when it is sound); the errors, with their line numbers.
template <typename TakeLine> std::vector<LineError> readTabSeparated(std::istream& in, TakeLine takeLine)
{
    std::vector<LineError> errors;
    std::string line;
    for (int number = 1; std::getline(in, line); ++number) {
        if (!line.empty() && line.back() == '\r')
            line.pop_back();
        if (line.empty() || line[0] == '#')
            continue;
        const std::string reason = takeLine(splitAt(line, '\t'));
        if (!reason.empty())
            errors.push_back({number, reason});
    }
    if (in.bad())
        errors.push_back({0, "read error"});
    return errors;
}

// read on the file at path; a file that cannot be opened is one error of line 0.
template <typename Read> std::vector<LineError> readTabSeparatedFile(const std::string& path, Read read)
{
    std::ifstream file(path, std::ios::binary);
    if (!file)
        return {{0, "cannot open the file"}};
    return read(file);
}

} // namespace places
