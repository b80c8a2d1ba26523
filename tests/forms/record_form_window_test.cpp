// A browsing record form over a table with a composite key on the test
// server, opened by its script and driven only by key presses and clicks on
// its widgets: the user's rights on the bar and the keys, the next record
// after a delete (whole key, scope), the consult view, the lines object
// that holds a save back, the next include prepared as the first, the
// cancel rules, a failed save's trace files, and a form larger than its
// window scrolling under it.
#include <QApplication>
#include <QImage>
#include <QLineEdit>
#include <QScrollBar>
#include <QTest>

#include "database_form_fixture.h"

#include "db/data_dictionary.h"
#include "db/db_library.h"
#include "grid/grid_library.h"
#include "grid/list_window.h"
#include "kit/get_control.h"
#include "kit/grid_control.h"
#include "kit/zx_settings.h"
#include "support/mariadb_env.h"
#include "table/table_library.h"
#include "xbase/args.h"

namespace zx::forms::test {
namespace {

namespace fs = std::filesystem;

// The form's script: the form over CLAVES with one field on its window.
constexpr std::string_view kClaveFrm = R"(FUNCTION ClaveFrm(cSql, cScope, lDialog, aScroll)
   oCla := ZXEDIT():New("Claves", "CLAVES.EDT", "oCla", , lDialog)
   oCla:nMode := 1
   oCla:lPrint := .F.
   oCla:cLoad := "CARGA"
   oCla:cPrimary := "CLA_TIPO,CLA_NUMERO"
   IF VALTYPE(cScope) == "C"
      oCla:cScope := cScope
   ENDIF
   IF VALTYPE(aScroll) == "A"
      oCla:SetScroll(aScroll[1], aScroll[2], aScroll[3], aScroll[4])
   ENDIF
   oCla:SetScript("CLAVEFRM")
   oCla:SetTable(cSql)
   IF oZx:lCampos
      oCla:cScrollFieldList := "CLAVES.SCG"
      oCla:ScrollField("Campos de la clave")
   ENDIF
   IF VALTYPE(oZx:oBody) == "O"
      oCla:oBody := oZx:oBody
   ENDIF
   oCla:CreateWindow(, 10, 10, 300, 500)
   oCla:oCLA_TIPO := TGet():New(20, 140, {|u| IIF(u == NIL, oCla:CLA_TIPO, oCla:CLA_TIPO := u)}, oCla:oDlg, 40, 22, , , , , , , , .T.)
   oCla:oCLA_NUMERO := TGet():New(50, 140, {|u| IIF(u == NIL, oCla:CLA_NUMERO, oCla:CLA_NUMERO := u)}, oCla:oDlg, 80, 22, , , , , , , , .T.)
   oCla:oCLA_NOMBRE := TGet():New(80, 140, {|u| IIF(u == NIL, oCla:CLA_NOMBRE, oCla:CLA_NOMBRE := u)}, oCla:oDlg, 200, 22, , , , , , , , .T.)
   oCla:oCLA_ULTIMO := TGet():New(560, 140, {|u| IIF(u == NIL, oZx:cUltimo, oZx:cUltimo := u)}, oCla:oDlg, 200, 22, , , , , , , , .T.)
   IF oZx:lBotonFin
      oCla:oFin := TButton():New(110, 140, "Fin", oCla:oDlg, {|| oCla:End()}, 60, 22, , , , .T.)
   ENDIF
   oCla:oFocus := oCla:oCLA_NOMBRE
   oCla:Activate()
RETURN oCla

FUNCTION Carga(oForm)
   oZx:nLoads := oZx:nLoads + 1
   IF oForm:nOption == 1 .AND. oZx:lNumera
      oForm:Set("CLA_TIPO", "B")
      oForm:Set("CLA_NUMERO", oForm:Incremental("CLA_NUMERO", .T., , "CLA_TIPO='B'"))
   ENDIF
RETURN .T.

FUNCTION Delete(oForm)
RETURN oForm:DelRecord()

FUNCTION OnClose(oForm)
   oZx:nClose := oZx:nClose + 1
RETURN .T.
)";

constexpr std::string_view kAudit = R"(FUNCTION Main(cCode, cTable, cKey, oForm)
oZx:cAudit := oZx:cAudit + cCode + ":" + cTable + ":" + AllTrim(cKey) + ";"
RETURN .T.
)";

constexpr std::string_view kView = R"(FUNCTION Main(oForm)
oZx:cAudit := oZx:cAudit + "VISTA:" + oForm:CLA_NUMERO + ";"
RETURN "visto"
)";

