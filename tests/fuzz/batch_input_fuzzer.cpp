// Fuzzes the batch command's reading of its input, quotes and columns: any bytes are split into records none
// longer than the limit, every byte is consumed and every line counted, a record's lines follow the one
// before, and each record gives exactly one tab-separated row of the table's columns and the added ones, in
// UTF-8, whatever its quotes, separators, line ends and encoding.
#include <sys/mman.h>
#include <unistd.h>

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "batch/batch_answerer.h"
#include "batch/batch_format.h"
#include "batch/batch_reader.h"
#include "batch/table_layout.h"
#include "fuzz_support.h"
#include "places/catalogue.h"
#include "places/utf8.h"

namespace {

const places::Catalogue& fixtureCatalogue()
{
    static const places::Catalogue catalogue = [] {
        places::Catalogue read;
        FUZZ_CHECK(read.readFile(FIXTURE_DIR "/named_places.tsv").empty());
        FUZZ_CHECK(read.readNamesFile(FIXTURE_DIR "/names/named_places_names.tsv").empty());
        return read;
    }();
    return catalogue;
}

// The lines of the bytes as the reader counts them: a line feed, a carriage return, or both together end one;
// a last line without an end counts too.
std::uint64_t linesIn(const uint8_t* data, size_t size)
{
    std::uint64_t lines = 0;
    for (size_t i = 0; i < size; ++i) {
        if (data[i] == '\n' || (data[i] == '\r' && (i + 1 == size || data[i + 1] != '\n')))
            ++lines;
    }
    return lines + (size > 0 && data[size - 1] != '\n' && data[size - 1] != '\r' ? 1 : 0);
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    const int fd = memfd_create("batch_input", 0);
    FUZZ_CHECK(fd >= 0);
    FUZZ_CHECK(write(fd, data, size) == static_cast<ssize_t>(size));
    FUZZ_CHECK(lseek(fd, 0, SEEK_SET) == 0);

    batch::BatchReader reader(fd);
    std::vector<batch::InputRecord> records;
    std::uint64_t bytesDone = 0;
    std::uint64_t lastLine = 0;
    for (batch::InputRecord record; reader.next(record);) {
        FUZZ_CHECK(records.size() <= size);
        FUZZ_CHECK(reader.bytesDone() > bytesDone);
        bytesDone = reader.bytesDone();
        FUZZ_CHECK(record.line > lastLine && record.line <= reader.linesDone());
        lastLine = record.line;
        std::size_t bytes = 0;
        for (const std::string& field : record.fields)
            bytes += field.size();
        FUZZ_CHECK(bytes <= batch::BatchReader::kMaxLineBytes);
        FUZZ_CHECK(!record.fields.empty());
        records.push_back(record);
    }
    FUZZ_CHECK(reader.failure().empty());
    if (reader.encoding() != batch::InputEncoding::Utf16) {
        FUZZ_CHECK(reader.bytesDone() == size);
        const std::size_t bom = reader.encoding() == batch::InputEncoding::Utf8WithBom ? 3 : 0;
        FUZZ_CHECK(reader.linesDone() == linesIn(data + bom, size - bom));
    }
    close(fd);

    // The columns told from the first records as the command tells them, then every record answered.
    batch::BatchDecoder decoder;
    std::vector<std::vector<std::string>> first;
    for (std::size_t i = 0; i < records.size() && i < 200; ++i) {
        first.emplace_back();
        if (decoder.decode(records[i].fields, first.back()) == batch::LineReading::Neither)
            first.back().assign(records[i].fields.size(), std::string());
    }
    std::string problem;
    const batch::TableLayout layout =
        batch::TableLayout::decide(first, reader.columns(), fixtureCatalogue(), "", problem);
    FUZZ_CHECK(problem.empty());
    FUZZ_CHECK(layout.columns() == reader.columns());
    static const batch::BatchFormat format(batch::BatchFormat::Kind::Tsv);
    batch::BatchAnswerer answerer(fixtureCatalogue(), layout, reader.separator());
    batch::Row row;
    for (const batch::InputRecord& record : records) {
        answerer.answer(record, reader.encoding(), row);
        FUZZ_CHECK(row.size() == layout.columns() + batch::BatchFormat::kAddedColumns);
        std::string text;
        format.append(row, layout.columns(), text);
        FUZZ_CHECK(std::count(text.begin(), text.end(), '\n') == 1 && text.back() == '\n');
        FUZZ_CHECK(static_cast<std::size_t>(std::count(text.begin(), text.end(), '\t')) == row.size() - 1);
        FUZZ_CHECK(places::isValidUtf8(text));
        FUZZ_CHECK(std::none_of(text.begin(), text.end(), [](char c) {
            return (static_cast<unsigned char>(c) < 0x20 && c != '\t' && c != '\n') || c == 0x7F;
        }));
    }
    return 0;
}
