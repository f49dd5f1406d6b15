// A line of the batch command's input answered: decoded, read as one address or as province, city and
// county-or-place, matched by the catalogue, and written as one row; or a row that says why it could not be
// read. One answerer per thread.
#pragma once

#include <string>
#include <string_view>
#include <vector>

#include "batch/batch_decoder.h"
#include "batch/batch_format.h"
#include "batch/batch_reader.h"
#include "places/catalogue.h"
#include "places/matches.h"
#include "places/place_query.h"

namespace batch {

// The last column's words for how a line was matched: "same address", "same road", "same town", "county
// only", "several areas", "postcode", "division" (by the names of divisions), "place text" (by a text found
// in the places), "nothing".
std::string_view readingWord(places::Reading reading);

class BatchAnswerer
{
public:
    enum class Outcome {
        Matched,
        Unmatched,
        Unreadable,
    };

    // The catalogue and the format must outlive the answerer.
    BatchAnswerer(const places::Catalogue& catalogue, const BatchFormat& format);

    // Appends the line's row to out.
    Outcome answer(const InputLine& line, InputEncoding encoding, std::string& out);

private:
    Outcome refuse(std::string_view input, std::string_view reason, std::string& out);
    std::string shown(const InputLine& line, InputEncoding encoding);

    const places::Catalogue& m_catalogue;
    const BatchFormat& m_format;
    BatchDecoder m_decoder;
    std::vector<std::string> m_fields;
};

} // namespace batch