class FormWindowTest : public DatabaseFormTest {
protected:
    FormWindowTest() : DatabaseFormTest("zxformwnd") {}

    void SetUp() override {
        DatabaseFormTest::SetUp();
        // A lines object as the document forms give one: it answers
        // CheckExit (its last line finished or not) and NewJob.
        vm->registry()
            .defineClass("ZXBODY")
            .data("lExit", Value(true))
            .data("nChecks", Value(0))
            .data("nJobs", Value(0))
            .data("uExitArg", Value())
            .data("nOption", Value(3))
            .data("aEditType", Value::newArray(0))
            .data("aBtns", Value::newArray(0))
            .data("oBrw", Value())
            .method("CheckExit",
                    [](xbase::Args& a) {
                        xbase::Vm& vm = a.vm();
                        xbase::assignMember(vm, a.self(), "nChecks",
                                            Value(xbase::readData(vm, a.self(), "nChecks").num() + 1));
                        xbase::assignMember(vm, a.self(), "uExitArg", a[1]);
                        a.ret(xbase::readData(vm, a.self(), "lExit"));
                    })
            .method("NewJob", [](xbase::Args& a) {
                xbase::Vm& vm = a.vm();
                xbase::assignMember(vm, a.self(), "nJobs", Value(xbase::readData(vm, a.self(), "nJobs").num() + 1));
                a.ret(Value(true));
            });
        set("cAudit", Value(""));
        set("nLoads", Value(0));
        set("nClose", Value(0));
        set("lNumera", Value(false));
        set("lCampos", Value(false));
        set("lBotonFin", Value(false));
        set("cUltimo", Value("Campo lejano"));
        set("cInc", Value("Incluir "));
        set("oBody", Value());
        sql("CREATE TABLE CLAVES (CLA_TIPO CHAR(1), CLA_NUMERO VARCHAR(6), CLA_NOMBRE VARCHAR(20),"
            " PRIMARY KEY (CLA_TIPO, CLA_NUMERO)) ENGINE=InnoDB");
        sql("INSERT INTO CLAVES VALUES ('A','000005','a5'),('B','000002','b2'),('B','000003','b3'),"
            "('B','000007','b7'),('C','000001','c1')");
        db::DataDictionary::of(*vm).addTable("0100", "CLAVES", database.name());
        writeScript("CLAVEFRM", kClaveFrm);
        writeScript("AUDITORIA", kAudit);
        writeScript("VISTA", kView);
        write("FORMS/CLAVES.SCG", "CLA_TIPO\tTipo\tGET\t\t\t\t\t\tT\t\r\nCLA_NUMERO\tNúmero\tGET\t\t\t\t\t\tT\t\r\n"
                                  "CLA_NOMBRE\tNombre\tGET\t\t\t\t\t\tT\t\r\n");
        write("FORMS/CLAVES.EDT", "TDIALOG|1|10|10|500|300|16777215|0|0|1|Claves|.f.|\r\n");
    }
    void TearDown() override {
        run({"CLOSEALLEDIT()"});
        DatabaseFormTest::TearDown();
    }
    std::string keys() { return one("SELECT GROUP_CONCAT(CONCAT(CLA_TIPO,'/',CLA_NUMERO) ORDER BY 1) FROM CLAVES"); }
    // The form as its script opens it, on one record.
    void open(std::string_view tipo, std::string_view numero, std::string_view scope = {}, bool dialog = false,
              const Value& scroll = Value()) {
        const std::string sql = "SELECT * FROM CLAVES WHERE CLA_TIPO='" + std::string(tipo) + "' AND CLA_NUMERO='" +
                                std::string(numero) + "'";
        vm->call("EJECUTAR", {Value("CLAVEFRM"), Value(sql), scope.empty() ? Value() : Value(scope), Value(dialog),
                              scroll});
        kit::DialogDriver::settle();
        ASSERT_TRUE(windowOpen()) << ::testing::PrintToString(reports) << ::testing::PrintToString(boxes());
    }
    bool windowOpen() {
        kit::Window* d = peer("oCla:oDlg");
        return d != nullptr && !d->destroyed() && d->widget() != nullptr && d->widget()->isVisible();
    }
    QWidget* dialog() { return peer("oCla:oDlg")->widget(); }
    // The bar's button of that name.
    kit::Window* button(std::string_view name) {
        const Value rows = eval("oCla:aButtons");
        for (const Value& r : rows.array().items())
            if (r.array().at(7).text() == name) return kit::Window::of(r.array().at(1));
        return nullptr;
    }
    QLineEdit* field(std::string_view member) {
        auto* g = dynamic_cast<kit::GetControl*>(peer("oCla:" + std::string(member)));
        return g != nullptr ? g->edit() : nullptr;
    }
    void key(QWidget* w, Qt::Key k) {
        ASSERT_NE(w, nullptr);
        QTest::keyClick(w, k);
        kit::DialogDriver::settle();
    }
    void click(QWidget* w, QPoint at = {}) {
        ASSERT_NE(w, nullptr);
        QTest::mouseClick(w, Qt::LeftButton, {}, at.isNull() ? QPoint(5, w->height() / 2) : at);
        kit::DialogDriver::settle();
    }
    void type(std::string_view text) {
        for (char c : text) {
            QTest::keyClick(QApplication::focusWidget(), c);
            kit::DialogDriver::settle();
        }
    }
    long long num(std::string_view e) { return static_cast<long long>(eval(e).num()); }
    // A value typed into a row's value cell of a field grid: a click on the
    // row's name, Right to its value, the keys to the cell's editor as it
    // opens, Enter.
    void typeInGrid(kit::GridControl* g, int row, std::string_view typed) {
        g->goTop();
        const QPoint name = g->cellRect(1).center() + QPoint(0, (row - 1) * g->metrics().rowHeight);
        QTest::mouseClick(g->view()->viewport(), Qt::LeftButton, {}, name);
        kit::DialogDriver::settle();
        if (eval("oCla:oFrmScroll:aScrollGets[1]:oBrw:nColSel").num() == 1) key(g->widget(), Qt::Key_Right);
        auto target = [&]() -> QWidget* {
            kit::Window* editor = peer("oCla:oFrmScroll:aScrollGets[1]:oBrw:aCols[2]:oEditGet");
            return editor != nullptr && editor->widget() != nullptr ? editor->widget() : g->widget();
        };
        for (const char c : typed) {
            QTest::keyClick(target(), c);
            kit::DialogDriver::settle();
        }
        key(target(), Qt::Key_Return);
    }
    std::string shownKey() { return text("oCla:CLA_TIPO") + "/" + text("oCla:CLA_NUMERO"); }
    bool formInTransaction() {
        const Value c = eval("OPENTABLE('SELECT @@in_transaction AS T', , oCla:oDb)");
        const bool open = c.isObject() && vm->send(c, "FieldGet", {Value(1)}).num() != 0;
        if (c.isObject()) vm->send(c, "End");
        return open;
    }
};

