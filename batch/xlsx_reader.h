// A sheet of an XLSX workbook read as the batch command's records: its first sheet or one named, a row at a
// time from the zip (libzip) through an XML parser (expat), cells in their columns, empty rows kept.
#pragma once

#include <cstdint>
#include <deque>
#include <string>
#include <vector>

#include "batch/record_source.h"

struct zip;
struct zip_file;
struct XML_ParserStruct;

namespace batch {

class XlsxReader : public RecordSource
{
public:
    // sheet: a sheet's name, empty for the first.
    XlsxReader(const std::string& path, const std::string& sheet);
    ~XlsxReader() override;
    XlsxReader(const XlsxReader&) = delete;
    XlsxReader& operator=(const XlsxReader&) = delete;

    // False when the workbook or its sheet cannot be read; failure() says why.
    bool open();

    bool next(InputRecord& record) override;
    InputEncoding encoding() const override { return InputEncoding::Utf8; }
    const std::string& failure() const override { return m_failure; }
    std::uint64_t bytesDone() const override { return 0; }
    std::uint64_t linesDone() const override { return m_rowsDone; }
    // The sheet's dimension where it tells it, else the widest row read so far.
    std::size_t columns() const override { return m_columns; }
    // Cells are never split, so none are past the columns but those of rows wider than the dimension.
    char separator() const override { return ' '; }

private:
    enum class Part { Workbook, Relations, SharedStrings, Sheet };

    bool readWhole(const std::string& name, Part part);
    bool parseMore();
    static void onStart(void* self, const char* name, const char** attributes);
    static void onEnd(void* self, const char* name);
    static void onText(void* self, const char* text, int length);
    void start(const char* name, const char** attributes);
    void end(const char* name);

    std::string m_path;
    std::string m_sheetName;
    std::string m_failure;
    zip* m_zip = nullptr;
    zip_file* m_sheetFile = nullptr;
    XML_ParserStruct* m_parser = nullptr;
    bool m_sheetDone = false;

    // The workbook: its sheets' names and relation ids, the relations' targets, the shared strings.
    Part m_part = Part::Workbook;
    std::vector<std::pair<std::string, std::string>> m_sheets;
    std::vector<std::pair<std::string, std::string>> m_targets;
    std::vector<std::string> m_shared;

    // The element being read.
    std::string m_text;
    bool m_inText = false;
    bool m_inPhonetic = false;
    char m_cellType = '\0'; // 's' for a shared string, 'b' for a boolean, else nothing
    std::size_t m_cellColumn = 0;
    std::vector<std::string> m_row;
    std::uint64_t m_rowNumber = 0; // of the row being parsed, counted from 1
    std::deque<std::pair<std::uint64_t, std::vector<std::string>>> m_rows;
    std::uint64_t m_rowsDone = 0;
    std::size_t m_columns = 1;
    bool m_dimensionTold = false;
};

} // namespace batch
