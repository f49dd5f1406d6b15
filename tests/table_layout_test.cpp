// The batch command's reading of a table's columns on its own: tables of first records (a header or none, the
// column the user names) and the query of places a record makes, and records fitted to the columns.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "batch/table_layout.h"
#include "places/catalogue.h"

namespace {

using Records = std::vector<std::vector<std::string>>;

// The catalogue is read once, on the first call, and shared by all three suites below; both reads
// report a problem as a non-empty string, and any problem throws rather than letting layouts be
// judged without places.
const places::Catalogue& fixtureCatalogue()
{
    static const places::Catalogue catalogue = [] {
        places::Catalogue read;
        if (!read.readFile(FIXTURE_DIR "/named_places.tsv").empty() ||
            !read.readNamesFile(FIXTURE_DIR "/names/named_places_names.tsv").empty())
            throw std::runtime_error("no fixture places");
        return read;
    }();
    return catalogue;
}

// One table whose layout must be decided without a problem; column is empty when the user names
// none, header is whether the first record is to be taken as a header, and query is what the last
// record must produce.
struct LayoutCase
{
    const char* name;
    Records first; // the table's first records; the last one's query is checked
    std::string column;
    bool header;
    places::PlaceQuery query;
};

// Lets GoogleTest name a failing case by its name instead of printing the records.
void PrintTo(const LayoutCase& layoutCase, std::ostream* out)
{
    *out << layoutCase.name;
}

class Columns : public testing::TestWithParam<LayoutCase>
{
};

TEST_P(Columns, AreReadAsTheHeaderOrTheContentSays)
{
    const LayoutCase& layoutCase = GetParam();
    std::string problem;

    // The column count passed is the first record's width, so every case keeps its records as wide
    // as the first one.
    const batch::TableLayout layout = batch::TableLayout::decide(
        layoutCase.first, layoutCase.first.front().size(), fixtureCatalogue(), layoutCase.column, problem);

    EXPECT_EQ(problem, "");
    EXPECT_EQ(layout.hasHeader(), layoutCase.header);
    // With a header the last record is the data row after it; without one it is simply the second
    // record read as data.
    const places::PlaceQuery query = layout.query(layoutCase.first.back());
    EXPECT_EQ(query.province, layoutCase.query.province);
    EXPECT_EQ(query.city, layoutCase.query.city);
    EXPECT_EQ(query.county, layoutCase.query.county);
}

// The expected queries show the rules: divisions that have their own columns are joined in front
// of the address, for example 北京 + 北京 + 东城区 + 朝内大街300号, but a division the address already names
// is left out, so only 凉山州 is added in the second case; the whole joined text goes in the province
// field with city and county empty. Without a header, the longest column is the address, chosen
// over all first records, so the last record yields its short "a". A named column "2" counts from
// 1 and beats the longer third column.
INSTANTIATE_TEST_SUITE_P(
    , Columns,
    testing::Values(
        LayoutCase{"OrderExportJoinsTheDivisionsTheAddressLeavesOut",
                   {{"订单号", "收件人", "手机", "省", "市", "区", "详细地址", "备注"},
                    {"0012", "张三", "13800000000", "北京", "北京", "东城区", "朝内大街300号", "放门口"}},
                   "",
                   true,
                   {"北京北京东城区朝内大街300号", "", ""}},
        LayoutCase{"DivisionsTheAddressNamesAreNotRepeated",
                   {{"收件人", "省份", "城市", "区县", "收货地址"},
                    {"李四", "四川省", "凉山州", "西昌市", "四川西昌市胜利路1号"}},
                   "",
                   true,
                   {"凉山州四川西昌市胜利路1号", "", ""}},
        LayoutCase{"EnglishHeader",
                   {{"Name", "Phone", "Shipping Address"},
                    {"Zhang San", "13800000000", "北京市东城区朝内大街300号"}},
                   "",
                   true,
                   {"北京市东城区朝内大街300号", "", ""}},
        LayoutCase{"DivisionColumnsAlone",
                   {{"省", "市", "区/县"}, {"四川", "凉山州", "西昌"}},
                   "",
                   true,
                   {"四川", "凉山州", "西昌"}},
        LayoutCase{"HeaderNamesWithColonsAndBlanks",
                   {{" 详细地址： ", "手机"}, {"朝阳区建国路88号", "139"}},
                   "",
                   true,
                   {"朝阳区建国路88号", "", ""}},
        LayoutCase{"NoHeaderThreeDivisions",
                   {{"北京", "北京", "东城"}, {"四川", "凉山州", "西昌"}},
                   "",
                   false,
                   {"四川", "凉山州", "西昌"}},
        LayoutCase{"NoHeaderTheLongestTextIsTheAddress",
                   {{"1001", "张三", "13800138000", "北京市东城区朝内大街300号"},
                    {"1002", "李四", "13900139000", "四川省西昌市胜利路1号"}},
                   "",
                   false,
                   {"四川省西昌市胜利路1号", "", ""}},
        LayoutCase{"NoHeaderDivisionsAndAnAddress",
                   {{"张三", "北京", "北京", "东城区", "朝内大街300号"},
                    {"李四", "四川", "凉山州", "西昌市", "胜利路1号"}},
                   "",
                   false,
                   {"四川凉山州西昌市胜利路1号", "", ""}},
        LayoutCase{"NoTextPastAsciiInThreeColumns",
                   {{"x1", "y", "z"}, {"x2", "y", "z"}},
                   "",
                   false,
                   {"x2", "y", "z"}},
        LayoutCase{
            "NoTextPastAsciiTheLongestColumn",
            {{"1", "Chaonei Street 300", "x", "y"}, {"2", "Jianguo Road 88", "y", "z"}, {"3", "a", "b", "c"}},
            "",
            false,
            {"a", "", ""}},
        LayoutCase{"ColumnByNumber",
                   {{"x", "北京市东城区", "四川省西昌市胜利路1号"}},
                   "2",
                   false,
                   {"北京市东城区", "", ""}},
        LayoutCase{"ColumnByAHeaderNameNobodyElseKnows",
                   {{"编号", "收件信息"}, {"7", "朝阳区建国路88号"}},
                   "收件信息",
                   true,
                   {"朝阳区建国路88号", "", ""}}),
    [](const testing::TestParamInfo<LayoutCase>& info) { return std::string(info.param.name); });

// A table and user column for which deciding must report a problem.
struct ProblemCase
{
    const char* name;
    Records first;
    std::string column;
};

void PrintTo(const ProblemCase& problemCase, std::ostream* out)
{
    *out << problemCase.name;
}

class Unreadable : public testing::TestWithParam<ProblemCase>
{
};

TEST_P(Unreadable, TablesAreSaidWhy)
{
    std::string problem;

    // The layout returned is ignored; only the problem text is checked.
    batch::TableLayout::decide(GetParam().first, GetParam().first.front().size(), fixtureCatalogue(),
                               GetParam().column, problem);

    EXPECT_NE(problem, "");
}

// Column numbers count from 1, so 0 and 3 both fall outside a two-column table; a column name has
// to appear in the first record.
INSTANTIATE_TEST_SUITE_P(, Unreadable,
                         testing::Values(ProblemCase{"ColumnNumberPastTheTable", {{"a", "b"}}, "3"},
                                         ProblemCase{"ColumnNumberZero", {{"a", "b"}}, "0"},
                                         ProblemCase{"ColumnNameNotInTheFirstRow", {{"a", "b"}}, "地址"}),
                         [](const testing::TestParamInfo<ProblemCase>& info) {
                             return std::string(info.param.name);
                         });

struct FitCase
{
    const char* name;
    std::vector<std::string> cells;
    std::vector<std::string> fitted;
};

void PrintTo(const FitCase& fitCase, std::ostream* out)
{
    *out << fitCase.name;
}

class Fitting : public testing::TestWithParam<FitCase>
{
};

// A table of three columns, the address last but one.
TEST_P(Fitting, JoinsCommasBackIntoTheAddressAndFillsMissingCells)
{
    std::string problem;
    // The header alone decides this layout, with 详细地址 as the address in the middle of three
    // columns; the same layout fits every case.
    const batch::TableLayout layout =
        batch::TableLayout::decide({{"收件人", "详细地址", "备注"}}, 3, fixtureCatalogue(), "", problem);
    ASSERT_EQ(problem, "");
    std::vector<std::string> cells = GetParam().cells;

    // A record split on more commas than the table has columns gets its extra cells joined back
    // into the address with the given separator; a short record is padded with empty cells.
    layout.fit(cells, ',');

    EXPECT_EQ(cells, GetParam().fitted);
}

// "OneCommaInTheAddress" has four cells for three columns, so the one extra cell rejoins the
// address as 学府南路71,73号 and 快 stays last; "CellsMissing" grows from one cell to three.
INSTANTIATE_TEST_SUITE_P(
    , Fitting,
    testing::Values(FitCase{"Whole", {"张三", "学府南路71号", ""}, {"张三", "学府南路71号", ""}},
                    FitCase{"OneCommaInTheAddress",
                            {"张三", "学府南路71", "73号", "快"},
                            {"张三", "学府南路71,73号", "快"}},
                    FitCase{"TwoCommas", {"张三", "a", "b", "c", "快"}, {"张三", "a,b,c", "快"}},
                    FitCase{"CellsMissing", {"张三"}, {"张三", "", ""}}),
    [](const testing::TestParamInfo<FitCase>& info) { return std::string(info.param.name); });

} // namespace