// The user's rights: each of include, consult, modify and delete denied in
// turn greys its button, and neither its key nor a click on it does it.
TEST_F(FormWindowTest, ADeniedRightGreysItsButtonAndItsKeyDoesNothing) {
    struct Case {
        int column;  // in the table's row of the rights map
        const char* button;
        Qt::Key key;
    };
    for (const Case& c : {Case{2, "NEW", Qt::Key_I}, Case{3, "VIEW", Qt::Key_C}, Case{4, "OPEN", Qt::Key_M},
                          Case{5, "DELETE", Qt::Key_E}}) {
        SCOPED_TRACE(c.button);
        Value row = Value::newArray(0);
        row.array().push(Value("CLAVES"));
        for (int n = 2; n <= 9; ++n) row.array().push(Value(n != c.column));
        set("aMapaTab", Value(xbase::Array::of({row})));
        set("nLoads", Value(0));
        set("cAudit", Value(""));
        open("B", "000002");
        kit::Window* denied = button(c.button);
        ASSERT_NE(denied, nullptr);
        EXPECT_FALSE(denied->isEnabledNow());
        for (const char* other : {"NEW", "VIEW", "OPEN", "DELETE"}) {
            if (std::string_view(other) != c.button) {
                EXPECT_TRUE(button(other)->isEnabledNow()) << other;
            }
        }
        const long long loads = num("oZx:nLoads");
        key(dialog(), c.key);
        click(denied->widget());
        EXPECT_EQ(num("oCla:nOption"), 0);
        EXPECT_EQ(num("oZx:nLoads"), loads);
        EXPECT_EQ(text("oZx:cAudit"), "");
        EXPECT_EQ(keys(), "A/000005,B/000002,B/000003,B/000007,C/000001");
        EXPECT_TRUE(windowOpen());
        run({"CLOSEALLEDIT()"});
    }
    // With every right the same key does it: M modifies.
    set("aMapaTab", Value());
    open("B", "000002");
    key(dialog(), Qt::Key_M);
    EXPECT_EQ(num("oCla:nOption"), 3);
}

