#include "db/schema/schema.h"

#include <algorithm>
#include <charconv>
#include <map>

#include "db/schema/text_literal.h"
#include "platform/codec.h"
#include "platform/text_file.h"

namespace zx::db::schema {



const Column* Table::column(std::string_view wanted) const noexcept {
    for (const Column& c : columns)
        if (c.name == wanted) return &c;
    return nullptr;
}

const Key* Table::primaryKey() const noexcept {
    for (const Key& k : keys)
        if (k.kind == KeyKind::Primary) return &k;
    return nullptr;
}

const Table* Database::table(std::string_view wanted) const noexcept {
    for (const Table& t : tables)
        if (t.name == wanted) return &t;
    return nullptr;
}

const Database* Schema::database(std::string_view role) const noexcept {
    for (const Database& d : databases)
        if (d.role == role) return &d;
    return nullptr;
}

const Table* Schema::table(std::string_view name) const noexcept {
    for (const Database& d : databases)
        if (const Table* t = d.table(name)) return t;
    return nullptr;
}

const Database* Schema::databaseOf(std::string_view name) const noexcept {
    for (const Database& d : databases)
        if (d.table(name) != nullptr) return &d;
    return nullptr;
}

std::string joinNames(const std::vector<std::string>& names) {
    std::string out;
    for (const std::string& n : names) {
        if (!out.empty()) out += ',';
        out += n;
    }
    return out;
}

namespace {

struct Token {
    std::string text;
    bool quoted = false;  // the whole token was a quoted text
};

bool isName(std::string_view s) {
    if (s.empty() || !(s.front() >= 'A' && s.front() <= 'Z')) return false;
    return std::all_of(s.begin(), s.end(),
                       [](char c) { return (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '_'; });
}

bool isWord(std::string_view s) {
    return !s.empty() && std::all_of(s.begin(), s.end(), [](char c) { return c >= 'a' && c <= 'z'; });
}

bool isDigits(std::string_view s) {
    return !s.empty() && std::all_of(s.begin(), s.end(), [](char c) { return c >= '0' && c <= '9'; });
}

std::optional<int> toInt(std::string_view s) {
    int v = 0;
    if (!isDigits(s) || s.size() > 6) return std::nullopt;
    std::from_chars(s.data(), s.data() + s.size(), v);
    return v;
}

bool isNumber(std::string_view s) {
    if (!s.empty() && s.front() == '-') s.remove_prefix(1);
    const auto dot = s.find('.');
    if (dot == std::string_view::npos) return isDigits(s);
    return isDigits(s.substr(0, dot)) && (dot + 1 == s.size() || isDigits(s.substr(dot + 1)));
}

class Reader {
public:
    explicit Reader(std::string_view source) : source_(source) {}

    Schema read(std::string_view utf8) {
        schema_.source = source_;
        const std::vector<std::string> lines = platform::splitLines(platform::utf8ToCp1252(utf8));
        for (std::size_t i = 0; i < lines.size(); ++i) {
            line_ = static_cast<int>(i) + 1;
            tokens_ = tokenize(lines[i]);
            if (!tokens_.empty()) readLine();
        }
        finishTable();
        line_ = 0;
        std::map<std::string, int> linkKeys;  // ZXLINK's key: the two tables and the target fields
        for (const Link& link : schema_.links) {
            checkLink(link);
            const auto [it, fresh] =
                linkKeys.emplace(link.source + " " + link.target + " " + joinNames(link.targetFields), link.line);
            if (!fresh)
                fail(link.line, "el enlace repite el de la línea "_ws + std::to_string(it->second));
        }
        numberTables();
        return std::move(schema_);
    }

private:
    [[noreturn]] void fail(std::string_view message) const { fail(line_, message); }
    [[noreturn]] void fail(int line, std::string_view message) const {
        std::string text(source_);
        if (line > 0) text += std::string(", línea "_ws) + std::to_string(line);
        text += ": ";
        text += message;
        throw SchemaError(text, line);
    }

    std::vector<Token> tokenize(const std::string& line) const {
        std::vector<Token> out;
        std::size_t i = 0;
        while (i < line.size()) {
            while (i < line.size() && (line[i] == ' ' || line[i] == '\t')) ++i;
            if (i >= line.size() || line[i] == '#') break;
            Token tok;
            tok.quoted = line[i] == '"';
            while (i < line.size() && line[i] != ' ' && line[i] != '\t') {
                if (line[i] != '"') {
                    tok.text += line[i++];
                    continue;
                }
                ++i;
                bool closed = false;
                while (i < line.size()) {
                    if (line[i] == '"') {
                        if (i + 1 < line.size() && line[i + 1] == '"') {
                            tok.text += '"';
                            i += 2;
                            continue;
                        }
                        ++i;
                        closed = true;
                        break;
                    }
                    tok.text += line[i++];
                }
                if (!closed) fail("falta la comilla que cierra el texto"_ws);
            }
            out.push_back(std::move(tok));
        }
        return out;
    }

    // "word=value" of an unquoted token; the word and the value.
    static std::optional<std::pair<std::string, std::string>> attribute(const Token& t) {
        if (t.quoted) return std::nullopt;
        const auto eq = t.text.find('=');
        if (eq == std::string::npos || !isWord(std::string_view(t.text).substr(0, eq))) return std::nullopt;
        return std::make_pair(t.text.substr(0, eq), t.text.substr(eq + 1));
    }

    void readLine() {
        const std::string& first = tokens_[0].text;
        if (tokens_[0].quoted || !(isWord(first) || isName(first)))
            fail("línea no reconocida: \""_ws + first + "\"");
        if (first == "database") return readDatabase();
        if (first == "table") return readTable();
        if (first == "link") return readLink();
        if (isName(first)) return readColumn();
        if (first == "primary" || first == "unique" || first == "key") return readKey();
        if (first == "foreign") return readForeign();
        if (first == "options") return readOptions();
        fail("palabra desconocida \""_ws + first + "\"");
    }

    Table& currentTable() {
        if (table_ == nullptr)
            fail("\""_ws + tokens_[0].text + "\" va dentro de una tabla; falta la línea table"_ws);
        return *table_;
    }

    void readDatabase() {
        finishTable();
        if (tokens_.size() < 3 || !isWord(tokens_[1].text) || tokens_[2].quoted)
            fail("se espera: database <papel> <nombre> [dsn=<|.|->]"_ws);
        Database db;
        db.role = tokens_[1].text;
        db.defaultName = tokens_[2].text;
        db.line = line_;
        dsn_ = ".";
        if (db.defaultName.size() > 64 ||
            !std::all_of(db.defaultName.begin(), db.defaultName.end(),
                         [](char c) { return (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '_'; }))
            fail("el nombre de base de datos \""_ws + db.defaultName +
                 "\" no es válido (minúsculas, cifras y _)"_ws);
        if (schema_.database(db.role) != nullptr)
            fail("la base de datos \""_ws + db.role + "\" está repetida"_ws);
        for (std::size_t i = 3; i < tokens_.size(); ++i) {
            const auto attr = attribute(tokens_[i]);
            if (!attr || attr->first != "dsn") fail("atributo desconocido \""_ws + tokens_[i].text + "\"");
            dsn_ = checkedDsn(attr->second);
        }
        schema_.databases.push_back(std::move(db));
    }

    std::string checkedDsn(const std::string& value) const {
        if (value != "<" && value != "." && value != "-")
            fail("dsn debe ser \"<\", \".\" o \"-\", no \""_ws + value + "\"");
        return value;
    }

    void readTable() {
        finishTable();
        if (schema_.databases.empty()) fail("la tabla está antes de toda línea database"_ws);
        if (tokens_.size() < 2 || tokens_[1].quoted) fail("se espera: table <NOMBRE>"_ws);
        Table t;
        t.name = tokens_[1].text;
        t.line = line_;
        t.application = "00";
        t.dsn = dsn_;
        if (!isName(t.name)) fail("el nombre de tabla \""_ws + t.name + "\" no es válido (mayúsculas, cifras y _)"_ws);
        if (t.name.size() > kMaxTableName)
            fail("el nombre de tabla "_ws + t.name + " tiene " + std::to_string(t.name.size()) +
                 " caracteres; el máximo es "_ws + std::to_string(kMaxTableName));
        if (schema_.table(t.name) != nullptr) fail("la tabla "_ws + t.name + " está repetida"_ws);
        for (std::size_t i = 2; i < tokens_.size(); ++i) {
            if (tokens_[i].quoted) {
                t.description = tokens_[i].text;
                continue;
            }
            const auto attr = attribute(tokens_[i]);
            if (!attr) fail("atributo desconocido \""_ws + tokens_[i].text + "\"");
            const auto& [word, value] = *attr;
            if (word == "number") {
                if (value.size() != 4 || !isDigits(value))
                    fail("number debe tener cuatro cifras, no \""_ws + value + "\"");
                t.number = value;
            } else if (word == "app") {
                if (value.empty() || value.size() > 2) fail("app tiene uno o dos caracteres, no \""_ws + value + "\"");
                t.application = value;
            } else if (word == "dsn") {
                t.dsn = checkedDsn(value);
            } else if (word == "singular") {
                t.singular = value;
            } else if (word == "like") {
                const Table* model = schema_.databases.back().table(value);
                if (model == nullptr)
                    fail("like nombra la tabla "_ws + value + ", que no está antes en esta base de datos"_ws);
                t.columns = model->columns;
                t.keys = model->keys;
                for (Column& c : t.columns) c.line = line_;
                for (Key& k : t.keys) {
                    k.line = line_;
                    if (k.kind != KeyKind::Primary && k.name.rfind(model->name, 0) == 0)
                        k.name = t.name + k.name.substr(model->name.size());
                }
            } else {
                fail("atributo desconocido \""_ws + tokens_[i].text + "\"");
            }
        }
        auto& tables = schema_.databases.back().tables;
        tables.push_back(std::move(t));
        table_ = &tables.back();
    }

    void readColumn() {
        Table& t = currentTable();
        Column c;
        c.name = tokens_[0].text;
        c.line = line_;
        if (c.name.size() > kMaxColumnName)
            fail("el nombre de columna "_ws + c.name + " tiene " + std::to_string(c.name.size()) +
                 " caracteres; el máximo es "_ws + std::to_string(kMaxColumnName));
        if (const Column* before = t.column(c.name))
            fail("la columna "_ws + c.name + " está repetida en la tabla "_ws + t.name + " (ya en la línea "_ws +
                 std::to_string(before->line) + ")");
        if (tokens_.size() < 2 || tokens_[1].quoted) fail("falta el tipo de la columna "_ws + c.name);
        const std::string& type = tokens_[1].text;
        if (type.size() != 1 || std::string_view("CNLDMBI").find(type[0]) == std::string_view::npos)
            fail("tipo \""_ws + type + "\" desconocido en la columna "_ws + c.name +
                 " (se admiten C, N, L, D, M, B e I)"_ws);
        c.type = type[0];
        std::size_t i = 2;
        std::optional<int> length, decimals;
        if (i < tokens_.size() && !tokens_[i].quoted && !tokens_[i].text.empty() && isDigits(tokens_[i].text.substr(0, 1))) {
            const std::string& size = tokens_[i].text;
            const auto comma = size.find(',');
            length = toInt(size.substr(0, comma));
            if (comma != std::string::npos) decimals = toInt(size.substr(comma + 1));
            if (!length || (comma != std::string::npos && !decimals))
                fail("tamaño \""_ws + size + "\" no válido en la columna "_ws + c.name);
            ++i;
        }
        readSize(c, length, decimals);
        bool nullGiven = false;
        for (; i < tokens_.size(); ++i) {
            if (tokens_[i].quoted) {
                c.description = tokens_[i].text;
                continue;
            }
            const std::string& word = tokens_[i].text;
            if (word == "null" || word == "notnull") {
                c.nullable = word == "null";
                nullGiven = true;
            } else if (word == "auto") {
                if (c.type != 'I' && !(c.type == 'N' && c.decimals == 0))
                    fail("auto solo vale para columnas I o N sin decimales, no para "_ws + c.name);
                c.autoIncrement = true;
            } else if (word == "zero" || word == "var") {
                if (c.type != 'C') fail(word + " solo vale para columnas C, no para "_ws + c.name);
                (word == "zero" ? c.zeroFill : c.varying) = true;
            } else if (const auto attr = attribute(tokens_[i]); attr && attr->first == "default") {
                c.defaultValue = attr->second;
            } else if (attr && attr->first == "extra") {
                c.extra = attr->second;
            } else {
                fail("opción desconocida \""_ws + word + "\" en la columna "_ws + c.name);
            }
        }
        if (!nullGiven) c.nullable = c.type == 'D' || c.type == 'M' || c.type == 'B';
        if (c.autoIncrement && c.nullable) fail("la columna auto "_ws + c.name + " no puede admitir NULL"_ws);
        checkDefault(c);
        t.columns.push_back(std::move(c));
    }

    void readSize(Column& c, std::optional<int> length, std::optional<int> decimals) const {
        const auto noSize = [&](int fixed) {
            if (length) fail("la columna "_ws + c.name + " de tipo " + std::string(1, c.type) + " no lleva longitud"_ws);
            c.length = fixed;
        };
        switch (c.type) {
        case 'C':
            if (!length || *length < 1) fail("falta la longitud de la columna "_ws + c.name);
            if (*length > kMaxCharLength)
                fail("la columna "_ws + c.name + " de tipo C tiene longitud "_ws + std::to_string(*length) +
                     "; el máximo es 255 (use el tipo M)"_ws);
            if (decimals) fail("la columna "_ws + c.name + " de tipo C no lleva decimales"_ws);
            c.length = *length;
            return;
        case 'N':
            if (!length || *length < 1 || *length > 65)
                fail("la columna "_ws + c.name + " de tipo N necesita una longitud de 1 a 65"_ws);
            c.length = *length;
            c.decimals = decimals.value_or(0);
            if (c.decimals > 30 || c.decimals > c.length)
                fail("la columna "_ws + c.name + " tiene más decimales que cifras (o más de 30)"_ws);
            return;
        case 'I':
            if (decimals) fail("la columna "_ws + c.name + " de tipo I no lleva decimales"_ws);
            if (length && (*length < 1 || *length > 11))
                fail("la columna "_ws + c.name + " de tipo I admite una longitud de 1 a 11"_ws);
            c.length = length.value_or(11);
            return;
        case 'L': return noSize(1);
        case 'D': return noSize(8);
        case 'M': return noSize(10);
        default: return noSize(0);
        }
    }

    void checkDefault(const Column& c) const {
        if (!c.defaultValue) return;
        const std::string& v = *c.defaultValue;
        if (c.autoIncrement) fail("la columna auto "_ws + c.name + " no lleva default"_ws);
        switch (c.type) {
        case 'C':
            if (static_cast<int>(v.size()) > c.length)
                fail("el valor por defecto de "_ws + c.name + " es más largo que la columna"_ws);
            return;
        case 'N':
        case 'I':
            if (!isNumber(v)) fail("el valor por defecto de "_ws + c.name + " no es un número: \""_ws + v + "\"");
            return;
        case 'L':
            if (v != "0" && v != "1") fail("el valor por defecto de "_ws + c.name + " es 0 o 1, no \""_ws + v + "\"");
            return;
        default:
            fail("la columna "_ws + c.name + " de tipo " + std::string(1, c.type) +
                 " no lleva valor por defecto"_ws);
        }
    }

    std::vector<std::string> columnList(const Table& t, const std::string& text, std::string_view what) const {
        std::vector<std::string> out;
        std::size_t start = 0;
        while (true) {
            const auto comma = text.find(',', start);
            std::string name = text.substr(start, comma == std::string::npos ? std::string::npos : comma - start);
            if (name.empty()) fail(std::string(what) + ": lista de columnas vacía o mal separada"_ws);
            if (t.column(name) == nullptr)
                fail(std::string(what) + " nombra la columna "_ws + name + ", que la tabla "_ws + t.name +
                     " no tiene"_ws);
            if (std::find(out.begin(), out.end(), name) != out.end())
                fail(std::string(what) + " repite la columna "_ws + name);
            out.push_back(std::move(name));
            if (comma == std::string::npos) return out;
            start = comma + 1;
        }
    }

    void readKey() {
        Table& t = currentTable();
        const std::string& word = tokens_[0].text;
        const std::string what = word == "primary" ? "la clave primaria"_ws : "la clave"_ws;
        if (tokens_.size() < 2 || tokens_[1].quoted) fail("falta la lista de columnas de la clave"_ws);
        Key k;
        k.kind = word == "primary" ? KeyKind::Primary : word == "unique" ? KeyKind::Unique : KeyKind::Index;
        k.line = line_;
        k.columns = columnList(t, tokens_[1].text, what);
        k.name = k.kind == KeyKind::Primary ? "PRIMARY" : t.name + std::to_string(t.keys.size() + 1);
        for (std::size_t i = 2; i < tokens_.size(); ++i) {
            const auto attr = attribute(tokens_[i]);
            if (!attr || attr->first != "name" || k.kind == KeyKind::Primary || !isName(attr->second))
                fail("atributo desconocido \""_ws + tokens_[i].text + "\" en la clave"_ws);
            k.name = attr->second;
        }
        for (const std::string& col : k.columns) {
            const Column* c = t.column(col);
            if (c->type == 'M' || c->type == 'B')
                fail("la columna "_ws + col + " de tipo " + std::string(1, c->type) +
                     " no puede formar parte de una clave"_ws);
            if (k.kind == KeyKind::Primary && c->nullable)
                fail("la columna "_ws + col + " de la clave primaria admite NULL"_ws);
        }
        for (const Key& other : t.keys) {
            if (k.kind == KeyKind::Primary && other.kind == KeyKind::Primary)
                fail("la tabla "_ws + t.name + " ya tiene clave primaria (línea "_ws + std::to_string(other.line) + ")");
            if (other.name == k.name) fail("el nombre de clave "_ws + k.name + " está repetido"_ws);
        }
        t.keys.push_back(std::move(k));
    }

    void readForeign() {
        Table& t = currentTable();
        if (tokens_.size() != 5 || tokens_[2].text != "->")
            fail("se espera: foreign COLUMNAS -> TABLA COLUMNAS"_ws);
        ForeignKey f;
        f.line = line_;
        f.columns = columnList(t, tokens_[1].text, "la clave foránea"_ws);
        const Table* ref = nullptr;
        for (const Table& other : schema_.databases.back().tables)
            if (other.name == tokens_[3].text && &other != &t) ref = &other;
        if (ref == nullptr)
            fail("la clave foránea nombra la tabla "_ws + tokens_[3].text +
                 ", que no está antes en esta base de datos"_ws);
        f.refTable = ref->name;
        f.refColumns = columnList(*ref, tokens_[4].text, "la clave foránea"_ws);
        if (f.refColumns.size() != f.columns.size())
            fail("la clave foránea une listas de columnas de distinto tamaño"_ws);
        f.name = t.name + "_" + ref->name;
        t.foreignKeys.push_back(std::move(f));
    }

    void readOptions() {
        Table& t = currentTable();
        if (tokens_.size() < 3 || tokens_[1].quoted) fail("se espera: options COLUMNA \"título\" ..."_ws);
        OptionList o;
        o.line = line_;
        o.column = columnList(t, tokens_[1].text, "options"_ws).front();
        if (tokens_[1].text.find(',') != std::string::npos) fail("options nombra una sola columna"_ws);
        for (const OptionList& other : t.options)
            if (other.column == o.column) fail("las opciones de "_ws + o.column + " están repetidas"_ws);
        for (std::size_t i = 2; i < tokens_.size(); ++i) {
            if (!tokens_[i].quoted || tokens_[i].text.empty())
                fail("cada opción es un texto entre comillas que empieza con su valor"_ws);
            o.titles.push_back(tokens_[i].text);
        }
        t.options.push_back(std::move(o));
    }

    void readLink() {
        if (tokens_.size() < 6 || tokens_[3].text != "->")
            fail("se espera: link TABLA COLUMNAS -> TABLA COLUMNAS [opciones]"_ws);
        Link l;
        l.line = line_;
        l.source = tokens_[1].text;
        l.target = tokens_[4].text;
        // The field lists are checked once every table is read.
        for (const std::size_t i : {std::size_t{2}, std::size_t{5}}) {
            std::vector<std::string>& fields = i == 2 ? l.sourceFields : l.targetFields;
            std::size_t start = 0;
            const std::string& text = tokens_[i].text;
            while (true) {
                const auto comma = text.find(',', start);
                fields.push_back(text.substr(start, comma == std::string::npos ? std::string::npos : comma - start));
                if (comma == std::string::npos) break;
                start = comma + 1;
            }
        }
        for (std::size_t i = 6; i < tokens_.size(); ++i) {
            const std::string& word = tokens_[i].text;
            if (word == "update") l.update = true;
            else if (word == "delete") l.remove = true;
            else if (word == "norun") l.run = false;
            else if (const auto attr = attribute(tokens_[i]); attr && attr->first == "refere") l.refere = attr->second;
            else if (attr && attr->first == "sets") l.setSource = attr->second;
            else if (attr && attr->first == "setd") l.setTarget = attr->second;
            else fail("opción desconocida \""_ws + word + "\" en el enlace"_ws);
        }
        schema_.links.push_back(std::move(l));
    }

    void checkLink(const Link& l) const {
        for (const auto& [name, fields] : {std::pair{&l.source, &l.sourceFields}, std::pair{&l.target, &l.targetFields}}) {
            const Table* t = schema_.table(*name);
            if (t == nullptr) fail(l.line, "el enlace nombra la tabla "_ws + *name + ", que no está descrita"_ws);
            for (const std::string& f : *fields)
                if (f.empty() || t->column(f) == nullptr)
                    fail(l.line, "el enlace nombra la columna \""_ws + f + "\", que la tabla "_ws + t->name +
                                     " no tiene"_ws);
        }
        if (l.sourceFields.size() != l.targetFields.size())
            fail(l.line, "el enlace une listas de columnas de distinto tamaño"_ws);
    }

    void finishTable() {
        if (table_ != nullptr) {
            const Table& t = *table_;
            if (t.columns.empty()) fail(t.line, "la tabla "_ws + t.name + " no tiene columnas"_ws);
            for (const Column& c : t.columns) {
                if (!c.autoIncrement) continue;
                const bool leads = std::any_of(t.keys.begin(), t.keys.end(),
                                               [&](const Key& k) { return k.columns.front() == c.name; });
                if (!leads)
                    fail(c.line, "la columna auto "_ws + c.name + " debe encabezar una clave"_ws);
            }
        }
        table_ = nullptr;
    }

    // Tables without a number get the next ones after the highest given.
    void numberTables() {
        std::map<std::string, const Table*> used;
        int highest = 0;
        for (const Database& d : schema_.databases)
            for (const Table& t : d.tables) {
                if (t.number.empty()) continue;
                const auto [it, fresh] = used.emplace(t.number, &t);
                if (!fresh)
                    fail(t.line, "el número "_ws + t.number + " ya es de la tabla "_ws + it->second->name);
                highest = std::max(highest, *toInt(t.number));
            }
        for (Database& d : schema_.databases)
            for (Table& t : d.tables) {
                if (!t.number.empty()) continue;
                if (++highest > 9999) fail(t.line, "no quedan números de tabla de cuatro cifras"_ws);
                t.number = std::to_string(highest);
                t.number.insert(0, 4 - t.number.size(), '0');
            }
    }

    std::string_view source_;
    Schema schema_;
    Table* table_ = nullptr;
    std::string dsn_ = ".";
    std::vector<Token> tokens_;
    int line_ = 0;
};

}  // namespace

Schema parseSchema(std::string_view text, std::string_view sourceName) {
    return Reader(sourceName).read(text);
}

Schema loadSchemaFile(const std::filesystem::path& path) {
    return parseSchema(platform::readFile(path), path.filename().string());
}

}  // namespace zx::db::schema
