// The demo's record forms (demo/SCRIPT/CLIENTEFRM.SCR and ARTICULOFRM.SCR,
// their layouts and field list) on the test server, opened as the lists'
// buttons open them and then driven only by keys and clicks on their
// widgets: F10 saves, Esc cancels or closes, an include starts empty, the
// demo's own checks refuse an empty name, letters in amounts and dates that
// do not exist, the field grid edits the record, amounts show 1.520,30.
#include <QKeyEvent>
#include <QLineEdit>
#include <QTest>

#include "record_form_fixture.h"

#include "db/data_dictionary.h"
#include "db/db_library.h"
#include "grid/grid_library.h"
#include "grid/list_columns.h"
#include "grid/list_window.h"
#include "kit/get_control.h"
#include "kit/grid_control.h"
#include "kit/zx_settings.h"
#include "support/mariadb_env.h"
#include "support/temp_folder.h"
#include "table/table_library.h"

namespace zx::forms::test {
namespace {

namespace fs = std::filesystem;

class DemoFormsTest : public RecordFormTest {
protected:
    void SetUp() override {
        RecordFormTest::SetUp();
        db::registerDbLibrary(vm->registry());
        table::registerTableLibrary(vm->registry());
        grid::registerGridLibrary(vm->registry());
        const auto& env = database.env();
        set("cTypeBD", Value("MYSQL"));
        set("lNativo", Value(true));
        set("cIp", Value(env.host));
        set("nPort", Value::integer(env.port));
        set("cLogin", Value(env.user));
        set("cPass", Value(env.password));
        set("cDsnData", Value(database.name()));
        set("cDsnConfig", Value(database.name()));
        set("cDsnDicc", Value(database.name()));
        set("aLogico", Value::newArray(0));
        set("cIdMemo", Value("EMP01"));
        set("cUsuario", Value("01"));
        set("cInc", Value(" Incluir "));
        set("cMod", Value(" Modificar "));
        vm->call("ADD_DSN", {Value(database.name()), Value(""), Value(""), Value("MYSQL")});
        own = database.connect();
        sql("CREATE TABLE CLIENTES (CLI_CODIGO CHAR(6) PRIMARY KEY, CLI_NOMBRE CHAR(60), CLI_NIF CHAR(15),"
            " CLI_DIRECC CHAR(80), CLI_CIUDAD CHAR(30), CLI_TELEFO CHAR(20), CLI_EMAIL CHAR(60),"
            " CLI_SALDO DECIMAL(14,2) DEFAULT 0, CLI_LIMITE DECIMAL(14,2) DEFAULT 0, CLI_ACTIVO TINYINT(1) DEFAULT 1,"
            " CLI_ALTA DATE, CLI_NUMMEM INT DEFAULT 0) ENGINE=InnoDB");
        sql(platform::utf8ToCp1252(
            "INSERT INTO CLIENTES VALUES ('000001','Ferretería La Llave','B1','Calle 1','Valencia','1','a@b',"
            "1520.30,3000,1,'2024-01-10',0),"
            "('000002','Papelería Central','B2','Calle 2','Maracay','2','c@d',310,500,1,'2024-02-11',0),"
            "('000003','Comercial Oriente','B3','Calle 3','Barcelona','3','e@f',8725.10,9000,1,'2024-03-12',0)"));
        sql("CREATE TABLE ARTICULOS (ART_CODIGO CHAR(8) PRIMARY KEY, ART_DESCRI CHAR(60), ART_UNIDAD CHAR(10),"
            " ART_PRECIO DECIMAL(14,2) DEFAULT 0, ART_EXISTE DECIMAL(12,2) DEFAULT 0, ART_CODCLI CHAR(6)) ENGINE=InnoDB");
        sql("INSERT INTO ARTICULOS VALUES ('00000001','Tornillo','UD',0.25,1000,''),('00000002','Tuerca','UD',0.10,500,'')");
        sql("CREATE TABLE ZXMEMO (MEM_NUMERO INT PRIMARY KEY, MEM_ID VARCHAR(20), MEM_DESCRI VARCHAR(100),"
            " MEM_MEMO TEXT) ENGINE=InnoDB");
        sql("CREATE TABLE ZXAUDITORIA (AUD_NUMERO INT AUTO_INCREMENT PRIMARY KEY, AUD_EVENTO CHAR(4),"
            " AUD_TABLA CHAR(40), AUD_CLAVE CHAR(100), AUD_USUARI CHAR(6), AUD_FECHA DATE, AUD_HORA CHAR(8))"
            " ENGINE=InnoDB");
        for (const char* t : {"CLIENTES", "ARTICULOS", "ZXMEMO", "ZXAUDITORIA"})
            db::DataDictionary::of(*vm).addTable("0100", t, database.name());
        const fs::path demo = fs::path(ZX_SOURCE_DIR) / "demo";
        for (const char* f : {"SCRIPT/CLIENTEFRM.SCR", "SCRIPT/ARTICULOFRM.SCR", "SCRIPT/AUDITORIA.SCR",
                              "FORMS/CLIENTES.EDT", "FORMS/ARTICULOS.EDT", "FORMS/ARTICULOS.SCG"})
            fs::copy_file(demo / f, work.path() / f, fs::copy_options::overwrite_existing);
    }
    void TearDown() override {
        run({"CLOSEALLEDIT()"});
        grid::closeAllListWindows(*vm);
        vm->call("CLOSEALLTABLE");
        vm->call("MYSQLCLOSEDATABASE");
        RecordFormTest::TearDown();
    }
    void set(std::string_view m, const Value& v) { kit::ZxSettings(*vm).set(m, v); }
    void sql(const std::string& s) {
        ASSERT_EQ(mysql_real_query(own.get(), s.data(), static_cast<unsigned long>(s.size())), 0) << mysql_error(own.get());
    }
    std::string one(const std::string& utf8) {
        const std::string s = platform::utf8ToCp1252(utf8);
        if (mysql_real_query(own.get(), s.data(), static_cast<unsigned long>(s.size())) != 0) return "<error>";
        MYSQL_RES* r = mysql_store_result(own.get());
        MYSQL_ROW row = r ? mysql_fetch_row(r) : nullptr;
        std::string out = row && row[0] ? platform::cp1252ToUtf8(row[0]) : "<null>";
        if (r) mysql_free_result(r);
        return out;
    }
    std::string audit() {
        return one("SELECT IFNULL(GROUP_CONCAT(CONCAT(AUD_EVENTO,':',AUD_CLAVE) ORDER BY AUD_NUMERO SEPARATOR ';'),'')"
                   " FROM ZXAUDITORIA");
    }
    // The form as a list's button opens it: the script run with the code
    // and the option.
    Value open(std::string_view program, std::string_view code, int option) {
        const Value form = vm->call("EJECUTAR", {Value(program), Value(code), Value(option)});
        kit::DialogDriver::settle();
        return form;
    }
    // The edit widget of a field of the client's form.
    QLineEdit* field(std::string_view member) {
        auto* g = dynamic_cast<kit::GetControl*>(peer("oCli:" + std::string(member)));
        return g != nullptr ? g->edit() : nullptr;
    }
    QWidget* focused() { return QApplication::focusWidget(); }
    void key(QWidget* w, Qt::Key k) {
        ASSERT_NE(w, nullptr);
        QTest::keyClick(w, k);
        kit::DialogDriver::settle();
    }
    // Typed one character at a time into the widget that has the focus
    // (letters outside ASCII as the keyboard sends them: their text).
    void type(QWidget* w, std::string_view utf8) {
        ASSERT_NE(w, nullptr);
        for (const QChar c : QString::fromUtf8(utf8.data(), static_cast<int>(utf8.size()))) {
            QWidget* to = focused() != nullptr ? focused() : w;
            if (c.unicode() < 128) {
                QTest::keyClick(to, static_cast<char>(c.unicode()));
            } else {
                QKeyEvent press(QEvent::KeyPress, Qt::Key_unknown, Qt::NoModifier, QString(c));
                QApplication::sendEvent(to, &press);
                QKeyEvent release(QEvent::KeyRelease, Qt::Key_unknown, Qt::NoModifier, QString(c));
                QApplication::sendEvent(to, &release);
            }
            kit::DialogDriver::settle();
        }
    }
    void click(QWidget* w, int x = 5) {
        ASSERT_NE(w, nullptr);
        QTest::mouseClick(w, Qt::LeftButton, {}, QPoint(x, w->height() / 2));
        kit::DialogDriver::settle();
    }
    bool windowOpen(std::string_view form) {
        kit::Window* d = peer(std::string(form) + ":oDlg");
        return d != nullptr && !d->destroyed() && d->widget() != nullptr && d->widget()->isVisible();
    }
    long long num(std::string_view e) { return static_cast<long long>(eval(e).num()); }
    static void toRow(kit::GridControl* g, int row) {
        g->goTop();
        for (int n = 1; n < row; ++n) g->goDown();
    }