// The next record after a delete is the next by the whole key within the
// scope, else the previous; none left starts an include, or closes the
// form with the permission message when the user may not include.
TEST_F(FormWindowTest, DeleteShowsTheNextRecordByTheWholeKeyAndScope) {
    struct Case {
        const char* tipo;
        const char* numero;
        const char* scope;
        bool mayInclude;
        const char* shown;  // the key shown after, "" for an include
        bool closed;
    };
    for (const Case& c : {Case{"B", "000002", "", true, "B/000003", false},
                          Case{"B", "000007", "CLA_TIPO='B'", true, "B/000003", false},
                          Case{"A", "000005", "", true, "B/000002", false},
                          Case{"C", "000001", "CLA_TIPO='C'", true, "", false},
                          Case{"C", "000001", "CLA_TIPO='C'", false, "", true}}) {
        SCOPED_TRACE(std::string(c.tipo) + "/" + c.numero + " " + c.scope);
        sql("DELETE FROM CLAVES");
        sql("INSERT INTO CLAVES VALUES ('A','000005','a5'),('B','000002','b2'),('B','000003','b3'),"
            "('B','000007','b7'),('C','000001','c1')");
        set("aMapaTab", c.mayInclude ? Value()
                                     : Value(xbase::Array::of({Value(xbase::Array::of(
                                           {Value("CLAVES"), Value(false), Value(true), Value(true), Value(true),
                                            Value(true), Value(true), Value(true), Value(true)}))})));
        set("cAudit", Value(""));
        prompts->clear();
        open(c.tipo, c.numero, c.scope);
        key(dialog(), Qt::Key_E);
        EXPECT_EQ(one("SELECT COUNT(*) FROM CLAVES"), "4");
        EXPECT_NE(text("oZx:cAudit").find(std::string("DELI:CLAVES:") + c.tipo + c.numero + ";"), std::string::npos)
            << text("oZx:cAudit");
        if (c.closed) {
            EXPECT_FALSE(windowOpen());
            EXPECT_EQ(countShown("No Tiene Permiso para Agregar Registros"), 1) << prompts->transcriptText();
        } else if (std::string_view(c.shown).empty()) {
            EXPECT_TRUE(windowOpen());
            EXPECT_EQ(num("oCla:nOption"), 1);
        } else {
            EXPECT_TRUE(windowOpen());
            EXPECT_EQ(shownKey(), c.shown);
            EXPECT_EQ(num("oCla:nOption"), 0);
            EXPECT_EQ(field("oCLA_NUMERO")->text().toStdString(), std::string(c.shown).substr(2));
        }
        run({"CLOSEALLEDIT()"});
    }
}

// A consult with a view: the view shows the record and the consult is
// recorded; the form is idle again.
TEST_F(FormWindowTest, AConsultWithAViewRunsTheView) {
    open("B", "000003");
    run({"oCla:cView := 'VISTA'"});
    key(dialog(), Qt::Key_C);
    EXPECT_EQ(text("oZx:cAudit"), "DCON:CLAVES:B000003;VISTA:000003;");
    EXPECT_EQ(num("oCla:nOption"), 0);
}

