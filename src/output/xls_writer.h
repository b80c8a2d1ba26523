// A single-sheet spreadsheet in BIFF2 records, written cell by cell: labels,
// whole numbers, floating-point numbers, logical values, notes, row heights
// and column widths, with optional number formats and cell styles. The file
// is written under a temporary name and put in place by close().
#pragma once

#include <cstdint>
#include <filesystem>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "output/output_file.h"

namespace zx::output {

struct CellStyle {
    bool borders = false;
    bool shaded = false;
    int font = 0;     // 0..3
    int align = 1;    // horizontal alignment
    int format = 0;   // index of a FORMAT record
};

class XlsWriter {
public:
    static constexpr int kMaxRows = 16384;
    static constexpr int kMaxColumns = 256;

    // Creates the file and writes the opening records (with the FORMAT
    // records when pictures are given). Null, with the reason, when it
    // cannot be created.
    static std::unique_ptr<XlsWriter> create(const std::filesystem::path& file, const std::vector<std::string>& pictures,
                                             std::string& error);

    // The three style bytes and the position bytes of a cell.
    static std::string styleBytes(const CellStyle& style);
    static std::string positionBytes(int row, int column);
    // Rows 1..16384 and columns 1..256; a Spanish reason otherwise.
    static bool validCell(int row, int column, std::string& error);
    // A whole number from 0 to 65535 (an INTEGER record).
    static bool isInteger(double v);

    // Cells: row and column from 1 (checked by the caller with validCell).
    void integer(int row, int column, const CellStyle& style, std::uint16_t value);
    void number(int row, int column, const CellStyle& style, double value);
    void label(int row, int column, const CellStyle& style, std::string_view text);  // cut at 255 bytes
    void boolean(int row, int column, const CellStyle& style, bool value);
    void note(int row, int column, std::string_view text);
    void height(int row, double points);
    void width(int first, int last, double characters);
    void raw(std::string_view bytes) { out_.put(bytes); }

    bool failed() const noexcept { return out_.failed(); }
    const std::string& error() const noexcept { return out_.error(); }
    // Writes the closing records and puts the file in place. False (and no
    // file) when anything could not be written.
    bool close();

private:
    XlsWriter() = default;
    void record(std::uint16_t id, std::string_view data);

    OutputFile out_;
};

}  // namespace zx::output
