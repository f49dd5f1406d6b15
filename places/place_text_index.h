// The characters of the place texts and the places that hold each, so that a text looked for through the
// whole country is compared with the few places that hold its rarest characters, not with every place.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string_view>
#include <utility>
#include <vector>

namespace places {

struct Place;

class PlaceTextIndex
{
public:
    void build(const std::vector<Place>& places);

    // The places, in the catalogue's order, whose text holds the two rarest characters of text (its only one
    // when it has one): a superset of those that hold text. Empty text: none.
    std::vector<std::size_t> candidates(std::string_view text) const;

private:
    // The places holding the character, sorted.
    std::pair<const std::uint32_t*, const std::uint32_t*> holding(std::uint32_t character) const;

    std::vector<std::uint32_t> m_characters; // sorted; m_starts[i] is where the i-th one's places begin
    std::vector<std::size_t> m_starts;       // one more than m_characters
    std::vector<std::uint32_t> m_places;
};

} // namespace places