// A lines object whose last line is unfinished holds the save back; once
// finished the save lands. After an include the lines start a new job and
// the next include is prepared as the first was; after a modify the lines
// are idle again.
TEST_F(FormWindowTest, TheLinesObjectHoldsTheSaveBackUntilItsLineIsFinished) {
    run({"oZx:oBody := ZXBODY()", "oZx:oBody:lExit := .F."});
    open("B", "000002");
    key(dialog(), Qt::Key_M);
    ASSERT_EQ(num("oCla:nOption"), 3);
    QLineEdit* name = field("oCLA_NOMBRE");
    click(name, QPoint(name->width() - 5, name->height() / 2));
    type("x");
    key(QApplication::focusWidget(), Qt::Key_F10);
    EXPECT_EQ(num("oZx:oBody:nChecks"), 1);
    EXPECT_TRUE(eval("oZx:oBody:uExitArg").logical());
    EXPECT_EQ(one("SELECT CLA_NOMBRE FROM CLAVES WHERE CLA_TIPO='B' AND CLA_NUMERO='000002'"), "b2");
    EXPECT_EQ(num("oCla:nOption"), 3);
    EXPECT_EQ(text("oZx:cAudit"), "");
    // The line finished: the save lands, the lines are idle again.
    run({"oZx:oBody:lExit := .T."});
    key(QApplication::focusWidget(), Qt::Key_F10);
    EXPECT_EQ(one("SELECT CLA_NOMBRE FROM CLAVES WHERE CLA_TIPO='B' AND CLA_NUMERO='000002'"), "b2x");
    EXPECT_EQ(num("oCla:nOption"), 0);
    EXPECT_EQ(num("oZx:oBody:nOption"), 0);
    EXPECT_EQ(num("oZx:oBody:nJobs"), 0);

    // An include: numbered by the load hook; saved, the lines start anew and
    // the next include is prepared by the same load: the next number, the
    // title of an include.
    set("lNumera", Value(true));
    const long long loads = num("oZx:nLoads");
    key(dialog(), Qt::Key_I);
    ASSERT_EQ(num("oCla:nOption"), 1);
    EXPECT_EQ(num("oZx:nLoads"), loads + 1);
    EXPECT_EQ(text("oCla:CLA_NUMERO"), "000008");
    click(field("oCLA_NOMBRE"));
    type("nuevo");
    key(QApplication::focusWidget(), Qt::Key_F10);
    EXPECT_EQ(one("SELECT CLA_NOMBRE FROM CLAVES WHERE CLA_TIPO='B' AND CLA_NUMERO='000008'"), "nuevo");
    EXPECT_EQ(num("oZx:oBody:nJobs"), 1);
    EXPECT_EQ(num("oCla:nOption"), 1);
    EXPECT_EQ(num("oZx:nLoads"), loads + 2);
    EXPECT_EQ(text("oCla:CLA_NUMERO"), "000009");
    EXPECT_EQ(text("AllTrim(oCla:CLA_NOMBRE)"), "");
    EXPECT_EQ(field("oCLA_NUMERO")->text().toStdString(), "000009");
    EXPECT_EQ(text("oCla:oWnd:cTitle"), "Incluir Claves");
}

// Cancel: the close hook runs; an untouched include (its number filled by
// the load hook) leaves without a question and the form goes idle; typed
// values are dropped only when the user says so; a form that began on an
// empty scope closes with its first include.
TEST_F(FormWindowTest, CancelAsksOnlyWhenSomethingWasTyped) {
    set("lNumera", Value(true));
    open("B", "000002");
    key(dialog(), Qt::Key_I);
    ASSERT_EQ(num("oCla:nOption"), 1);
    ASSERT_EQ(text("oCla:CLA_NUMERO"), "000008");
    key(dialog(), Qt::Key_Escape);
    EXPECT_EQ(num("oZx:nClose"), 1);
    EXPECT_TRUE(windowOpen());
    EXPECT_EQ(num("oCla:nOption"), 0);
    EXPECT_EQ(shownKey(), "B/000002");
    EXPECT_EQ(countShown("Desea Cancelar"), 0) << prompts->transcriptText();
    // A name typed: "no" keeps it, "yes" drops it.
    key(dialog(), Qt::Key_I);
    click(field("oCLA_NOMBRE"));
    type("medio");
    prompts->expectNo("Desea Cancelar");
    key(QApplication::focusWidget(), Qt::Key_Escape);
    EXPECT_EQ(num("oCla:nOption"), 1);
    EXPECT_EQ(text("AllTrim(oCla:CLA_NOMBRE)"), "medio");
    prompts->expectYes("Desea Cancelar");
    key(QApplication::focusWidget(), Qt::Key_Escape);
    EXPECT_EQ(num("oCla:nOption"), 0);
    EXPECT_TRUE(windowOpen());
    EXPECT_EQ(prompts->pendingAnswers(), 0u) << prompts->transcriptText();
    EXPECT_EQ(one("SELECT COUNT(*) FROM CLAVES"), "5");
    run({"CLOSEALLEDIT()"});

    // An empty scope: the form starts including and closes with Esc.
    set("lNumera", Value(false));
    open("Z", "000001", "CLA_TIPO='Z'");
    EXPECT_EQ(num("oCla:nOption"), 1);
    key(dialog(), Qt::Key_Escape);
    EXPECT_FALSE(windowOpen());
}

