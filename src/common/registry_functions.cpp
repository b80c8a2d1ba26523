// The registry and ODBC data-source functions of the common library under
// their script names. Registry values live in the user's INI store
// (user_registry.h); data sources are written through unixODBC's odbcinst
// as the user's own.
#include <odbcinst.h>

#include <fstream>
#include <mutex>
#include <sstream>
#include <utility>
#include <vector>

#include "common/common_functions.h"
#include "common/messages_boxes.h"
#include "common/user_registry.h"
#include "platform/codec.h"
#include "platform/shared_library.h"
#include "xbase/args.h"
#include "xbase/array.h"
#include "xbase/registry.h"
#include "platform/text_helpers.h"

namespace zx::common {

using xbase::Args;
using xbase::Value;

namespace {

constexpr int kRegistryOk = 0;
constexpr int kRegistryMissing = 2;  // ERROR_FILE_NOT_FOUND
constexpr int kRegistryText = 1;     // REG_SZ

std::string keyOf(Args& a, int n) {
    if (a.isNumber(n)) return registryKeyName(a.num(n));
    return std::string(a.text(n));
}

// REGQRYVALUEEX(xKey, cName, nReserved, @nType, @cBuffer, @nSize) -> nError
void fnRegqryvalueex(Args& a) {
    const auto value = registryValue(keyOf(a, 1), a.text(2));
    if (!value) return a.ret(Value::integer(kRegistryMissing));
    a.setRef(4, Value::integer(kRegistryText));
    a.setRef(5, Value(*value));
    a.setRef(6, Value::integer(static_cast<std::int64_t>(value->size() + 1)));
    a.ret(Value::integer(kRegistryOk));
}

// REGDELETEVALUEA(xKey, cName) -> nError
void fnRegdeletevaluea(Args& a) {
    a.ret(Value::integer(deleteRegistryValue(keyOf(a, 1), a.text(2)) ? kRegistryOk : kRegistryMissing));
}

// MIMEEXT(cExtension) -> cContentType: the user's store, then the system's
// list of types, then "application/octet-stream".
void fnMimeext(Args& a) {
    std::string ext(platform::trimBoth(a.text(1)));
    if (ext.starts_with('.')) ext.erase(0, 1);
    if (ext.empty()) return a.ret(Value("application/octet-stream"));
    if (auto stored = registryValue("HKEY_LOCAL_MACHINE\\SOFTWARE\\Classes\\." + ext, "Content Type"))
        return a.ret(Value(*stored));
    std::string lower = ext;
    for (char& c : lower)
        if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
    std::ifstream types("/etc/mime.types");
    std::string line;
    while (std::getline(types, line)) {
        if (line.empty() || line[0] == '#') continue;
        std::istringstream words(line);
        std::string type, word;
        words >> type;
        while (words >> word)
            if (word == lower) return a.ret(Value(type));
    }
    a.ret(Value("application/octet-stream"));
}

// ---- ODBC data sources ------------------------------------------------------

std::mutex odbcinstMutex;  // odbcinst's configuration mode is process-wide

std::string item(const Value& definition, std::size_t n) {
    if (!definition.isArray() || definition.array().size() < n) return {};
    const Value& v = definition.array().at(n);
    return v.isText() ? platform::cp1252ToUtf8(v.text()) : std::string();
}

// The installer part of the ODBC driver manager, opened the first time a
// data source is written.
struct OdbcInstaller {
    platform::SharedLibrary library{ZX_SONAME_ODBCINST, "los orígenes de datos ODBC"};
    ZX_LIBRARY_FUNCTION(library, SQLSetConfigMode);
    ZX_LIBRARY_FUNCTION(library, SQLWriteDSNToIni);
    ZX_LIBRARY_FUNCTION(library, SQLWritePrivateProfileString);
};

}  // namespace

bool writeDataSource(const std::string& name, const std::string& driver,
                     const std::vector<std::pair<const char*, std::string>>& values) {
    if (name.empty() || driver.empty()) return false;
    std::lock_guard lock(odbcinstMutex);
    const OdbcInstaller* odbc = nullptr;
    try {
        odbc = &platform::loadedOnce<OdbcInstaller>();
    } catch (const platform::LibraryError&) {
        return false;
    }
    odbc->SQLSetConfigMode(ODBC_USER_DSN);
    bool ok = odbc->SQLWriteDSNToIni(name.c_str(), driver.c_str());
    for (const auto& [key, value] : values)
        ok = ok && odbc->SQLWritePrivateProfileString(name.c_str(), key, value.c_str(), "odbc.ini");
    odbc->SQLSetConfigMode(ODBC_BOTH_DSN);
    return ok;
}

namespace {

// Definition: name, user, password, type, path, server, database, driver,
// description, ...
enum { kName = 1, kPath = 5, kDatabase = 7, kDriver = 8, kDescription = 9 };

void createDataSource(Args& a, std::vector<std::pair<const char*, std::string>> values) {
    const Value& d = a[1];
    const std::string name = item(d, kName);
    const bool ok = writeDataSource(name, item(d, kDriver), values);
    if (!ok) showMensajeErr(a.vm(), "Origen de datos " + platform::utf8ToCp1252(name) + " no pudo ser creado");
    a.ret(Value(ok));
}

// ADSCREATEDSN(aDefinition) -> lWritten
void fnAdscreatedsn(Args& a) {
    const Value& d = a[1];
    createDataSource(a, {{"Database", item(d, kDatabase)},
                         {"CharSet", "ANSI"},
                         {"Compression", "Always"},
                         {"DataDictionary", "False"},
                         {"DataDirectory", item(d, kPath) + "\\" + item(d, kDatabase)},
                         {"DefaultType", "FoxPro"},
                         {"Description", item(d, kDescription)},
                         {"Locking", "Record"},
                         {"MaxTableCloseCache", "5"},
                         {"MemBlockSize", "64"},
                         {"Rows", "False"},
                         {"ServerTypes", "1"},
                         {"TrimTrailingSpaces", "False"}});
}

// FOXCREATEDSN(aDefinition) -> lWritten
void fnFoxcreatedsn(Args& a) {
    const Value& d = a[1];
    createDataSource(a, {{"BackgroundFetch", "Yes"},
                         {"Collate", "Machine"},
                         {"Description", item(d, kDescription)},
                         {"Exclusive", "No"},
                         {"SetNoCountOn", "No"},
                         {"SourceDB", item(d, kDatabase)},
                         {"SourceType", "DBF"}});
}

// PUTODBCINI_(cName, cDriver, cDescription) -> lWritten: the data source's
// driver and description (odbcinst keeps the list of sources itself).
void fnPutodbcini(Args& a) {
    a.ret(Value(writeDataSource(platform::cp1252ToUtf8(a.text(1)), platform::cp1252ToUtf8(a.text(2)),
                                {{"Description", platform::cp1252ToUtf8(a.text(3))}})));
}

}  // namespace

void registerRegistryFunctions(xbase::Registry& reg) {
    reg.add("REGQRYVALUEEX", &fnRegqryvalueex);
    reg.add("REGDELETEVALUEA", &fnRegdeletevaluea);
    reg.add("MIMEEXT", &fnMimeext);
    reg.add("ADSCREATEDSN", &fnAdscreatedsn);
    reg.add("FOXCREATEDSN", &fnFoxcreatedsn);
    reg.add("PUTODBCINI_", &fnPutodbcini);
}

}  // namespace zx::common
