// The schema description's reader and the SQL made from it, without a
// server.
#include <gtest/gtest.h>

#include <ostream>
#include <set>
#include <string>

using namespace std::string_literals;

#include "db/schema/schema.h"
#include "db/schema/schema_sql.h"
#include "platform/codec.h"

namespace zx::db::schema {
namespace {

using namespace zx::platform::literals;

// Runs the description reader and the SQL generators on text alone. A small description is parsed,
// then turned into CREATE TABLE statements, dictionary rows and INSERT statements, each compared
// with literal text. Broken descriptions must raise an error that names the line. Row indexes and
// line numbers in the tests are counted from the small description, so a line added to it shifts
// them. The last test loads the project's real description and checks the rules that hold across
// its tables.
const std::string kProjectSchema = std::string(ZX_SOURCE_DIR) + "/resources/schema/zentrix.schema";

// A small description with every kind of line.
constexpr const char* kSmall = R"(# demo
database config cfg dsn=.
table ZXTABLAS number=0001 dsn=- "Tablas"
  TAB_NUMERO C 4
  TAB_NOMBRE C 40
  TAB_DSN    C 30
  TAB_APLICA C 2
  TAB_PRIMAR C 60
  TAB_DESCRI C 60
  TAB_SINGUL C 40
  TAB_VISTA  L
  primary TAB_NOMBRE
table ZXCAMPOS number=0003 dsn=-
  CAM_TABLE  C 40
  CAM_NAME   C 10
  CAM_TYPE   C 1
  CAM_LEN    I
  CAM_DEC    I
  CAM_DESCRI C 80
  CAM_ZERO   L
  CAM_EXTRA  C 100
  CAM_ORDEN  I
  primary CAM_TABLE,CAM_NAME
table ZXCAMPOSOP dsn=-
  OPC_TABLE  C 40
  OPC_CAMPO  C 10
  OPC_ORDEN  I
  OPC_TITULO C 60
  OPC_COLOR  I
  primary OPC_TABLE,OPC_CAMPO,OPC_ORDEN
table ZXLINK dsn=-
  LNK_TABLES C 40
  LNK_FIELDS C 100
  LNK_TABLED C 40
  LNK_FIELDD C 100
  LNK_SETS   C 200
  LNK_SETD   C 200
  LNK_UPDATE L
  LNK_DELETE L
  LNK_RUN    L default=1
  LNK_REFERE C 10
  primary LNK_TABLES,LNK_TABLED,LNK_FIELDD
database company emp dsn=<
table ZXPROVEEDOR app=07 singular="Proveedor" "Proveedores"
  PRO_CODIGO C 6 zero "Código"
  PRO_NOMBRE C 60 "Nombre de O'Brien \ y ""socios"""
  PRO_SALDO  N 14,2
  PRO_ACTIVO L default=1
  PRO_ALTA   D
  PRO_NOTAS  M
  PRO_HORA   C 8 var null
  primary PRO_CODIGO
  key PRO_NOMBRE
  options PRO_ACTIVO "0 Inactivo" "1 Activo"
table ZXCBTE "Comprobantes"
  CBT_ID     I auto
  CBT_NUMERO C 8
  CBT_FECHA  D notnull
  CBT_CODPRO C 6
  primary CBT_ID
  unique CBT_NUMERO name=NUMERO
  key CBT_FECHA
  foreign CBT_CODPRO -> ZXPROVEEDOR PRO_CODIGO
table ZXCBTE2 like=ZXCBTE
link ZXPROVEEDOR PRO_CODIGO -> ZXCBTE CBT_CODPRO delete refere=X
)";

TEST(SchemaReader, ReadsEveryKindOfLine) {
    const Schema s = parseSchema(kSmall, "demo.schema");
    ASSERT_EQ(s.databases.size(), 2u);
    EXPECT_EQ(s.databases[1].role, "company");
    EXPECT_EQ(s.databases[1].defaultName, "emp");

    const Table* pro = s.table("ZXPROVEEDOR");
    ASSERT_NE(pro, nullptr);
    EXPECT_EQ(pro->dsn, "<");
    EXPECT_EQ(pro->application, "07");
    EXPECT_EQ(pro->singular, "Proveedor");
    EXPECT_EQ(pro->description, "Proveedores");
    // Numbered after the highest number given, in file order.
    EXPECT_EQ(s.table("ZXCAMPOSOP")->number, "0004");
    // The highest number given is 0003, so the tables without one get 0004 for ZXCAMPOSOP, 0005
    // for ZXLINK and 0006 here. The count runs on from one database into the next.
    EXPECT_EQ(pro->number, "0006");
    EXPECT_EQ(s.table("ZXCBTE2")->number, "0008");

    const Column* codigo = pro->column("PRO_CODIGO");
    EXPECT_EQ(codigo->description, "Código"_w);
    EXPECT_TRUE(codigo->zeroFill);
    // Inside quotes a doubled quote stands for one quote, and a backslash is an ordinary
    // character.
    EXPECT_EQ(pro->column("PRO_NOMBRE")->description, "Nombre de O'Brien \\ y \"socios\"");
    EXPECT_EQ(pro->column("PRO_SALDO")->decimals, 2);
    EXPECT_TRUE(pro->column("PRO_ALTA")->nullable);  // dates and memos allow NULL
    EXPECT_FALSE(pro->column("PRO_ACTIVO")->nullable);
    // An unnamed key is called after its table plus its position among the keys. The primary key
    // is the first, so this one gets 2.
    EXPECT_EQ(pro->keys[1].name, "ZXPROVEEDOR2");

    const Table* copy = s.table("ZXCBTE2");
    // like= copies the columns and keys of ZXCBTE. A key name given in the description is kept,
    // while automatic ones are made again for the new table: ZXCBTE23 is table ZXCBTE2 with key 3.
    // Foreign keys are not copied.
    ASSERT_EQ(copy->columns.size(), 4u);
    EXPECT_EQ(copy->keys[1].name, "NUMERO");
    EXPECT_EQ(copy->keys[2].name, "ZXCBTE23");
    EXPECT_TRUE(copy->foreignKeys.empty());

    ASSERT_EQ(s.links.size(), 1u);
    // The word delete on the link line sets remove. An absent update leaves its flag off.
    EXPECT_TRUE(s.links[0].remove);
    EXPECT_FALSE(s.links[0].update);
    EXPECT_EQ(s.links[0].refere, "X");
}

TEST(SchemaReader, CreateTableText) {
    const Schema s = parseSchema(kSmall);
    // Descriptions, the zero flag and the options line leave no trace in the statement; they
    // matter only to the dictionary. Nullable columns are written without a DEFAULT.
    EXPECT_EQ(createTableStatement(*s.table("ZXPROVEEDOR")),
              "CREATE TABLE IF NOT EXISTS `ZXPROVEEDOR` (\n"
              "  `PRO_CODIGO` CHAR(6) NOT NULL DEFAULT '',\n"
              "  `PRO_NOMBRE` CHAR(60) NOT NULL DEFAULT '',\n"
              "  `PRO_SALDO` DECIMAL(14,2) NOT NULL DEFAULT 0,\n"
              "  `PRO_ACTIVO` TINYINT(1) NOT NULL DEFAULT 1,\n"
              "  `PRO_ALTA` DATE NULL,\n"
              "  `PRO_NOTAS` LONGTEXT NULL,\n"
              "  `PRO_HORA` VARCHAR(8) NULL,\n"
              "  PRIMARY KEY (`PRO_CODIGO`),\n"
              "  KEY `ZXPROVEEDOR2` (`PRO_NOMBRE`)\n"
              ") ENGINE=InnoDB DEFAULT CHARSET=latin1");
    // A NOT NULL date gets no default, and neither does the auto-increment column. The foreign key
    // is named after the two tables and cascades both ways, though the description asks for
    // neither.
    EXPECT_EQ(createTableStatement(*s.table("ZXCBTE")),
              "CREATE TABLE IF NOT EXISTS `ZXCBTE` (\n"
              "  `CBT_ID` INT(11) NOT NULL AUTO_INCREMENT,\n"
              "  `CBT_NUMERO` CHAR(8) NOT NULL DEFAULT '',\n"
              "  `CBT_FECHA` DATE NOT NULL,\n"
              "  `CBT_CODPRO` CHAR(6) NOT NULL DEFAULT '',\n"
              "  PRIMARY KEY (`CBT_ID`),\n"
              "  UNIQUE KEY `NUMERO` (`CBT_NUMERO`),\n"
              "  KEY `ZXCBTE3` (`CBT_FECHA`),\n"
              "  CONSTRAINT `ZXCBTE_ZXPROVEEDOR` FOREIGN KEY (`CBT_CODPRO`) REFERENCES `ZXPROVEEDOR` "
              "(`PRO_CODIGO`) ON DELETE CASCADE ON UPDATE CASCADE\n"
              ") ENGINE=InnoDB DEFAULT CHARSET=latin1");
    EXPECT_EQ(createDatabaseStatement("emp"), "CREATE DATABASE IF NOT EXISTS `emp` CHARACTER SET latin1");
    EXPECT_THROW(createDatabaseStatement("a`b"), std::invalid_argument);
    // A dot is refused as well as a backtick, although it could not end the quoted name.
    EXPECT_THROW(createDatabaseStatement("a.b"), std::invalid_argument);
}

TEST(SchemaReader, DictionaryRows) {
    const Schema s = parseSchema(kSmall);
    const std::vector<SeedTable> seeds = dictionaryRows(s);
    ASSERT_EQ(seeds.size(), 4u);
    // Text is shown in quotes and numbers bare, so a value seeded with the wrong kind fails the
    // comparison. at() throws on a missing row instead of reading past the end.
    const auto row = [](const SeedTable& t, std::size_t i) {
        std::string out;
        for (const SeedValue& v : t.rows.at(i)) out += (v.number ? "" : "'") + v.text + (v.number ? "|" : "'|");
        return out;
    };
    EXPECT_EQ(seeds[0].table, "ZXTABLAS");
    EXPECT_EQ(seeds[0].rows.size(), 7u);
    EXPECT_EQ(row(seeds[0], 4), "'0006'|'ZXPROVEEDOR'|'<'|'07'|'PRO_CODIGO'|'Proveedores'|'Proveedor'|0|");
    // A table with no app= gets application '00', and a missing singular stays empty.
    EXPECT_EQ(row(seeds[0], 0), "'0001'|'ZXTABLAS'|'-'|'00'|'TAB_NOMBRE'|'Tablas'|''|0|");
    EXPECT_EQ(seeds[1].table, "ZXCAMPOS");
    // The four dictionary tables come first with 8 + 9 + 5 + 10 = 32 columns, so index 32 is the
    // first column of ZXPROVEEDOR. Its 7 columns put CBT_ID at index 39.
    EXPECT_EQ(row(seeds[1], 32), "'ZXPROVEEDOR'|'PRO_CODIGO'|'C'|6|0|'"s + std::string("Código"_w) + "'|1|''|1|");
    EXPECT_EQ(row(seeds[1], 35), "'ZXPROVEEDOR'|'PRO_ACTIVO'|'L'|1|0|''|0|''|4|");
    // An 'I' column without a length gets 11, and an auto-increment primary key is spelled out in
    // the extra text.
    EXPECT_EQ(row(seeds[1], 39), "'ZXCBTE'|'CBT_ID'|'I'|11|0|''|0|'NOT NULL AUTO_INCREMENT PRIMARY KEY'|1|");
    EXPECT_EQ(seeds[2].table, "ZXCAMPOSOP");
    // Options are numbered from 1 within their column, so the second row carries order 2.
    EXPECT_EQ(row(seeds[2], 1), "'ZXPROVEEDOR'|'PRO_ACTIVO'|2|'1 Activo'|0|");
    EXPECT_EQ(seeds[3].table, "ZXLINK");
    // The three flags are update, delete and run. Run is 1 although the link line does not mention
    // it.
    EXPECT_EQ(row(seeds[3], 0), "'ZXPROVEEDOR'|'PRO_CODIGO'|'ZXCBTE'|'CBT_CODPRO'|''|''|0|1|1|'X'|");

    // Values are escaped by the function given.
    const std::vector<std::string> sql = insertStatements(seeds[1], escapeText, 100);
    ASSERT_EQ(sql.size(), 1u);
    // The quote, the backslash and the double quotes each gain a backslash, on top of what the
    // reader already resolved.
    EXPECT_NE(sql[0].find("'Nombre de O\\'Brien \\\\ y \\\"socios\\\"'"), std::string::npos);
    EXPECT_EQ(sql[0].rfind("INSERT INTO `ZXCAMPOS` (`CAM_TABLE`,`CAM_NAME`,", 0), 0u);
    // Setting a key column to itself changes nothing, so a row that already exists is skipped
    // without an error and keeps its edits.
    EXPECT_NE(sql[0].find(" ON DUPLICATE KEY UPDATE `CAM_TABLE`=`CAM_TABLE`"), std::string::npos);
    // At most 10 rows per statement: 47 rows make four full statements and one of 7.
    EXPECT_EQ(insertStatements(seeds[1], escapeText, 10).size(), 5u);  // 47 rows
}

TEST(SchemaReader, DictionaryValueTooLongNamesItsLine) {
    std::string text = kSmall;
    // 13 is the length of the word with both its quotes. The replacement has 61 characters, one
    // more than TAB_DESCRI holds.
    text.replace(text.find("\"Proveedores\""), 13, "\"" + std::string(61, 'x') + "\"");
    // Parsing stays outside the try because it must succeed. The length is checked only when the
    // dictionary rows are made.
    const Schema s = parseSchema(text, "demo.schema");
    try {
        dictionaryRows(s);
        FAIL() << "no error";
    } catch (const SchemaError& e) {
        // The error points at the table line of ZXPROVEEDOR, so the parsed table must remember
        // where it came from.
        EXPECT_EQ(e.line(), 44);
        EXPECT_EQ(std::string(e.what()).rfind("demo.schema, línea 44: "_w, 0), 0u) << e.what();
        EXPECT_NE(std::string(e.what()).find("no cabe en ZXTABLAS.TAB_DESCRI (60 caracteres)"), std::string::npos);
    }
}

struct BadCase {
    const char* name;
    const char* line;     // added as the last line of a small table
    const char* message;  // UTF-8; the error text after the line number
    int errorLine = 5;    // the line the error names
};

// Each line breaks one rule. RepeatedLink adds two lines whose source fields differ: the same two
// tables and target field are enough to count as a repeat, and the error names the second one.
const BadCase kBadCases[] = {
    {"UnknownType", "  PRO_PESO X 4", "tipo \"X\" desconocido en la columna PRO_PESO (se admiten C, N, L, D, M, B e I)"},
    {"CharTooLong", "  PRO_NOTA C 256", "la columna PRO_NOTA de tipo C tiene longitud 256; el máximo es 255 (use el tipo M)"},
    {"DuplicateColumn", "  PRO_CODIGO C 8", "la columna PRO_CODIGO está repetida en la tabla ZXPROVEEDOR (ya en la línea 3)"},
    {"NameTooLong", "  PRO_NOMBRE2 C 8", "el nombre de columna PRO_NOMBRE2 tiene 11 caracteres; el máximo es 10"},
    {"KeyOnMissingColumn", "  key PRO_CODIGO,PRO_RIF", "la clave nombra la columna PRO_RIF, que la tabla ZXPROVEEDOR no tiene"},
    {"PrimaryOnNullable", "  primary PRO_ALTA", "la columna PRO_ALTA de la clave primaria admite NULL"},
    {"LengthOnLogical", "  PRO_OK L 1", "la columna PRO_OK de tipo L no lleva longitud"},
    {"BadDefault", "  PRO_SALDO N 10,2 default=abc", "el valor por defecto de PRO_SALDO no es un número: \"abc\""},
    {"UnknownOption", "  PRO_RIF C 10 unico", "opción desconocida \"unico\" en la columna PRO_RIF"},
    {"OpenQuote", "  PRO_RIF C 10 \"RIF", "falta la comilla que cierra el texto"},
    {"RepeatedLink", "link ZXPROVEEDOR PRO_CODIGO -> ZXPROVEEDOR PRO_CODIGO\nlink ZXPROVEEDOR PRO_ALTA -> ZXPROVEEDOR PRO_CODIGO",
     "el enlace repite el de la línea 5", 6},
    {"LinkToMissingTable", "link ZXPROVEEDOR PRO_CODIGO -> ZXINV INV_CODPRO",
     "el enlace nombra la tabla ZXINV, que no está descrita"},
};

// googletest finds this by argument-dependent lookup, so it must stay in the namespace of BadCase.
// Without it a failing case would be printed as raw bytes.
void PrintTo(const BadCase& c, std::ostream* os) { *os << c.name; }

class SchemaReaderErrors : public ::testing::TestWithParam<BadCase> {};

TEST_P(SchemaReaderErrors, SaysWhatAndWhere) {
    const BadCase& c = GetParam();
    // Four fixed lines come first, which is why an added line is number 5 by default. PRO_ALTA is
    // there because a date allows NULL, which PrimaryOnNullable needs.
    const std::string text = std::string("database company emp\ntable ZXPROVEEDOR\n  PRO_CODIGO C 6\n"
                                         "  PRO_ALTA D\n") +
                             c.line + "\n";
    try {
        parseSchema(text, "prueba.schema");
        FAIL() << "no error for: " << c.line;
    } catch (const SchemaError& e) {
        EXPECT_EQ(e.line(), c.errorLine);
        const std::string expected =
            std::string("prueba.schema, línea "_w) + std::to_string(c.errorLine) + ": " + platform::utf8ToCp1252(c.message);
        // Error texts are in code page 1252. Both sides are turned into UTF-8 so that a failure
        // prints readable accents.
        EXPECT_EQ(platform::cp1252ToUtf8(e.what()), platform::cp1252ToUtf8(expected));
    }
}

// The case name becomes part of the test name, where googletest accepts only letters, digits and
// underscores and wants no repeats.
INSTANTIATE_TEST_SUITE_P(Cases, SchemaReaderErrors, ::testing::ValuesIn(kBadCases),
                         [](const auto& info) { return std::string(info.param.name); });

TEST(SchemaReader, ProjectDescription) {
    const Schema s = loadSchemaFile(kProjectSchema);
    ASSERT_NE(s.database("config"), nullptr);
    ASSERT_NE(s.database("company"), nullptr);
    // Compares addresses: the dictionary database must be the config entry of this same schema,
    // not an equal copy.
    EXPECT_EQ(dictionaryDatabase(s), s.database("config"));
    // The built-in entries keep their numbers; numbers and names are unique.
    EXPECT_EQ(s.table("ZXTABLAS")->number, "0001");
    EXPECT_EQ(s.table("ZXCONFIG")->number, "0002");
    EXPECT_EQ(s.table("ZXVISTAS")->number, "0005");
    std::set<std::string> numbers;
    std::size_t tables = 0, columns = 0;
    for (const Database& d : s.databases)
        for (const Table& t : d.tables) {
            ++tables;
            columns += t.columns.size();
            // insert() reports false in second for a number already seen, in either database.
            EXPECT_TRUE(numbers.insert(t.number).second) << t.name;
            // The six dictionary tables carry "-". Any other table gets "." in the config database
            // and "<" elsewhere.
            EXPECT_EQ(t.dsn, t.name == "ZXTABLAS" || t.name == "ZXCAMPOS" || t.name == "ZXCAMPOSOP" ||
                                     t.name == "ZXVISTAS" || t.name == "ZXLINK" || t.name == "ZXCONFIG"
                                 ? "-"
                                 : d.role == "config" ? "." : "<")
                << t.name;
            EXPECT_FALSE(t.description.empty()) << t.name;
        }
    // One ZXTABLAS row per table and one ZXCAMPOS row per column.
    const std::vector<SeedTable> seeds = dictionaryRows(s);
    EXPECT_EQ(seeds[0].rows.size(), tables);
    EXPECT_EQ(seeds[1].rows.size(), columns);
    EXPECT_EQ(s.table("NMJORNADAS")->columns.size(), 1u + 14u + 28u);
    // Compares column counts only, so the two tables have to grow together.
    EXPECT_EQ(s.table("ZXMYPROGRA")->columns.size(), s.table("ZXPROGRA")->columns.size());
}

}  // namespace
}  // namespace zx::db::schema