// A script that ends the form (a button of its own calling End) closes its
// window: nothing of it stays open, in the MDI frame or as a dialog.
TEST_F(FormWindowTest, EndFromTheFormsScriptClosesItsWindow) {
    for (const bool asDialog : {false, true}) {
        set("lBotonFin", Value(true));
        open("B", "000003", {}, asDialog);
        ASSERT_TRUE(windowOpen());
        QWidget* window = dialog()->window();
        auto* end = dynamic_cast<QWidget*>(peer("oCla:oFin")->widget());
        ASSERT_NE(end, nullptr);
        click(end);
        EXPECT_FALSE(windowOpen()) << asDialog;
        EXPECT_EQ(text("IIF(oCla:lSalir, 'fin', 'abierta')"), "fin");
        EXPECT_EQ(num("oCla:oDlg:hWnd"), 0) << asDialog;
        EXPECT_EQ(num("IIF(ValType(oCla:oWnd) == 'O', oCla:oWnd:hWnd, 0)"), 0) << asDialog;
        kit::DialogDriver::settle();
        // As a dialog the form's window is a top-level of its own (an MDI
        // child's top-level is the frame, which stays).
        if (asDialog)
            for (QWidget* w : QApplication::topLevelWidgets()) EXPECT_FALSE(w == window && w->isVisible());
        set("lBotonFin", Value(false));
    }
}

// A save the server refuses: nothing written, no transaction left open,
// the reason shown once and kept in the user's TEMP\USR_<user>\SQLMSGERROR.TXT,
// the call stack in TEMP\USR_<user>\CLAVES_GETPROCE.SQL, and the focus back
// on the form's focus field.
TEST_F(FormWindowTest, ARefusedSaveLeavesItsTraceFilesAndTheFocusOnTheField) {
    sql("CREATE TRIGGER CLAVES_NOMBRE BEFORE UPDATE ON CLAVES FOR EACH ROW IF NEW.CLA_NOMBRE = 'mal' THEN "
        "SIGNAL SQLSTATE '45000' SET MESSAGE_TEXT = 'Nombre rechazado'; END IF");
    open("B", "000003");
    key(dialog(), Qt::Key_M);
    QLineEdit* name = field("oCLA_NOMBRE");
    click(name);
    key(name, Qt::Key_Home);
    for (int n = 0; n < 2; ++n) key(QApplication::focusWidget(), Qt::Key_Delete);
    type("mal");
    ASSERT_EQ(text("AllTrim(oCla:CLA_NOMBRE)"), "mal");
    click(field("oCLA_TIPO"));
    prompts->clear();
    key(QApplication::focusWidget(), Qt::Key_F10);
    EXPECT_EQ(one("SELECT CLA_NOMBRE FROM CLAVES WHERE CLA_TIPO='B' AND CLA_NUMERO='000003'"), "b3");
    EXPECT_FALSE(formInTransaction());
    EXPECT_EQ(num("oCla:nOption"), 3);
    EXPECT_EQ(countShown("Registro no pudo almacenado"), 1) << prompts->transcriptText();
    // The server's reason is in the form's message, the only one shown.
    EXPECT_EQ(countShown("Revise Referencias con Otras Tablas\r\nNombre rechazado"), 1) << prompts->transcriptText();
    EXPECT_EQ(countShown("Error TABLE/SQL"), 0) << prompts->transcriptText();
    EXPECT_FALSE(fs::exists(work.path() / "TEMP" / "SQLMSGERROR.TXT"));
    const fs::path temp = work.path() / "TEMP" / "USR_00";
    ASSERT_TRUE(fs::exists(temp / "SQLMSGERROR.TXT"));
    EXPECT_NE(zx::test_support::slurp(temp / "SQLMSGERROR.TXT").find("Nombre rechazado"), std::string::npos);
    ASSERT_TRUE(fs::exists(temp / "CLAVES_GETPROCE.SQL"));
    EXPECT_NE(zx::test_support::slurp(temp / "CLAVES_GETPROCE.SQL").find("Called from ZXEDIT:SAVE"), std::string::npos)
        << zx::test_support::slurp(temp / "CLAVES_GETPROCE.SQL");
    EXPECT_EQ(QApplication::focusWidget(), static_cast<QWidget*>(name));
    // Mended, it saves.
    key(name, Qt::Key_End);
    type("o");
    key(QApplication::focusWidget(), Qt::Key_F10);
    EXPECT_EQ(one("SELECT CLA_NOMBRE FROM CLAVES WHERE CLA_TIPO='B' AND CLA_NUMERO='000003'"), "malo");
}

