// Short names and the forms people write, derived from full names by the rules of Chinese division names.
#include "places/division_names.h"

#include <algorithm>
#include <array>

#include "places/utf8.h"

namespace places {
namespace {

// Longest first, so that 自治州 goes before 州 could, and 新区 before 区.
constexpr std::array<std::string_view, 15> kLevels = {
    "特别行政区", "自治区", "自治州", "自治县", "自治旗", "地区", "新区", "林区",
    "省",         "市",     "区",     "县",     "旗",     "盟",   "州",
};
// What may follow a short name when a person writes it with a level: 凉山州, 石柱县, 林芝地区.
constexpr std::array<std::string_view, 8> kWrittenLevels = {"省", "市", "区", "县", "旗", "盟", "州", "地区"};
// The peoples named in autonomous divisions, as the names write them; some names leave out 族
// (巴音郭楞蒙古自治州, 伊犁哈萨克自治州), 龙胜各族自治县 names them all.
constexpr std::array<std::string_view, 62> kPeoples = {
    "蒙古族",   "回族",       "藏族",     "维吾尔族",   "苗族",   "彝族",     "壮族",   "布依族",
    "朝鲜族",   "满族",       "侗族",     "瑶族",       "白族",   "土家族",   "哈尼族", "哈萨克族",
    "傣族",     "黎族",       "傈僳族",   "佤族",       "畲族",   "高山族",   "拉祜族", "水族",
    "东乡族",   "纳西族",     "景颇族",   "柯尔克孜族", "土族",   "达斡尔族", "仫佬族", "羌族",
    "布朗族",   "撒拉族",     "毛南族",   "仡佬族",     "锡伯族", "阿昌族",   "普米族", "塔吉克族",
    "怒族",     "乌孜别克族", "俄罗斯族", "鄂温克族",   "德昂族", "保安族",   "裕固族", "京族",
    "塔塔尔族", "独龙族",     "鄂伦春族", "赫哲族",     "门巴族", "珞巴族",   "基诺族", "蒙古",
    "维吾尔",   "哈萨克",     "柯尔克孜", "锡伯",       "塔吉克", "各族",
};
// Longest first: 街道办事处 before 街道.
constexpr std::array<std::string_view, 7> kTownLevels = {"街道办事处", "街道", "民族乡", "苏木",
                                                         "镇",         "乡",   "办事处"};
// What may follow a short name at the front of an address: the level words, and the autonomous ones.
constexpr std::array<std::string_view, 13> kFrontLevels = {
    "自治区", "自治州", "自治县", "自治旗", "新区", "地区", "省", "市", "区", "县", "旗", "盟", "州"};
constexpr std::array<std::string_view, 5> kDirections = {"东", "西", "南", "北", "中"};
constexpr std::array<std::string_view, 4> kRoadWords = {"路", "街", "道", "巷"};
constexpr std::size_t kMinShortCharacters = 2;
constexpr std::string_view kAutonomous = "自治";

// The stem when cutting suffix leaves enough of it.
bool cutSuffix(std::string_view& stem, std::string_view suffix)
{
    if (!endsWith(stem, suffix) ||
        characterCount(stem.substr(0, stem.size() - suffix.size())) < kMinShortCharacters)
        return false;
    stem.remove_suffix(suffix.size());
    return true;
}

} // namespace

std::string shortName(std::string_view fullName)
{
    std::string_view stem = fullName;
    std::string_view level;
    for (std::string_view candidate : kLevels) {
        if (cutSuffix(stem, candidate)) {
            level = candidate;
            break;
        }
    }
    if (startsWith(level, kAutonomous) || level == "特别行政区") {
        for (bool cut = true; cut;) {
            cut = false;
            for (std::string_view people : kPeoples)
                cut = cut || cutSuffix(stem, people);
        }
    }
    return std::string(stem);
}

std::string shortTownName(std::string_view fullName)
{
    std::string_view stem = fullName;
    for (std::string_view level : kTownLevels) {
        if (cutSuffix(stem, level))
            break;
    }
    return std::string(stem);
}

NameAtFront nameAtFront(std::string_view text, std::string_view fullName, std::string_view shortName)
{
    NameAtFront found;
    if (startsWith(text, fullName))
        found = {fullName.size(), NameForm::Full};
    if (shortName == fullName || !startsWith(text, shortName))
        return found;
    const std::string_view after = text.substr(shortName.size());
    for (std::string_view level : kFrontLevels) {
        if (startsWith(after, level) && shortName.size() + level.size() > found.length)
            found = {shortName.size() + level.size(), NameForm::Written};
    }
    if (found.length == 0 && !beginsWithRoadWord(after))
        found = {shortName.size(), NameForm::Bare};
    return found;
}

bool beginsWithRoadWord(std::string_view text)
{
    for (std::string_view direction : kDirections) {
        if (startsWith(text, direction)) {
            text.remove_prefix(direction.size());
            break;
        }
    }
    if (startsWith(text, "大"))
        text.remove_prefix(std::string_view("大").size());
    for (std::string_view road : kRoadWords) {
        if (startsWith(text, road))
            return true;
    }
    return false;
}

bool writesShortName(std::string_view value, std::string_view shortName)
{
    if (startsWith(shortName, value))
        return true;
    if (!startsWith(value, shortName))
        return false;
    const std::string_view level = value.substr(shortName.size());
    for (std::string_view written : kWrittenLevels) {
        if (startsWith(written, level))
            return true;
    }
    return false;
}

std::string_view trimBlanks(std::string_view value)
{
    constexpr std::array<std::string_view, 8> kBlanks = {" ",  "\t", "\n",     "\r",
                                                         "\v", "\f", "\u3000", "\u00A0"};
    return withoutMarks(value, kBlanks, true, true);
}

} // namespace places
