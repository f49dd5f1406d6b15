// Reading a sheet of an XLSX workbook: the workbook's list of sheets and their files, the shared strings,
// then the sheet's rows as they are parsed, a chunk of the zip at a time.
#include "batch/xlsx_reader.h"

#include <expat.h>
#include <zip.h>

#include <algorithm>
#include <cstring>

namespace batch {
namespace {

// Each read from the zip parses at most this many bytes; parseMore keeps a buffer of this size on
// the stack.
constexpr std::size_t kChunk = 64 * 1024;
// A sheet's bounds as spreadsheets keep them: a reference past them is not a cell of the table.
constexpr std::size_t kMaxColumns = 16384;
constexpr std::uint64_t kMaxRows = 1048576;

// An element's name without its namespace prefix (x:row is row). Compared as it stands, without a copy: a
// sheet's rows are mostly names.
const char* localName(const char* name)
{
    // The last colon is used, so any prefix before it is dropped.
    const char* colon = std::strrchr(name, ':');
    return colon == nullptr ? name : colon + 1;
}

bool is(const char* name, const char* wanted)
{
    return std::strcmp(name, wanted) == 0;
}

// attributes is expat's null-terminated list of name and value pairs. With anyPrefix, a prefixed
// name such as r:id also matches id, while an unprefixed name still has to match exactly.
const char* attribute(const char** attributes, const char* wanted, bool anyPrefix = false)
{
    for (int i = 0; attributes[i] != nullptr; i += 2) {
        if (std::strcmp(attributes[i], wanted) == 0 ||
            (anyPrefix && is(localName(attributes[i]), wanted) && std::strchr(attributes[i], ':') != nullptr))
            return attributes[i + 1];
    }
    return nullptr;
}

// The column of a cell reference (C7 is 2), or of a dimension's last cell (A1:H100 is 7); kMaxColumns for one
// past the sheet's bounds.
std::size_t columnOf(const char* reference)
{
    // Letters are read as base 26 with A as 1: for AB3, A gives 1 and B gives 1*26+2=28, which is
    // column 27. The loop stops once the value passes kMaxColumns, so a long run of letters cannot
    // overflow. A reference without letters gives 0, the same as A.
    std::size_t column = 0;
    for (const char* c = reference; *c >= 'A' && *c <= 'Z' && column <= kMaxColumns; ++c)
        column = column * 26 + static_cast<std::size_t>(*c - 'A' + 1);
    return column == 0 ? 0 : std::min(column - 1, kMaxColumns);
}

// The row of a cell reference; 0 for one past the sheet's bounds.
std::uint64_t rowOf(const char* reference)
{
    // Only digits count, and letters are skipped, so C7 gives 7. Reading stops once the value
    // passes kMaxRows, and such a row gives 0.
    std::uint64_t row = 0;
    for (const char* c = reference; *c != '\0' && row <= kMaxRows; ++c) {
        if (*c >= '0' && *c <= '9')
            row = row * 10 + static_cast<std::uint64_t>(*c - '0');
    }
    return row <= kMaxRows ? row : 0;
}

} // namespace

XlsxReader::XlsxReader(const std::string& path, const std::string& sheet) : m_path(path), m_sheetName(sheet)
{
}

XlsxReader::~XlsxReader()
{
    // Freed in reverse order of opening: the parser, then the sheet's file, then the archive.
    // zip_discard closes the archive without writing to it.
    if (m_parser != nullptr)
        XML_ParserFree(m_parser);
    if (m_sheetFile != nullptr)
        zip_fclose(m_sheetFile);
    if (m_zip != nullptr)
        zip_discard(m_zip);
}

bool XlsxReader::open()
{
    int error = 0;
    m_zip = zip_open(m_path.c_str(), ZIP_RDONLY, &error);
    if (m_zip == nullptr) {
        m_failure = "cannot open " + m_path + " as an XLSX workbook";
        return false;
    }
    // The workbook maps sheet names to relation ids, and the relations map those ids to files. The
    // shared strings must be read whole before the sheet, because its cells refer to them by
    // index.
    if (!readWhole("xl/workbook.xml", Part::Workbook) ||
        !readWhole("xl/_rels/workbook.xml.rels", Part::Relations))
        return false;
    // A workbook of numbers alone has no shared strings.
    if (zip_name_locate(m_zip, "xl/sharedStrings.xml", 0) >= 0 &&
        !readWhole("xl/sharedStrings.xml", Part::SharedStrings))
        return false;

    std::string id;
    std::string names;
    for (const auto& [name, relation] : m_sheets) {
        names += (names.empty() ? "" : ", ") + name;
        // With no name given, the first sheet in workbook order is read; otherwise the first sheet
        // with that name.
        if (id.empty() && (m_sheetName.empty() || name == m_sheetName))
            id = relation;
    }
    if (id.empty()) {
        m_failure = m_sheetName.empty()
                        ? m_path + " holds no sheet"
                        : m_path + " has no sheet named " + m_sheetName + "; its sheets: " + names;
        return false;
    }
    std::string target;
    for (const auto& [relation, file] : m_targets) {
        if (relation == id)
            target = file[0] == '/' ? file.substr(1) : "xl/" + file;
    }
    m_sheetFile = target.empty() ? nullptr : zip_fopen(m_zip, target.c_str(), 0);
    if (m_sheetFile == nullptr) {
        m_failure = "cannot read the sheet of " + m_path;
        return false;
    }
    // m_part is set before parsing starts so that the handlers send the sheet's elements to the
    // row code. The parser is kept for parseMore.
    m_part = Part::Sheet;
    m_parser = XML_ParserCreate(nullptr);
    XML_SetUserData(m_parser, this);
    XML_SetElementHandler(m_parser, &XlsxReader::onStart, &XlsxReader::onEnd);
    XML_SetCharacterDataHandler(m_parser, &XlsxReader::onText);
    return true;
}

// Rows missing from the sheet are its empty rows: each gives an empty record, so that every row comes back.
bool XlsxReader::next(InputRecord& record)
{
    // Chunks are parsed until at least one complete row is queued or the sheet ends.
    while (m_rows.empty() && !m_sheetDone) {
        if (!parseMore())
            return false;
    }
    if (m_rows.empty())
        return false;
    record.problem.clear();
    record.line = ++m_rowsDone;
    // m_rowsDone counts the rows returned. While the queued row's number is ahead of it, the gap
    // is filled with records of one empty field and the row stays queued. For example, rows 1 and
    // 4 come back as row 1, two empty records, then row 4.
    if (m_rows.front().first > m_rowsDone) {
        record.fields.assign(1, std::string());
        return true;
    }
    record.fields = std::move(m_rows.front().second);
    m_rows.pop_front();
    // Without a dimension element, the column count grows with the widest row returned so far.
    if (!m_dimensionTold)
        m_columns = std::max(m_columns, record.fields.size());
    return true;
}

bool XlsxReader::readWhole(const std::string& name, Part part)
{
    zip_file* file = zip_fopen(m_zip, name.c_str(), 0);
    if (file == nullptr) {
        m_failure = m_path + " is not an XLSX workbook: it has no " + name;
        return false;
    }
    m_part = part;
    XML_Parser parser = XML_ParserCreate(nullptr);
    XML_SetUserData(parser, this);
    XML_SetElementHandler(parser, &XlsxReader::onStart, &XlsxReader::onEnd);
    XML_SetCharacterDataHandler(parser, &XlsxReader::onText);
    std::string chunk(kChunk, '\0');
    bool sound = true;
    for (;;) {
        const zip_int64_t count = zip_fread(file, chunk.data(), chunk.size());
        if (count < 0 ||
            XML_Parse(parser, chunk.data(), static_cast<int>(count), count == 0) == XML_STATUS_ERROR) {
            m_failure = "cannot read " + name + " of " + m_path;
            sound = false;
            break;
        }
        if (count == 0)
            break;
    }
    XML_ParserFree(parser);
    zip_fclose(file);
    return sound;
}

bool XlsxReader::parseMore()
{
    char chunk[kChunk];
    const zip_int64_t count = zip_fread(m_sheetFile, chunk, sizeof chunk);
    // Follows the same final-call scheme as readWhole, but parses one chunk per call so that rows
    // can be returned while the sheet is still being read.
    if (count < 0 || XML_Parse(m_parser, chunk, static_cast<int>(count), count == 0) == XML_STATUS_ERROR) {
        m_failure =
            "cannot read the sheet of " + m_path + ": " +
            (count < 0 ? std::string("the zip is broken") : XML_ErrorString(XML_GetErrorCode(m_parser)));
        // Marking the sheet done makes later calls to next return false at once instead of reading
        // on.
        m_sheetDone = true;
        return false;
    }
    m_sheetDone = count == 0;
    return true;
}

void XlsxReader::onStart(void* self, const char* name, const char** attributes)
{
    static_cast<XlsxReader*>(self)->start(localName(name), attributes);
}

void XlsxReader::onEnd(void* self, const char* name)
{
    static_cast<XlsxReader*>(self)->end(localName(name));
}

void XlsxReader::onText(void* self, const char* text, int length)
{
    XlsxReader& reader = *static_cast<XlsxReader*>(self);
    // Text is kept only inside t or v elements, and not inside phonetic runs (rPh), whose own t
    // elements hold readings rather than the cell's text.
    if (reader.m_inText && !reader.m_inPhonetic)
        reader.m_text.append(text, static_cast<std::size_t>(length));
}

void XlsxReader::start(const char* name, const char** attributes)
{
    // The workbook and relations parts only collect pairs, and the shared strings part collects
    // text for each si. Only the sheet part goes on to the code below the switch.
    switch (m_part) {
    case Part::Workbook:
        if (is(name, "sheet")) {
            const char* sheet = attribute(attributes, "name");
            const char* id = attribute(attributes, "id", true);
            if (sheet != nullptr && id != nullptr)
                m_sheets.emplace_back(sheet, id);
        }
        return;
    case Part::Relations:
        if (is(name, "Relationship")) {
            const char* id = attribute(attributes, "Id");
            const char* target = attribute(attributes, "Target");
            if (id != nullptr && target != nullptr && *target != '\0')
                m_targets.emplace_back(id, target);
        }
        return;
    case Part::SharedStrings:
        // A new si starts a new string; each of its t runs, as in rich text, is appended to it.
        if (is(name, "si"))
            m_text.clear();
        else if (is(name, "t"))
            m_inText = true;
        else if (is(name, "rPh"))
            m_inPhonetic = true;
        return;
    case Part::Sheet:
        break;
    }
    if (is(name, "dimension")) {
        const char* reference = attribute(attributes, "ref");
        const char* last = reference == nullptr ? nullptr : std::strchr(reference, ':');
        if (last != nullptr) {
            // For A1:H100 the last column is H, index 7, so the sheet has 8 columns. A reference
            // without a colon leaves the column count to be learnt from the rows.
            m_columns = std::min(columnOf(last + 1) + 1, kMaxColumns);
            m_dimensionTold = true;
        }
    } else if (is(name, "row")) {
        const char* reference = attribute(attributes, "r");
        const std::uint64_t last = m_rows.empty() ? m_rowNumber : m_rows.back().first;
        // The row number comes from r but is never below one past the previous row, either the
        // last one queued or the last one parsed. This keeps numbers strictly increasing, so next
        // never fills a gap backwards. A row without r is taken as the next row.
        m_rowNumber = reference == nullptr ? last + 1 : std::max(rowOf(reference), last + 1);
        m_row.clear();
    } else if (is(name, "c")) {
        const char* reference = attribute(attributes, "r");
        const char* type = attribute(attributes, "t");
        // A cell without r goes into the column after the row's cells so far.
        m_cellColumn = reference == nullptr ? m_row.size() : columnOf(reference);
        // Of the types, a shared string's index and a boolean's digit are not the cell's text; "str", "n",
        // "e" and inline strings are.
        m_cellType = type != nullptr && (is(type, "s") || is(type, "b")) ? type[0] : '\0';
        m_text.clear();
    } else if (is(name, "v") || is(name, "t")) {
        m_inText = true;
    } else if (is(name, "rPh")) {
        m_inPhonetic = true;
    }
}

void XlsxReader::end(const char* name)
{
    if (is(name, "t") || is(name, "v")) {
        m_inText = false;
        return;
    }
    if (is(name, "rPh")) {
        m_inPhonetic = false;
        return;
    }
    // Each si is pushed when it closes, so its index in m_shared is its position in the file.
    if (m_part == Part::SharedStrings && is(name, "si")) {
        m_shared.push_back(std::move(m_text));
        m_text.clear();
        return;
    }
    if (m_part != Part::Sheet)
        return;
    if (is(name, "c")) {
        std::string value = std::move(m_text);
        m_text.clear();
        if (m_cellType == 's') {
            const std::size_t index =
                value.empty() ? m_shared.size() : std::strtoul(value.c_str(), nullptr, 10);
            value = index < m_shared.size() ? m_shared[index] : std::string();
        } else if (m_cellType == 'b') {
            value = value == "1" ? "TRUE" : "FALSE";
        }
        // Columns past the sheet's bounds come back from columnOf as kMaxColumns and are dropped
        // here.
        if (m_cellColumn >= kMaxColumns)
            return;
        // The row is grown with empty cells, so skipped columns stay in place: a cell in C after
        // one in A leaves B empty.
        if (m_row.size() <= m_cellColumn)
            m_row.resize(m_cellColumn + 1);
        m_row[m_cellColumn] = std::move(value);
    } else if (is(name, "row")) {
        // The finished row is queued with its number; next takes rows from the front of the queue.
        m_rows.emplace_back(m_rowNumber, std::move(m_row));
        m_row.clear();
    }
}

} // namespace batch
