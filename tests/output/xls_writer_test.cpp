/*
 * Writes small spreadsheets, through the TXls script class and directly through XlsWriter, and
 * checks them from two sides. The bytes are split into records and compared with exact values, and
 * separate programs read the same file back to show that others understand it. The file has to be
 * closed before either check. Scripts count rows and columns from one, while the stored records
 * and the reader's output count from zero.
 */
#include <gtest/gtest.h>

#include "output/output_library.h"
#include "output/xls_writer.h"
#include "pdf_test_support.h"
#include "platform/codec.h"
#include "xbase/array.h"
#include "xbase/date.h"
#include "xbase/error.h"
#include "xbase/rdd/table_runtime.h"
#include "xbase/vm.h"

namespace zx::output {
namespace {

namespace fs = std::filesystem;
using namespace zx::platform::literals;
using xbase::Value;

class TXlsTest : public ::testing::Test {
protected:
    TXlsTest() { registerOutputClasses(vm.registry()); }
    Value run(const std::string& expression) { return vm.evalMacro(platform::utf8ToCp1252(expression)); }
    // Runs the reading script in a separate process. It prints one line per cell with row, column,
    // type, value and picture, parted by tabs.
    std::string readBack(const fs::path& file) {
        const auto r = test::tool({"/usr/bin/python3", std::string(ZX_TEST_DATA_DIR) + "/read_xls.py", file.string()});
        EXPECT_EQ(r.exitCode, 0) << r.out;
        return r.out;
    }
    // The records of a file: {id, data}.
    static std::vector<std::pair<int, std::string>> records(const std::string& bytes) {
        std::vector<std::pair<int, std::string>> out;
        // Each record is a two-byte id, a two-byte length and the data, low byte first. The
        // opening bytes 09 00 04 00 give id 9 and length 4, so the next record starts at offset 8.
        // The loop stops when fewer than four bytes are left for a header.
        for (std::size_t p = 0; p + 4 <= bytes.size();) {
            const int id = static_cast<unsigned char>(bytes[p]) | (static_cast<unsigned char>(bytes[p + 1]) << 8);
            const std::size_t len = static_cast<unsigned char>(bytes[p + 2]) | (static_cast<unsigned char>(bytes[p + 3]) << 8);
            out.emplace_back(id, bytes.substr(p + 4, len));
            p += 4 + len;
        }
        return out;
    }
    xbase::Vm vm;
    // Built on the VM, so it is declared after it and destroyed before it.
    xbase::TableRuntime tables{vm};
    // Becomes the working folder, which is why the scripts can use bare file names.
    test_support::WorkFolder dir{"txls"};
};

TEST_F(TXlsTest, CellsAreReadBackByASpreadsheetReader) {
    const Value x = run("TXls():New('hoja.xls', {'0.00', 'dd/mm/yyyy'})");
    ASSERT_TRUE(x.isObject());
    // 65535 is the largest value that fits the two-byte integer record. 70000 and -1 do not fit
    // and are stored as floating-point numbers.
    vm.send(x, "Say", {Value(1), Value(1), Value(65535)});
    vm.send(x, "Say", {Value(1), Value(2), Value(70000)});
    vm.send(x, "Say", {Value(1), Value(3), Value(-1)});
    // The eighth argument picks a picture from the list given to New(), counting from one: here
    // "0.00".
    vm.send(x, "Say", {Value(1), Value(4), Value(2.5), Value(), Value(), Value(), Value(), Value(1)});
    vm.send(x, "Say", {Value(2), Value(1), Value::date(xbase::julianFromYmd(2026, 12, 17))});
    vm.send(x, "Say", {Value(2), Value(2), Value(true)});
    vm.send(x, "Say", {Value(2), Value(3), Value(false)});
    vm.send(x, "Say", {Value(3), Value(1), Value("Año"_w)});
    vm.send(x, "Say", {Value(3), Value(2), Value(std::string(300, 'x'))});
    vm.send(x, "Say", {Value(3), Value(3), Value("con fuente"), Value(true), Value(true), Value(2), Value(2)});
    vm.send(x, "Notes", {Value(4), Value(1), Value("Nota de prueba")});
    vm.send(x, "Width", {Value(3), Value(10)});
    vm.send(x, "Height", {Value(4), Value(30)});
    // Row 16384 and column 256 are the last ones allowed. Going past them raises an error but
    // leaves the file usable, as the later End() shows.
    EXPECT_THROW(vm.send(x, "Say", {Value(16385), Value(1), Value("fuera")}), xbase::ErrorSignal);
    EXPECT_THROW(vm.send(x, "Say", {Value(1), Value(257), Value("fuera")}), xbase::ErrorSignal);
    EXPECT_TRUE(vm.send(x, "End").logical());
    // The handle is cleared once the file is closed.
    EXPECT_EQ(vm.send(x, "hFile").num(), 0);

    const std::string bytes = test::slurp(dir / "hoja.xls");
    const auto recs = records(bytes);
    ASSERT_GE(recs.size(), 6u);
    EXPECT_EQ(bytes.substr(0, 8), std::string("\x09\x00\x04\x00\x05\x00\x10\x00", 8));
    EXPECT_EQ(recs[1], (std::pair<int, std::string>{0x42, std::string("\xE4\x04", 2)}));  // CODEPAGE 1252
    const auto has = [&](int id, const std::string& data) {
        return std::find(recs.begin(), recs.end(), std::pair<int, std::string>{id, data}) != recs.end();
    };
    EXPECT_TRUE(has(0x02, std::string("\x00\x00\x00\x00" "\x00\x00\x01" "\xFF\xFF", 9)));       // 65535: INTEGER
    // Column 3 is stored as 2, given twice as the first and last column of the range. B8 0A is
    // 0x0AB8, or 2744.
    EXPECT_TRUE(has(0x24, std::string("\x02\x02\xB8\x0A", 4)));                                // width 2744
    // Row 3 and column 3 are stored as 2 and 2, followed by three style bytes, the length 0A for
    // ten characters, and the text.
    EXPECT_TRUE(has(0x04, std::string("\x02\x00\x02\x00" "\x00\x80\xFA" "\x0A" "con fuente", 18)));  // font 2, borders, shade
    EXPECT_TRUE(has(0x1E, std::string("\x04" "0.00", 5)));
    // The file ends with a record that has an id but no data.
    EXPECT_EQ(bytes.substr(bytes.size() - 4), std::string("\x0A\x00\x00\x00", 4));

    const std::string cells = readBack(dir / "hoja.xls");
    const char* expected[] = {
        "0\t0\t2\t65535.0\t",
        "0\t1\t2\t70000.0\t",
        "0\t2\t2\t-1.0\t",
        "0\t3\t2\t2.5\t0.00",
        "1\t0\t1\t'17/12/2026'\t",
        "1\t1\t4\t1\t",
        "1\t2\t4\t0\t",
        "2\t0\t1\t'Año'\t",
        "note\t3\t0\t'Nota de prueba'",
    };
    for (const char* line : expected) EXPECT_NE(cells.find(line), std::string::npos) << line << "\n" << cells;
    // The length of a label is held in one byte, so 300 characters are cut to 255.
    EXPECT_NE(cells.find("2\t1\t1\t'" + std::string(255, 'x') + "'"), std::string::npos) << "label cut at 255";
}

TEST_F(TXlsTest, AFileWithoutPicturesHasNoFormatRecordsAndDumpsFillRows) {
    run("DBCREATE('clientes', {{'CODIGO', 'C', 5, 0}, {'NOMBRE', 'C', 20, 0}, {'SALDO', 'N', 10, 2}, {'ALTA', 'D', 8, 0}})");
    ASSERT_TRUE(run("DBUSEAREA(.T., 'DBFCDX', 'clientes', 'CLI', .F., .F.)").logical());
    for (const char* line : {"DBAPPEND()", "FIELDPUT(1, 'C001')", "FIELDPUT(2, 'Peña')", "FIELDPUT(3, 12.5)",
                             "FIELDPUT(4, STOD('20261217'))", "DBAPPEND()", "FIELDPUT(1, 'C002')", "FIELDPUT(2, 'Ruiz')",
                             "FIELDPUT(3, 3)", "FIELDPUT(4, STOD('20260101'))"})
        run(line);
    const Value x = run("TXls():New('lista.xls')");
    ASSERT_TRUE(x.isObject());
    // The last argument is the number of rows to skip and the result is the last row used: 0 +
    // title + headings + 2 records = 4. The array below starts after 6 and so ends at 10. The
    // table stands on its second record at this point, yet both are written.
    EXPECT_EQ(vm.send(x, "WBrowse", {Value("Clientes"), Value(true), Value(0)}).num(), 4);
    // An empty file name gives NIL, whose type letter is U.
    EXPECT_EQ(run("TXls():New('')").typeLetter(), 'U');
    const Value rows = run("{{'a', 1, .T.}, {'bb', 2.25, .F.}}");
    const Value header = run("{'Texto', 'Número', 'Sí'}");
    EXPECT_EQ(vm.send(x, "_ARRAY", {rows, header, Value("Tabla"), Value(true), Value(6)}).num(), 10);
    EXPECT_TRUE(vm.send(x, "End").logical());
    const auto recs = records(test::slurp(dir / "lista.xls"));
    // No pictures were given to New(), so none of these records may appear; 0x1E is the one that
    // carried "0.00" in the test above.
    for (const auto& [id, data] : recs) {
        EXPECT_NE(id, 0x40);
        EXPECT_NE(id, 0x1F);
        EXPECT_NE(id, 0x1E);
    }
    const std::string cells = readBack(dir / "lista.xls");
    // The quote after "Peña " is left open on purpose, because the field is written with the
    // blanks that fill its 20 characters.
    const char* expected[] = {
        "0\t0\t1\t'Clientes'", "1\t0\t1\t'CODIGO'", "1\t3\t1\t'ALTA'", "2\t1\t1\t'Peña ", "2\t2\t2\t12.5",
        "3\t2\t2\t3.0", "3\t3\t1\t'01/01/2026'", "6\t0\t1\t'Tabla'", "7\t1\t1\t'Número'", "8\t2\t4\t1", "9\t1\t2\t2.25",
    };
    for (const char* line : expected) EXPECT_NE(cells.find(line), std::string::npos) << line << "\n" << cells;
}

TEST(XlsWriter, IsIntegerAndStyleBytes) {
    EXPECT_TRUE(XlsWriter::isInteger(0));
    EXPECT_TRUE(XlsWriter::isInteger(65535));
    EXPECT_FALSE(XlsWriter::isInteger(65536));
    EXPECT_FALSE(XlsWriter::isInteger(-1));
    EXPECT_FALSE(XlsWriter::isInteger(2.5));
    // The font sits in the top two bits of the second byte and the picture in the bits below. Font
    // 1 gives 0x40; font 3 with picture 2 gives 0xC0 + 2 = 0xC2.
    EXPECT_EQ(XlsWriter::styleBytes({.font = 1}), std::string("\x00\x40\x01", 3));
    EXPECT_EQ(XlsWriter::styleBytes({.font = 3, .format = 2}), std::string("\x00\xC2\x01", 3));
}

// LibreOffice, where it is installed, converts a file to CSV.
TEST(XlsWriterLibreOffice, ConvertsToCsv) {
    const char* office = nullptr;
    // The loop does not stop at the first match, so the second path wins when both exist.
    for (const char* p : {"/usr/bin/soffice", "/usr/bin/libreoffice"})
        if (fs::exists(p)) office = p;
    if (!office) GTEST_SKIP() << "LibreOffice no está instalado";
    test_support::TempFolder dir("txlslo");
    std::string error;
    auto w = XlsWriter::create(dir / "a.xls", {}, error);
    ASSERT_TRUE(w) << error;
    w->label(1, 1, {}, "Año"_w);
    w->integer(1, 2, {}, 7);
    w->number(2, 1, {}, 2.5);
    // The converter reads the file from disk, so it has to be complete by then.
    ASSERT_TRUE(w->close());
    const auto r = test::tool({office, "--headless", "--convert-to", "csv", "--outdir", dir.path().string(), (dir / "a.xls").string()});
    ASSERT_EQ(r.exitCode, 0) << r.out;
    const std::string csv = test::slurp(dir / "a.csv");
    EXPECT_NE(csv.find("7"), std::string::npos) << csv;
    EXPECT_NE(csv.find("2.5"), std::string::npos) << csv;
}

}  // namespace
}  // namespace zx::output
