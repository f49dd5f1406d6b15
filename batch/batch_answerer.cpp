// Answering the batch command's records, one row each.
#include "batch/batch_answerer.h"

#include <algorithm>
#include <utility>

#include "places/division_names.h"
#include "places/query_reading.h"
#include "places/utf8.h"

namespace batch {
namespace {

// Begins the last added column of a refused record, followed by the reason, as in "unreadable:
// empty".
constexpr char kUnreadable[] = "unreadable: ";
// The replacement character stands for each unwanted control character, so a cleaned cell can grow
// by several bytes per character.
constexpr char kReplacement[] = "\uFFFD";

// The batch command's words for the readings of a query: a new kind of reading is one line here.
constexpr std::pair<places::Reading, std::string_view> kReadingWords[] = {
    {places::Reading::SameAddress, "same address"},
    {places::Reading::SameRoad, "same road"},
    {places::Reading::SameTown, "same town"},
    {places::Reading::CountyOnly, "county only"},
    {places::Reading::CityOnly, "city only"},
    {places::Reading::Pinyin, "pinyin"},
    {places::Reading::SimilarName, "similar name"},
    {places::Reading::SeveralAreas, "several areas"},
    {places::Reading::Postcode, "postcode"},
    {places::Reading::Divisions, "division"},
    {places::Reading::PlaceText, "place text"},
    {places::Reading::Nothing, "nothing"},
};

// Tab, line feed and carriage return are let through, since the output format handles them itself.
bool isUnwantedControl(char c)
{
    return places::isControlCharacter(c) && c != '\t' && c != '\n' && c != '\r';
}

// What the output may hold of a text: line ends and tabs are the format's to handle, other control
// characters would corrupt a terminal or a spreadsheet. True when the cell held one.
bool replaceControls(std::string& cell)
{
    // A cell without unwanted controls is left as it is, and no copy is made.
    if (std::none_of(cell.begin(), cell.end(), isUnwantedControl))
        return false;
    std::string safe;
    for (char c : cell) {
        if (isUnwantedControl(c))
            safe += kReplacement;
        else
            safe += c;
    }
    cell = std::move(safe);
    return true;
}

bool replaceControls(Row& cells)
{
    bool any = false;
    for (std::string& cell : cells)
        any = replaceControls(cell) || any;
    return any;
}

} // namespace

std::string_view readingWord(places::Reading reading)
{
    for (const auto& [kind, word] : kReadingWords) {
        if (kind == reading)
            return word;
    }
    // A reading missing from the table gets the same word as Reading::Nothing.
    return "nothing";
}

std::string readingWords()
{
    std::string words;
    for (const auto& entry : kReadingWords)
        words += std::string(words.empty() ? "" : ", ") + std::string(entry.second);
    return words;
}

BatchAnswerer::BatchAnswerer(const places::Catalogue& catalogue, const TableLayout& layout, char separator)
    : m_catalogue(catalogue), m_layout(layout), m_separator(separator)
{
}

BatchAnswerer::Answer BatchAnswerer::answer(const InputRecord& record, InputEncoding encoding, Row& row)
{
    // The decoder fills row with the record's cells and tells which encoding it read them as.
    const LineReading reading = m_decoder.decode(record.fields, row);
    if (reading == LineReading::Neither) {
        // Even a line of unknown bytes keeps its cells, shown as far as they can be, so the
        // refusal row still lines up with the user's input.
        showCells(record, encoding, row);
        return refuse("bytes that are neither UTF-8 nor GBK", reading, row);
    }
    m_layout.fit(row, m_separator);
    const bool controls = replaceControls(row);
    // The refusals are checked in a fixed order: the record's own problem first, then a control
    // character, an empty line, and a query with no address part.
    if (!record.problem.empty())
        return refuse(record.problem, reading, row);
    if (controls)
        return refuse("a control character", reading, row);
    if (std::all_of(row.begin(), row.end(),
                    [](const std::string& cell) { return places::trimBlanks(cell).empty(); }))
        return refuse("empty", reading, row);
    const places::PlaceQuery query = m_layout.query(row);
    if (query.province.empty() && query.city.empty() && query.county.empty())
        return refuse("no address", reading, row);

    const places::Matches matches = places::match(m_catalogue, query);
    // Only the best match is used: the slice holds at most one place, and none means no match.
    const std::vector<const places::Place*> first = matches.slice(0, 1);
    const std::size_t columns = row.size();
    row.resize(columns + BatchFormat::kAddedColumns);
    // The reading word is written whether or not a place was found, so an unmatched row still says
    // how the query was read.
    row[columns + 5] = readingWord(matches.reading());
    if (first.empty()) {
        std::fill(row.begin() + static_cast<std::ptrdiff_t>(columns), row.end() - 1, std::string());
        return {Outcome::Unmatched, reading};
    }
    const places::Place& place = *first.front();
    row[columns] = place.postcode;
    row[columns + 1] = place.province;
    row[columns + 2] = place.city;
    row[columns + 3] = place.county;
    row[columns + 4] = place.place;
    return {Outcome::Matched, reading};
}

BatchAnswerer::Answer BatchAnswerer::refuse(std::string_view reason, LineReading reading, Row& row) const
{
    // The added columns go after whatever cells row already holds, so a refused row keeps the
    // user's cells.
    const std::size_t columns = row.size();
    row.resize(columns + BatchFormat::kAddedColumns);
    std::fill(row.begin() + static_cast<std::ptrdiff_t>(columns), row.end() - 1, std::string());
    row.back() = kUnreadable + std::string(reason);
    return {Outcome::Unreadable, reading};
}

void BatchAnswerer::showCells(const InputRecord& record, InputEncoding encoding, Row& row)
{
    // One shown cell per field, overwriting what the decoder left in row.
    row.resize(record.fields.size());
    for (std::size_t i = 0; i < record.fields.size(); ++i)
        row[i] = m_decoder.show(record.fields[i], encoding);
    m_layout.fit(row, m_separator);
    replaceControls(row);
}

} // namespace batch