// A dialog-style form laid out larger than its window has scroll bars; a
// click below the thumb moves the fields up one page (10 units of 13
// pixels) and brings the far field into view.
TEST_F(FormWindowTest, AFormLargerThanItsWindowScrollsUnderIt) {
    open("B", "000002", "", true, Value(xbase::Array::of({Value(0), Value(30), Value(0), Value(0)})));
    kit::Window* d = peer("oCla:oDlg");
    QScrollBar* bar = d->scrollBar(true);
    ASSERT_NE(bar, nullptr);
    EXPECT_TRUE(bar->isVisible());
    EXPECT_EQ(bar->maximum(), 30);
    EXPECT_TRUE(eval("oCla:oScroll").isObject());
    QWidget* far = field("oCLA_ULTIMO");
    QWidget* name = field("oCLA_NOMBRE");
    const int farY = far->mapTo(dialog(), QPoint(0, 0)).y();
    const int nameY = name->mapTo(dialog(), QPoint(0, 0)).y();
    EXPECT_GT(farY, dialog()->height());
    const fs::path shots = fs::temp_directory_path() / "zx_form_scroll";
    fs::create_directories(shots);
    dialog()->grab().save(QString::fromStdString((shots / "before.png").string()));
    // Below the thumb: page down, three times; a fourth does nothing.
    for (int n = 0; n < 4; ++n) click(bar, QPoint(bar->width() / 2, bar->height() - 20));
    EXPECT_EQ(bar->value(), 30);
    EXPECT_EQ(num("oCla:oScroll:nVPos"), 30);
    EXPECT_EQ(name->mapTo(dialog(), QPoint(0, 0)).y(), nameY - 390);
    EXPECT_EQ(far->mapTo(dialog(), QPoint(0, 0)).y(), farY - 390);
    EXPECT_LT(far->mapTo(dialog(), QPoint(0, 0)).y(), dialog()->height());
    dialog()->grab().save(QString::fromStdString((shots / "after.png").string()));
}

// The field-grid window: the edit button opens a second window whose grid
// shows the record; a value edited there reaches the form, F2 accepts and
// closes it; "Cancelar y Cerrar" puts the form's values back.
TEST_F(FormWindowTest, TheFieldGridWindowEditsTheFormsRecord) {
    set("lCampos", Value(true));
    open("B", "000002");
    key(dialog(), Qt::Key_M);
    ASSERT_EQ(num("oCla:nOption"), 3);
    kit::Window* opener = button("addrec.bmp");
    ASSERT_NE(opener, nullptr);
    ASSERT_TRUE(opener->widget()->isVisible());
    click(opener->widget());
    ASSERT_TRUE(eval("oCla:oFrmScroll").isObject()) << ::testing::PrintToString(boxes());
    kit::Window* second = peer("oCla:oFrmScroll:oDlg");
    ASSERT_NE(second, nullptr);
    EXPECT_TRUE(second->widget()->isVisible());
    ASSERT_EQ(num("LEN(oCla:oFrmScroll:aScrollGets)"), 1);
    kit::GridControl* g = kit::GridControl::of(eval("oCla:oFrmScroll:aScrollGets[1]:oBrw"));
    ASSERT_NE(g, nullptr);
    ASSERT_GE(g->columns().size(), 2u);
    EXPECT_EQ(num("LEN(oCla:oFrmScroll:aScrollGets[1]:aData)"), 3);
    const Value valueColumn = g->columns()[1];
    g->goTop();
    g->goDown();
    g->goDown();
    EXPECT_EQ(trimmed(platform::cp1252ToUtf8(g->cellText(valueColumn))), "b2");
    // The name typed into its row's value cell reaches the first form.
    typeInGrid(g, 3, "otro");
    EXPECT_EQ(text("AllTrim(oCla:CLA_NOMBRE)"), "otro");
    EXPECT_EQ(field("oCLA_NOMBRE")->text().trimmed().toStdString(), "otro");
    key(g->widget(), Qt::Key_F2);
    EXPECT_TRUE(eval("oCla:oFrmScroll:lCancel").logical());
    EXPECT_FALSE(second->widget() != nullptr && !second->destroyed() && second->widget()->isVisible());
    // Opened again and left with "Cancelar y Cerrar": the form's values back.
    click(opener->widget());
    kit::GridControl* again = kit::GridControl::of(eval("oCla:oFrmScroll:aScrollGets[1]:oBrw"));
    ASSERT_NE(again, nullptr);
    typeInGrid(again, 3, "tercero");
    EXPECT_EQ(text("AllTrim(oCla:CLA_NOMBRE)"), "tercero");
    kit::Window* exitButton = kit::Window::of(eval("oCla:oFrmScroll:oBar:aControls[2]"));
    ASSERT_NE(exitButton, nullptr);
    click(exitButton->widget());
    EXPECT_EQ(text("AllTrim(oCla:CLA_NOMBRE)"), "otro");
    key(dialog(), Qt::Key_F10);
    EXPECT_EQ(one("SELECT CLA_NOMBRE FROM CLAVES WHERE CLA_TIPO='B' AND CLA_NUMERO='000002'"), "otro");
}

