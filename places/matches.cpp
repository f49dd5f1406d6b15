// The places a query picked, held as runs of neighbouring places of the catalogue.
#include "places/matches.h"

#include <algorithm>
#include <utility>

namespace places {

// Walks the runs in order, taking each whole run off first until first falls inside one, then
// copies pointers from there on until count are held; a first at or past size() gives an empty
// vector. With runs [10,13) and [40,45), slice(4, 2) skips the first run, so first becomes 1, and
// returns places 41 and 42.
std::vector<const Place*> Matches::slice(std::size_t first, std::size_t count) const
{
    std::vector<const Place*> places;
    for (const Run& run : m_runs) {
        if (places.size() == count)
            break;
        if (first >= run.end - run.begin) {
            first -= run.end - run.begin;
            continue;
        }
        // A run with no list of its own is the catalogue's.
        const std::vector<Place>& from = run.places == nullptr ? *m_places : *run.places;
        for (std::size_t i = run.begin + first; i < run.end && places.size() < count; ++i)
            places.push_back(&from[i]);
        first = 0;
    }
    return places;
}

void Matches::setPlaceSearch(std::vector<std::string> searchedIn)
{
    m_placeSearch = true;
    m_searchedIn = std::move(searchedIn);
}

void Matches::add(std::size_t begin, std::size_t end)
{
    if (begin == end)
        return;
    // Only catalogue runs are joined: a run from addFrom indexes another list, so stretching it
    // would point into the wrong places. Adding [5,8) and then [8,9) leaves the one run [5,9).
    if (!m_runs.empty() && m_runs.back().end == begin && m_runs.back().places == nullptr)
        m_runs.back().end = end;
    else
        m_runs.push_back({begin, end});
    m_size += end - begin;
}

void Matches::addFrom(const std::vector<Place>& places, std::size_t begin, std::size_t end)
{
    if (begin == end)
        return;
    m_runs.push_back({begin, end, &places});
    m_size += end - begin;
}

// readAsFromHere records the size at the time, so entries rise by position and the last one at or
// before position wins; before the first entry the empty name stands for what was typed.
const std::string& Matches::readAsAt(std::size_t position) const
{
    static const std::string kAsTyped;
    const std::string* name = &kAsTyped;
    for (const auto& [from, readAs] : m_readAs) {
        if (from > position)
            break;
        name = &readAs;
    }
    return *name;
}

std::vector<std::string> Matches::readAs() const
{
    std::vector<std::string> names;
    // Empty names and repeats are left out; the first occurrence keeps its place in the order.
    for (const auto& [from, readAs] : m_readAs) {
        if (!readAs.empty() && std::find(names.begin(), names.end(), readAs) == names.end())
            names.push_back(readAs);
    }
    return names;
}

} // namespace places
