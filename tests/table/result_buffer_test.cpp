// The cursor's engine without a server: typed columns, field lookup, the
// row pointer, row edits, the in-memory seek and the grid's source.
#include <gtest/gtest.h>

#include <cstring>

#include "support/value_show.h"
#include "table/result_buffer.h"
#include "table/table_cursor.h"

namespace zx::table {
namespace {

using test_support::show;
using xbase::Value;

// These tests feed a ResultBuffer the texts a server would send and read them back as typed
// values, then put a TableCursor on such buffers to check its pointer and its seek. A row has to
// exist, through appendBlankRow or growRows, before putText writes its cells. The buffer keeps the
// columns' types and widths and applies them to whatever is stored, while the cursor adds a
// position counted from 1. This function builds the small buffer shared by the cell, edit and
// pointer tests.
ResultBuffer sample() {
    ResultBuffer b({{"cli_codigo", 'C', 6, 0}, {"CLI_SALDO", 'N', 10, 2}, {"CLI_ALTA", 'D', 8, 0},
                    {"CLI_ACTIVO", 'L', 1, 0}, {"CLI_NOTA", 'M', 10, 0}, {"CLI_NUM", 'N', 5, 0}});
    // Chosen for the edges: a text longer than its column, NULL in four of the types, and a zero
    // date.
    const struct {
        const char *code, *saldo, *alta, *activo, *nota, *num;
    } rows[] = {
        {"A1", "10.50", "2024-01-31", "1", "primera", "1"},
        {"B22", "-3", nullptr, "0", nullptr, "22"},
        {"C333333333", "0", "0000-00-00", nullptr, "x", "333"},
    };
    for (const auto& r : rows) {
        const std::size_t i = b.appendBlankRow();
        const char* cells[] = {r.code, r.saldo, r.alta, r.activo, r.nota, r.num};
        // A null pointer with length 0 stands for SQL NULL, which is not the same input as an
        // empty text.
        for (std::size_t f = 0; f < 6; ++f) b.putText(i, f, cells[f], cells[f] ? std::strlen(cells[f]) : 0);
    }
    return b;
}

TEST(ResultBuffer, CellsComeBackTypedPaddedAndCut) {
    const ResultBuffer b = sample();
    EXPECT_EQ(b.rowCount(), 3u);
    // The name was given in lower case; the buffer holds it in upper case.
    EXPECT_EQ(b.fields()[0].name, "CLI_CODIGO");
    // Lookup ignores case and surrounding blanks, and answers -1 for a name it does not have.
    EXPECT_EQ(b.fieldIndex(" cli_saldo "), 1);
    EXPECT_EQ(b.fieldIndex("NADA"), -1);
    // The ten characters of C333333333 are cut to the width of 6. NULL and 0000-00-00 both read as
    // the empty date, a NULL logical as false and a NULL memo as an empty text, and memos are not
    // padded.
    const struct {
        std::size_t row, field;
        const char* shown;
    } cases[] = {
        {0, 0, "C:A1    "}, {2, 0, "C:C33333"}, {0, 1, "N:10.50"}, {1, 1, "N:-3.00"}, {0, 2, "D:20240131"},
        {1, 2, "D:        "},        {2, 2, "D:        "},        {0, 3, "L:.T."},   {1, 3, "L:.F."},   {2, 3, "L:.F."},
        {0, 4, "C:primera"}, {1, 4, "C:"},        {2, 5, "N:333"},
    };
    for (const auto& c : cases) EXPECT_EQ(show(b.cell(c.row, c.field)), c.shown) << c.row << "," << c.field;
    EXPECT_EQ(show(b.emptyValue(0)), "C:      ");
    // A row past the end answers nil instead of failing.
    EXPECT_EQ(show(b.cell(9, 0)), "U");
}

TEST(ResultBuffer, RowEditsKeepTheFieldsTypes) {
    ResultBuffer b = sample();
    b.setCell(1, 0, Value("ZZZZZZZZZ"));
    // A value that does not fit the field's type does not change that type: this text becomes 0.00
    // in the N column.
    b.setCell(1, 1, Value("no es numero"));
    b.setCell(1, 3, Value(true));
    EXPECT_EQ(show(b.cell(1, 0)), "C:ZZZZZZ");
    EXPECT_EQ(show(b.cell(1, 1)), "N:0.00");
    EXPECT_EQ(show(b.cell(1, 3)), "L:.T.");
    // Two values for six fields: the remaining cells get the empty value of their type.
    const std::size_t added = b.appendRow(std::vector<Value>{Value("N1"), Value(2.5)});
    EXPECT_EQ(show(b.cell(added, 0)), "C:N1    ");
    EXPECT_EQ(show(b.cell(added, 1)), "N:2.50");
    EXPECT_EQ(show(b.cell(added, 3)), "L:.F.");
    b.deleteRow(0);
    // Four rows less one. The edited second row is now the first.
    EXPECT_EQ(b.rowCount(), 3u);
    EXPECT_EQ(show(b.cell(0, 0)), "C:ZZZZZZ");
    b.permute({2, 1, 0});
    EXPECT_EQ(show(b.cell(0, 0)), "C:N1    ");
}

// Rows over several blocks: filled, appended from blocks read elsewhere
// (whole blocks and rows that start inside one), a row deleted at a
// block's edge and the rows reordered; every row keeps its cells, and a
// row costs what its columns' widths say.
TEST(ResultBuffer, RowsOverSeveralBlocksKeepTheirCells) {
    const std::vector<FieldInfo> fields = {
        {"COD", 'C', 8, 0}, {"NUM", 'N', 9, 0}, {"SALDO", 'N', 10, 2}, {"ALTA", 'D', 8, 0}, {"OK", 'L', 1, 0}};
    constexpr std::size_t kBlock = ResultBuffer::kBlockRows;
    // Appends count rows whose texts derive from their number, so a row read later tells where it
    // came from: number 7 gives COD 7, NUM 7, SALDO 7.25 and OK 0.
    const auto fill = [&](ResultBuffer& b, std::size_t from, std::size_t count) {
        // Taken before growRows, since the new rows start where the loaded ones ended.
        const std::size_t at = b.loadedRows();
        b.growRows(count);
        for (std::size_t i = 0; i < count; ++i) {
            const std::string n = std::to_string(from + i);
            const std::string saldo = n + ".25";
            const char* ok = (from + i) % 2 == 0 ? "1" : "0";
            b.putText(at + i, 0, n.data(), n.size());
            b.putText(at + i, 1, n.data(), n.size());
            b.putText(at + i, 2, saldo.data(), saldo.size());
            b.putText(at + i, 3, "2024-02-29", 10);
            b.putText(at + i, 4, ok, 1);
        }
    };
    // NUM holds the number a row was filled with, so it identifies the row after deletions and
    // reordering.
    const auto number = [](const ResultBuffer& b, std::size_t r) { return b.cell(r, 1).int64(); };
    // Two full blocks and a third that is partly filled.
    const std::size_t total = 2 * kBlock + 300;
    // One buffer filled at once; others from blocks as a reading hands them over.
    ResultBuffer whole(fields);
    fill(whole, 0, total);
    struct Case {
        const char* name;
        std::vector<std::size_t> pieces;  // rows per block handed over
    };
    // Each list adds up to total. In the last one the second piece starts at row 100 and so
    // crosses the edge of the first block.
    const Case cases[] = {
        {"whole blocks", {kBlock, kBlock, 300}},
        {"first rows, then to the block's end", {100, kBlock - 100, kBlock, 300}},
        {"blocks starting inside blocks", {100, kBlock, kBlock, 200}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        ResultBuffer b(fields);
        std::size_t from = 0;
        for (std::size_t n : c.pieces) {
            ResultBuffer piece(fields);
            fill(piece, from, n);
            // The piece is given up to the buffer, which is why each turn builds a new one.
            b.appendRows(std::move(piece));
            from += n;
        }
        ASSERT_EQ(b.rowCount(), total);
        // Rows 99 and 100 lie on either side of the first seam in two of the cases; kBlock - 1 and
        // kBlock lie on either side of a block's edge.
        for (std::size_t r : {std::size_t{0}, std::size_t{99}, std::size_t{100}, kBlock - 1, kBlock, total - 1}) {
            std::vector<std::string> got, expected;
            for (const Value& v : b.row(r)) got.push_back(show(v));
            for (const Value& v : whole.row(r)) expected.push_back(show(v));
            EXPECT_EQ(got, expected) << r;
            // Checks against the row's own number as well, so a fault shared by both buffers would
            // still show.
            EXPECT_EQ(number(b, r), static_cast<std::int64_t>(r));
        }
    }
    EXPECT_EQ(show(whole.cell(kBlock, 0)), "C:" + std::to_string(kBlock) + "    ");
    EXPECT_EQ(show(whole.cell(kBlock, 3)), "D:20240229");
    EXPECT_EQ(show(whole.cell(kBlock, 4)), "L:.T.");

    // A row deleted at a block's edge: the rows after it move up one.
    whole.deleteRow(kBlock - 1);
    EXPECT_EQ(whole.rowCount(), total - 1);
    // The row before the deleted one stays put, the next row's number moves into the gap, and the
    // last row is now at total - 2.
    EXPECT_EQ(number(whole, kBlock - 2), static_cast<std::int64_t>(kBlock - 2));
    EXPECT_EQ(number(whole, kBlock - 1), static_cast<std::int64_t>(kBlock));
    EXPECT_EQ(number(whole, total - 2), static_cast<std::int64_t>(total - 1));
    // Reordered: the last first.
    std::vector<std::size_t> order(whole.rowCount());
    // The size is total - 1 after the deletion, so position 0 takes index total - 2, the row
    // numbered total - 1.
    for (std::size_t i = 0; i < order.size(); ++i) order[i] = order.size() - 1 - i;
    whole.permute(order);
    EXPECT_EQ(number(whole, 0), static_cast<std::int64_t>(total - 1));
    EXPECT_EQ(show(whole.cell(0, 2)), "N:" + std::to_string(total - 1) + ".25");
    // A row costs its widths, 8 + 8 + 8 + 4 + 1 bytes: the rows take their
    // blocks and nothing more.
    const std::size_t blocks = (whole.rowCount() + kBlock - 1) / kBlock;
    // The division above rounds up: 2 * kBlock + 299 rows take three blocks. The 1024 bytes are an
    // allowance beyond the blocks, and the check comes after permute so that storage left over
    // from reordering would count.
    EXPECT_LE(whole.bytesUsed(), 29 * kBlock * blocks + 1024);
}

TEST(TableCursor, PointerMovesAsTheCursorDoes) {
    TableCursor c(sample());
    EXPECT_EQ(c.recno(), 1);
    // Five steps from row 1 stop at 4, one past the last of the three rows.
    c.skip(5);
    EXPECT_TRUE(c.eof());
    EXPECT_EQ(c.recno(), 4);
    EXPECT_EQ(show(c.value("CLI_CODIGO")), "C:      ");  // off the rows: empty values
    // One step back from past the end lands on row 2, not 3: the step is counted from the last
    // row.
    c.skip(-1);
    EXPECT_EQ(c.recno(), 2);
    c.skip(-5);
    EXPECT_TRUE(c.bof());
    c.goBottom();
    EXPECT_EQ(show(c.value("cli_num")), "N:333");

    // With no rows the position is 0 and the cursor is at the end from the start, yet its fields
    // still answer blanks of their width.
    TableCursor empty(ResultBuffer({{"X", 'C', 3, 0}}));
    EXPECT_EQ(empty.recno(), 0);
    EXPECT_TRUE(empty.eof());
    EXPECT_EQ(show(empty.value(0)), "C:   ");
}

TEST(TableCursor, SeekBinFindsExactThenShorterThenPrefix) {
    ResultBuffer b({{"NOMBRE", 'C', 12, 0}, {"NUM", 'N', 5, 0}});
    int n = 1;
    // The names are in ascending order, and so are the numbers 10 to 50 beside them, so the same
    // rows serve a seek on either column.
    for (const char* name : {"ANA", "BEATRIZ", "CARLOS", "CARMEN", "PEDRO"}) {
        const std::size_t r = b.appendBlankRow();
        b.putText(r, 0, name, std::strlen(name));
        b.putText(r, 1, std::to_string(n * 10).c_str(), std::to_string(n * 10).size());
        ++n;
    }
    // PEDROS has no equal and is found once shortened to PEDRO. CARL is a prefix of CARLOS in row
    // 3 and not of CARMEN in row 4. A failed seek leaves the pointer in different places: unmoved
    // for a text or an unknown field, the top for a number, the bottom for a type mismatch.
    const struct {
        Value sought;
        const char* field;
        TableCursor::Seek outcome;
        std::int64_t recno;
    } cases[] = {
        {Value("CARMEN"), "NOMBRE", TableCursor::Seek::Found, 4},   // exact
        {Value("PEDROS"), "NOMBRE", TableCursor::Seek::Found, 5},   // first pass, shortened
        {Value("CARL"), "NOMBRE", TableCursor::Seek::Found, 3},     // second pass: a prefix
        {Value("ZORRO"), "NOMBRE", TableCursor::Seek::NotFound, 2}, // stays where it was
        {Value(30), "NUM", TableCursor::Seek::Found, 3},
        {Value(35), "NUM", TableCursor::Seek::NotFound, 1},         // a number not found: the top
        {Value(30), "NOMBRE", TableCursor::Seek::TypeMismatch, 5},  // the bottom
        {Value("A"), "NADA", TableCursor::Seek::NoSuchField, 2},
    };
    for (const auto& c : cases) {
        TableCursor cur(b);
        // Starting on row 2 tells a pointer that stayed from one sent to the top, 1, or to the
        // bottom, 5.
        cur.goTo(2);
        EXPECT_EQ(cur.seekBin(c.sought, c.field), c.outcome) << show(c.sought);
        EXPECT_EQ(cur.recno(), c.recno) << show(c.sought);
    }
}

}  // namespace
}  // namespace zx::table