// The memo button opens the memo editor on the form's memo binding; F2
// hands the text back and the record's save writes the memo row.
TEST_F(FormWindowTest, TheMemoButtonEditsTheLongText) {
    sql("ALTER TABLE CLAVES ADD CLA_MEMO INT DEFAULT 0");
    sql("CREATE TABLE ZXMEMO (MEM_NUMERO INT PRIMARY KEY, MEM_ID VARCHAR(20), MEM_DESCRI VARCHAR(100),"
        " MEM_MEMO TEXT) ENGINE=InnoDB");
    db::DataDictionary::of(*vm).addTable("0100", "ZXMEMO", database.name());
    set("cIdMemo", Value("EMP01"));
    writeScript("CLAVEFRM", std::string(kClaveFrm).replace(std::string(kClaveFrm).find("   oCla:CreateWindow("), 0,
                                                          "   oCla:SetMemo(\"CLA_MEMO\")\n"));
    open("B", "000002");
    key(dialog(), Qt::Key_M);
    kit::Window* memoButton = button("xMemo2.bmp");
    ASSERT_NE(memoButton, nullptr);
    click(memoButton->widget());
    ASSERT_TRUE(eval("oCla:oEditMemo").isObject()) << ::testing::PrintToString(boxes());
    kit::Window* editor = peer("oCla:oEditMemo:oDlg");
    ASSERT_NE(editor, nullptr);
    EXPECT_EQ(text("oCla:oEditMemo:cTitle"), "Descripción Amplia");
    QWidget* memo = peer("oCla:oEditMemo:oMemo")->widget();
    QTest::mouseClick(memo, Qt::LeftButton);
    kit::DialogDriver::settle();
    type("Nota larga");
    key(QApplication::focusWidget(), Qt::Key_F2);
    EXPECT_TRUE(eval("oCla:oEditMemo:lSalir").logical());
    EXPECT_EQ(text("oCla:aMemo[8]"), "Nota larga");
    key(dialog(), Qt::Key_F10);
    EXPECT_EQ(one("SELECT MEM_MEMO FROM ZXMEMO WHERE MEM_NUMERO=1"), "Nota larga");
    EXPECT_EQ(one("SELECT CLA_MEMO FROM CLAVES WHERE CLA_TIPO='B' AND CLA_NUMERO='000002'"), "1");
}

// COLOR_OPTIONS: the option of a coded value from the dictionary's option
// list, its text (as SAYOPTIONS shows it) and its colour.
TEST_F(FormWindowTest, ColorOptionsGivesTheOptionsTextAndColour) {
    sql("CREATE TABLE ZXCAMPOSOP (OPC_TABLE VARCHAR(20), OPC_CAMPO VARCHAR(20), OPC_TITULO VARCHAR(40),"
        " OPC_COLOR INT) ENGINE=InnoDB");
    sql("INSERT INTO ZXCAMPOSOP VALUES ('CLAVES','CLA_TIPO','A-Activo',255),('CLAVES','CLA_TIPO','B-Baja',65280)");
    db::DataDictionary::of(*vm).addTable("0100", "ZXCAMPOSOP", database.name());
    struct Case {
        const char* call;
        double colour;
        const char* said;
    };
    for (const Case& c : {Case{"COLOR_OPTIONS('CLAVES', 'CLA_TIPO', 'b')", 65280, " B-Baja"},
                          Case{"COLOR_OPTIONS('claves', 'cla_tipo', 'A ')", 255, " A-Activo"},
                          Case{"COLOR_OPTIONS('CLAVES', 'CLA_TIPO', 'X')", 0, " X"},
                          Case{"COLOR_OPTIONS('CLAVES', 'CLA_TIPO', 7)", 0, " 7"}}) {
        EXPECT_EQ(eval(c.call).num(), c.colour) << c.call;
        EXPECT_EQ(text("oZx:cSay"), c.said) << c.call;
    }
}

}  // namespace
}  // namespace zx::forms::test
