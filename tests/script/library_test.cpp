// The compiler's functions as scripts call them.
#include "script/text_helpers.h"
#include "script_fixture.h"
#include "xbase/io/file_table.h"
#include "xbase/io/script_functions.h"

namespace zx::script::test {
namespace {

using namespace platform::literals;

// Evaluates macro expressions on the fixture's VM, as a script would, and compares the values
// returned and the effects left behind. C++ objects reach the scripts as public memory variables:
// a test publishes one under an upper-case symbol, names it in the expression text, and usually
// releases it at the end. Failures inside a script function do not surface as C++ exceptions here;
// they show as NIL, .F. or an empty list, together with the text left in the program's error().
class LibraryTest : public ScriptTest {
protected:
    Value eval(std::string_view expr) { return vm.evalMacro(expr); }
    // The text is copied because the Value from eval is a temporary that ends with this statement.
    std::string evalText(std::string_view expr) { return std::string(eval(expr).text()); }
};

TEST_F(LibraryTest, ScrMacEval) {
    ScriptProgram p(vm, "MAC");
    vm.memvars().declarePublic(*vm.symbol("OPROG")).value = p.object();
    EXPECT_EQ(eval("SCR_MACEVAL('1 + 2', oProg)").int64(), 3);
    EXPECT_TRUE(eval("SCR_MACEVAL('', oProg)").isNil());
    // With .T. as third argument the text is compiled into a block and not run; 42 appears only
    // when vm.eval runs that block below.
    const Value b = eval("SCR_MACEVAL('40 + 2', oProg, .T.)");
    ASSERT_TRUE(b.isBlock());
    EXPECT_EQ(vm.eval(b).int64(), 42);
    EXPECT_EQ(p.error(), "");
    // Errors are caught and recorded in the program.
    EXPECT_TRUE(eval("SCR_MACEVAL('1 + \"a\"', oProg)").isNil());
    // rfind with position 0 can match only at the start, so this is a prefix test that leaves the
    // rest of the message open.
    EXPECT_EQ(p.error().rfind("MAC\r\nPrograma MAC\r\nError BASE/1081", 0), 0u) << p.error();
    EXPECT_TRUE(eval("SCR_MACEVAL('(1 + ', oProg)").isNil());
    EXPECT_EQ(p.error(), "Descuadre de Paréntesis"_w);
    // Asking for a block does not change how failure looks: a syntax error still gives NIL and an
    // error text, not a block.
    EXPECT_TRUE(eval("SCR_MACEVAL('1 +* 2', oProg, .T.)").isNil());
    EXPECT_NE(p.error().find("BASE/1449"), std::string::npos);
    vm.memvars().release(*vm.symbol("OPROG"));
}

TEST_F(LibraryTest, ChkSyntaxAndLine2List) {
    ScriptProgram p(vm, "CHK");
    vm.memvars().declarePublic(*vm.symbol("OPROG")).value = p.object();
    EXPECT_TRUE(eval("CHKSYNTAX('f(a[1], {2})', oProg)").logical());
    // Only the closing parenthesis is dropped; the brackets and braces still pair up, so the error
    // names the parentheses.
    EXPECT_FALSE(eval("CHKSYNTAX('f(a[1], {2}', oProg)").logical());
    EXPECT_EQ(p.error(), "Descuadre de Paréntesis"_w);
    EXPECT_FALSE(eval("CHKSYNTAX(\"'abc\", oProg)").logical());
    EXPECT_EQ(p.error(), "Descuadre literal de cadenas");

    // Commas inside parentheses or quotes do not split. The leading comma yields an empty first
    // item, so the four items are an empty text, "a", " f(b, c)" and " \"d,e\"", with blanks kept.
    const Value list = eval("SCR_LINE2LIST(',a, f(b, c), \"d,e\"', oProg)");
    ASSERT_TRUE(list.isArray());
    ASSERT_EQ(list.array().size(), 4u);
    EXPECT_EQ(list.array().at(1).text(), "");
    EXPECT_EQ(list.array().at(3).text(), " f(b, c)");
    EXPECT_EQ(eval("LEN(SCR_LINE2LIST('a;b', oProg, ';'))").int64(), 2);
    // An unbalanced line gives an empty array rather than NIL, so LEN still works; the error holds
    // the message followed by the line itself.
    EXPECT_EQ(eval("LEN(SCR_LINE2LIST('f(a, b', oProg))").int64(), 0);
    EXPECT_EQ(p.error(), "Descuadre en Paréntesis ()\r\nf(a, b"_w);
    EXPECT_EQ(eval("LEN(SCR_LINE2LIST('\"a, b', oProg))").int64(), 0);
    EXPECT_EQ(p.error(), "Descuadren literal en Cadenas [] o \"\"\r\n\"a, b"_w);
    vm.memvars().release(*vm.symbol("OPROG"));
}

TEST_F(LibraryTest, ScrVarList) {
    // The leading LOCAL is dropped and each variable becomes a row. Names are upper-cased and cut
    // to ten characters by default, so the fourteen letters of nCantidadTotal end as NCANTIDADT.
    const Value v = eval("SCR_VARLIST('LOCAL nCantidadTotal := 2 + 3, aItems[4], cName', NIL)");
    ASSERT_TRUE(v.isArray());
    ASSERT_EQ(v.array().size(), 3u);
    const xbase::Array& first = v.array().at(1).array();
    EXPECT_EQ(first.at(1).text(), "NCANTIDADT");
    EXPECT_EQ(first.at(2).int64(), 5);
    EXPECT_EQ(first.at(3).int64(), 5);
    EXPECT_FALSE(first.at(4).logical());
    EXPECT_EQ(first.at(5).text(), "2 + 3");
    EXPECT_EQ(v.array().at(2).array().at(1).text(), "AITEMS");
    // A declared size becomes an array of that many elements as the value, while a bare name such
    // as cName gets NIL.
    EXPECT_EQ(v.array().at(2).array().at(2).array().size(), 4u);
    EXPECT_TRUE(v.array().at(3).array().at(2).isNil());
    // Without evaluation the initialiser is only kept; a longer name length.
    const Value lazy = eval("SCR_VARLIST('nCantidadTotal := 2 + 3', NIL, .F., 20)");
    EXPECT_EQ(lazy.array().at(1).array().at(1).text(), "NCANTIDADTOTAL");
    EXPECT_TRUE(lazy.array().at(1).array().at(2).isNil());
}

TEST_F(LibraryTest, SmallTextFunctions) {
    // Everything from the first dot on is cut, not just the last extension.
    EXPECT_EQ(evalText("TAKEOFFEXT('prog.tar.gz')"), "prog");
    EXPECT_EQ(evalText("TAKEOFFEXT('prog')"), "prog");
    EXPECT_EQ(evalText("CFILEPATH('C:\\zx\\darurav\\p.kws')"), "C:\\zx\\darurav");
    EXPECT_EQ(evalText("CFILEPATH('/opt/zx/p.kws')"), "/opt/zx");
    EXPECT_EQ(evalText("CFILEPATH('p.kws')"), "");
    // Empty tokens count, so 'a,b,,c' has four and an empty text still has one. A longer delimiter
    // is matched as a whole.
    EXPECT_EQ(eval("TOKENCOUNT('a,b,,c', ',')").int64(), 4);
    EXPECT_EQ(eval("TOKENCOUNT('', ',')").int64(), 1);
    EXPECT_EQ(eval("TOKENCOUNT('a--b', '--')").int64(), 2);
    EXPECT_EQ(eval("NSTATICS()").int64(), 0);
    EXPECT_TRUE(eval("CURWND()").isNil());
    // The parentheses go only when one pair encloses the whole body. In (a) + (b) the first and
    // last belong to different pairs, so the text stays as it is.
    EXPECT_EQ(evalText("PARONBLOCK('{|x| (x + 1)}')"), "{|x| x + 1}");
    EXPECT_EQ(evalText("PARONBLOCK('{|| (a) + (b)}')"), "{|| (a) + (b)}");
    EXPECT_EQ(evalText("PARONBLOCK('x + 1')"), "x + 1");
}

TEST_F(LibraryTest, ReadLine) {
    vm.memvars().declarePublic(*vm.symbol("CBUF")).value = Value("uno\r\ndos\r\ntres");
    // Passed by reference, the buffer loses the returned line and its CR LF, so repeated calls
    // walk through the text; the last line needs no line end.
    EXPECT_EQ(evalText("READLINE(@cBuf)"), "uno");
    EXPECT_EQ(evalText("cBuf"), "dos\r\ntres");
    EXPECT_EQ(evalText("READLINE(@cBuf)"), "dos");
    EXPECT_EQ(evalText("READLINE(@cBuf)"), "tres");
    EXPECT_EQ(evalText("cBuf"), "");
    vm.memvars().release(*vm.symbol("CBUF"));
}

TEST_F(LibraryTest, FixLog) {
    // A lone CR restarts the line, as on a console, so only 100% survives of the three progress
    // texts. The tail without a line end is dropped.
    EXPECT_EQ(fixConsoleLog("linea 1\r\n10%\r20%\r100%\r\nfin sin salto"), "linea 1\r\n100%\r\n");
    EXPECT_EQ(fixConsoleLog(""), "");
    EXPECT_EQ(evalText("FIXLOG('a' + CHR(13) + 'b' + CHR(13) + CHR(10))"), "b\r\n");
}

TEST_F(LibraryTest, ReadFileLineThroughItsBuffer) {
    // Longer than the 8192-byte buffer, lines ended by CR LF and LF, the
    // last one without an end.
    std::string content;
    std::vector<std::string> lines;
    // Even lines end in CR LF and odd ones in LF. The content comes to 33396 bytes, which takes
    // four full buffers and part of a fifth.
    for (int i = 0; i < 3000; ++i) {
        lines.push_back("linea " + std::to_string(i));
        content += lines.back() + (i % 2 ? "\n" : "\r\n");
    }
    lines.push_back("ultima");
    content += "ultima";
    platform::writeFileAtomic(dir() / "lines.txt", content);
    const int handle = xbase::io::processFileTable().open("lines.txt");
    ASSERT_GE(handle, 0);
    vm.memvars().declarePublic(*vm.symbol("NH")).value = Value(handle);
    // The NIL call comes before the first read; after it, .T. asks whether the end is reached and
    // a handle reads the next line.
    eval("READFILELINE(NIL)");
    // The loop below also stops at 5000 lines, so an end that is not reported fails the comparison
    // instead of hanging the test.
    std::vector<std::string> got;
    while (!eval("READFILELINE(.T.)").logical() && got.size() < 5000) got.emplace_back(eval("READFILELINE(nH)").text());
    EXPECT_EQ(got, lines);
    xbase::io::processFileTable().close(handle);
    vm.memvars().release(*vm.symbol("NH"));
}

// MEMOWRIT is the file library's (one function for every area).
TEST_F(LibraryTest, MemoWrit) {
    xbase::io::registerIoFunctions(vm.registry());
    EXPECT_FALSE(eval("MEMOWRIT('sub\\nota.txt', 'hola')").logical());  // no such folder
    std::filesystem::create_directories(dir() / "sub");
    // The folder was created in lower case, so this also shows that path lookup ignores case.
    EXPECT_TRUE(eval("MEMOWRIT('SUB\\nota.txt', 'hola')").logical());
    EXPECT_EQ(fileText(resolved("sub\\nota.txt")), "hola");  // no end-of-file byte
    EXPECT_FALSE(eval("MEMOWRIT('nosuchdir\\x\\y.txt', 'a')").logical());
}

TEST_F(LibraryTest, ScrAsignaObject) {
    ScriptProgram p(vm, "ASG");
    vm.memvars().declarePublic(*vm.symbol("OERR")).value = eval("ErrorNew()");
    {
        // SCRASIGNAOBJECT takes no program argument; its error is found in p because p is the
        // current program within this scope.
        CurrentProgram current(vm, p.object());
        // The leading underscore makes the message an assignment. By default the object itself
        // comes back; with .F. the message's own result does.
        EXPECT_EQ(eval("SCRASIGNAOBJECT(oErr, '_cargo(40 + 2)')").typeLetter(), 'O');
        EXPECT_EQ(eval("oErr:cargo").int64(), 42);
        EXPECT_EQ(eval("SCRASIGNAOBJECT(oErr, 'cargo', .F.)").int64(), 42);
        EXPECT_TRUE(eval("SCRASIGNAOBJECT(oErr, 'NoSuchMessage(1)')").isNil());
        EXPECT_NE(p.error().find("NOSUCHMESSAGE"), std::string::npos) << p.error();
    }
    vm.memvars().release(*vm.symbol("OERR"));
}

TEST_F(LibraryTest, IfValLogicAndErrorHandler) {
    EXPECT_TRUE(eval("IFVALLOGIC(.T.)").logical());
    EXPECT_FALSE(eval("IFVALLOGIC(1)").logical());
    // One report in total means the logical argument raised none and the number 1 raised exactly
    // one.
    ASSERT_EQ(reports.size(), 1u);
    EXPECT_EQ(reports[0].title, "Error Condicional");
    EXPECT_TRUE(eval("ERRORHANDLER(ErrorNew(), .F.)").isNil());
    // With .T. the value is raised instead of returned, so a sequence has to catch it; its handler
    // passes the value on unchanged.
    const Value caught = xbase::sequence(
        vm, [&] { return eval("ERRORHANDLER('roto', .T.)"); }, [](const Value& v) { return v; });
    EXPECT_EQ(caught.text(), "roto");
}

TEST_F(LibraryTest, ScrGenPublicAndGenBlock) {
    EXPECT_TRUE(eval("SCRGENPUBLIC('nGlobal')").isNil());
    EXPECT_TRUE(vm.memvars().exists(*vm.symbol("NGLOBAL")));
    eval("nGlobal := 7");
    eval("SCRGENPUBLIC('nGlobal', 'nCopia')");
    EXPECT_EQ(eval("nCopia").int64(), 7);
    // CHR(2) acts as a string delimiter inside the block text, sparing the caller nested quotes.
    const Value b = eval("SCRGENBLOCK('{|| ' + CHR(2) + 'hola' + CHR(2) + '}')");
    ASSERT_TRUE(b.isBlock());
    EXPECT_EQ(vm.eval(b).text(), "hola");
    vm.memvars().release(*vm.symbol("NGLOBAL"));
}

TEST_F(LibraryTest, ScrSelectWithoutWorkAreas) {
    // The block runs and its value comes back even though no work area with that alias is open.
    EXPECT_EQ(eval("SCRSELECT('CLIENTES', {|| 5})").int64(), 5);
}

TEST_F(LibraryTest, ScrGetErrorTexts) {
    xbase::ErrorSpec open;
    open.genCode = 21;
    open.subCode = 1001;
    open.subSystem = "DBFCDX";
    open.description = "Error de apertura";
    open.fileName = "C:\\datos\\x.dbf";
    open.osCode = 32;
    vm.memvars().declarePublic(*vm.symbol("OE")).value = xbase::makeErrorObject(vm, open);
    const std::string t = evalText("SCR_GETERROR(oE)");
    // The OS code supplies the prefix in parentheses, followed by subsystem/subcode, the
    // description and the file name.
    EXPECT_EQ(t.rfind("(DOS Error 32) DBFCDX/1001  Error de apertura: C:\\datos\\x.dbf\r\n", 0), 0u) << t;
    xbase::ErrorSpec warning;
    warning.genCode = 1;
    warning.subSystem = "";
    warning.severity = 1;
    warning.operation = "SUBSTR";
    vm.memvars().declarePublic(*vm.symbol("OE")).value = xbase::makeErrorObject(vm, warning);
    const std::string w = evalText("SCR_GETERROR(oE)");
    // Missing subsystem and subcode show as question marks, and the missing description is filled
    // in from genCode. The escaped question marks keep the compiler from reading a trigraph.
    EXPECT_EQ(w.rfind("Atention ?\?\?/?\?\?  Argumento erróneo: SUBSTR\r\n"_w, 0), 0u) << w;
    EXPECT_EQ(filesStartingWith("TEMP", "FILE_ERR_").size() >= 1, true);
    EXPECT_NE(evalText("SCR_GETERROR(NIL)").find(" sin Argumentos"), std::string::npos);
    EXPECT_TRUE(std::filesystem::exists(resolved("TEMP\\ERRORSYS.TXT")));
    vm.memvars().release(*vm.symbol("OE"));
}

// The classes as scripts see them: New, Compile, Run and their members.
TEST_F(LibraryTest, ScriptClassesFromScripts) {
    vm.memvars().declarePublic(*vm.symbol("OS")).value = eval("TScript():New()");
    eval("oS:cProgram := 'DESDE'");
    EXPECT_TRUE(eval("oS:Compile('FUNCTION Doble(x)' + CHR(13) + CHR(10) + 'RETURN x * 2')").logical());
    EXPECT_TRUE(eval("oS:IsFunction('doble')").logical());
    EXPECT_EQ(eval("oS:Run('DOBLE', 21)").int64(), 42);
    EXPECT_EQ(eval("oS:GetFunction('DOBLE'):aLines[1]:nStatement").int64(), 2);
    // cCode holds only the expression; the RETURN keyword survives as statement number 2.
    EXPECT_EQ(eval("oS:GetFunction('DOBLE'):aLines[1]:cCode").text(), "x * 2");
    EXPECT_EQ(eval("LEN(oS:aFunctions)").int64(), 1);
    EXPECT_TRUE(eval("oS:HandleEvent()").logical());
    EXPECT_EQ(eval("oS:GetError()").text(), "");
    EXPECT_TRUE(eval("oS:DelFunction('DOBLE')").logical());
    EXPECT_FALSE(eval("oS:IsFunction('DOBLE')").logical());
    eval("oS:End()");
    vm.memvars().release(*vm.symbol("OS"));
}

}  // namespace
}  // namespace zx::script::test