    zx::test::TestDatabase database{"zxdemoform"};
    zx::test::MysqlHandle own;
};

TEST_F(DemoFormsTest, F10SavesAModifyAndEscClosesTheIdleForm) {
    ASSERT_TRUE(open("CLIENTEFRM", "000002", 3).isObject()) << ::testing::PrintToString(reports);
    EXPECT_EQ(num("oCli:nOption"), 3);
    ASSERT_TRUE(windowOpen("oCli"));
    // The bar of a browsing form: save and cancel while modifying.
    EXPECT_TRUE(eval("oCli:oBar").isObject());
    QLineEdit* name = field("oCLI_NOMBRE");
    click(name, name->width() - 5);  // the caret goes after the text
    type(focused(), " SL");
    key(focused(), Qt::Key_F10);
    EXPECT_EQ(one("SELECT CLI_NOMBRE FROM CLIENTES WHERE CLI_CODIGO='000002'"), "Papelería Central SL");
    EXPECT_EQ(audit(), "DMOD:000002");
    EXPECT_EQ(num("oCli:nOption"), 0);
    ASSERT_TRUE(windowOpen("oCli"));

    // F10 in idle does nothing.
    key(focused() ? focused() : name, Qt::Key_F10);
    EXPECT_EQ(audit(), "DMOD:000002");
    EXPECT_EQ(num("oCli:nOption"), 0);
    ASSERT_TRUE(windowOpen("oCli"));

    // Esc in idle closes the form.
    key(focused() ? focused() : name, Qt::Key_Escape);
    EXPECT_FALSE(windowOpen("oCli"));
    EXPECT_EQ(one("SELECT COUNT(*) FROM CLIENTES"), "3");
}

// A name typed that begins with a server call the installation lists is
// saved as the name: it changes no other column of the client.
TEST_F(DemoFormsTest, ANameThatBeginsWithAServerCallIsSavedAsTyped) {
    set("aFunction", Value(xbase::Array::of({Value("CURDATE()")})));
    ASSERT_TRUE(open("CLIENTEFRM", "000002", 3).isObject()) << ::testing::PrintToString(reports);
    QLineEdit* name = field("oCLI_NOMBRE");
    click(name, 3);
    key(focused(), Qt::Key_Home);
    QTest::keyClick(focused(), Qt::Key_Y, Qt::ControlModifier);  // the rest of the field cleared
    kit::DialogDriver::settle();
    type(focused(), "CURDATE(),CLI_CIUDAD='PWNED',CLI_SALDO=0");
    key(focused(), Qt::Key_F10);
    EXPECT_EQ(one("SELECT CONCAT(CLI_NOMBRE,'|',CLI_CIUDAD,'|',CLI_SALDO) FROM CLIENTES WHERE CLI_CODIGO='000002'"),
              "CURDATE(),CLI_CIUDAD='PWNED',CLI_SALDO=0|Maracay|310.00");
    EXPECT_EQ(one("SELECT COUNT(*) FROM CLIENTES WHERE CLI_CIUDAD='PWNED' OR CLI_SALDO=0"), "0");
    EXPECT_EQ(audit(), "DMOD:000002");
}

TEST_F(DemoFormsTest, EscCancelsAModifyAndTheFormStaysIdle) {
    ASSERT_TRUE(open("CLIENTEFRM", "000001", 3).isObject());
    prompts->expectYes("Desea Cancelar");
    QLineEdit* city = field("oCLI_CIUDAD");
    click(city, 3);
    type(focused(), "X");
    key(focused(), Qt::Key_Escape);
    EXPECT_EQ(num("oCli:nOption"), 0);
    EXPECT_TRUE(windowOpen("oCli"));
    EXPECT_EQ(one("SELECT CLI_CIUDAD FROM CLIENTES WHERE CLI_CODIGO='000001'"), "Valencia");
    EXPECT_EQ(text("AllTrim(oCli:CLI_CIUDAD)"), "Valencia");
    EXPECT_EQ(audit(), "");
    EXPECT_EQ(prompts->pendingAnswers(), 0u) << prompts->transcriptText();
}

TEST_F(DemoFormsTest, AnIncludeStartsEmptyAndNeedsAName) {
    // The cursor stands on the last client (8.725,10 of balance) while the
    // new one is typed: none of its values reaches the new one.
    ASSERT_TRUE(open("CLIENTEFRM", "", 1).isObject());
    EXPECT_EQ(num("oCli:nOption"), 1);
    EXPECT_EQ(text("oCli:CLI_CODIGO"), "000004");
    EXPECT_EQ(text("AllTrim(oCli:CLI_NOMBRE)"), "");
    EXPECT_EQ(eval("oCli:CLI_SALDO").num(), 0);
    EXPECT_EQ(eval("oCli:CLI_LIMITE").num(), 0);
    EXPECT_EQ(text("DTOC(oCli:CLI_ALTA)"), text("DTOC(DATE())"));
    EXPECT_EQ(field("oCLI_SALDO")->text().trimmed().toStdString(), "0,00");
    EXPECT_EQ(field("oCLI_CIUDAD")->text().trimmed().toStdString(), "");

    // The name left empty: refused with the demo's message, nothing written,
    // the typed city kept.
    QLineEdit* city = field("oCLI_CIUDAD");
    click(city);
    type(focused(), "Logroño");
    key(focused(), Qt::Key_F10);
    EXPECT_EQ(countShown("El nombre del cliente es obligatorio"), 1) << prompts->transcriptText();
    EXPECT_EQ(one("SELECT COUNT(*) FROM CLIENTES"), "3");
    EXPECT_EQ(audit(), "");
    EXPECT_EQ(num("oCli:nOption"), 1);
    EXPECT_EQ(text("AllTrim(oCli:CLI_CIUDAD)"), "Logroño");
    // The name field has the focus: the name typed, F10 saves.
    EXPECT_EQ(focused(), static_cast<QWidget*>(field("oCLI_NOMBRE")));
    type(focused(), "Quiñones Ruiz");
    key(focused(), Qt::Key_F10);
    EXPECT_EQ(one("SELECT CONCAT(CLI_NOMBRE,'|',CLI_CIUDAD,'|',CLI_SALDO,'|',CLI_LIMITE) FROM CLIENTES"
                  " WHERE CLI_CODIGO='000004'"),
              "Quiñones Ruiz|Logroño|0.00|0.00");
    EXPECT_EQ(audit(), "DINC:000004");
    // The next include is ready, empty again, with the next code.
    EXPECT_EQ(num("oCli:nOption"), 1);
    EXPECT_EQ(text("oCli:CLI_CODIGO"), "000005");
    EXPECT_EQ(text("AllTrim(oCli:CLI_NOMBRE)"), "");
    EXPECT_EQ(field("oCLI_NOMBRE")->text().trimmed().toStdString(), "");
}

TEST_F(DemoFormsTest, AmountsTakeOnlyNumbersAndDatesMustExist) {
    ASSERT_TRUE(open("CLIENTEFRM", "000001", 3).isObject());
    // Shown the Spanish way.
    EXPECT_EQ(field("oCLI_SALDO")->text().trimmed().toStdString(), "1.520,30");
    // Into the balance with Tab from the field before it: the first key
    // typed replaces the amount, a letter is no key for it.
    click(field("oCLI_EMAIL"));
    key(focused(), Qt::Key_Tab);
    EXPECT_EQ(focused(), static_cast<QWidget*>(field("oCLI_SALDO")));
    type(focused(), "a");
    EXPECT_EQ(eval("oCli:CLI_SALDO").num(), 1520.30);
    type(focused(), "75,5");
    EXPECT_EQ(eval("oCli:CLI_SALDO").num(), 75.5);

    // A date that does not exist: refused with a message, nothing saved.
    QLineEdit* since = field("oCLI_ALTA");
    click(since);
    key(focused(), Qt::Key_Home);
    type(focused(), "31022024");
    key(focused(), Qt::Key_F10);
    EXPECT_EQ(countShown("La fecha 31/02/2024 no existe"), 1) << prompts->transcriptText();
    EXPECT_EQ(one("SELECT CONCAT(CLI_SALDO,'|',CLI_ALTA) FROM CLIENTES WHERE CLI_CODIGO='000001'"),
              "1520.30|2024-01-10");
    EXPECT_EQ(audit(), "");
    EXPECT_EQ(num("oCli:nOption"), 3);
    // Mended, it saves.
    key(focused(), Qt::Key_Home);
    type(focused(), "28");
    key(focused(), Qt::Key_F10);
    EXPECT_EQ(one("SELECT CONCAT(CLI_SALDO,'|',CLI_ALTA) FROM CLIENTES WHERE CLI_CODIGO='000001'"),
              "75.50|2024-02-28");
    EXPECT_EQ(audit(), "DMOD:000001");
}

TEST_F(DemoFormsTest, TheFieldGridShowsAndSavesTheRecordBeingModified) {
    ASSERT_TRUE(open("ARTICULOFRM", "00000002", 3).isObject()) << ::testing::PrintToString(reports);
    EXPECT_EQ(num("oArt:nOption"), 3);
    ASSERT_EQ(num("LEN(oArt:aScrollGets)"), 1);
    kit::GridControl* g = kit::GridControl::of(eval("oArt:aScrollGets[1]:oBrw"));
    ASSERT_NE(g, nullptr);
    const Value valueColumn = g->columns()[1];
    // The rows of the field list, with the record's values.
    std::vector<std::string> shown;
    for (int row = 1; row <= 6; ++row) {
        toRow(g, row);
        shown.push_back(platform::cp1252ToUtf8(g->cellText(valueColumn)));
    }
    EXPECT_EQ(trimmed(shown[0]), "00000002");
    EXPECT_EQ(trimmed(shown[1]), "Tuerca");
    EXPECT_EQ(trimmed(shown[3]), "0,10");
    EXPECT_EQ(trimmed(shown[4]), "500,00");

    // A new description typed into its row, then F10 from the editor: a
    // click on the row's name, Right to its value, the keys to the grid and
    // then to the cell's editor as it opens.
    toRow(g, 1);
    const QPoint name = g->cellRect(1).center() + QPoint(0, g->metrics().rowHeight);
    QTest::mouseClick(g->view()->viewport(), Qt::LeftButton, {}, name);
    kit::DialogDriver::settle();
    EXPECT_EQ(num("oArt:aScrollGets[1]:oBrw:nArrayAt"), 2);
    if (num("oArt:aScrollGets[1]:oBrw:nColSel") == 1) key(g->widget(), Qt::Key_Right);
    EXPECT_EQ(num("oArt:aScrollGets[1]:oBrw:nColSel"), 2);
    auto target = [&]() -> QWidget* {
        kit::Window* editor = peer("oArt:aScrollGets[1]:oBrw:aCols[2]:oEditGet");
        return editor != nullptr && editor->widget() != nullptr ? editor->widget() : g->widget();
    };
    for (const char c : std::string("Tuerca M8")) {
        QTest::keyClick(target(), c);
        kit::DialogDriver::settle();
    }
    key(target(), Qt::Key_F10);
    EXPECT_EQ(one("SELECT ART_DESCRI FROM ARTICULOS WHERE ART_CODIGO='00000002'"), "Tuerca M8");
    EXPECT_EQ(audit(), "DMOD:00000002");
    EXPECT_EQ(num("oArt:nOption"), 0);
}

TEST(SpanishAmounts, ListCellsShowAmountsTheSpanishWay) {
    struct Case {
        const char* text;
        bool grouped;
        const char* shown;
    };
    for (const Case& c : {Case{"1520.30", true, "1.520,30"}, Case{"5025.00", true, "5.025,00"},
                          Case{"-1234567.5", true, "-1.234.567,5"}, Case{"     10.50", true, "     10,50"},
                          Case{"0.00", true, "0,00"}, Case{"1234", false, "1234"}, Case{"12.5", false, "12,5"},
                          Case{"abc", true, "abc"}, Case{"", true, ""}})
        EXPECT_EQ(grid::spanishAmount(c.text, c.grouped), c.shown) << c.text;
}

}  // namespace
}  // namespace zx::forms::test
