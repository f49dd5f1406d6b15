// Result page HTML. The client finds the list by fixed markers: the end of the header row, the row
// and cell tags, and the pager division after a CR LF; everything else is decoration.
#include "service/result_html.h"

#include <algorithm>

#include "query/page_format.h"

namespace service {
namespace {

constexpr int32_t kPagerWidth = 10;
constexpr std::size_t kScopeNames = 3;
const char* const kNoResults = "没有找到符合条件的地址，请检查省、市、区/县的名称。";
const char* const kDataNote = "数据来自 mumuy/data_post 邮局名录（2023-07-06），仅供参考，不作为邮编依据。";

// & < > " as entities, and control characters that could cut a page short (NUL above all) as U+FFFD.
std::string escapeHtml(std::string_view text)
{
    std::string escaped;
    escaped.reserve(text.size());
    for (char c : text) {
        switch (c) {
        case '&':
            escaped += "&amp;";
            break;
        case '<':
            escaped += "&lt;";
            break;
        case '>':
            escaped += "&gt;";
            break;
        case '"':
            escaped += "&quot;";
            break;
        case '\t':
        case '\n':
        case '\r':
            escaped += c;
            break;
        default:
            if ((static_cast<unsigned char>(c) < 0x20) || c == 0x7F)
                escaped += "\xEF\xBF\xBD";
            else
                escaped += c;
        }
    }
    return escaped;
}

std::string percentEncode(std::string_view text)
{
    static const char kHex[] = "0123456789ABCDEF";
    std::string encoded;
    for (unsigned char c : text) {
        if ((c >= '0' && c <= '9') || (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || c == '-' ||
            c == '.' || c == '_' || c == '~') {
            encoded += static_cast<char>(c);
        } else {
            encoded += '%';
            encoded += kHex[c >> 4];
            encoded += kHex[c & 0x0F];
        }
    }
    return encoded;
}

// A query link of this service, already escaped for an attribute.
std::string queryHref(const places::PlaceQuery& query, int32_t page)
{
    return std::string(query::kPagePath) + "?q=&amp;pn=" + std::to_string(page) +
           "&amp;prov=" + percentEncode(query.province) + "&amp;city=" + percentEncode(query.city) +
           "&amp;county=" + percentEncode(query.county);
}

std::string link(const std::string& href, std::string_view text)
{
    return "<a href=\"" + href + "\">" + escapeHtml(text) + "</a>";
}

// The place as the list shows it: where the answer spans several counties, led by the divisions the typed
// values leave open (临夏县 城郊镇…, 北京市东城区 朝内大街…), each named once.
std::string shownPlace(const places::Place& place, const places::Matches::Naming& naming)
{
    const bool namesCity = naming.city && place.city != place.province;
    std::string where;
    if (naming.province)
        where += place.province;
    if (namesCity)
        where += place.city;
    if (naming.county && !(namesCity && place.county == place.city))
        where += place.county;
    return where.empty() ? place.place : where + " " + place.place;
}

// The postcode link's "</a>" is followed by "</span>", the two links of the place cell by one blank,
// and the cell's first "</p>" ends it: the client relies on exactly that.
std::string row(const places::Place& place, const places::Matches::Naming& naming, const std::string& readAs)
{
    const places::PlaceQuery province{place.province, "", ""};
    const places::PlaceQuery county{place.province, place.city, place.county};
    return link(queryHref(county, 1), place.postcode) + "</span><p>" +
           link(queryHref(province, 1), place.province) + " " + link(queryHref(county, 1), place.county) +
           " " + escapeHtml((readAs.empty() ? "" : readAs + " ") + shownPlace(place, naming)) + "</p>";
}

std::string head(const places::PlaceQuery& query, int32_t page, bool found)
{
    std::string title = "邮编查询";
    std::string words;
    for (const std::string* value : {&query.province, &query.city, &query.county}) {
        if (!value->empty())
            words += (words.empty() ? "" : " ") + escapeHtml(*value);
    }
    if (!words.empty())
        title = words + (found ? " 第" + std::to_string(page) + "页" : "") + " - " + title;
    return "<!DOCTYPE html>\r\n<html lang=\"zh-CN\">\r\n<head>\r\n<meta charset=\"utf-8\">\r\n<title>" +
           title +
           "</title>\r\n<style>body{font-family:sans-serif;margin:2em}ul.list{list-style:none;padding:0}"
           "ul.list li{display:flex;border-bottom:1px solid #ddd;padding:4px 0}ul.list span{width:6em}"
           "#page a,#page b{margin-right:.6em}</style>\r\n</head>\r\n";
}

std::string searchForm(const places::PlaceQuery& query)
{
    auto field = [](const char* label, const char* name, const std::string& value) {
        return std::string("<label>") + label + " <input name=\"" + name + "\" value=\"" + escapeHtml(value) +
               "\"></label>\r\n";
    };
    return "<form class=\"search\" action=\"" + std::string(query::kPagePath) +
           "\" method=\"get\">\r\n"
           "<input type=\"hidden\" name=\"q\" value=\"\"><input type=\"hidden\" name=\"pn\" "
           "value=\"1\">\r\n" +
           field("省", "prov", query.province) + field("市", "city", query.city) +
           field("区/县", "county", query.county) + "<button type=\"submit\">查询</button>\r\n</form>\r\n";
}

std::string pager(const places::PlaceQuery& query, int32_t page, int32_t count)
{
    std::string links;
    if (page > 1)
        links += "<a href=\"" + queryHref(query, page - 1) + "\">上一页</a>";
    const int32_t first = std::max(1, std::min(page - kPagerWidth / 2, count - kPagerWidth + 1));
    const int32_t last = std::min(count, first + kPagerWidth - 1);
    for (int32_t n = first; n <= last; ++n)
        links += n == page ? "<b>" + std::to_string(n) + "</b>"
                           : "<a href=\"" + queryHref(query, n) + "\">" + std::to_string(n) + "</a>";
    if (page < count)
        links += "<a href=\"" + queryHref(query, page + 1) + "\">下一页</a>";
    return links;
}

// Where a place search looked: the country, or the first few of the cities or provinces it went through.
std::string searchScope(const places::PlaceQuery& query, const places::Matches& matches)
{
    if (query.province.empty() && query.city.empty())
        return "全国";
    const std::vector<std::string>& names = matches.searchedIn();
    std::string scope;
    for (std::size_t i = 0; i < std::min(names.size(), kScopeNames); ++i)
        scope += (i == 0 ? "" : "、") + escapeHtml(names[i]);
    if (names.size() > kScopeNames)
        scope += " 等 " + std::to_string(names.size()) + " 地";
    return scope;
}

// What was found, on which page: "共 22 个地址，第 1/2 页", or for a place search
// "在 北京市 的地址中找到 2 处 朝内大街，第 1/1 页".
std::string summary(const places::PlaceQuery& query, const places::Matches& matches, int32_t page)
{
    const int32_t count = pageCount(matches.size());
    const std::string found = std::to_string(matches.size());
    std::string text = matches.isPlaceSearch() ? "在 " + searchScope(query, matches) + " 的地址中找到 " +
                                                     found + " 处 " + escapeHtml(query.county) + "，"
                                               : "共 " + found + " 个地址，";
    if (matches.size() > static_cast<std::size_t>(count) * kPlacesPerPage)
        text += "只列出前 " + std::to_string(count) + " 页，";
    return text + "第 " + std::to_string(page) + "/" + std::to_string(count) + " 页";
}

// When the answer is to names other than typed (pinyin, a name of the same sound): "按「广州」查找".
std::string readAsLine(const places::Matches& matches)
{
    const std::vector<std::string> names = matches.readAs();
    if (names.empty())
        return std::string();
    std::string line = "<p class=\"read-as\">按";
    for (const std::string& name : names)
        line += "「" + escapeHtml(name) + "」";
    return line + "查找</p>\r\n";
}

// Below 1 is page 1, past the last is the last.
int32_t clampPage(int32_t requested, std::size_t matchCount)
{
    return std::clamp(requested, 1, pageCount(matchCount));
}

} // namespace

int32_t pageCount(std::size_t matchCount)
{
    if (matchCount == 0)
        return 1;
    const std::size_t count = (matchCount + kPlacesPerPage - 1) / kPlacesPerPage;
    return static_cast<int32_t>(std::min<std::size_t>(count, kMaxPages));
}

std::string renderResultPage(const places::PlaceQuery& query, const places::Matches& matches, int32_t page)
{
    const int32_t count = pageCount(matches.size());
    page = clampPage(page, matches.size());
    std::string html = head(query, page, !matches.empty()) + "<body>\r\n<h1>邮编查询</h1>\r\n" +
                       searchForm(query) + "<div class=\"result\">\r\n";
    if (matches.empty()) {
        html += "<p class=\"empty\">" + std::string(kNoResults) + "</p>" + query::kPageMarker + "</div>\r\n";
    } else {
        html += "<p class=\"summary\">" + summary(query, matches, page) + "</p>\r\n" + readAsLine(matches);
        html += "<ul class=\"list\"><li><span>邮编</span><p>行政区域</p></li><li><span>";
        const std::size_t first = static_cast<std::size_t>(page - 1) * kPlacesPerPage;
        const std::vector<const places::Place*> places = matches.slice(first, kPlacesPerPage);
        for (std::size_t i = 0; i < places.size(); ++i)
            html += (i == 0 ? "" : "</li><li><span>") +
                    row(*places[i], matches.naming(), matches.readAsAt(first + i));
        html += "</li></ul>" + query::kPageMarker + pager(query, page, count) + "</div>\r\n";
    }
    return html + "</div>\r\n<p class=\"note\">" + kDataNote + "</p>\r\n</body>\r\n</html>\r\n";
}

} // namespace service
