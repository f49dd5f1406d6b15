// Answering the batch command's lines, one row each.
#include "batch/batch_answerer.h"

#include <algorithm>

#include "places/division_names.h"
#include "places/query_reading.h"
#include "places/utf8.h"

namespace batch {
namespace {

constexpr char kUnreadable[] = "unreadable: ";
constexpr char kReplacement[] = "\uFFFD";

bool hasControlCharacter(std::string_view text)
{
    return std::any_of(text.begin(), text.end(), [](char c) {
        return places::isControlCharacter(c) && c != '\t' && c != '\n' && c != '\r';
    });
}

// What the output may hold of a text: line ends and tabs are the format's to handle, other control
// characters would corrupt a terminal or a spreadsheet.
std::string withoutControls(std::string_view text)
{
    std::string safe;
    for (char c : text) {
        if (hasControlCharacter(std::string_view(&c, 1)))
            safe += kReplacement;
        else
            safe += c;
    }
    return safe;
}

// A line end or tab inside a quoted cell separates words of an address; the catalogue reads blanks.
std::string asQueryValue(const std::string& field)
{
    std::string value = field;
    std::replace_if(
        value.begin(), value.end(), [](char c) { return c == '\t' || c == '\n' || c == '\r'; }, ' ');
    return value;
}

} // namespace

std::string_view readingWord(places::Reading reading)
{
    switch (reading) {
    case places::Reading::Nothing:
        return "nothing";
    case places::Reading::Divisions:
        return "division";
    case places::Reading::PlaceText:
        return "place text";
    case places::Reading::Postcode:
        return "postcode";
    case places::Reading::SameAddress:
        return "same address";
    case places::Reading::SameRoad:
        return "same road";
    case places::Reading::SameTown:
        return "same town";
    case places::Reading::CountyOnly:
        return "county only";
    case places::Reading::SeveralAreas:
        return "several areas";
    case places::Reading::CityOnly:
        return "city only";
    case places::Reading::Pinyin:
        return "pinyin";
    case places::Reading::SimilarName:
        return "similar name";
    }
    return "nothing";
}

BatchAnswerer::BatchAnswerer(const places::Catalogue& catalogue, const BatchFormat& format)
    : m_catalogue(catalogue), m_format(format)
{
}

BatchAnswerer::Outcome BatchAnswerer::answer(const InputLine& line, InputEncoding encoding, std::string& out)
{
    if (!line.problem.empty())
        return refuse(shown(line, encoding), line.problem, out);

    m_fields.resize(line.fields.size());
    for (std::size_t i = 0; i < line.fields.size(); ++i) {
        if (!m_decoder.decode(line.fields[i], encoding, m_fields[i]))
            return refuse(
                shown(line, encoding),
                encoding == InputEncoding::Gbk ? "bytes that are not GBK" : "bytes that are not UTF-8", out);
    }
    // Spreadsheets write the empty cells of columns that other rows use.
    while (m_fields.size() > 3 && m_fields.back().empty())
        m_fields.pop_back();
    std::string input = m_fields[0];
    for (std::size_t i = 1; i < m_fields.size(); ++i)
        input += ' ' + m_fields[i];
    if (hasControlCharacter(input))
        return refuse(withoutControls(input), "a control character", out);
    if (std::all_of(m_fields.begin(), m_fields.end(),
                    [](const std::string& field) { return places::trimBlanks(field).empty(); }))
        return refuse(input, "empty", out);
    if (m_fields.size() != 1 && m_fields.size() != 3)
        return refuse(input,
                      std::to_string(m_fields.size()) +
                          " fields, where one address or three (province, city, county) are read",
                      out);

    const places::PlaceQuery query =
        m_fields.size() == 1 ? places::PlaceQuery{asQueryValue(m_fields[0]), "", ""}
                             : places::PlaceQuery{asQueryValue(m_fields[0]), asQueryValue(m_fields[1]),
                                                  asQueryValue(m_fields[2])};
    const places::Matches matches = places::match(m_catalogue, query);
    const std::vector<const places::Place*> first = matches.slice(0, 1);
    const std::string_view how = readingWord(matches.reading());
    if (first.empty()) {
        m_format.append({input, "", "", "", "", "", how}, out);
        return Outcome::Unmatched;
    }
    const places::Place& place = *first.front();
    m_format.append({input, place.postcode, place.province, place.city, place.county, place.place, how}, out);
    return Outcome::Matched;
}

BatchAnswerer::Outcome BatchAnswerer::refuse(std::string_view input, std::string_view reason,
                                             std::string& out)
{
    m_format.append({input, "", "", "", "", "", kUnreadable + std::string(reason)}, out);
    return Outcome::Unreadable;
}

// The line's fields as far as they can be shown, one blank between them.
std::string BatchAnswerer::shown(const InputLine& line, InputEncoding encoding)
{
    std::string text;
    for (std::size_t i = 0; i < line.fields.size(); ++i) {
        if (i > 0)
            text += ' ';
        text += m_decoder.show(line.fields[i], encoding);
    }
    return withoutControls(text);
}

} // namespace batch
