// Where the batch command's rows go: a file descriptor taking tab-separated or CSV rows, formatted by the
// workers as they answer; or a spreadsheet taking the rows' cells.
#pragma once

#include <string>
#include <string_view>

#include "batch/batch_format.h"

namespace batch {

class BatchOutput
{
public:
    virtual ~BatchOutput() = default;

    // The format the workers write rows in for write(bytes); null when rows are written as cells.
    virtual const BatchFormat* format() const = 0;

    // Rows as their cells; codeColumn is the postcode's. False when writing failed.
    virtual bool write(const Row& row, std::size_t codeColumn) = 0;
    // The input's header with the added columns' names, before any row.
    virtual bool writeHeader(const Row& header) { return write(header, header.size()); }
    // Rows as the format wrote them.
    virtual bool write(std::string_view bytes) = 0;
    // Once every row is written.
    virtual bool close() = 0;

    // Empty unless writing failed; then why.
    const std::string& failure() const { return m_failure; }

protected:
    std::string m_failure;
};

class TextOutput : public BatchOutput
{
public:
    // fd is not owned.
    TextOutput(int fd, BatchFormat::Kind kind);

    const BatchFormat* format() const override { return &m_format; }
    bool write(const Row& row, std::size_t codeColumn) override;
    bool write(std::string_view bytes) override;
    bool close() override;

private:
    bool writeAll(std::string_view bytes);

    int m_fd;
    BatchFormat m_format;
    bool m_started = false;
    std::string m_row;
};

} // namespace batch
