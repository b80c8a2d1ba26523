#include "db/table_check.h"

#include <algorithm>
#include <chrono>
#include <ctime>
#include <filesystem>
#include <fstream>

#include "common/hooks_runner.h"
#include "common/messages_translation.h"
#include "db/class_support.h"
#include "db/connection_boxes.h"
#include "db/connection_definitions.h"
#include "db/connection_protocol.h"
#include "db/connection_registry.h"
#include "db/dictionary_support.h"
#include "db/sql_identifier.h"
#include "db/table_structure.h"
#include "kit/zx_settings.h"
#include "platform/codec.h"
#include "platform/path.h"
#include "platform/text_file.h"
#include "xbase/array.h"
#include "xbase/registry.h"
#include "xbase/vm.h"

namespace zx::db {

using namespace zx::platform::literals;
using dict::cellText;
using dict::kCrLf;
using dict::upperName;
using xbase::Array;
using xbase::Value;

namespace {

// Puts a settings flag back when the check ends, however it ends.
class FlagScope {
public:
    FlagScope(xbase::Vm& vm, std::string_view member, bool during)
        : settings_(vm), member_(member), before_(settings_.get(member)) {
        settings_.set(member_, Value(during));
    }
    ~FlagScope() { settings_.set(member_, before_); }
    FlagScope(const FlagScope&) = delete;
    FlagScope& operator=(const FlagScope&) = delete;

private:
    kit::ZxSettings settings_;
    std::string member_;
    Value before_;
};

bool contains(std::string_view text, std::string_view part) { return text.find(part) != std::string_view::npos; }

void replaceAll(std::string& s, std::string_view from, std::string_view to) {
    for (std::size_t at = s.find(from); at != std::string::npos; at = s.find(from, at + to.size()))
        s.replace(at, from.size(), to);
}

// Upper case outside the quoted literals (DEFAULT and COMMENT texts keep
// their case).
std::string upperOutsideQuotes(std::string_view text) {
    std::string out;
    out.reserve(text.size());
    char quote = 0;
    for (std::size_t i = 0; i < text.size(); ++i) {
        const char c = text[i];
        if (quote != 0) {
            out += c;
            if (c == '\\' && i + 1 < text.size()) out += text[++i];
            else if (c == quote) quote = 0;
            continue;
        }
        if (c == '\'' || c == '"' || c == '`') {
            quote = c;
            out += c;
            continue;
        }
        out += platform::cp1252Upper(std::string_view(&c, 1));
    }
    return out;
}

// "dd/mm/yyyy" and "hh:mm:ss" of now.
std::pair<std::string, std::string> nowTexts() {
    const std::time_t t = std::time(nullptr);
    std::tm tm{};
    localtime_r(&t, &tm);
    char date[16], time[16];
    std::strftime(date, sizeof date, "%d/%m/%Y", &tm);
    std::strftime(time, sizeof time, "%H:%M:%S", &tm);
    return {date, time};
}

// Appends (or, with `replace`, writes) a text to a file of the working
// folders; a file that cannot be written is left alone.
void writeNote(const std::filesystem::path& file, std::string_view text, bool replace) noexcept {
    try {
        std::error_code ec;
        if (file.has_parent_path()) std::filesystem::create_directories(file.parent_path(), ec);
        if (replace) platform::writeFileAtomic(file, text, platform::WriteOptions{.secret = true});
        else platform::appendPrivateFile(file, text);
    } catch (...) {
    }
}

std::optional<std::filesystem::path> noteFile(std::string_view folder, std::string_view name) {
    return platform::tryConfinedPath(platform::resolvePath(folder), name);
}

const FieldShape* findField(const std::vector<FieldShape>& list, std::string_view upper) {
    for (const FieldShape& f : list)
        if (upperName(f.name) == upper) return &f;
    return nullptr;
}

// The column type of a dictionary field as ADD and CHANGE write it.
std::string typeText(const FieldShape& f) {
    const std::string len = std::to_string(f.length);
    const bool autoIncrement = contains(platform::cp1252Upper(f.extra), "AUTO_INCRE");
    switch (f.type) {
        case 'M': return "LONGTEXT";
        case 'B': return "LONGBLOB";
        case 'L': return "TINYINT(1)";
        case 'D': return "DATE";
        case 'I': return f.length > 0 ? "INT(" + len + ")" : "INT";
        case 'N':
            if (autoIncrement) return f.length > 0 ? "INT(" + len + ")" : "INT";
            return "NUMERIC(" + len + (f.decimals > 0 ? "," + std::to_string(f.decimals) : "") + ")";
        default: return "CHAR(" + len + ")";
    }
}

// Whether the server's column differs from the dictionary's in type,
// length or decimals.
bool shapeDiffers(const FieldShape& want, const FieldShape& have) {
    if (want.type == 'D' && have.type == 'D') return false;
    if (want.type != have.type) return true;
    switch (want.type) {
        case 'C': return want.length != have.length;
        case 'N': return want.length != have.length || want.decimals != have.decimals;
        default: return false;
    }
}

// The words of an extra clause: quoted literals whole (quotes kept),
// other words as they are.
std::vector<std::string> clauseWords(std::string_view text) {
    std::vector<std::string> out;
    std::size_t i = 0;
    while (i < text.size()) {
        if (text[i] == ' ') {
            ++i;
            continue;
        }
        std::size_t j = i;
        if (text[i] == '\'' || text[i] == '"') {
            const char q = text[i];
            for (j = i + 1; j < text.size(); ++j) {
                if (text[j] == '\\') ++j;
                else if (text[j] == q && (j + 1 >= text.size() || text[j + 1] != q)) break;
                else if (text[j] == q) ++j;
            }
            j = std::min(j + 1, text.size());
        } else {
            while (j < text.size() && text[j] != ' ') ++j;
        }
        out.emplace_back(text.substr(i, j - i));
        i = j;
    }
    return out;
}

// A literal word without its quotes (doubled quotes made single).
std::string unquoted(std::string_view word) {
    if (word.size() < 2 || (word.front() != '\'' && word.front() != '"') || word.back() != word.front())
        return std::string(word);
    std::string out;
    for (std::size_t i = 1; i + 1 < word.size(); ++i) {
        if ((word[i] == word.front() || word[i] == '\\') && i + 2 < word.size()) ++i;
        out += word[i];
    }
    return out;
}

// What of the dictionary's extra clause the server's column does not
// carry yet ("" when it carries all of it): NOT NULL, NULL,
// AUTO_INCREMENT, PRIMARY KEY, DEFAULT and COMMENT are compared with the
// column; anything else counts as missing.
std::string missingExtra(const FieldShape& want, const FieldShape& have) {
    const std::vector<std::string> words = clauseWords(want.extra);
    std::string rest;
    for (std::size_t i = 0; i < words.size(); ++i) {
        const std::string w = platform::cp1252Upper(words[i]);
        const std::string next = i + 1 < words.size() ? platform::cp1252Upper(words[i + 1]) : std::string();
        if (w == "NOT" && next == "NULL") {
            if (have.nullable) rest += (rest.empty() ? "" : " ") + words[i] + " " + words[i + 1];
            ++i;
            continue;
        }
        if (w == "NULL") {
            if (have.nullable) continue;
        } else if (w == "AUTO_INCREMENT") {
            if (have.autoIncrement) continue;
        } else if (w == "PRIMARY" && next == "KEY") {
            if (have.primary) {
                ++i;
                continue;
            }
        } else if ((w == "DEFAULT" || w == "COMMENT") && i + 1 < words.size()) {
            const std::string given = unquoted(words[i + 1]);
            const bool same = w == "COMMENT" ? given == have.comment
                                             : (next == "NULL" ? !have.defaultValue.has_value()
                                                               : have.defaultValue.has_value() && *have.defaultValue == given);
            if (!same) rest += (rest.empty() ? "" : " ") + words[i] + " " + words[i + 1];
            ++i;
            continue;
        }
        rest += (rest.empty() ? "" : " ") + words[i];
    }
    return rest;
}

// The structure a script program supplies, read as the server's.
std::vector<FieldShape> normalisedScriptStructure(const Value& list, const std::vector<FieldShape>& wanted) {
    std::vector<FieldShape> out = fieldsFromList(list);
    for (FieldShape& f : out) {
        f.name = upperName(f.name);
        if (f.type == 'B') f.length = 0;
        if (f.type == 'M') f.length = 10;
        if (f.decimals > 0 && f.length < 15 && f.length != 19) f.length += f.decimals - 2;
        if (f.decimals == 4)
            if (const FieldShape* w = findField(wanted, f.name); w != nullptr && w->decimals == 5) f.decimals = 5;
        if (f.type == 'L') {
            f.length = 1;
            f.sqlType = "tinyint(1)";
        }
    }
    return out;
}

bool isFileEngine(std::string_view type) { return type == "ADT" || type == "ADS" || type == "DBF"; }

std::string definitionType(xbase::Vm& vm, std::string_view dataSource) {
    if (ConnectionRegistry* reg = ConnectionRegistry::of(vm))
        if (const Value* d = reg->findDefinition(upperName(dataSource)))
            return platform::cp1252Upper(trimBlanks(definitionText(*d, def::Type)));
    return {};
}

// Sends one ALTER TABLE statement with its notes; false when the server
// refused it.
bool sendAlter(xbase::Vm& vm, const Value& conn, ConnectionProtocol& p, const std::string& table,
               const std::string& dataSource, const std::string& statement, bool show) {
    kit::ZxSettings settings(vm);
    const auto [date, time] = nowTexts();
    settings.set("cMemoSql", Value(settings.text("cMemoSql") + std::string(kCrLf) + " DB: " + dataSource + " " + date +
                                   " " + time + std::string(kCrLf) + statement));
    if (auto f = noteFile("SQLTRAZA", dataSource + "_" + table + ".SQL"))
        writeNote(*f, date + " " + time + std::string(kCrLf) + statement + std::string(kCrLf), false);
    const bool before = common::hookVerdict(common::runScriptHook(vm, "BEFOREALTERTABLE", {Value(table)}));
    if (auto f = noteFile("TEMP", "ALTERTABLE_" + table + ".SQL")) writeNote(*f, statement, true);
    settings.set("cMsgOdbc", Value(""));
    const bool ok = p.execute(vm, conn, statement, "ALTER", Value(show));
    settings.set("cSql", Value(statement));
    if (ok && before) common::runScriptHook(vm, "AFTERALTERTABLE", {Value(table)});
    return ok;
}

}  // namespace

TableCheckResult checkTable(xbase::Vm& vm, const TableCheckRequest& request) {
    TableCheckResult result;
    kit::ZxSettings settings(vm);
    const FlagScope openCheck(vm, "lOpenTableChk", false);
    const bool reload = request.reload.value_or(settings.logical("lLoadTablas", true));
    const bool show = request.show.value_or(settings.logical("lSayCheckTab", false));

    DataDictionary& d = DataDictionary::of(vm);
    std::string name = request.table.isNumber() ? cellText(request.table) : upperName(cellText(request.table));
    if (name == "ZXDOCPLATILLA") name = "ZXDOCPLANTILLA";
    d.load(reload);
    const bool byNumber = !name.empty() && std::all_of(name.begin(), name.end(), [](char c) { return c >= '0' && c <= '9'; });
    if (name.starts_with("VIEW_")) {
        result.known = true;
        return result;
    }
    const Value label = settings.get("oSay");
    if (settings.logical("lSayCheckTable", false) && label.isObject())
        vm.send(label, "SetText", {Value("Checktable " + name)});

    auto lookup = [&] { return byNumber ? d.findByNumber(name) : d.find(name); };
    std::optional<DictionaryEntry> entry = lookup();
    if (!entry) {
        d.load(true);
        entry = lookup();
    }
    if (!entry) {
        if (byNumber)
            showErrorBox(std::string("Número de Tabla "_w) + name + std::string(" No está Registrada en el Diccionario [Checktable()]"_w),
                         defaultBoxCaption());
        else
            showInfoBox(common::mi(vm, "Tabla ", 705) + " [" + name + "] " +
                            common::mi(vm, " No está Registrada en el Diccionario [Checktable()]"_w, 709) +
                            std::string(kCrLf) + "DaRurav:" + settings.text("cDaRuravRun") + "/" +
                            settings.text("cDaRuravLine") + std::string(kCrLf) + dict::callStack(vm),
                        defaultBoxCaption());
        return result;
    }
    const std::string table = entry->storedName();
    if (!isValidIdentifier(table)) {
        showErrorBox("Tabla " + table + std::string(": nombre no válido"_w), defaultBoxCaption());
        return result;
    }

    settings.set("aStruct", Value(Array::make(0)));
    std::vector<FieldShape> wanted;
    if (auto supplied = dict::runHook(vm, "MYLOADSTRUCT", {Value(entry->name)}); supplied && supplied->isArray())
        wanted = fieldsFromList(*supplied);
    else
        wanted = dictionaryStructure(vm, entry->name);
    for (FieldShape& f : wanted) {
        f.name = upperName(f.name);
        if (f.type == 'M') f.length = 10;
    }

    const std::string dataSource =
        request.dataSource.empty() ? d.dataSource(entry->name, false, false) : std::string(request.dataSource);
    const Value conn = request.connection.isObject() ? request.connection : dict::connectionFor(vm, dataSource);
    ConnectionProtocol* p = protocolOf(conn);
    if (p == nullptr) {
        showInfoBox(common::mi(vm, "No hay Conexión con "_w, 710) + dataSource, defaultBoxCaption());
        return result;
    }
    if (wanted.empty()) {
        showErrorBox(common::mi(vm, "Tabla ", 705) + name +
                         common::mi(vm, " No posee estructura en el Diccionario de Datos [Checktable() ]", 711),
                     defaultBoxCaption());
        return result;
    }
    result.known = true;
    const Value wantedList = fieldsToList(wanted, true);

    // The server's columns say whether the table is there (one query);
    // the table list is asked only when they cannot be read.
    std::optional<std::vector<FieldShape>> server = serverStructure(vm, conn, table);
    if (!(server && !server->empty()) && !p->hasTable(vm, conn, table)) {
        const Value engine = settings.get("cDbEngine");
        common::runScriptHook(vm, "ZXCREATETABLE", {Value(table), conn, wantedList});
        p->use(vm, conn);
        p->createTable(vm, conn, Value(table), wantedList, engine, Value());
        if (!p->hasTable(vm, conn, table) && !p->hasTable(vm, conn, upperName(table))) {
            common::runScriptHook(vm, "ZXCREATETABLE", {Value(table), conn});
            p->use(vm, conn);
            p->createTable(vm, conn, Value(table), wantedList, engine, Value());
        }
        result.created = p->hasTable(vm, conn, table);
        server.reset();
    }

    std::vector<FieldShape> have;
    if (auto supplied = dict::runHook(vm, "MYSQLSTRUCT", {Value(table)})) {
        if (!supplied->isArray())
            showErrorBox(common::mi(vm, "Tabla ", 705) + table +
                             common::mi(vm, " sin Estructura en la Base de Datos", 712),
                         defaultBoxCaption());
        have = normalisedScriptStructure(*supplied, wanted);
    } else {
        if (!server) server = serverStructure(vm, conn, table);
        have = server.value_or(std::vector<FieldShape>{});
    }
    for (FieldShape& f : have)
        if (d.isLogicalField(entry->name, f.name) || (findField(wanted, f.name) && findField(wanted, f.name)->type == 'L')) {
            if (f.type != 'L' && f.sqlType.empty()) f.sqlType = std::string(1, f.type);
            f.type = 'L';
            f.length = 1;
        }

    const std::string type = definitionType(vm, dataSource);
    if (isFileEngine(type)) {
        modifyStructureClose(vm);
        return result;
    }
    const bool mssql = upperName(memberOf(vm, conn, "cType").isText() ? memberOf(vm, conn, "cType").text() : "") == "MSSQL";

    std::vector<std::string> clauses;
    for (const FieldShape& w : wanted) {
        if (findField(have, w.name) != nullptr) continue;
        std::string extra(trimBlanks(w.extra));
        clauses.push_back("ADD " + w.name + " " + typeText(w) + (extra.empty() ? "" : " " + extra));
    }
    const bool sameCount = wanted.size() == have.size();
    for (const FieldShape& w : wanted) {
        const FieldShape* h = findField(have, w.name);
        if (h == nullptr) continue;
        const std::string extra = missingExtra(w, *h);
        const bool logicalStoredOtherwise = w.type == 'L' && !platform::cp1252Lower(h->sqlType).starts_with("tinyint(1)");
        if (!((sameCount && shapeDiffers(w, *h)) || !extra.empty() || logicalStoredOtherwise)) continue;
        std::string clause = "CHANGE " + w.name + " " + w.name + " " + typeText(w);
        // What the column already carries is said again so that the change
        // keeps it; a primary key it already is stays out of the clause.
        std::string kept = " " + std::string(trimBlanks(w.extra)) + " ";
        if (h->primary) {
            replaceAll(kept, " PRIMARY KEY ", " ");
            replaceAll(kept, " primary key ", " ");
        }
        if (!trimBlanks(kept).empty()) clause += " " + std::string(trimBlanks(kept));
        if (mssql) clause = "ALTER COLUMN " + w.name + " " + typeText(w);
        clauses.push_back(clause);
    }

    const bool mysqlSystem = upperName(settings.text("cTypeBD")) == "MYSQL";
    std::optional<std::vector<std::string>> indexNames;
    for (const std::string& clause : clauses) {
        std::string statement = "ALTER TABLE " + table + " " + upperOutsideQuotes(clause);
        if (mssql) {
            replaceAll(statement, " CHANGE ", " MODIFY COLUMN ");
            replaceAll(statement, " DATE ", " DATETIME ");
        }
        if (contains(statement, "PRIMARY KEY")) {
            if (!indexNames) indexNames = p->indexes(vm, conn, table, Value());
            const bool hasPrimary = std::any_of(indexNames->begin(), indexNames->end(), [&](const std::string& n) {
                const std::string u = upperName(n);
                return !u.empty() && (mysqlSystem || mssql) && std::string_view("PRIMARY").find(u) != std::string_view::npos;
            });
            if (hasPrimary) continue;
        }
        statement = std::string(trimBlanks(statement));
        const bool ok = sendAlter(vm, conn, *p, table, dataSource, statement, show);
        result.statements.push_back(statement);
        settings.set("aView", Value(Array::of({fieldsToList(have, false), wantedList, Value(statement)})));
        if (!ok) {
            result.failed.push_back(statement);
            if (show)
                showErrorBox(statement + std::string(kCrLf) + settings.text("cMsgOdbc"),
                             settings.text("cMsgOdbc").empty() ? std::string("ALTER TABLE") : settings.text("cMsgOdbc"));
            std::string stamp = nowTexts().second;
            stamp.erase(std::remove(stamp.begin(), stamp.end(), ':'), stamp.end());
            if (auto f = noteFile(".", "ERR" + stamp + ".SQL")) writeNote(*f, statement, true);
        }
    }
    return result;
}

void modifyStructureClose(xbase::Vm& vm) {
    if (vm.registry().has("CLOSEALLLBX")) vm.call("CLOSEALLLBX", {});
    closeAllConnections(vm);
}

}  // namespace zx::db
