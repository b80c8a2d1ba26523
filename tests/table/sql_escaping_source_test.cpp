// Every SQL literal goes one road: the live session's escaping
// (MysqlConnection::appendLiteral / literal), or a hex literal where no
// session exists. This reads the source of the areas that build SQL and
// fails on any other escaping: a hand-made backslash or quote escape, or a
// call of the client library's escape functions outside the one road.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <map>
#include <regex>
#include <set>
#include <string>
#include <vector>

namespace {

namespace fs = std::filesystem;

struct Rule {
    const char* name;
    std::regex pattern;
    // Files (below src/) where this rule's match is the road itself or not
    // an SQL literal, with the reason.
    std::map<std::string, const char*> allowed;
};

std::vector<Rule> rules() {
    return {
        {"client library escape call",
         std::regex(R"(\bmysql_(real_)?escape_string(_quote)?\b|\bmysql_hex_string\b)"),
         {{"db/mysql_connection.cpp", "the one road"},
          {"db/schema/schema_apply.cpp", "the installing session's own escape, on its own handle"}}},
        {"escape without a session",
         std::regex(R"(\bescapeWithoutConnection\b|\bappendEscapedSingleByte\b)"),
         {{"db/mysql_connection.cpp", "the one road"},
          {"db/mysql_connection.h", "the one road"},
          {"db/mysql_functions.cpp", "MM_REAL_ESCAPE_STR: escaped text a script asked for"},
          {"db/ms_connect.cpp", "oCon:EscapeStr: escaped text a script asked for"},
          {"db/mysql_values.cpp", "a file's bytes escaped for a script"},
          {"table/sql_literal_functions.cpp", "STRSQL: escaped text a script asked for"}}},
        {"hand-made backslash escape", std::regex(R"((\+=|\+|append\(|push_back\()\s*"\\\\['\\])"),
         {{"db/schema/schema_sql.cpp", "printed SQL of the schema tool (escapeText)"}}},
        // A backslash put before a character (a path's separator, compared
        // with '/' on the same line, is not an escape).
        {"hand-made backslash before a character", std::regex(R"(^(?!.*'/').*(\+=|append\(|push_back\()\s*'\\\\')"),
         {{"output/pdf_writer.cpp", "a PDF string's escapes, not SQL"}}},
        {"hand-made quote doubling", std::regex(R"((\+=|\?|append\()\s*(std::string\()?"''")"),
         {{"db/connection_rows.cpp", "SQL Server behind ODBC: quotes doubled, no backslash escapes there"}}},
        {"printed-SQL escape used for a statement", std::regex(R"(\bescapeText\s*\()"),
         {{"db/schema/schema_sql.cpp", "printed SQL of the schema tool"},
          {"db/schema/schema_sql.h", "printed SQL of the schema tool"},
          {"shell/schema_install.cpp", "only for a connection without a native session"}}},
    };
}

TEST(SqlEscapingSource, OnlyTheOneRoadEscapes) {
    const fs::path src = ZX_SOURCE_DIR;
    ASSERT_TRUE(fs::is_directory(src / "table")) << src;
    std::set<std::string> seen;
    std::vector<std::string> faults;
    const std::vector<Rule> all = rules();
    for (const char* area : {"common", "db", "forms", "grid", "output", "script", "shell", "table"}) {
        for (const auto& e : fs::recursive_directory_iterator(src / area)) {
            const std::string ext = e.path().extension().string();
            if (!e.is_regular_file() || (ext != ".cpp" && ext != ".h")) continue;
            const std::string rel = fs::relative(e.path(), src).generic_string();
            seen.insert(rel);
            std::ifstream in(e.path());
            std::string line;
            for (int n = 1; std::getline(in, line); ++n) {
                for (const Rule& r : all) {
                    if (!std::regex_search(line, r.pattern) || r.allowed.count(rel)) continue;
                    faults.push_back(rel + ":" + std::to_string(n) + " (" + r.name + "): " + line);
                }
            }
        }
    }
    EXPECT_TRUE(faults.empty()) << ::testing::PrintToString(faults);
    // The places allowed still exist (the list does not outlive them).
    for (const Rule& r : all)
        for (const auto& [file, why] : r.allowed) EXPECT_TRUE(seen.count(file)) << file << ": " << why;
}

// The rules catch what they are for.
TEST(SqlEscapingSource, RulesCatchHandMadeEscapes) {
    const std::vector<Rule> all = rules();
    const auto caught = [&](const std::string& line) {
        for (const Rule& r : all)
            if (std::regex_search(line, r.pattern)) return true;
        return false;
    };
    EXPECT_TRUE(caught(R"(        else if (c == '\'') out += "\\'";)"));
    EXPECT_TRUE(caught(R"(    if (c == '\\') out += '\\';)"));
    EXPECT_TRUE(caught(R"(    out += c == '\'' ? std::string("''") : std::string(1, c);)"));
    EXPECT_TRUE(caught(R"(    n = mysql_real_escape_string(h, to, from, len);)"));
    EXPECT_TRUE(caught(R"(    return "'" + MysqlConnection::escapeWithoutConnection(t) + "'";)"));
    EXPECT_FALSE(caught(R"(    sql += " WHERE A = " + c->literal(text);)"));
    EXPECT_FALSE(caught(R"(    if (folder.back() != '\\') folder += "\\";)"));
}

}  // namespace
