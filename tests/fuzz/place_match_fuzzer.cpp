// Fuzzes the service's reading of what people type: the input is three values cut at NUL bytes, read
// against fixture places with their older names and towns, the values often pasted with labels, names and
// phone numbers around them (the seeds hold such). Whatever is typed, the answer's places are distinct places
// of the catalogue; read by names, by a text, or as the whole division an address named, they come in the
// catalogue's order (a text's own offices first), each in a province a plain first value names, and each
// holding a searched text; read as a postcode, each has a code that begins with its digits or one written
// in the values; an address read to its city lies in one city; rows name their divisions only where the
// answer spans several counties, but for a postcode's, which always name theirs.
#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <set>
#include <string>
#include <tuple>
#include <vector>

#include "fuzz_support.h"
#include "places/catalogue.h"
#include "places/division_names.h"
#include "places/query_reading.h"
#include "places/traditional_folding.h"

namespace {

const places::Catalogue& fixtureCatalogue()
{
    static const places::Catalogue catalogue = [] {
        places::Catalogue read;
        FUZZ_CHECK(read.readFile(FIXTURE_DIR "/address_places.tsv").empty());
        FUZZ_CHECK(read.readNamesFile(FIXTURE_DIR "/names/named_places_names.tsv").empty());
        FUZZ_CHECK(read.readTownsFile(FIXTURE_DIR "/names/address_places_towns.tsv").empty());
        return read;
    }();
    return catalogue;
}

bool names(std::string_view value, const std::string& fullName)
{
    return fullName.rfind(value, 0) == 0 || places::writesShortName(value, places::shortName(fullName));
}

bool holdsAsTypedOrFolded(const std::string& place, const std::string& typed)
{
    const std::string_view value = places::trimBlanks(typed);
    return place.find(value) != std::string::npos ||
           place.find(places::foldTraditional(value)) != std::string::npos;
}

// Whether the value may hold text around an address, which the reading cuts away: a separator, a colon, a
// bracket, an ASCII digit or letter, or a label or the country at its front.
bool mayBePasted(std::string_view value)
{
    for (std::string_view mark :
         {" ",  ",",  "，", ";",  "；", "|",  "/",  "、", ":",  "：",     "(",      "（", "[",
          "【", "<",  "《", "「", "。", "\\", "\t", "\n", "\r", "\u3000", "\u00A0", "｜", "／",
          ")",  "）", "]",  "】", ">",  "》", "」", "{",  "}",  "\v",     "\f"}) {
        if (value.find(mark) != std::string_view::npos)
            return true;
    }
    for (char c : value) {
        if ((c >= '0' && c <= '9') || (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || c == '+')
            return true;
    }
    for (std::string_view front :
         {"中国", "中华",   "收",   "联系", "聯",   "姓名", "名字", "电话", "電話", "手机",
          "手機", "地址",   "地区", "地區", "所在", "详细", "詳細", "送货", "通讯", "家庭",
          "住址", "省市区", "邮",   "郵",   "寄件", "发件", "备注", "公司", "单位"}) {
        if (value.substr(0, front.size()) == front)
            return true;
    }
    return false;
}

// Runs of exactly six ASCII digits in the values: a postcode written beside an address.
std::set<std::string> sixDigitRuns(const std::vector<std::string>& values)
{
    std::set<std::string> runs;
    for (const std::string& value : values) {
        for (std::size_t at = 0; at < value.size();) {
            std::size_t end = at;
            while (end < value.size() && value[end] >= '0' && value[end] <= '9')
                ++end;
            if (end - at == 6)
                runs.insert(value.substr(at, 6));
            at = end == at ? at + 1 : end;
        }
    }
    return runs;
}

// The digits of the value if it is all digits, ASCII or full width.
std::string digitsOf(std::string_view value)
{
    std::string digits;
    for (std::size_t i = 0; i < value.size();) {
        if (value[i] >= '0' && value[i] <= '9') {
            digits += value[i++];
        } else if (value.substr(i, 2) == "\xEF\xBC" && i + 2 < value.size() &&
                   static_cast<unsigned char>(value[i + 2]) >= 0x90 &&
                   static_cast<unsigned char>(value[i + 2]) <= 0x99) {
            digits += static_cast<char>('0' + (static_cast<unsigned char>(value[i + 2]) - 0x90));
            i += 3;
        } else {
            return std::string();
        }
    }
    return digits;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, std::size_t size)
{
    const std::vector<std::string> values = fuzz::splitAtNul(data, size, 3);
    const places::PlaceQuery query{values[0], values[1], values[2]};
    const places::Catalogue& catalogue = fixtureCatalogue();

    const places::Matches matches = places::match(catalogue, query);

    const std::vector<const places::Place*> places = matches.slice(0, matches.size() + 1);
    FUZZ_CHECK(places.size() == matches.size());
    const places::Reading reading = matches.reading();
    FUZZ_CHECK((reading == places::Reading::Nothing) == places.empty());
    const bool inFileOrder = reading == places::Reading::Divisions || reading == places::Reading::PlaceText ||
                             reading == places::Reading::CountyOnly || reading == places::Reading::CityOnly;
    // A first value that is a name as typed, in a query that needed no folding, picks its provinces only.
    const std::string_view province = places::trimBlanks(query.province);
    bool plainProvince = !province.empty();
    for (const std::string* value : {&query.province, &query.city, &query.county})
        plainProvince = plainProvince &&
                        places::foldTraditional(places::trimBlanks(*value)) == places::trimBlanks(*value);
    plainProvince = plainProvince && std::any_of(catalogue.provinces().begin(), catalogue.provinces().end(),
                                                 [province](const places::Catalogue::Division& division) {
                                                     return names(province, division.name);
                                                 });
    // The full name of a county is that county, not a province written short with a level word.
    plainProvince = plainProvince && std::none_of(catalogue.counties().begin(), catalogue.counties().end(),
                                                  [province](const places::Catalogue::Division& division) {
                                                      return division.name == province;
                                                  });
    std::string code;
    for (const std::string* value : {&query.province, &query.city, &query.county}) {
        const std::string digits = digitsOf(places::trimBlanks(*value));
        if (code.empty() && digits.size() >= 3 && digits.size() <= 6)
            code = digits;
    }
    const std::set<std::string> written = sixDigitRuns(values);
    FUZZ_CHECK(reading == places::Reading::Postcode || code.empty() || places.empty());
    FUZZ_CHECK(reading != places::Reading::Postcode || !code.empty() || !written.empty());

    std::set<const places::Place*> seen;
    std::set<std::tuple<std::string, std::string, std::string>> counties;
    std::set<std::pair<std::string, std::string>> cities;
    const places::Place* previous = nullptr;
    // A text's places: those whose office's own name holds it, then the others, each in the catalogue's
    // order; an answer pasted around a text searches what is left of it.
    const std::string searched(places::trimBlanks(query.county));
    const bool pasted = mayBePasted(searched);
    const bool byText = std::any_of(places.begin(), places.end(), [&searched](const places::Place* place) {
        return holdsAsTypedOrFolded(place->place, searched);
    });
    const std::string wanted = byText ? searched : places::shortTownName(searched);
    bool ownNames = true;
    for (const places::Place* place : places) {
        FUZZ_CHECK(place >= catalogue.places().data() &&
                   place < catalogue.places().data() + catalogue.places().size());
        FUZZ_CHECK(seen.insert(place).second);
        const std::string ownName = place->place.substr(place->place.rfind(' ') + 1);
        const bool ownNameHolds =
            reading == places::Reading::PlaceText && !pasted && holdsAsTypedOrFolded(ownName, wanted);
        FUZZ_CHECK(!(ownNameHolds && !ownNames));
        const bool restarts = reading == places::Reading::PlaceText && ownNames && !ownNameHolds;
        ownNames = ownNames && ownNameHolds;
        FUZZ_CHECK(!inFileOrder || previous == nullptr || previous < place || restarts || pasted);
        FUZZ_CHECK(!plainProvince || !inFileOrder || names(province, place->province));
        FUZZ_CHECK(reading != places::Reading::PlaceText || pasted ||
                   holdsAsTypedOrFolded(place->place, wanted));
        FUZZ_CHECK(reading != places::Reading::Postcode ||
                   (!code.empty() && place->postcode.rfind(code, 0) == 0) ||
                   written.count(place->postcode) > 0);
        counties.emplace(place->province, place->city, place->county);
        cities.emplace(place->province, place->city);
        previous = place;
    }
    FUZZ_CHECK(reading != places::Reading::CityOnly || cities.size() == 1);
    const places::Matches::Naming& naming = matches.naming();
    // Rows say their county when the answer spans several, and may say it of one county only where the first
    // two boxes leave where it is open; a postcode's rows always say it.
    const bool whereOpen =
        places::trimBlanks(query.province).empty() || places::trimBlanks(query.city).empty();
    FUZZ_CHECK(reading == places::Reading::Postcode
                   ? naming.county
                   : (counties.size() <= 1 || naming.county) &&
                         (counties.size() > 1 || !naming.county || whereOpen));
    FUZZ_CHECK(naming.county || (!naming.city && !naming.province));
    return 0;
}
