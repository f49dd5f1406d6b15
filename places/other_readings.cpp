// The readings tried when no form of the values finds places: the places beyond the mainland, the values as
// pinyin, and names of the same sound or one character away, each within what the other boxes name.
#include <algorithm>
#include <optional>

#include "places/division_names.h"
#include "places/other_regions.h"
#include "places/pinyin_names.h"
#include "places/query_reading.h"

namespace places {
namespace {

using Level = DivisionRef::Level;

// So many readings of the boxes at most are tried: a query costs a few county pages, not the country.
constexpr std::size_t kMaxMeant = 8;
constexpr Level kBoxLevels[] = {Level::Province, Level::City, Level::County};

// The boxes as they may have been meant, the names they were read as, and how: as pinyin when any box was.
struct MeantQuery
{
    PlaceQuery query;
    std::string readAs;
    Reading reading;
};

class Meanings
{
public:
    Meanings(const PinyinNames& pinyin, const PlaceQuery& typed)
        : m_pinyin(pinyin), m_typed{&typed.province, &typed.city, &typed.county}
    {
    }

    std::vector<MeantQuery> take()
    {
        follow(0, nullptr);
        return std::move(m_meant);
    }

private:
    struct Box
    {
        std::optional<DivisionRef> division; // what it names, as typed or read otherwise
        std::string readAs;                  // empty when read as typed
        bool pinyin = false;
    };

    // Each box in turn, within what the ones before it name: a value that names divisions as typed is kept;
    // one in Latin letters is read as pinyin, one in characters that names none by its sound, as each
    // division it may mean.
    void follow(std::size_t box, const DivisionRef* within)
    {
        if (m_meant.size() == kMaxMeant)
            return;
        if (box == 3) {
            emit();
            return;
        }
        const std::string& value = *m_typed[box];
        if (value.empty()) {
            m_boxes[box] = {};
            follow(box + 1, within);
            return;
        }
        const std::vector<ReadDivision> named = m_pinyin.byName(value, kBoxLevels[box], within);
        if (!named.empty()) {
            for (const ReadDivision& division : named) {
                m_boxes[box] = {division.division, std::string()};
                follow(box + 1, &division.division);
            }
            return;
        }
        const bool pinyin = PinyinNames::isLatin(value);
        const std::vector<ReadDivision> meant = pinyin ? m_pinyin.byPinyin(value, kBoxLevels[box], within)
                                                       : m_pinyin.bySound(value, kBoxLevels[box], within);
        if (meant.empty()) {
            // A street, a town or an office's name, read as typed within what the boxes before it name.
            m_boxes[box] = {};
            follow(box + 1, within);
            return;
        }
        for (const ReadDivision& division : meant) {
            m_boxes[box] = {division.division, division.readAs, pinyin};
            follow(box + 1, &division.division);
        }
    }

    // The boxes with the names meant: the whole line of divisions down to the last box that named one when
    // the boxes after it are empty (上海市 上海市 浦东新区), else each read value's full name in its own box.
    void emit()
    {
        std::string readAs;
        bool pinyin = false;
        for (const Box& box : m_boxes) {
            if (!box.readAs.empty())
                readAs += (readAs.empty() ? "" : " ") + box.readAs;
            pinyin = pinyin || box.pinyin;
        }
        if (readAs.empty())
            return;
        std::size_t last = 3;
        while (last > 0 && m_typed[last - 1]->empty())
            --last;
        MeantQuery meant{
            {*m_typed[0], *m_typed[1], *m_typed[2]}, readAs, pinyin ? Reading::Pinyin : Reading::SimilarName};
        std::string* values[] = {&meant.query.province, &meant.query.city, &meant.query.county};
        if (last > 0 && m_boxes[last - 1].division) {
            DivisionRef at = *m_boxes[last - 1].division;
            for (std::size_t level = 0; level < 3; ++level)
                values[level]->clear();
            for (;;) {
                *values[static_cast<std::size_t>(at.level)] = m_pinyin.divisionOf(at).name;
                if (at.level == Level::Province)
                    break;
                at = {static_cast<Level>(static_cast<std::size_t>(at.level) - 1),
                      m_pinyin.divisionOf(at).parent};
            }
        } else {
            for (std::size_t box = 0; box < 3; ++box) {
                if (!m_boxes[box].readAs.empty())
                    *values[box] = m_pinyin.divisionOf(*m_boxes[box].division).name;
            }
        }
        m_meant.push_back(std::move(meant));
    }

