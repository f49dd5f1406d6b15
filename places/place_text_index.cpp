// Posting lists of characters over the place texts, built once when the catalogue is indexed.
#include "places/place_text_index.h"

#include <algorithm>
#include <iterator>

#include "places/place.h"
#include "places/utf8.h"

namespace places {

// Gathers a (character, place) pair for each distinct character of each place, then sorts the
// pairs so that each character's places form one run, in ascending place order.
void PlaceTextIndex::build(const std::vector<Place>& places)
{
    // Each place's distinct characters, then counted, then placed: two passes, no map.
    std::vector<std::pair<std::uint32_t, std::uint32_t>> pairs; // character, place
    std::vector<std::uint32_t> characters;
    for (std::size_t i = 0; i < places.size(); ++i) {
        characters.clear();
        const std::string& text = places[i].place;
        for (std::size_t at = 0; at < text.size();)
            characters.push_back(nextCharacter(text, at));
        // Duplicates are dropped so that a place appears at most once in a character's list, even
        // when its text repeats that character.
        std::sort(characters.begin(), characters.end());
        characters.erase(std::unique(characters.begin(), characters.end()), characters.end());
        for (std::uint32_t character : characters)
            pairs.emplace_back(character, static_cast<std::uint32_t>(i));
    }
    // Pairs are sorted by character, then by place, so each posting list comes out sorted, as
    // set_intersection in candidates needs.
    std::sort(pairs.begin(), pairs.end());
    m_characters.clear();
    m_starts.clear();
    m_places.clear();
    m_places.reserve(pairs.size());
    for (const auto& [character, place] : pairs) {
        if (m_characters.empty() || m_characters.back() != character) {
            m_characters.push_back(character);
            m_starts.push_back(m_places.size());
        }
        m_places.push_back(place);
    }
    // The closing entry lets holding read m_starts[i + 1] as the end of the last character's run
    // too.
    m_starts.push_back(m_places.size());
}

std::pair<const std::uint32_t*, const std::uint32_t*> PlaceTextIndex::holding(std::uint32_t character) const
{
    const auto found = std::lower_bound(m_characters.begin(), m_characters.end(), character);
    // A character that no place holds gives an empty range.
    if (found == m_characters.end() || *found != character)
        return {nullptr, nullptr};
    const std::size_t i = static_cast<std::size_t>(found - m_characters.begin());
    return {m_places.data() + m_starts[i], m_places.data() + m_starts[i + 1]};
}

std::vector<std::size_t> PlaceTextIndex::candidates(std::string_view text) const
{
    using Range = std::pair<const std::uint32_t*, const std::uint32_t*>;
    auto size = [](const Range& range) { return range.second - range.first; };
    std::vector<Range> ranges;
    for (std::size_t at = 0; at < text.size();) {
        ranges.push_back(holding(nextCharacter(text, at)));
        // If any character of text is held by no place, then no place can hold text, so no
        // candidates are returned.
        if (size(ranges.back()) == 0)
            return {};
    }
    std::vector<std::size_t> places;
    if (ranges.empty())
        return places;
    // Only the two shortest lists are needed. For lists of 500, 4 and 30 places, the lists of 4
    // and 30 move to the front and are intersected.
    const auto rarest =
        ranges.begin() + std::min<std::ptrdiff_t>(2, static_cast<std::ptrdiff_t>(ranges.size()));
    std::partial_sort(ranges.begin(), rarest, ranges.end(),
                      [&size](const Range& x, const Range& y) { return size(x) < size(y); });
    if (ranges.size() == 1)
        places.assign(ranges[0].first, ranges[0].second);
    else
        std::set_intersection(ranges[0].first, ranges[0].second, ranges[1].first, ranges[1].second,
                              std::back_inserter(places));
    return places;
}

} // namespace places
