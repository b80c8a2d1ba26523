// The data dictionary: every table the system knows, read from the
// dictionary tables of the configuration database (ZXTABLAS, ZXVISTAS,
// ZXLINK, ZXCAMPOS, ZXCAMPOSOP) on the data source oZx:cDsnDicc, and what
// is answered from it: the data source of a table, its description, its
// links, the option lists of coded fields, the zero-filled and the logical
// fields.
//
// The table list is an xBase list of entries of eleven values (positions in
// namespace `entry`), the same list scripts see as oZx:aTablas; it always
// begins with the five built-in entries ZXTABLAS, ZXCONFIG, ZXCAMPOS,
// ZXCAMPOSOP and ZXVISTAS. C++ callers read entries as DictionaryEntry.
//
// One dictionary per program, in the VM's extension slot; main thread only.
#pragma once

#include <cstddef>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "xbase/value.h"

namespace zx::xbase {
class Vm;
class Registry;
}  // namespace zx::xbase

namespace zx::db {

// Positions of the values of a dictionary entry (from 1).
namespace entry {
inline constexpr std::size_t Number = 1;        // TAB_NUMERO, or "TEMPO" for a temporary table
inline constexpr std::size_t Name = 2;          // TAB_NOMBRE, trimmed
inline constexpr std::size_t DataSource = 3;    // TAB_DSN, its marker resolved at load
inline constexpr std::size_t Application = 4;   // TAB_APLICA
inline constexpr std::size_t PrimaryKey = 5;    // TAB_PRIMAR, trimmed
inline constexpr std::size_t Spare = 6;         // always NIL
inline constexpr std::size_t Description = 7;   // TAB_DESCRI trimmed + " "
inline constexpr std::size_t Singular = 8;      // TAB_SINGUL, trimmed
inline constexpr std::size_t PhysicalName = 9;  // set by PUTDSN when it differs from the name
inline constexpr std::size_t Configuration = 10;  // true: not in the data database
inline constexpr std::size_t Aliases = 11;      // {{name, alias}, ...} set by PUTDSN
inline constexpr std::size_t Size = 11;
}  // namespace entry

struct FieldAlias {
    std::string name;
    std::string alias;
    bool operator==(const FieldAlias&) const = default;
};

// One entry of the table (or view) list, typed.
struct DictionaryEntry {
    std::string number;
    std::string name;
    std::string dataSource;
    std::string application;
    std::string primaryKey;
    std::optional<std::string> description;  // none for ZXCAMPOS, ZXCAMPOSOP, ZXVISTAS
    std::optional<std::string> singular;
    std::string physicalName;  // "" when the table is stored under its own name
    bool configuration = false;
    std::vector<FieldAlias> aliases;

    // The name the table has on its server.
    const std::string& storedName() const noexcept { return physicalName.empty() ? name : physicalName; }
    bool isTemporary() const noexcept { return number == "TEMPO"; }

    // The entry as the lists hold it, and back (missing values read empty).
    xbase::Value toValue() const;
    static DictionaryEntry fromValue(const xbase::Value& entry);
};

// A field of a table's structure: from the dictionary (ZXCAMPOS, or the
// script program MYLOADSTRUCT) or from the server.
struct FieldShape {
    std::string name;
    char type = 'C';  // C N L D M B I
    int length = 0;
    int decimals = 0;
    std::string extra;  // the dictionary's extra clause (AUTO_INCREMENT, PRIMARY KEY, ...)
    // What the server says of a column it holds.
    std::string sqlType;  // "tinyint(1)", "decimal(12,2)"...
    bool nullable = true;
    bool autoIncrement = false;
    bool primary = false;
    std::optional<std::string> defaultValue;  // none: no default
    std::string comment;
};

class DataDictionary {
public:
    explicit DataDictionary(xbase::Vm& vm);
    ~DataDictionary();
    DataDictionary(const DataDictionary&) = delete;
    DataDictionary& operator=(const DataDictionary&) = delete;

    // The dictionary of the program.
    static DataDictionary& of(xbase::Vm& vm);

    // ---- the table list ------------------------------------------------------------

    // LOADTABLAS: loads the dictionary when it is empty or `reload`;
    // answers whether the table list holds entries.
    bool load(bool reload = false);
    bool isLoaded() const noexcept;
    // RELEASETABLES: empties the table list.
    void release();
    // The table list itself (oZx:aTablas), as it stands.
    const xbase::Value& tableList() const noexcept { return tables_; }
    // GETTABLES: the entries, loading them when the list is empty.
    std::vector<DictionaryEntry> tables();
    // ZXGETTABLES: the names of the entries.
    std::vector<std::string> tableNames(bool loadFirst = true);