    const PinyinNames& m_pinyin;
    const std::string* m_typed[3];
    Box m_boxes[3];
    std::vector<MeantQuery> m_meant;
};

} // namespace

const QueryReader::OtherReading QueryReader::kOtherReadings[] = {
    {"the places beyond the mainland, by name or by Taiwan's codes", &QueryReader::otherRegions},
    {"divisions spelt in pinyin, by initials or joined; names of the same sound, then one character away",
     &QueryReader::namesMeant},
};

Matches QueryReader::readOtherwise(const PlaceQuery& query) const
{
    const PlaceQuery typed{std::string(trimBlanks(query.province)), std::string(trimBlanks(query.city)),
                           std::string(trimBlanks(query.county))};
    for (const OtherReading& reading : kOtherReadings) {
        Matches matches = (this->*reading.step)(typed);
        if (!matches.empty())
            return matches;
    }
    return Matches(m_catalogue.places());
}

Matches QueryReader::otherRegions(const PlaceQuery& typed) const
{
    if (m_catalogue.otherRegions() == nullptr)
        return Matches(m_catalogue.places());
    return m_catalogue.otherRegions()->match(typed);
}

// Three digits are both the beginning of mainland codes and a code of Taiwan (100 is 北京's and
// 臺北市中正區's): Taiwan's township comes first, as its code sorts before the longer ones.
Matches QueryReader::withTaiwanCodes(Matches matches, const PlaceQuery& values) const
{
    const OtherRegions* regions = m_catalogue.otherRegions();
    if (matches.reading() != Reading::Postcode || regions == nullptr)
        return matches;
    const Matches taiwan = regions->match(values);
    if (taiwan.reading() != Reading::Postcode)
        return matches;
    Matches both(m_catalogue.places());
    for (const Place* place : taiwan.slice(0, taiwan.size())) {
        const auto index = static_cast<std::size_t>(place - regions->places().data());
        both.addFrom(regions->places(), index, index + 1);
    }
    const std::vector<Place>& places = m_catalogue.places();
    for (const Place* place : matches.slice(0, matches.size())) {
        const auto index = static_cast<std::size_t>(place - places.data());
        both.add(index, index + 1);
    }
    both.setNaming(matches.naming());
    both.setReading(Reading::Postcode);
    return both;
}

// Each way the boxes may have been meant, read as if typed so; the places of all, each once, every row saying
// where it is and what it was read as.
Matches QueryReader::namesMeant(const PlaceQuery& typed) const
{
    Matches merged(m_catalogue.places());
    if (m_catalogue.pinyin() == nullptr || m_catalogue.pinyin()->empty())
        return merged;
    const std::vector<Place>& places = m_catalogue.places();
    std::vector<bool> taken;
    for (const MeantQuery& meant : Meanings(*m_catalogue.pinyin(), typed).take()) {
        const Matches matches = readAsTyped(meant.query);
        if (matches.empty())
            continue;
        merged.setReading(meant.reading);
        taken.resize(places.size());
        merged.readAsFromHere(meant.readAs);
        for (const Place* place : matches.slice(0, matches.size())) {
            const auto index = static_cast<std::size_t>(place - places.data());
            if (!taken[index]) {
                taken[index] = true;
                merged.add(index, index + 1);
            }
        }
    }
    Matches::Naming naming;
    naming.province = naming.city = naming.county = true;
    merged.setNaming(naming);
    return merged;
}

} // namespace places
