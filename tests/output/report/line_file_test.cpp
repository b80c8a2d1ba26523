// TTxtFile: moving over the lines of CR LF and LF files, editing lines,
// and the keys of INI-like sections.
#include "platform/text_file.h"
#include "report_fixture.h"

namespace zx::output::test {
namespace {

using test_support::slurp;

// Writes a small text file, opens it as the script object oTxt, drives it with macros and checks
// either the object's position or the bytes on disk. The helpers line() and num() read oTxt, so
// open() or a direct New must come first. Edits are expected in the file at once, because it is
// read back while oTxt is still in use. They also move the current line, so the steps of an
// editing test build on each other and cannot be reordered.
class LineFileTest : public ReportTest {
protected:
    std::string open(std::string_view content) {
        const std::string file = folder.write("texto.ini", content).string();
        run("oTxt := TTxtFile():New('" + file + "')");
        return file;
    }
    std::string line() { return std::string(run("oTxt:cLine").text()); }
    long long num(std::string_view expr) { return run(expr).int64(); }
};

TEST_F(LineFileTest, NavigatesCrLfAndLfFiles) {
    // The third content mixes both line ends and has none after the last line. All three must
    // count 3 lines, so a closing line end does not add an empty fourth.
    for (std::string_view content : {"uno\r\ndos\r\ntres\r\n", "uno\ndos\ntres\n", "uno\ndos\r\ntres"}) {
        open(content);
        EXPECT_EQ(num("oTxt:RecCount()"), 3) << content;
        EXPECT_EQ(line(), "uno");
        EXPECT_EQ(num("oTxt:RecNo()"), 1);
        EXPECT_TRUE(run("oTxt:Advance()").logical());
        EXPECT_EQ(line(), "dos");
        EXPECT_TRUE(run("oTxt:Skip(1)").logical());
        EXPECT_EQ(line(), "tres");
        EXPECT_FALSE(run("oTxt:Advance()").logical());
        EXPECT_TRUE(run("oTxt:eof()").logical());
        EXPECT_EQ(line(), "tres");
        EXPECT_TRUE(run("oTxt:Rewind()").logical());
        EXPECT_EQ(line(), "dos");
        EXPECT_EQ(num("oTxt:Skipper(-5)"), -1);
        EXPECT_EQ(line(), "uno");
        EXPECT_FALSE(run("oTxt:Rewind()").logical());
        EXPECT_TRUE(run("oTxt:bof()").logical());
        run("oTxt:GoBottom()");
        EXPECT_EQ(line(), "tres");
        EXPECT_EQ(num("oTxt:nLine"), 3);
        run("oTxt:GoTo(2)");
        EXPECT_EQ(line(), "dos");
        EXPECT_EQ(std::string(run("oTxt:ReadLn()").text()), "dos");
        run("oTxt:GoTop()");
        EXPECT_EQ(line(), "uno");
        EXPECT_EQ(num("oTxt:Skipper(10)"), 2);
    }
}

TEST_F(LineFileTest, MissingFileLeavesANegativeHandle) {
    run("oTxt := TTxtFile():New('" + (folder / "no-existe.txt").string() + "')");
    // A failed open still gives a usable object: it has no lines, and moving returns false.
    EXPECT_EQ(num("oTxt:hFile"), -1);
    EXPECT_EQ(num("oTxt:RecCount()"), 0);
    EXPECT_FALSE(run("oTxt:Advance()").logical());
}

TEST_F(LineFileTest, EditsLines) {
    const std::string file = open("uno\r\ndos\r\ntres");
    run("oTxt:GoTo(2)");
    run("oTxt:InsLine('uno y medio')");
    EXPECT_EQ(slurp(file), "uno\r\nuno y medio\r\ndos\r\ntres");
    EXPECT_EQ(num("oTxt:RecCount()"), 4);
    EXPECT_EQ(line(), "uno y medio");

    run("oTxt:GoTo(3)");
    // Only the text is replaced; the line end after it stays.
    run("oTxt:RepLine('DOS')");
    EXPECT_EQ(slurp(file), "uno\r\nuno y medio\r\nDOS\r\ntres");
    EXPECT_EQ(line(), "DOS");

    run("oTxt:DelLine()");  // "DOS" with the line end before it
    EXPECT_EQ(slurp(file), "uno\r\nuno y medio\r\ntres");
    EXPECT_EQ(num("oTxt:nLine"), 2);
    EXPECT_EQ(num("oTxt:RecCount()"), 3);

    run("oTxt:GoTop()");
    run("oTxt:DelLine()");  // the first line with the line end after it
    EXPECT_EQ(slurp(file), "uno y medio\r\ntres");
    EXPECT_EQ(line(), "uno y medio");

    // The last line has no line end, so Add writes one before the new text and none after it.
    run("oTxt:Add('cuatro')");
    EXPECT_EQ(slurp(file), "uno y medio\r\ntres\r\ncuatro");
    EXPECT_EQ(line(), "cuatro");
    EXPECT_EQ(num("oTxt:RecCount()"), 3);

    const std::string empty = folder.write("vacio.txt", "").string();
    run("oTxt := TTxtFile():New('" + empty + "')");
    // An empty file has no earlier line to separate from, so no line end is written.
    run("oTxt:Add('primera')");
    EXPECT_EQ(slurp(empty), "primera");
}

TEST_F(LineFileTest, GetValueStaysInItsSection) {
    open("[General]\r\nEmpresa = Zentrix S.L.\r\nNivel=3\r\nActivo=.T.\r\nAlta=15/03/2024\r\nSinIgual\r\n"
         "[Otra]\r\nColor=rojo\r\n");
    // Must come before the cases: the Alta value 15/03/2024 is read as a date in this format.
    run("SET(4, 'dd/mm/yyyy')");  // SET DATE FORMAT
    // The third argument of GetValue is the fallback and also sets the type of the result: the
    // same "3" comes back as the number 3 with a default of 0, but as .F. with a default of .F.
    // The fallback is used when the key is not in the section; a key line without "=" gives empty
    // text instead.
    struct Case {
        std::string_view expr;
        std::string_view shown;
    } cases[] = {
        {"oTxt:GetValue('General', 'Empresa')", "C:Zentrix S.L."},
        {"oTxt:GetValue('General', 'Nivel', 0)", "N:3"},
        {"oTxt:GetValue('General', 'Activo', .F.)", "L:.T."},
        {"oTxt:GetValue('General', 'Nivel', .F.)", "L:.F."},
        {"DTOS(oTxt:GetValue('General', 'Alta', CTOD('')))", "C:20240315"},
        {"oTxt:GetValue('General', 'SinIgual', 'x')", "C:"},        // a key line without "="
        {"oTxt:GetValue('General', 'Color', 'ninguno')", "C:ninguno"},  // the next section's key
        {"oTxt:GetValue('Otra', 'Color')", "C:rojo"},
        {"oTxt:GetValue('Falta', 'Color', 'd')", "C:d"},
        {"oTxt:GetValue('General', 'Niv', 7)", "N:7"},  // a longer key is another key
    };
    for (const Case& c : cases) {
        const Value v = run(c.expr);
        // The type letter in front keeps "C:3" and "N:3" apart. Dates have no branch here, which
        // is why the Alta case goes through DTOS and arrives as text.
        const std::string shown = std::string(1, v.typeLetter()) + ":" +
                                  (v.isText() ? std::string(v.text())
                                   : v.isLogical() ? std::string(v.logical() ? ".T." : ".F.")
                                                   : std::to_string(v.int64()));
        EXPECT_EQ(shown, c.shown) << c.expr;
    }
}

TEST_F(LineFileTest, SetValueReplacesInsertsOrAppendsTheKey) {
    const std::string file = open("[General]\r\nNivel=3\r\n[Otra]\r\nColor=rojo");
    // The number is written as plain text without padding, and the lines around it stay as they
    // were.
    run("oTxt:SetValue('General', 'Nivel', 4)");
    EXPECT_EQ(slurp(file), "[General]\r\nNivel=4\r\n[Otra]\r\nColor=rojo");
    run("oTxt:SetValue('General', 'Activo', .T.)");  // before the next section
    EXPECT_EQ(slurp(file), "[General]\r\nNivel=4\r\nActivo=.T.\r\n[Otra]\r\nColor=rojo");
    // Otra is the last section and its last line has no line end, so one is added before the new
    // key.
    run("oTxt:SetValue('Otra', 'Forma', 'oval')");  // at the end of the file
    EXPECT_EQ(slurp(file), "[General]\r\nNivel=4\r\nActivo=.T.\r\n[Otra]\r\nColor=rojo\r\nForma=oval");
    run("oTxt:SetValue('Nueva', 'Clave', 'valor')");  // three lines: empty, section, key
    EXPECT_EQ(slurp(file),
              "[General]\r\nNivel=4\r\nActivo=.T.\r\n[Otra]\r\nColor=rojo\r\nForma=oval\r\n\r\n[Nueva]\r\nClave=valor");
    // Reading through the same object shows that it finds the lines it has just added without
    // being reopened.
    EXPECT_EQ(std::string(run("oTxt:GetValue('Nueva', 'Clave')").text()), "valor");
}

}  // namespace
}  // namespace zx::output::test
