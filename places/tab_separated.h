// The tab-separated files of the catalogue (places, older names, towns, pinyin, the places beyond the
// mainland): lines split at their tabs, comments and blank lines passed over, a UTF-8 byte-order mark
// dropped, every malformed line reported with its number.
#pragma once

#include <fstream>
#include <istream>
#include <string>
#include <string_view>
#include <vector>

namespace places {

struct LineError
{
    int line = 0; // 1-based; 0 when the file itself could not be read
    std::string reason;
};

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

inline bool isBlank(std::string_view text)
{
    return text.find_first_not_of(" \t") == std::string_view::npos;
}

// Why the first line cannot be read as UTF-8 text because of a byte-order mark, or empty; a UTF-8 mark is
// dropped, as editors on some systems write one.
inline std::string takeByteOrderMark(std::string& line)
{
    constexpr std::string_view kUtf8Mark = "\xEF\xBB\xBF";
    if (line.compare(0, kUtf8Mark.size(), kUtf8Mark) == 0) {
        line.erase(0, kUtf8Mark.size());
        return std::string();
    }
    if (line.compare(0, 2, "\xFF\xFE") == 0 || line.compare(0, 2, "\xFE\xFF") == 0)
        return "starts with a UTF-16 byte-order mark: the file must be saved as UTF-8";
    return std::string();
}

// Every line of in that is neither blank nor a comment, split at its tabs, to takeLine, which says why a
// line is malformed (empty when it is sound); the errors, with their line numbers. A file without a line of
// data is an error too when emptyReason says why.
template <typename TakeLine>
std::vector<LineError> readTabSeparated(std::istream& in, TakeLine takeLine,
                                        const char* emptyReason = nullptr)
{
    std::vector<LineError> errors;
    std::string line;
    bool anyData = false;
    for (int number = 1; std::getline(in, line); ++number) {
        if (number == 1) {
            const std::string reason = takeByteOrderMark(line);
            if (!reason.empty())
                return {{1, reason}};
        }
        if (!line.empty() && line.back() == '\r')
            line.pop_back();
        if (isBlank(line) || line[0] == '#')
            continue;
        anyData = true;
        const std::string reason = takeLine(splitAt(line, '\t'));
        if (!reason.empty())
            errors.push_back({number, reason});
    }
    if (in.bad())
        errors.push_back({0, "read error"});
    else if (!anyData && emptyReason != nullptr)
        errors.push_back({0, emptyReason});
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
