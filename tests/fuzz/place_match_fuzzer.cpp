// Fuzzes the service's reading of names: the input is three typed values cut at NUL bytes, matched against
// the fixture places and their older names. Whatever is typed, the answer is a set of places in the
// catalogue's order, each in a province that the first value names (as typed or folded), each holding the
// third value when it was searched for in the places, and rows name their divisions only where the answer
// spans several counties.
#include <cstddef>
#include <cstdint>
#include <set>
#include <string>
#include <tuple>
#include <vector>

#include "catalogue.h"
#include "division_names.h"
#include "fuzz_support.h"
#include "traditional_folding.h"

namespace {

const service::Catalogue& fixtureCatalogue()
{
    static const service::Catalogue catalogue = [] {
        service::Catalogue read;
        FUZZ_CHECK(read.readFile(FIXTURE_DIR "/named_places.tsv").empty());
        FUZZ_CHECK(read.readNamesFile(FIXTURE_DIR "/names/named_places_names.tsv").empty());
        return read;
    }();
    return catalogue;
}

bool names(std::string_view value, const std::string& fullName)
{
    return fullName.rfind(value, 0) == 0 || service::writesShortName(value, service::shortName(fullName));
}

bool namesAsTypedOrFolded(const std::string& typed, const std::string& fullName)
{
    const std::string_view value = service::trimBlanks(typed);
    return value.empty() || names(value, fullName) ||
           names(service::trimBlanks(service::foldTraditional(value)), fullName);
}

bool holdsAsTypedOrFolded(const std::string& place, const std::string& typed)
{
    const std::string_view value = service::trimBlanks(typed);
    return place.find(value) != std::string::npos ||
           place.find(service::foldTraditional(value)) != std::string::npos;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, std::size_t size)
{
    const std::vector<std::string> values = fuzz::splitAtNul(data, size, 3);
    const service::PlaceQuery query{values[0], values[1], values[2]};
    const service::Catalogue& catalogue = fixtureCatalogue();

    const service::Matches matches = catalogue.match(query);

    const std::vector<const service::Place*> places = matches.slice(0, matches.size() + 1);
    FUZZ_CHECK(places.size() == matches.size());
    std::set<std::tuple<std::string, std::string, std::string>> counties;
    const service::Place* previous = nullptr;
    for (const service::Place* place : places) {
        FUZZ_CHECK(place >= catalogue.places().data() &&
                   place < catalogue.places().data() + catalogue.places().size());
        FUZZ_CHECK(previous == nullptr || previous < place);
        FUZZ_CHECK(namesAsTypedOrFolded(query.province, place->province));
        FUZZ_CHECK(!matches.isPlaceSearch() || holdsAsTypedOrFolded(place->place, query.county));
        counties.emplace(place->province, place->city, place->county);
        previous = place;
    }
    const service::Matches::Naming& naming = matches.naming();
    FUZZ_CHECK(naming.county == (counties.size() > 1));
    FUZZ_CHECK(naming.county || (!naming.city && !naming.province));
    return 0;
}