    // The entry of a table name (trimmed, without regard to case), loading
    // the dictionary when it is empty; none when it is not there.
    std::optional<DictionaryEntry> find(std::string_view name);
    // The entry of a table number ("0012"; leading zeros do not matter).
    std::optional<DictionaryEntry> findByNumber(std::string_view number);
    // The view entry of a name ("VIEW_" + the view's name).
    std::optional<DictionaryEntry> findView(std::string_view name);
    // The view list (oZx:aVistas).
    const xbase::Value& viewList() const noexcept { return views_; }

    // GETDSN: the data source of a table or view: an entry's data source
    // trimmed, its marker ("<", "." or "-" as first character) resolved and
    // an empty one taken as the data database (oZx:cDsnData). A table not
    // in the dictionary gives "": with `message` the user is told, with
    // `script` the program ZXTABLANODICCDAT may register it first.
    std::string dataSource(std::string_view table, bool message = true, bool script = true);

    // ADDTABLE: appends an entry, or when an entry's name begins with
    // `name` (without regard to case) sets that entry's data source.
    void addTable(std::string_view number, std::string_view name, std::string_view dataSource,
                  bool configuration = false);
    // PUTDSN: sets the data source of the table's entry and, when the
    // physical name does not begin with the table name, the physical name
    // and the field aliases ("NAME=ALIAS,NAME2=ALIAS2"). False when the
    // table has no entry.
    bool putDsn(std::string_view table, std::string_view physicalName, std::string_view dataSource,
                std::string_view aliases);
    // SETDSNTABLE: every entry of the data database gets this data source,
    // and oZx:cDsnData becomes it.
    void setDataSource(std::string_view dataSource);

    // Appends an entry as it is (a temporary table's registration).
    void addEntry(const DictionaryEntry& e);
    // Takes the entry of the name out of the list; false when none.
    bool removeTable(std::string_view name);

    // GETTABLENAME: the entry's description, or the name itself.
    std::string tableTitle(std::string_view table);

    // ---- links, field options, zero-filled and logical fields ---------------------

    // The link list: for each ZXLINK row {"A.B", fields of A, fields of B,
    // NIL, NIL} and {"B.A", fields of B, fields of A, update flag, NIL}.
    const xbase::Value& linkList() const noexcept { return links_; }
    // LOADCAMPOSOPC: reads the field-option and zero-filled lists when
    // empty; answers the option list ({table, field, title, colour}, ...).
    const xbase::Value& loadFieldOptions();
    const xbase::Value& optionList() const noexcept { return options_; }
    // FIELDZERO: whether the text field is kept filled with leading zeros.
    bool isZeroFilled(std::string_view table, std::string_view field);
    // Whether the dictionary marks the field logical (oZx:aLogico).
    bool isLogicalField(std::string_view table, std::string_view field);
    // GETOPTIONS: the option titles of a coded field, their colours in
    // `colours` when given; with `none` an empty result is {"Ninguno"}.
    std::vector<std::string> options(std::string_view table, std::string_view field, bool sorted = false,
                                     bool none = false, std::vector<xbase::Value>* colours = nullptr);

    // Loads the dictionary when it is empty, or reads it again when the
    // last read failed (the server was not there).
    void ensureLoaded();
    // Whether the last read failed; the entries held before it are kept.
    bool readFailed() const noexcept { return readFailed_; }

private:
    void failedRead(std::string_view dataSource);
    void loadLinks(const xbase::Value& connection);
    void loadLogicalFields();

    friend class DataDictionaryWork;
    xbase::Vm& vm_;
    xbase::Value tables_;   // the table list
    xbase::Value views_;    // the view list
    xbase::Value links_;    // {{"A.B", fieldsA, fieldsB, update, NIL}, ...}
    xbase::Value options_;  // {{table, field, title, colour}, ...}
    std::vector<std::pair<std::string, std::string>> zeroFields_;
    xbase::Value logical_;  // {{table, field}, ...} when there is no settings object
    bool loaded_ = false;
    bool readFailed_ = false;
    int closeListener_ = 0;
};

// Registers every function of the dictionary for scripts.
void registerDataDictionary(xbase::Registry& reg);

}  // namespace zx::db
