// Files, the component package, the text scrambler, folder listings and
// services as scripts call them.
#include <signal.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cctype>

#include <cstdlib>
#include <optional>

#include "common/component_package.h"
#include "common/printer_list.h"
#include "common/user_registry.h"
#include "common/standard_files.h"
#include "messages_test_support.h"
#include "platform/process.h"
#include "platform/service_control.h"
#include "script/script_engine.h"
#include "support/value_show.h"
#include "xbase/io/zlib_codec.h"
#include "xbase/rdd/table_runtime.h"

namespace zx::common::testing {
namespace {

using test_support::Case;

// Gives each test a script machine working in a scratch folder, plus helpers that write package
// files and print results. The package is reached through a free function and outlives the
// fixture, so it is closed before and after each test; otherwise entries cached by one test could
// answer the lookups of the next.
class FilesTest : public MessagesTest {
protected:
    void SetUp() override {
        MessagesTest::SetUp();
        // Several expressions gather their result in c from inside a code block, and each of them
        // empties it first.
        publicVar("c", "''");
        processPackage().close();
    }
    void TearDown() override {
        // Closed before the base class takes down what it set up, the reverse of the order in
        // SetUp.
        processPackage().close();
        MessagesTest::TearDown();
    }
    std::string shown(std::string_view expression) { return test_support::evalShown(vm, expression); }
    template <std::size_t N>
    void expectCases(const Case (&cases)[N]) {
        test_support::expectTable(vm, cases);
    }
    // The package folder with one type of entries.
    void package(std::string_view extension, const std::vector<std::pair<std::string, std::string>>& entries) {
        fs::create_directories(folder / "ZXSTD");
        writePackageType(folder / "ZXSTD", extension, entries);
    }
    // Records the download requests made through the hook runner.
    std::vector<std::string> downloads;
    // The runner captures this and fills downloads, so downloads is declared first: members are
    // destroyed in reverse order, and the list is still there when the runner goes. It answers
    // true with an empty value, so nothing is fetched. A test that needs answers from a program
    // installs its own runner inside the test.
    ScopedHookRunner hooks_{[this](xbase::Vm&, std::string_view program, std::span<const Value> args) {
        std::string call(program);
        for (const Value& a : args) call += " " + test_support::show(a);
        downloads.push_back(call);
        return HookResult{true, Value()};
    }};
};

// Follows one lookup through its sources: a plain file first, then the cached entry, then the
// package on disk. The names differ in case on purpose, since 'alfa.kws' and 'ALFA.KWS' must reach
// the same entry.
TEST_F(FilesTest, PackageEntriesAreReadOnceAndPlainFilesWin) {
    const std::string big(200'000, 'x');
    package("KWS", {{"alfa", "texto de alfa"}, {"VACIO", ""}, {"GRANDE", big}});
    setZx("lZxStd", Value(true));

    // Reads are measured against this starting count, so whatever was read earlier does not
    // matter.
    const std::uint64_t before = processPackage().diskReads();
    EXPECT_EQ(shown("GETFILESTD('DARURAV\\alfa.kws')"), "C:texto de alfa");
    EXPECT_EQ(processPackage().diskReads(), before + 1);
    EXPECT_EQ(shown("GETFILESTD('DARURAV\\ALFA.KWS')"), "C:texto de alfa");  // from the cache
    EXPECT_EQ(processPackage().diskReads(), before + 1);
    EXPECT_EQ(shown("LEN(GETFILESTD('DARURAV\\GRANDE.KWS'))"), "N:200000");
    EXPECT_TRUE(downloads.empty());

    // An empty entry: the box names it and the missing file is asked for.
    EXPECT_EQ(shown("GETFILESTD('DARURAV\\VACIO.KWS')"), "C:");
    EXPECT_NE(boxes().find("Componente VACIO.KWS está Vacio"), std::string::npos) << boxes();
    ASSERT_EQ(downloads.size(), 1u);
    EXPECT_EQ(downloads[0], "ZXDIRAPLDOWN C:VACIO.KWS C:DARURAV\\ L:.F. L:.T.");
    EXPECT_EQ(shown("GETFILESTD('DARURAV\\VACIO.KWS', .F.)"), "C:");  // no box without the flag
    // The count is still 1 from the first request for VACIO, which shows that the call with .F.
    // added no box.
    EXPECT_EQ(boxCount(), 1u);

    // A plain file of the asked name is taken before the package.
    fs::create_directories(folder / "DARURAV");
    // ALFA is already in the cache by now, so getting the file's text back proves that the folder
    // is looked at before the cache as well as before the package.
    platform::writeFileAtomic(folder / "DARURAV" / "ALFA.KWS", "texto del archivo");
    EXPECT_EQ(shown("GETFILESTD('DARURAV\\alfa.kws')"), "C:texto del archivo");
    EXPECT_EQ(shown("ISFILESTD('DARURAV\\GRANDE.KWS')"), "L:.T.");
    EXPECT_EQ(shown("ISFILESTD('DARURAV\\VACIO.KWS', .F.)"), "L:.F.");
}

// Only LBX files are written here, so FUENTE.KWS has no package of its type, while NADA.LBX has an
// index that does not list it. Both cases must reach the script source lookup, and the one with
// .F. must do so too, hence the count of two.
TEST_F(FilesTest, EntriesMissingFromThePackage) {
    package("LBX", {{"CLIENTES", platform::utf8ToCp1252("definición")}});
    setZx("lZxStd", Value(true));
    // Not in the index: the script source lookup, then the download request.
    int lookups = 0;
    // The earlier lookup is kept and put back below. This one captures the local counter by
    // reference, so it must not stay installed after the test ends.
    ScriptSourceLookup previous = setScriptSourceLookup(
        [&](xbase::Vm&, std::string_view name, std::string_view) -> std::optional<std::string> {
            ++lookups;
            if (name == "FUENTE") return std::string("FUNCTION Main()");
            return std::nullopt;
        });
    EXPECT_EQ(shown("GETFILESTD('DARURAV\\FUENTE.KWS')"), "C:FUNCTION Main()");
    EXPECT_EQ(shown("GETFILESTD('FORMS\\NADA.LBX', .F.)"), "C:");
    EXPECT_EQ(lookups, 2);
    setScriptSourceLookup(std::move(previous));
    EXPECT_EQ(downloads.size(), 1u);  // only with the message flag

    // No package files at all: every lookup falls through.
    EXPECT_EQ(shown("GETFILESTD('FORMS\\CLIENTES.EDT', .F.)"), "C:");
    EXPECT_EQ(shown("GETFILESTD('FORMS\\CLIENTES.LBX', .F.)"), "C:definición");

    // Outside package mode the plain file is all there is.
    setZx("lZxStd", Value(false));
    // The entry is still in the package, but with lZxStd off the call does not look there. The
    // third argument of the next call turns the package on for that one request.
    EXPECT_EQ(shown("GETFILESTD('FORMS\\CLIENTES.LBX', .F.)"), "C:");
    EXPECT_EQ(shown("GETFILESTD('FORMS\\CLIENTES.LBX', .F., .T.)"), "C:definición");  // forced
    EXPECT_EQ(shown("ISFILESTD('FORMS\\CLIENTES.LBX')"), "L:.F.");
    EXPECT_NE(boxes().find("Archivo FORMS\\CLIENTES.LBX no Existe"), std::string::npos) << boxes();
}

// Tests both sides of the limit: an entry of exactly 1638400 bytes comes back whole, and one byte
// more gives an empty text and a box naming the limit. Returning the first 1638400 bytes instead
// would pass a shortened program off as a complete one.
TEST_F(FilesTest, AnEntryPastTheLimitFailsInsteadOfBeingCut) {
    const std::size_t limit = xbase::io::kScriptInflateLimit;
    package("KWS", {{"JUSTO", std::string(limit, 'a')}, {"LARGO", std::string(limit + 1, 'a')}});
    setZx("lZxStd", Value(true));
    EXPECT_EQ(shown("LEN(GETFILESTD('JUSTO.KWS'))"), "N:1638400");
    EXPECT_EQ(shown("LEN(GETFILESTD('LARGO.KWS'))"), "N:0");
    EXPECT_NE(boxes().find("LARGO"), std::string::npos) << boxes();
    EXPECT_NE(boxes().find("pasa de 1638400 bytes"), std::string::npos) << boxes();

    // Stored bytes that are not a zlib stream.
    fs::create_directories(folder / "ZXSTD");
    // The index and data files are written by hand rather than through package(), since the point
    // is to have data that does not inflate.
    platform::writeFileAtomic(folder / "ZXSTD" / "ZXEDT.EDTI", "ROTO:0:5:0");
    platform::writeFileAtomic(folder / "ZXSTD" / "ZXEDT.EDTX", "basura");
    EXPECT_EQ(shown("GETFILESTD('ROTO.EDT')"), "C:");
    EXPECT_NE(boxes().find("datos dañados"), std::string::npos) << boxes();
}

// Fixed results are needed besides the round trip, which would still pass if both directions
// changed together. Outer blanks are dropped when encoding, so '  Hola ' gives four characters,
// while decoding keeps the length: ten characters in, ten out. ENCRIPT2 gives different texts with
// and without its third argument, yet both decode without being told which was used.
TEST_F(FilesTest, ScramblerAgainstFixedVectors) {
    const Case cases[] = {
        {"ENCRIPT('', .T.)", "C:"},
        {"ENCRIPT('abc', .T.)", "C:jih"},
        {"ENCRIPT('  Hola ', .T.)", "C:hsvO"},
        {"ENCRIPT('root', .T.)", "C:{vvy"},
        {"ENCRIPT('Año', .T.)", "C:vøH"},
        {"ENCRIPT(CHR(255), .T.) == CHR(6)", "L:.T."},  // wraps round the code page
        {"ENCRIPT('jih', .F.)", "C:abc"},
        {"ENCRIPT('hsvO      ', .F.)", "C:Hola      "},  // padded to the length given
        {"ENCRIPT('vøH', .F.)", "C:Año"},
        {"ENCRIPT2('abc', .T., 3)", "C::7fed"},
        {"ENCRIPT2('abc')", "C:>8tsr"},
        {"ENCRIPT2(':7fed', .F.)", "C:abc"},
        {"ENCRIPT2('>8tsr', .F.)", "C:abc"},
    };
    expectCases(cases);
    // Every byte a text may hold reads back.
    EXPECT_EQ(shown("(c := '', AEVAL(ARRAY(223), {|x, i| c += CHR(i + 32)}), ENCRIPT(ENCRIPT(c, .T.), .F.) == c)"),
              "L:.T.");
}

// The arguments are the folder, the mask, the folders to leave out and the extensions to leave
// out. Folder names match in any case, so 'SKIP' drops base/skip. A lone '.' in the last list
// stands for files without an extension, which is why NOEXT is missing from the third result. A
// folder that does not exist gives an empty list.
TEST_F(FilesTest, FolderListingLeavesOutExcludedFoldersAndExtensions) {
    work_.file("base/A.TXT", "12345");
    work_.file("base/B.BAK");
    work_.file("base/NOEXT");
    work_.file("base/sub/C.TXT");
    work_.file("base/sub/D.DBF");
    work_.file("base/skip/E.TXT");
    // Joins folder and name of each row into one text, so that the comparison covers the order of
    // the rows as well as their content.
    auto rows = [&](std::string_view call) {
        return test_support::evalShown(
            vm, std::string("(c := '', AEVAL(") + std::string(call) + ", {|r| c += r[1] + r[2] + ' '}), c)");
    };
    EXPECT_EQ(rows("LEERDIR('base', '*.*', 'SKIP', '.BAK,.DBF')"), "C:base\\A.TXT base\\NOEXT base\\sub\\C.TXT ");
    EXPECT_EQ(rows("LEERDIR('base', '*.TXT')"), "C:base\\A.TXT base\\skip\\E.TXT base\\sub\\C.TXT ");
    EXPECT_EQ(rows("LEERDIR('base', , 'SUB,SKIP', '.')"), "C:base\\A.TXT base\\B.BAK ");
    EXPECT_EQ(shown("LEERDIR('base', 'A.TXT')[1][3]"), "N:5");
    EXPECT_EQ(shown("LEN(LEERDIR('nada'))"), "N:0");
}

// Puts a program in the place of systemctl for the life of the object.
class ScopedServiceProgram {
public:
    // setServiceProgram hands back the program it replaces, and keeping it lets the destructor
    // restore it even when a test returns early.
    explicit ScopedServiceProgram(std::vector<std::string> program)
        : previous_(platform::setServiceProgram(std::move(program))) {}
    ~ScopedServiceProgram() { platform::setServiceProgram(std::move(previous_)); }

private:
    std::vector<std::string> previous_;
};

TEST_F(FilesTest, ServiceQueryOfAUnitThatExistsAndOneThatDoesNot) {
    // systemctl itself where systemd runs; its stand-in elsewhere.
    std::optional<ScopedServiceProgram> standIn;
    if (!platform::systemdRunning()) standIn.emplace(std::vector<std::string>{ZX_FAKE_SYSTEMCTL});
    RecordProperty("service_program", standIn ? "stand-in" : "systemctl");
    EXPECT_EQ(shown("ISSERVICERUN('init.scope')"), "L:.T.");
    EXPECT_EQ(shown("ISSERVICERUN('zx-no-existe-9f3a')"), "L:.F.");
    EXPECT_EQ(shown("ISSERVICERUN('init')"), "L:.F.");  // whole names only
}

// The result of each call is whether the unit runs afterwards, not whether the request was carried
// out. So stopping init.scope gives .T., because it was refused and still runs, and stopping
// ZXPRUEBA gives .F. because it worked.
TEST_F(FilesTest, ServicesRunNothingFromTextAndStartOnlyTheAllowedUnit) {
    const fs::path units = folder / "units", calls = folder / "calls";
    platform::writeFileAtomic(units, "init.scope\n");
    ::setenv("ZX_FAKE_UNITS", units.c_str(), 1);
    ::setenv("ZX_FAKE_CALLS", calls.c_str(), 1);
    ScopedServiceProgram standIn({ZX_FAKE_SYSTEMCTL});
    // Names the one unit that may be started or stopped. It is compared without regard to case or
    // outer blanks, and reaches the program in lower case.
    setZx("cMySqlService", Value("ZXPRUEBA"));
    const Case cases[] = {
        {"ISSERVICERUN('NET START MYSQL')", "L:.F."},
        {"ISSERVICERUN('net stop x & rm -rf /')", "L:.F."},
        {"ISSERVICERUN('-x')", "L:.F."},  // never an option
        {"SERVICERUN('otro')", "L:.F."},  // not the allowed unit
        {"SERVICERUN('ZXPRUEBA ')", "L:.T."},
        {"ISSERVICERUN('zxprueba')", "L:.T."},
        {"SERVICESTOP('init.scope')", "L:.T."},  // refused: still runs
        {"SERVICESTOP('ZXPRUEBA')", "L:.F."},
        {"ISSERVICERUN('ZXPRUEBA')", "L:.F."},
    };
    expectCases(cases);
    ::unsetenv("ZX_FAKE_UNITS");
    ::unsetenv("ZX_FAKE_CALLS");
    // The log proves what was run. The first three names leave no line, so they were turned down
    // before any program started. 'otro' and init.scope leave one query each and no start or stop.
    // The start of zxprueba is a query, the start itself and a second query that supplies the
    // result; the stop has the same three steps.
    EXPECT_EQ(test_support::slurp(calls),
              "is-active -- otro\nis-active -- zxprueba\nstart -- zxprueba\nis-active -- zxprueba\n"
              "is-active -- zxprueba\nis-active -- init.scope\nis-active -- zxprueba\nstop -- zxprueba\n"
              "is-active -- zxprueba\nis-active -- zxprueba\n");
    EXPECT_NE(boxes().find("Servicio otro no puede ser controlado"), std::string::npos) << boxes();
    EXPECT_NE(boxes().find("Servicio init.scope no puede ser controlado"), std::string::npos) << boxes();
}

TEST_F(FilesTest, WholeFileWritesAndPackedSingleFiles) {
    // The old text is longer than the new one, so a write that did not replace the whole file
    // would leave a tail behind. The call uses another case, and the single file counted below
    // shows that it found MARCA.CHK instead of making a second file.
    work_.file("MARCA.CHK", "un contenido mucho más largo que el nuevo");
    EXPECT_EQ(shown("ZXWRITE('marca.chk', 'Revisado')"), "L:.T.");
    EXPECT_EQ(test_support::slurp(folder / "MARCA.CHK"), "Revisado");
    EXPECT_EQ(filesIn(folder).size(), 1u);  // no temporary file left
    EXPECT_EQ(shown("ZXWRITE('NOHAY\\X.TXT', 'a')"), "L:.F.");

    setZx("lFileX", Value(true));
    EXPECT_EQ(shown("ZXWRITEX('P.KWSX', REPLICATE('línea', 100))"), "L:.T.");
    const std::string stored = test_support::slurp(folder / "P.KWSX");
    // The file starts with its own name, six characters, and a byte of value 2, which makes seven.
    // The packed text follows.
    EXPECT_EQ(stored.substr(0, 7), "P.KWSX\x02");
    // The text is 500 characters long, so fewer than 100 bytes on disk shows that it was packed.
    EXPECT_LT(stored.size(), 100u);
    EXPECT_EQ(shown("ZXMEMOREADX('P.KWSX') == REPLICATE('línea', 100)"), "L:.T.");
    EXPECT_EQ(shown("oZx:cFileOrg"), "C:P.KWSX");
    EXPECT_EQ(shown("ISFILEKWS('P.KWSXX')"), "L:.T.");  // less its last character
    EXPECT_EQ(shown("ISFILEKWS('Q.KWSX')"), "L:.F.");

    // The name and the separator are well formed and the rest is not packed data, so the failure
    // comes from unpacking. It must end in an empty text and a box.
    work_.file("ROTO.KWSX", std::string("ROTO\x02no es zlib"));
    EXPECT_EQ(shown("ZXMEMOREADX('ROTO.KWSX')"), "C:");
    EXPECT_NE(boxes().find("Archivo ROTO.KWSX no pudo ser Leido"), std::string::npos) << boxes();
    EXPECT_EQ(shown("LEN(TXTTOARRAY('MARCA.CHK'))"), "N:1");
    EXPECT_EQ(shown("LEN(TXTTOARRAY('NADA.TXT'))"), "N:0");
}

TEST_F(FilesTest, PrintersComeThroughTheSeam) {
    // Whatever Qt finds here (often nothing) is a list of names.
    EXPECT_EQ(shown("VALTYPE(AGETPRINTERS())"), "C:A");

    // Each printer has a name, a default flag and a paper width and height in millimetres. 215.9
    // by 279.4 is Letter and 210 by 297 is A4; 80 by 200 matches no known paper, so it gives the
    // same blank triple as a printer that does not exist.
    auto previous = setPrinterSource(std::make_shared<FixedPrinters>(std::vector<PrinterInfo>{
        {"HP Oficina", false, 215.9, 279.4}, {"PDF", true, 210.0, 297.0}, {"Rollo", false, 80.0, 200.0}}));
    const Case cases[] = {
        {"AGETPRINTERS()", "{C:HP Oficina,C:PDF,C:Rollo}"},
        {"WISPRINTER()", "L:.T."},
        {"ZXGETPRINTER()", "C:PDF"},
        {"oZx:lIsPrint", "L:.T."},
        {"PRNGETPAPER()", "{C:DMPAPER_A4,N:9,C:A4}"},
        {"PRNGETPAPER('HP Oficina')", "{C:DMPAPER_LETTER,N:1,C:Letter}"},
        {"PRNGETPAPER('Rollo')", "{C:,N:0,C:}"},
        {"PRNGETPAPER('No hay')", "{C:,N:0,C:}"},
    };
    expectCases(cases);
    // With no printers left, the calls must also turn lIsPrint back off, which the rows above had
    // left on.
    setPrinterSource(std::make_shared<FixedPrinters>(std::vector<PrinterInfo>{}));
    EXPECT_EQ(shown("WISPRINTER()"), "L:.F.");
    EXPECT_EQ(shown("ZXGETPRINTER()"), "C:");
    EXPECT_EQ(shown("oZx:lIsPrint"), "L:.F.");
    // The source is shared beyond this test, so the earlier one is put back.
    setPrinterSource(previous);
}

// Plays the Windows registry calls against an ini file. Key and value names ignore case, so the
// third write replaces the first and 'Otra' is what is read. A call returns 0 when it worked and 2
// when the value is not there, as the repeated delete shows.
TEST_F(FilesTest, RegistryValuesLiveInTheUsersIniStore) {
    const fs::path store = folder / "usuario" / "registro.ini";
    setUserRegistryFile(store);
    ASSERT_TRUE(setRegistryValue("HKEY_CURRENT_USER\\Software\\Zentrix", "Empresa", platform::utf8ToCp1252("Ñandú S.A.")));
    ASSERT_TRUE(setRegistryValue("HKEY_LOCAL_MACHINE\\SOFTWARE\\Classes\\.zxk", "Content Type", "application/x-zx"));
    ASSERT_TRUE(setRegistryValue("hkey_current_user\\software\\zentrix", "empresa", "Otra"));  // same value
    // Masked with all so that just the permission bits are compared: the owner may read and write,
    // and nobody else has access.
    EXPECT_EQ((fs::status(store).permissions() & fs::perms::all), fs::perms::owner_read | fs::perms::owner_write);
    // The call fills these three through @ references, so they have to exist beforehand. nLargo
    // becomes 5 for 'Otra': four characters and the closing zero byte.
    publicVar("nTipo", "0");
    publicVar("cValor", "''");
    publicVar("nLargo", "0");
    const Case cases[] = {
        {"REGQRYVALUEEX('HKEY_CURRENT_USER\\Software\\Zentrix', 'EMPRESA', 0, @nTipo, @cValor, @nLargo)", "N:0"},
        {"cValor", "C:Otra"},
        {"nLargo", "N:5"},
        {"REGQRYVALUEEX('HKEY_CURRENT_USER\\Software\\Zentrix', 'Nada', 0, @nTipo, @cValor, @nLargo)", "N:2"},
        {"MIMEEXT('zxk')", "C:application/x-zx"},
        {"MIMEEXT('')", "C:application/octet-stream"},
        {"MIMEEXT('zzzq')", "C:application/octet-stream"},
        {"REGDELETEVALUEA('HKEY_CURRENT_USER\\Software\\Zentrix', 'Empresa')", "N:0"},
        {"REGDELETEVALUEA('HKEY_CURRENT_USER\\Software\\Zentrix', 'Empresa')", "N:2"},
    };
    expectCases(cases);
    setUserRegistryFile({});
}

// RUNMDI writes a numbered copy of a program in which the window variable carries the same number,
// then runs the copy. The number counts per program: VISTA gets %1 and %2, and OTRA starts again
// at %1. The variable defaults to oVMobCon, and the arguments after the number's place are passed
// on to the program.
TEST_F(FilesTest, MdiCopiesOfAProgramGetTheirOwnVariable) {
    setZx("cPathKws", Value("KWS\\"));
    work_.file("KWS/VISTA.KWS", "PUBLIC oVMobCon\r\noVMobCon := TVista():New()\r\n");
    // A .KWSX file holds packed text and one extra character at its end, which the reader takes
    // off before unpacking.
    work_.file("KWS/OTRA.KWSX", xbase::io::deflateZlib("oVMobCon := 2") + "x");
    work_.file("KWS/SINVAR.KWS", "nada que cambiar");
    work_.folder("TEMP");
    const Case cases[] = {
        {"RUNMDI('VISTA', , 7)", "C:corrió VISTA%1 N:7"},
        {"RUNMDI('VISTA', 'oVMobCon', 8, 'b')", "C:corrió VISTA%2 N:8 C:b"},
        {"oZx:nVarMdi", "N:2"},
        {"RUNMDI('OTRA')", "C:corrió OTRA%1"},
        {"RUNMDI('SINVAR')", "U"},
        {"RUNMDI('NOHAY')", "U"},
    };
    // Takes over from the fixture's runner and returns the call as text, which lets the table
    // check the program name and arguments. The text is put in the Windows code page, as script
    // texts are, because of the accented letter.
    ScopedHookRunner runner([](xbase::Vm&, std::string_view program, std::span<const Value> args) {
        std::string call = platform::utf8ToCp1252("corrió ") + std::string(program);
        for (const Value& a : args) call += " " + platform::utf8ToCp1252(test_support::show(a));
        return HookResult{true, Value(call)};
    });
    expectCases(cases);
    std::string stored = test_support::slurp(folder / "KWS" / "VISTA%2.KWSX");
    // Stops here if the copy was not written, since back() and pop_back() need at least one
    // character.
    ASSERT_FALSE(stored.empty());
    EXPECT_EQ(stored.back(), 'x');
    stored.pop_back();
    EXPECT_EQ(xbase::io::inflateZlib(stored, 1 << 20),
              "PUBLIC oVMobCon2\r\noVMobCon2 := TVista():New()\r\n");
    // SINVAR does not contain the variable, so no copy is run: the call gives NIL, a box names the
    // text it looked for, and the unchanged source is left in TEMP for inspection.
    EXPECT_NE(boxes().find("Texto oVMobConoVMobCon1 no Encontrado en KWS\\SINVAR.KWS"), std::string::npos) << boxes();
    EXPECT_EQ(test_support::slurp(folder / "TEMP" / "SINVAR.SCR"), "nada que cambiar");
    EXPECT_NE(boxes().find("Archivo KWS\\NOHAY.KWSX no pudo ser Leido"), std::string::npos) << boxes();
}

TEST_F(FilesTest, PackagedProgramsAreLoadedOnceAndRun) {
    // The real engine is registered because the rows run the packaged program itself. In the text
    // below, "\x01" is closed before a following a: a hex escape takes in every hex digit after
    // it, so "\x01a" would be one character instead of two.
    script::registerScriptEngine(vm.registry());
    package("KWS", {{"MAYOR",
                     "FUNCTION MAYOR\x01" "a, b\r\n"
                     " 17\x01n := 0\r\n"
                     "  4\x01" "a > b\r\n"
                     "  1\x01n := a\r\n"
                     "  7\x01\r\n"
                     "  1\x01n := b\r\n"
                     " 14\x01\r\n"
                     "  2\x01n\r\n"}});
    // 3 and 9 take the branch for a smaller first value, 12 and 5 the other. 'mayor' and 'MAYOR'
    // share one entry of aRunStd, so the length stays 1 after both runs.
    const Case cases[] = {
        {"RUNSTD('mayor', 3, 9)", "N:9"},
        {"RUNSTD('MAYOR', 12, 5)", "N:12"},
        {"LEN(oZx:aRunStd)", "N:1"},  // loaded once
        {"oZx:aRunStd[1][1]", "C:MAYOR"},
        {"RUNSTD('NOHAY')", "U"},
    };
    expectCases(cases);
    EXPECT_NE(boxes().find("Programa NOHAY no encontrado en ZXSTD\\zxkws.kwsx"), std::string::npos) << boxes();
}

// The rows build on each other: the table is created, opened as PERSONAS in area 1 and filled, and
// area 2 is then selected so that ZXSELECT has to move back. An unknown alias gives .F. and an
// empty one .T., and neither changes the area. DBFTOARRAY takes a file name, not an alias, and
// works while the table is open.
TEST_F(FilesTest, TablesReadWholeAndAreasSelectedByAlias) {
    xbase::TableRuntime tables(vm);
    const Case cases[] = {
        {"(DBCREATE('GENTE', {{'NOMBRE', 'C', 10, 0}, {'EDAD', 'N', 3, 0}}), .T.)", "L:.T."},
        {"(DBUSEAREA(.T., , 'GENTE', 'PERSONAS', .T.), DBAPPEND(), FIELDPUT(1, 'Ana'), FIELDPUT(2, 30), "
         "DBAPPEND(), FIELDPUT(1, 'Íñigo'), FIELDPUT(2, 41), DBCOMMIT(), SELECT())", "N:1"},
        {"(DBSELECTAREA(0), SELECT())", "N:2"},
        {"ZXSELECT('personas')", "L:.T."},
        {"SELECT()", "N:1"},
        {"ZXSELECT('NOHAY')", "L:.F."},
        {"ZXSELECT('')", "L:.T."},
        {"SELECT()", "N:1"},
        {"DBFTOARRAY('gente')", "{{C:Ana       ,N:30},{C:Íñigo     ,N:41}}"},
        {"DBFTOARRAY('nohay')", "{}"},
        {"SELECT()", "N:1"},  // the current area is left alone
        {"ASC(SUBSTR(CHECKFIELD('Año', 'C'), 2, 1))", "N:164"},  // ñ in the OEM code page
        {"CHECKFIELD('Año', 'C', .T.)", "C:Año"},
        {"CHECKFIELD(42, 'C')", "C:42"},
        {"CHECKFIELD('20240315', 'D')", "D:20240315"},
        {"CHECKFIELD('  una nota  ', 'M')", "C:una nota"},
        {"CHECKFIELD(' 12.5', 'N') == 12.5", "L:.T."},
        {"CHECKFIELD('S', 'L')", "L:.T."},
        {"CHECKFIELD(0, 'L')", "L:.F."},
    };
    expectCases(cases);
    // Closes the tables while the table runtime is still alive and before the scratch folder is
    // cleared.
    vm.call("DBCLOSEALL");
}

TEST_F(FilesTest, DataSourcesAreWrittenThroughOdbcinst) {
    // ODBCINI points the driver manager at a file in the scratch folder, which keeps the data
    // sources of the user running the tests out of it.
    const fs::path file = folder / "odbc.ini";
    ::setenv("ODBCINI", file.c_str(), 1);  // the user's data sources go here
    const Case cases[] = {
        {"FOXCREATEDSN({'ZXFOX', 'u', 'p', 'DBF', 'C:\\DATOS', '', 'EMPRESA', 'FoxDriver', 'Tablas DBF'})", "L:.T."},
        {"ADSCREATEDSN({'ZXADS', 'u', 'p', 'ADS', 'C:\\DATOS', '', 'EMP1', 'AdsDriver', 'Advantage'})", "L:.T."},
        {"ADSCREATEDSN({'', 'u'})", "L:.F."},
    };
    expectCases(cases);
    ::unsetenv("ODBCINI");
    const std::string ini = test_support::slurp(file);
    // Looks for each line anywhere in the file, without checking its order or section.
    // DataDirectory shows the folder and the company name joined into one path.
    for (const char* line : {"[ZXFOX]", "Driver=FoxDriver", "SourceDB=EMPRESA", "SourceType=DBF", "[ZXADS]",
                             "Driver=AdsDriver", "DataDirectory=C:\\DATOS\\EMP1", "CharSet=ANSI"})
        EXPECT_NE(ini.find(line), std::string::npos) << line << "\n" << ini;
    EXPECT_EQ(ini.find("Password"), std::string::npos);  // no password is written
    EXPECT_NE(boxes().find("Origen de datos  no pudo ser creado"), std::string::npos) << boxes();
}

// The first run uses the program itself. If its window variable already holds an open window,
// PAGOX.KWS serves as the pattern for a numbered copy, in which oPago becomes oPago1 throughout.
TEST_F(FilesTest, SeveralInstancesOfAProgramEachWithItsWindowVariable) {
    work_.file("DARURAV/PAGOX.KWS", "PUBLIC oPago\r\noPago := TPago():New()\r\n");
    // The copy is erased as soon as the run is over, so its text has to be picked up from inside
    // the runner.
    std::string copySeen;
    ScopedHookRunner runner([&](xbase::Vm&, std::string_view program, std::span<const Value> args) {
        std::string call = std::string(program);
        for (const Value& a : args) call += " " + test_support::show(a);
        if (program == "PAGO1") copySeen = test_support::slurp(folder / "DARURAV" / "PAGO1.KWS");
        return HookResult{true, Value(call)};
    });
    EXPECT_EQ(shown("ZXRUNMULTI('PAGO', 'oPago', 5)"), "C:PAGO N:5");  // no window open yet
    // An object with an oWnd field is enough here; giving that field a value is what makes the
    // window count as open.
    publicVar("oPago", "TZXSETTINGS()");
    eval("oPago:oWnd := TZXSETTINGS()");  // its window is open
    EXPECT_EQ(shown("ZXRUNMULTI('PAGO', 'oPago', 6, 'x')"), "C:PAGO1 N:6 C:x");
    EXPECT_EQ(copySeen, "PUBLIC oPago1\r\noPago1 := TPago():New()\r\n");
    EXPECT_FALSE(fs::exists(folder / "DARURAV" / "PAGO1.KWS"));  // erased after the run
    // The count is 2 although the copy is number 1, as the first run of PAGO itself is counted
    // too.
    EXPECT_EQ(shown("oZx:aContarVar"), "{{C:PAGO,N:2}}");
    EXPECT_EQ(shown("ZXRUNMULTI('OTRO', 'oPago')"), "U");  // no OTROX to copy
    EXPECT_NE(boxes().find("Archivo DARURAV\\OTROX.KWSX no pudo ser Leido"), std::string::npos) << boxes();
}

// The rows run in order: VACIA is found, removed and then no longer found. TEMPOCRP adds .DBF when
// the name has no extension, and clears away an old file of that name whatever its case.
TEST_F(FilesTest, FoldersTemporaryTablesAndProcesses) {
    setZx("cPathCrp", Value("CRP\\"));
    work_.file("CRP/INFORME.DBF", "viejo");
    work_.folder("VACIA");
    work_.file("LLENA/a.txt");
    const Case cases[] = {
        {"TEMPOCRP('informe')", "C:CRP\\informe.DBF"},
        {"TEMPOCRP('x.tmp')", "C:CRP\\x.tmp"},
        {"ZXISDRIVE('vacia')", "L:.T."},
        {"ZXISDRIVE('nohay')", "L:.F."},
        {"REMOVEDIR('llena')", "L:.F."},  // only an empty folder
        {"REMOVEDIR('vacia')", "L:.T."},
        {"ZXISDRIVE('vacia')", "L:.F."},
        {"CSHORTNAME('Datos de la Empresa\\Informe largo.txt')", "C:Datos de la Empresa\\Informe largo.txt"},
        {"GCP() > 0", "L:.T."},
        {"KILLPROCESSBYNAME('')", "L:.F."},
    };
    expectCases(cases);
    EXPECT_FALSE(fs::exists(folder / "CRP" / "INFORME.DBF"));  // erased

    // A program of a name no other process has: the name must match exactly.
    const std::string name = "zxdormir" + std::to_string(::getpid());
    // A copy of sleep under a name holding this process's number cannot be confused with another
    // program, so the kill below hits nothing else. If a check fails, it ends by itself after 30
    // seconds.
    fs::copy_file("/bin/sleep", folder / name);
    const long pid = platform::startProcess({(folder / name).string(), "30"});
    // A new process may still show the program that started it for a moment. This waits until the
    // link names the copy, for at most 200 rounds of 10 ms, about two seconds; without it the kill
    // could look too early and find nothing.
    for (int i = 0; i < 200 && fs::read_symlink("/proc/" + std::to_string(pid) + "/exe").filename() != name; ++i)
        ::usleep(10'000);
    std::string upper = name;
    for (char& c : upper) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
    EXPECT_EQ(shown("KILLPROCESSBYNAME('" + upper + "')"), "L:.F.");
    // Signal 0 sends nothing and merely tests that the process exists, which proves the upper-case
    // name did not match.
    EXPECT_EQ(::kill(static_cast<pid_t>(pid), 0), 0);  // still there
    EXPECT_EQ(shown("KILLPROCESSBYNAME('" + name + "')"), "L:.T.");
}

}  // namespace
}  // namespace zx::common::testing
