// A record of the batch command's input answered: decoded, fitted to the table's columns, read as the columns
// the layout names, matched by the catalogue, and given its row: the user's cells and the added columns; or a
// row that says why it could not be read. One answerer per thread.
#pragma once

#include <string>
#include <string_view>
#include <vector>

#include "batch/batch_decoder.h"
#include "batch/batch_format.h"
#include "batch/record_source.h"
#include "batch/table_layout.h"
#include "places/catalogue.h"
#include "places/matches.h"

namespace batch {

// The last column's word for how a record was matched; one line per kind in the table behind it.
std::string_view readingWord(places::Reading reading);
// Every word of that column, in the table's order, for the command's help.
std::string readingWords();

class BatchAnswerer
{
public:
    enum class Outcome {
        Matched,
        Unmatched,
        Unreadable,
    };
    struct Answer
    {
        Outcome outcome;
        LineReading reading;
    };

    // The catalogue and the layout must outlive the answerer; separator joins cells past the columns.
    BatchAnswerer(const places::Catalogue& catalogue, const TableLayout& layout, char separator);

    // The record's row into row: its cells fitted to the layout, then the added columns.
    Answer answer(const InputRecord& record, InputEncoding encoding, Row& row);

    // The record's cells as far as they can be shown, fitted to the layout, into row.
    void showCells(const InputRecord& record, InputEncoding encoding, Row& row);

private:
    Answer refuse(std::string_view reason, LineReading reading, Row& row) const;

    const places::Catalogue& m_catalogue;
    const TableLayout& m_layout;
    char m_separator;
    BatchDecoder m_decoder;
};

} // namespace batch
