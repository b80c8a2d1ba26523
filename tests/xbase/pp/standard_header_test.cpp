// The standard commands every script has: each one's expansion.
#include <gtest/gtest.h>

#include "xbase/pp/preprocessor.h"
#include "xbase/pp/standard_headers.h"

namespace zx::xbase::pp {
namespace {

struct CommandCase {
    const char* input;
    const char* expected;
};

void PrintTo(const CommandCase& c, std::ostream* os) { *os << c.input; }

class StandardCommands : public ::testing::TestWithParam<CommandCase> {
protected:
    static Preprocessor& pp() {
        static Preprocessor instance;  // the standard rules, loaded once
        return instance;
    }
};

TEST_P(StandardCommands, Expand) { EXPECT_EQ(pp().processLine(GetParam().input), GetParam().expected); }

INSTANTIATE_TEST_SUITE_P(
    MemoryVariablesAndOutput, StandardCommands,
    ::testing::Values(
        CommandCase{"? \"Total:\", nTotal", "QOut( \"Total:\", nTotal )"},
        CommandCase{"?", "QOut()"},
        CommandCase{"?? cTexto", "QQOut( cTexto )"},
        CommandCase{"STORE 0 TO nA, nB, nC", "nA := nB := nC := 0"},
        CommandCase{"STORE \"\" TO cA", "cA := \"\""},
        CommandCase{"RELEASE nA, cB", "__MVXRelease( \"nA\", \"cB\" )"},
        CommandCase{"RELEASE ALL", "__MVRelease( \"*\", .T. )"},
        CommandCase{"RELEASE ALL LIKE n*", "__MVRelease( \"n*\", .T. )"},
        CommandCase{"RELEASE ALL EXCEPT c?x", "__MVRelease( \"c?x\", .F. )"},
        CommandCase{"SAVE TO memoria", "__MVSave( \"memoria\", \"*\", .T. )"},
        CommandCase{"SAVE TO memoria ALL LIKE a*", "__MVSave( \"memoria\", \"a*\", .T. )"},
        CommandCase{"SAVE TO (cArchivo) ALL EXCEPT tmp*", "__MVSave( (cArchivo), \"tmp*\", .F. )"},
        CommandCase{"SAVE ALL LIKE a* TO &cArchivo", "__MVSave( cArchivo, \"a*\", .T. )"},
        CommandCase{"RESTORE FROM memoria", "__MVRestore( \"memoria\", .F. )"},
        CommandCase{"RESTORE FROM (cArchivo) ADDITIVE", "__MVRestore( (cArchivo), .T. )"},
        CommandCase{"DEFAULT nTam TO 10", "IIF( nTam == NIL, nTam := 10, NIL )"},
        CommandCase{"DEFAULT nTam TO 10, cNom TO \"\"",
                    "IIF( nTam == NIL, nTam := 10, NIL ) ; IIF( cNom == NIL, cNom := \"\", NIL )"},
        CommandCase{"DEFAULT lOk := .T.", "IIF( lOk == NIL, lOk := .T., NIL )"},
        CommandCase{"KEYBOARD Chr(13)", "__Keyboard( Chr(13) )"},
        CommandCase{"CLEAR TYPEAHEAD", "__Keyboard()"},
        CommandCase{"QUIT", "__Quit()"}));

INSTANTIATE_TEST_SUITE_P(
    Settings, StandardCommands,
    ::testing::Values(
        CommandCase{"SET EXACT ON", "Set( 1, \"ON\" )"},
        CommandCase{"set exact off", "Set( 1, \"off\" )"},
        CommandCase{"SET EXACT &cValor", "Set( 1, cValor )"},
        CommandCase{"SET EXACT (lExacto)", "Set( 1, lExacto )"},
        CommandCase{"SET FIXED ON", "Set( 2, \"ON\" )"},
        CommandCase{"SET DELETED ON", "Set( 11, \"ON\" )"},
        CommandCase{"SET SOFTSEEK OFF", "Set( 9, \"OFF\" )"},
        CommandCase{"SET EXCLUSIVE OFF", "Set( 8, \"OFF\" )"},
        CommandCase{"SET CONFIRM ON", "Set( 27, \"ON\" )"},
        CommandCase{"SET CENTURY ON", "__SetCentury( \"ON\" )"},
        CommandCase{"SET CENTURY (lSiglo)", "__SetCentury( lSiglo )"},
        CommandCase{"SET EPOCH TO 1950", "Set( 5, 1950 )"},
        CommandCase{"SET DECIMALS TO 4", "Set( 3, 4 )"},
        CommandCase{"SET DECIMALS TO", "Set( 3, 0 )"},
        CommandCase{"SET DATE BRITISH", "Set( 4, IIF( __SetCentury(), \"dd/mm/yyyy\", \"dd/mm/yy\" ) )"},
        CommandCase{"SET DATE TO ANSI", "Set( 4, IIF( __SetCentury(), \"yyyy.mm.dd\", \"yy.mm.dd\" ) )"},
        CommandCase{"SET DATE ITALIAN", "Set( 4, IIF( __SetCentury(), \"dd-mm-yyyy\", \"dd-mm-yy\" ) )"},
        CommandCase{"SET DATE FORMAT \"dd/mm/yyyy\"", "Set( 4, \"dd/mm/yyyy\" )"},
        CommandCase{"SET DATE FORMAT TO cFormato", "Set( 4, cFormato )"},
        CommandCase{"SET PATH TO datos, c:\\otros", "Set( 6, \"datos, c:\\otros\" )"},
        CommandCase{"SET DEFAULT TO datos", "Set( 7, \"datos\" )"},
        CommandCase{"SET COLOR TO W/B", "SetColor( \"W/B\" )"},
        CommandCase{"SET FILTER TO", "dbClearFilter()"},
        CommandCase{"SET FILTER TO nombre = \"x\" .AND. edad > 3",
                    "dbSetFilter( {|| nombre = \"x\" .AND. edad > 3 }, 'nombre = \"x\" .AND. edad > 3' )"},
        CommandCase{"SET FILTER TO &cFiltro",
                    "IIF( Empty( cFiltro ), dbClearFilter(), dbSetFilter( {|| &cFiltro }, cFiltro ) )"},
        CommandCase{"SET ORDER TO 2", "ordSetFocus( 2 )"},
        CommandCase{"SET ORDER TO", "ordSetFocus( 0 )"},
        CommandCase{"SET ORDER TO TAG nombre", "ordSetFocus( \"nombre\" )"},
        CommandCase{"SET ORDER TO TAG nombre IN clientes", "ordSetFocus( \"nombre\", \"clientes\" )"},
        CommandCase{"SET INDEX TO clinom, clicod",
                    "IIF( .F., NIL, ordListClear() ) ; ordListAdd( \"clinom\" ) ; ordListAdd( \"clicod\" )"},
        CommandCase{"SET INDEX TO", "IIF( .F., NIL, ordListClear() )"},
        CommandCase{"SET INDEX TO clinom ADDITIVE", "IIF( .T., NIL, ordListClear() ) ; ordListAdd( \"clinom\" )"}));

INSTANTIATE_TEST_SUITE_P(
    Tables, StandardCommands,
    ::testing::Values(
        CommandCase{"USE clientes", "dbUseArea( .F., , \"clientes\", , IIF( .F. .OR. .F., !.F., NIL ), .F. )"},
        CommandCase{"USE clientes ALIAS cli SHARED NEW",
                    "dbUseArea( .T., , \"clientes\", \"cli\", IIF( .T. .OR. .F., !.F., NIL ), .F. )"},
        CommandCase{"USE (cTabla) ALIAS (cAlias) EXCLUSIVE NEW VIA \"DBFCDX\"",
                    "dbUseArea( .T., \"DBFCDX\", (cTabla), (cAlias), IIF( .F. .OR. .T., !.T., NIL ), .F. )"},
        CommandCase{"USE datos\\clientes.dbf INDEX clinom, clicod READONLY",
                    "dbUseArea( .F., , \"datos\\clientes.dbf\", , IIF( .F. .OR. .F., !.F., NIL ), .T. ) ; "
                    "ordListAdd( \"clinom\" ) ; ordListAdd( \"clicod\" )"},
        CommandCase{"use clientes new alias cli", "dbUseArea( .T., , \"clientes\", \"cli\", IIF( .F. .OR. .F., !.F., NIL ), .F. )"},
        CommandCase{"USE", "dbCloseArea()"},
        CommandCase{"SELECT cli", "dbSelectArea( \"cli\" )"},
        CommandCase{"SELECT 0", "dbSelectArea( 0 )"},
        CommandCase{"SELECT (nArea)", "dbSelectArea( (nArea) )"},
        CommandCase{"CLOSE", "dbCloseArea()"},
        CommandCase{"CLOSE cli", "cli->( dbCloseArea() )"},
        CommandCase{"CLOSE ALL", "dbCloseAll()"},
        CommandCase{"CLOSE DATABASES", "dbCloseAll()"},
        CommandCase{"CLOSE INDEXES", "ordListClear()"},
        CommandCase{"GO 5", "dbGoto( 5 )"},
        CommandCase{"GOTO nRegistro", "dbGoto( nRegistro )"},
        CommandCase{"GO TOP", "dbGoTop()"},
        CommandCase{"GOTO TOP", "dbGoTop()"},
        CommandCase{"GO BOTTOM", "dbGoBottom()"},
        CommandCase{"GO BOTT", "dbGoBottom()"},
        CommandCase{"SKIP", "dbSkip( 1 )"},
        CommandCase{"SKIP -1", "dbSkip( -1 )"},
        CommandCase{"SKIP nSaltos * 2", "dbSkip( nSaltos * 2 )"},
        CommandCase{"SKIP ALIAS cli", "cli->( dbSkip( 1 ) )"},
        CommandCase{"SKIP 3 ALIAS cli", "cli->( dbSkip( 3 ) )"},
        CommandCase{"SEEK \"ABC\"", "dbSeek( \"ABC\", IIF( .F., .T., NIL ), .F. )"},
        CommandCase{"SEEK [ABC]", "dbSeek( [ABC], IIF( .F., .T., NIL ), .F. )"},
        CommandCase{"SEEK cClave SOFTSEEK", "dbSeek( cClave, IIF( .T., .T., NIL ), .F. )"},
        CommandCase{"SEEK cClave + Str(n) LAST SOFTSEEK", "dbSeek( cClave + Str(n), IIF( .T., .T., NIL ), .T. )"},
        CommandCase{"LOCATE FOR nombre = \"x\"", "__dbLocate( {|| nombre = \"x\" }, , , , .F. )"},
        CommandCase{"LOCATE FOR a > 1 WHILE b < 2 NEXT 10",
                    "__dbLocate( {|| a > 1 }, {|| b < 2 }, 10, , .F. )"},
        CommandCase{"LOCATE REST FOR a > 1", "__dbLocate( {|| a > 1 }, , , , .T. )"},
        CommandCase{"CONTINUE", "__dbContinue()"},
        CommandCase{"COMMIT", "dbCommitAll()"},
        CommandCase{"UNLOCK", "dbUnlock()"},
        CommandCase{"UNLOCK ALL", "dbUnlockAll()"}));

INSTANTIATE_TEST_SUITE_P(
    RecordsAndIndexes, StandardCommands,
    ::testing::Values(
        CommandCase{"APPEND BLANK", "dbAppend()"},
        CommandCase{"APPE BLAN", "dbAppend()"},
        CommandCase{"REPLACE nombre WITH \"x\"", "FIELD->nombre := \"x\""},
        CommandCase{"REPL nombre WITH \"x\", edad WITH nEdad + 1",
                    "FIELD->nombre := \"x\" ; FIELD->edad := nEdad + 1"},
        CommandCase{"REPLACE edad WITH 0 ALL", "DBEval( {|| FIELD->edad := 0}, , , , , .F. )"},
        CommandCase{"REPLACE nombre WITH Upper(nombre), alta WITH Date() FOR edad > 3 WHILE !Eof()",
                    "DBEval( {|| FIELD->nombre := Upper(nombre), FIELD->alta := Date()}, {|| edad > 3 }, "
                    "{|| !Eof() }, , , .F. )"},
        CommandCase{"REPLACE total WITH 0 NEXT 5", "DBEval( {|| FIELD->total := 0}, , , 5, , .F. )"},
        CommandCase{"DELETE", "dbDelete()"},
        CommandCase{"DELETE ALL", "DBEval( {|| dbDelete()}, , , , , .F. )"},
        CommandCase{"DELETE FOR edad > 3", "DBEval( {|| dbDelete()}, {|| edad > 3 }, , , , .F. )"},
        CommandCase{"DELETE RECORD 7", "DBEval( {|| dbDelete()}, , , , 7, .F. )"},
        CommandCase{"RECALL", "dbRecall()"},
        CommandCase{"RECALL ALL", "DBEval( {|| dbRecall()}, , , , , .F. )"},
        CommandCase{"PACK", "__dbPack()"},
        CommandCase{"ZAP", "__dbZap()"},
        CommandCase{"INDEX ON nombre TO clientes", "ordCreate( \"clientes\", , \"nombre\", {|| nombre }, )"},
        CommandCase{"INDEX ON codigo TAG cod", "ordCreate( , \"cod\", \"codigo\", {|| codigo }, )"},
        CommandCase{"INDEX ON codigo TAG cod TO clientes UNIQUE",
                    "ordCreate( \"clientes\", \"cod\", \"codigo\", {|| codigo }, .T. )"},
        CommandCase{"INDEX ON Upper(nombre) TAG nom TO clientes FOR !Deleted() UNIQUE DESCENDING",
                    "ordCondSet( \"!Deleted()\", {|| !Deleted() }, NIL, , NIL, NIL, NIL, NIL, NIL, NIL, .T. ) ; "
                    "ordCreate( \"clientes\", \"nom\", \"Upper(nombre)\", {|| Upper(nombre) }, .T. )"},
        CommandCase{"INDEX ON fecha TAG fec DESCENDING",
                    "ordCondSet( , , NIL, , NIL, NIL, NIL, NIL, NIL, NIL, .T. ) ; "
                    "ordCreate( , \"fec\", \"fecha\", {|| fecha }, )"},
        CommandCase{"REINDEX", "ordListRebuild()"}));

INSTANTIATE_TEST_SUITE_P(
    FilesAndPrograms, StandardCommands,
    ::testing::Values(
        CommandCase{"COPY FILE a.txt TO b.txt", "__CopyFile( \"a.txt\", \"b.txt\" )"},
        CommandCase{"COPY FILE (cOrigen) TO (cDestino)", "__CopyFile( (cOrigen), (cDestino) )"},
        CommandCase{"ERASE temp\\lista.txt", "FErase( \"temp\\lista.txt\" )"},
        CommandCase{"ERASE (cArchivo)", "FErase( (cArchivo) )"},
        CommandCase{"DELETE FILE &cArchivo", "FErase( cArchivo )"},
        CommandCase{"RENAME a.txt TO b.txt", "FRename( \"a.txt\", \"b.txt\" )"},
        CommandCase{"RUN lpr -P oficina informe.txt", "__Run( \"lpr -P oficina informe.txt\" )"},
        CommandCase{"RUN (cOrden)", "__Run( cOrden )"}));

INSTANTIATE_TEST_SUITE_P(
    ConstantsAndHelpers, StandardCommands,
    ::testing::Values(
        CommandCase{"n := FO_READWRITE + FO_SHARED", "n := 2 + 64"},
        CommandCase{"IF nError == EG_OPEN .OR. nError == EG_APPENDLOCK", "IF nError == 21 .OR. nError == 40"},
        CommandCase{"c := aStru[ 1, DBS_NAME ] + aDir[ 1, F_NAME ]", "c := aStru[ 1, 1 ] + aDir[ 1, 1 ]"},
        CommandCase{"IF ISNIL( x ) .OR. ISCHARACTER( y )",
                    "IF ( (x) == NIL ) .OR. ( ValType( y ) $ \"CM\" )"},
        CommandCase{"l := TRUE", "l := .T."},
        CommandCase{"x := Set( _SET_EXACT, .T. )", "x := Set( 1, .T. )"},
        CommandCase{"Set( _SET_DELETED, .T. )", "Set( 11, .T. )"},
        CommandCase{"Select( \"cli\" )", "dbSelectArea( ( \"cli\" ) )"}));

TEST(StandardHeader, IsBuiltInAndKnowsItsConstantHeaders) {
    const auto names = embeddedHeaderNames();
    for (const char* name : {"std.ch", "set.ch", "fileio.ch", "error.ch", "dbstruct.ch", "directry.ch", "common.ch"})
        EXPECT_TRUE(embeddedHeader(name).has_value()) << name;
    EXPECT_TRUE(embeddedHeader("STD.CH").has_value());
    EXPECT_FALSE(embeddedHeader("fivewin.ch").has_value());
    EXPECT_NE(embeddedHeader(kStandardHeader)->find("#command"), std::string_view::npos);
}

TEST(StandardHeader, LoadsWithoutTheIncludeFolder) {
    PreprocessorOptions options;
    options.includeFolders = {"/nonexistent"};
    Preprocessor pp(options);
    EXPECT_GT(pp.ruleCount(), 100u);
    EXPECT_TRUE(pp.isDefined("_SET_EXACT"));
    EXPECT_EQ(pp.processLine("GO TOP"), "dbGoTop()");
}

TEST(StandardHeader, CanBeLeftOut) {
    PreprocessorOptions options;
    options.standardRules = false;
    Preprocessor pp(options);
    EXPECT_EQ(pp.ruleCount(), 0u);
    EXPECT_EQ(pp.processLine("GO TOP"), "GO TOP");
}

TEST(StandardHeader, DeclarationsAndFlowAreLeftToTheCompiler) {
    Preprocessor pp;
    for (const char* line : {"LOCAL n := 0, a[3]", "STATIC s", "PRIVATE p", "PUBLIC g := 1", "PARAMETERS a, b",
                             "IF n > 0", "ELSEIF n < 0", "DO CASE", "CASE n == 1", "OTHERWISE", "ENDCASE",
                             "DO WHILE !Eof()", "ENDDO", "FOR i := 1 TO 10 STEP 2", "NEXT", "EXIT", "LOOP",
                             "RETURN n", "FUNCTION Total( a, b )", "END"})
        EXPECT_EQ(pp.processLine(line), line);
}

}  // namespace
}  // namespace zx::xbase::pp
