// Fuzzes the service's reading of what people type: the input is three values cut at NUL bytes, read
// against fixture places with their older names and towns. Whatever is typed, the answer's places are
// distinct places of the catalogue; read by names or by a text, they come in the catalogue's order, each in a
// province a plain first value names, and each holding a searched text; read as a postcode, each has a code
// that begins with its digits; rows name their divisions only where the answer spans several counties, but
// for a postcode's, which always name theirs.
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
    const bool inFileOrder = reading == places::Reading::Divisions || reading == places::Reading::PlaceText;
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
    std::string code;
    for (const std::string* value : {&query.province, &query.city, &query.county}) {
        const std::string digits = digitsOf(places::trimBlanks(*value));
        if (code.empty() && digits.size() >= 3 && digits.size() <= 6)
            code = digits;
    }
    FUZZ_CHECK((reading == places::Reading::Postcode) == (!code.empty() && !places.empty()));

    std::set<const places::Place*> seen;
    std::set<std::tuple<std::string, std::string, std::string>> counties;
    const places::Place* previous = nullptr;
    for (const places::Place* place : places) {
        FUZZ_CHECK(place >= catalogue.places().data() &&
                   place < catalogue.places().data() + catalogue.places().size());
        FUZZ_CHECK(seen.insert(place).second);
        FUZZ_CHECK(!inFileOrder || previous == nullptr || previous < place);
        FUZZ_CHECK(!plainProvince || !inFileOrder || names(province, place->province));
        FUZZ_CHECK(reading != places::Reading::PlaceText || holdsAsTypedOrFolded(place->place, query.county));
        FUZZ_CHECK(reading != places::Reading::Postcode || place->postcode.rfind(code, 0) == 0);
        counties.emplace(place->province, place->city, place->county);
        previous = place;
    }
    const places::Matches::Naming& naming = matches.naming();
    FUZZ_CHECK(reading == places::Reading::Postcode ? naming.county : naming.county == (counties.size() > 1));
    FUZZ_CHECK(naming.county || (!naming.city && !naming.province));
    return 0;
}
