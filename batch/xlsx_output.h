// The batch command's rows as an XLSX workbook (libxlsxwriter), every cell a text cell so that codes keep
// their leading zeros; written row by row to temporary files, so memory does not grow with the rows.
#pragma once

#include <cstdint>
#include <string>

#include "batch/batch_output.h"

struct lxw_workbook;
struct lxw_worksheet;

namespace batch {

class XlsxOutput : public BatchOutput
{
public:
    explicit XlsxOutput(const std::string& path);
    ~XlsxOutput() override;
    XlsxOutput(const XlsxOutput&) = delete;
    XlsxOutput& operator=(const XlsxOutput&) = delete;

    // False when the workbook could not be started; failure() says why.
    bool opened() const { return m_workbook != nullptr; }

    const BatchFormat* format() const override { return nullptr; }
    bool write(const Row& row, std::size_t codeColumn) override;
    bool writeHeader(const Row& header) override;
    bool write(std::string_view bytes) override;
    bool close() override;

private:
    bool startSheet();

    std::string m_path;
    lxw_workbook* m_workbook = nullptr;
    lxw_worksheet* m_sheet = nullptr;
    std::uint32_t m_row = 0;
    int m_sheets = 0;
    Row m_header; // repeated at the top of every further sheet
};

} // namespace batch
