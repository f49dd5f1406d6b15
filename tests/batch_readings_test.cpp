// The batch command, run as a child process on the national data, reads names as the service does when
// nothing answers as typed: its kind column says pinyin or similar name, and the regions without postcodes
// are answered, not left unmatched.
#include <gtest/gtest.h>

#include <fcntl.h>
#include <unistd.h>

#include <map>
#include <ostream>
#include <sstream>
#include <stdexcept>
#include <string>
#include <vector>

#include "child_process.h"
#include "temp_dir.h"

namespace {

std::vector<std::string> cellsOf(const std::string& line)
{
    std::vector<std::string> cells;
    std::istringstream in(line);
    for (std::string cell; std::getline(in, cell, '\t');)
        cells.push_back(cell);
    return cells;
}

// Each input line's row of the command's answer on the national data, by its first cell.
std::map<std::string, std::vector<std::string>> rowsFor(const std::string& input)
{
    TempDir dir;
    SpawnActions actions;
    actions.open(STDIN_FILENO, dir.write("in", input), O_RDONLY)
        .open(STDOUT_FILENO, dir.file("out"), O_WRONLY | O_CREAT)
        .open(STDERR_FILENO, dir.file("err"), O_WRONLY | O_CREAT);
    if (waitForExit(spawnProgram(BATCH_EXECUTABLE, {}, actions)) < 0)
        throw std::runtime_error("the batch command was ended by a signal");
    std::map<std::string, std::vector<std::string>> rows;
    std::istringstream out(dir.read("out"));
    for (std::string line; std::getline(out, line);) {
        std::vector<std::string> cells = cellsOf(line);
        if (!cells.empty())
            rows[cells.front()] = std::move(cells);
    }
    return rows;
}

struct BatchCase
{
    const char* line;
    const char* postcode;
    const char* province;
    const char* kind;
};

void PrintTo(const BatchCase& batchCase, std::ostream* out)
{
    *out << batchCase.line;
}

const BatchCase kCases[] = {
    {"beijing", "100001", "北京市", "pinyin"},
    {"bj", "100001", "北京市", "pinyin"},
    {"Beijing Chaoyang", "100004", "北京市", "pinyin"},
    {"shanghai,pudong,", "200120", "上海市", "pinyin"},
    {"广洲", "510006", "广东省", "similar name"},
    {"郑洲", "450000", "河南省", "similar name"},
    {"香港", "无", "香港特别行政区", "division"},
    {"澳门", "无", "澳门特别行政区", "division"},
    {"臺北", "100", "台湾省", "division"},
    {"火星", "", "", "nothing"},
};

// One run of the command on every case's line, shared by the table.
class BatchReadings : public testing::TestWithParam<BatchCase>
{
protected:
    static void SetUpTestSuite()
    {
        std::string input;
        for (const BatchCase& batchCase : kCases)
            input += std::string(batchCase.line) + "\n";
        s_rows = rowsFor(input);
    }

    static std::map<std::string, std::vector<std::string>> s_rows;
};
std::map<std::string, std::vector<std::string>> BatchReadings::s_rows;

TEST_P(BatchReadings, NameTheirKindAndAnswerAsTheService)
{
    const BatchCase& batchCase = GetParam();
    // The command gives each line's own cell back first; in a file of single addresses a comma is part of
    // the address.
    const auto row = s_rows.find(batchCase.line);

    ASSERT_NE(row, s_rows.end());
    ASSERT_EQ(row->second.size(), 7u);
    EXPECT_EQ(row->second[1], batchCase.postcode);
    EXPECT_EQ(row->second[2], batchCase.province);
    EXPECT_EQ(row->second[6], batchCase.kind);
}

INSTANTIATE_TEST_SUITE_P(, BatchReadings, testing::ValuesIn(kCases));

} // namespace
