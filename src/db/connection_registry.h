// The connection registry: the list of connection definitions read from the
// connection file, and the open-connection list that keeps one connection
// object per data-source name for the life of the process.
//
// A data-source name is trimmed and upper case. The empty name is the data
// database (oZx:cDsnData); a name beginning with "<", "." or "-" is the data,
// configuration (cDsnConfig) or dictionary (cDsnDicc) database.
//
// The open-connection list holds {name, object} pairs in the order of
// opening, at most one per name, and owns the objects: they live until
// CLOSEODBC or CLOSEALLDSN ends them. Only connections that opened are
// kept: a failed one is handed back (with lSuccess false) and the next
// request for the name tries again.
//
// Each VM has its own registry (in the VM's extension slot), made when the
// functions are registered and gone with the VM. Main thread only.
#pragma once

#include <cstddef>
#include <functional>
#include <memory>
#include <span>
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

class ConnectionRegistry {
public:
    explicit ConnectionRegistry(xbase::Vm& vm);
    ~ConnectionRegistry();
    ConnectionRegistry(const ConnectionRegistry&) = delete;
    ConnectionRegistry& operator=(const ConnectionRegistry&) = delete;

    // The registry of a VM; null while its functions are not registered.
    static ConnectionRegistry* of(xbase::Vm& vm) noexcept;

    // The definition list itself (LOADDSN, ADD_DSN and DSNADDEMP answer it).
    const xbase::Value& definitions() const noexcept { return definitions_; }
    // The definition whose name is `upperName`; null when none.
    const xbase::Value* findDefinition(std::string_view upperName) const noexcept;

    // The open-connection list itself (GETALLODBC answers it).
    const xbase::Value& openList() const noexcept { return open_; }
    std::size_t openCount() const noexcept;
    // The object cached under exactly this name; NIL when none.
    xbase::Value findOpen(std::string_view name) const;
    void addOpen(std::string_view name, const xbase::Value& connection);
    // Takes the pair out of the list; answers its object (NIL when none).
    xbase::Value takeOpen(std::string_view name);
    // Takes every pair out; answers them in the order of opening.
    std::vector<std::pair<std::string, xbase::Value>> takeAllOpen();

private:
    xbase::Vm& vm_;
    xbase::Value definitions_;
    xbase::Value open_;
};

// Registers LOADDSN, ADD_DSN, DSNADDEMP, OPENODBC, GETODBC, GETALLODBC,
// COUNTOPENODBC, CLOSEODBC, CLOSEALLDSN, CERRAR_BD and MS_CREATEDATABASE,
// with a new registry for the VM.
void registerConnectionFunctions(xbase::Registry& reg);

// ---- the registry's work, for C++ callers --------------------------------------------

// The data-source name a name stands for ("", "<", "." and "-" resolved),
// trimmed and upper case; "" when it stays empty.
std::string resolveDataSourceName(xbase::Vm& vm, std::string_view name);

// LOADDSN(file, reset, name): reads the connection file (oZx:cFileOdbc,
// default "ZX\ODBC.INI", when `file` is not a text) into the definition
// list and answers the list.
xbase::Value loadDefinitions(xbase::Vm& vm, const xbase::Value& file, bool reset, std::string_view name);

// ADD_DSN(name, user, password, type, path, server, database, driver,
// description, port, name key, engine): appends these twelve values (the
// name trimmed and upper case) when the name is not empty and no
// definition has that name; answers the list.
xbase::Value addDefinition(xbase::Vm& vm, std::span<const xbase::Value> values);

// DSNADDEMP: reloads the definitions and adds one per company of ZXEMPRESA,
// made from the first definition; answers the list.
xbase::Value addCompanyDefinitions(xbase::Vm& vm);

// OPENODBC: the arguments the function takes (the sixth and eighth are
// ignored and not kept).
struct OpenRequest {
    std::string name;
    xbase::Value user, password, type, path, engine;
    xbase::Value server;  // a server connection to use instead of the global one
};
// The connection object of the name, opened on first use; NIL when no name
// results or no object could be made.
xbase::Value openConnection(xbase::Vm& vm, const OpenRequest& request);
inline xbase::Value openConnection(xbase::Vm& vm, std::string_view name) {
    OpenRequest r;
    r.name = std::string(name);
    return openConnection(vm, r);
}

// CLOSEODBC(name, remove flag, server connection): true when it was open.
bool closeConnection(xbase::Vm& vm, std::string_view name, bool remove = true, const xbase::Value& server = {});
// CLOSEALLDSN: ends every open connection.
void closeAllConnections(xbase::Vm& vm);

// What depends on an open connection (the data dictionary's lists, caches
// of table structures) is told when it closes. `dataSource` is true when
// the name is the data database (oZx:cDsnData); `all` when every
// connection closes (CLOSEALLDSN).
struct ClosedConnection {
    std::string name;
    bool dataSource = false;
    bool all = false;
};
using CloseListener = std::function<void(xbase::Vm& vm, const ClosedConnection& closed)>;

// Adds a listener for the rest of the run (or until removed); answers its
// number.
int addCloseListener(CloseListener listener);
void removeCloseListener(int number);

}  // namespace zx::db
