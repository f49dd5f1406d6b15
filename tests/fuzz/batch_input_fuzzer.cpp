// Fuzzes the batch command's reading of its input: any bytes are split into lines none longer than the limit,
// every byte is consumed, and each line gives exactly one tab-separated row of seven cells in UTF-8, whatever
// its quotes, line ends and encoding.
#include <sys/mman.h>
#include <unistd.h>

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <string>

#include "batch/batch_answerer.h"
#include "batch/batch_format.h"
#include "batch/batch_reader.h"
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

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    const int fd = memfd_create("batch_input", 0);
    FUZZ_CHECK(fd >= 0);
    FUZZ_CHECK(write(fd, data, size) == static_cast<ssize_t>(size));
    FUZZ_CHECK(lseek(fd, 0, SEEK_SET) == 0);

    static const batch::BatchFormat format(batch::BatchFormat::Kind::Tsv);
    batch::BatchAnswerer answerer(fixtureCatalogue(), format);
    batch::BatchReader reader(fd);
    batch::InputLine line;
    std::size_t lines = 0;
    std::uint64_t bytesDone = 0;
    while (reader.next(line)) {
        ++lines;
        FUZZ_CHECK(lines <= size + 1);
        FUZZ_CHECK(reader.bytesDone() > bytesDone || (bytesDone == 0 && size == 0));
        bytesDone = reader.bytesDone();
        std::size_t bytes = 0;
        for (const std::string& field : line.fields)
            bytes += field.size();
        FUZZ_CHECK(bytes <= batch::BatchReader::kMaxLineBytes);
        FUZZ_CHECK(!line.fields.empty());

        std::string row;
        answerer.answer(line, reader.encoding(), row);
        FUZZ_CHECK(std::count(row.begin(), row.end(), '\n') == 1 && row.back() == '\n');
        FUZZ_CHECK(std::count(row.begin(), row.end(), '\t') == 6);
        FUZZ_CHECK(places::isValidUtf8(row));
        FUZZ_CHECK(std::none_of(row.begin(), row.end(), [](char c) {
            return (static_cast<unsigned char>(c) < 0x20 && c != '\t' && c != '\n') || c == 0x7F;
        }));
    }
    FUZZ_CHECK(reader.failure().empty());
    if (reader.encoding() != batch::InputEncoding::Utf16)
        FUZZ_CHECK(reader.bytesDone() == size);
    close(fd);
    return 0;
}
