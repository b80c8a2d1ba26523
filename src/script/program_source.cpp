#include "script/program_source.h"

#include <utility>

#include <mysql.h>

#include "kit/zx_settings.h"
#include "platform/codec.h"
#include "script/source_scan.h"
#include "xbase/date.h"
#include "xbase/vm.h"

namespace zx::script {

namespace {

constexpr std::size_t kDescriptionWidth = 120;  // PRG_DESCRI CHAR(120)

struct ResultFree {
    void operator()(MYSQL_RES* r) const noexcept { mysql_free_result(r); }
};
using Result = std::unique_ptr<MYSQL_RES, ResultFree>;

// Texts stored by older versions keep a quote as the character 29 and a
// backslash as the character 28: turned back on reading.
std::string withoutPlaceholders(std::string text) {
    for (char& c : text) {
        if (c == '\x1D')
            c = '\'';
        else if (c == '\x1C')
            c = '\\';
    }
    return text;
}

class MysqlProgramSource final : public ProgramSource {
public:
    explicit MysqlProgramSource(ConnectParamsSource params) : params_(std::move(params)) {}

    std::optional<std::string> programText(xbase::Vm& vm, std::string_view program) override {
        db::MysqlConnection* c = connection(vm);
        if (!c) return std::nullopt;
        const std::string sql = "SELECT PRG_TEXTO FROM ZXPROGRA WHERE PRG_CODIGO=" + c->literal(program);
        if (!c->query(sql)) return dropped();
        Result r(c->storeResult());
        if (!r) return std::nullopt;
        MYSQL_ROW row = mysql_fetch_row(r.get());
        if (!row) return std::nullopt;
        const unsigned long* lengths = mysql_fetch_lengths(r.get());
        return row[0] ? withoutPlaceholders(std::string(row[0], lengths[0])) : std::string();
    }

    bool appendProgram(xbase::Vm& vm, const RecoveredProgram& p) override {
        db::MysqlConnection* c = connection(vm);
        if (!c) return false;
        if (!c->run("START TRANSACTION")) {
            dropped();
            return false;
        }
        const std::string key = c->literal(p.code);
        bool exists = true;
        if (c->query("SELECT 1 FROM ZXPROGRA WHERE PRG_CODIGO=" + key + " FOR UPDATE")) {
            Result r(c->storeResult());
            exists = r && mysql_fetch_row(r.get()) != nullptr;
        }
        std::string description = p.description;
        if (description.size() > kDescriptionWidth) description.resize(kDescriptionWidth);
        const std::string date =
            p.date > 0 ? "'" + xbase::formatDate(p.date, "yyyy-mm-dd") + "'" : std::string("NULL");
        const bool appended =
            !exists && c->run("INSERT INTO ZXPROGRA (PRG_CODIGO, PRG_DESCRI, PRG_TEXTO, PRG_FECHA, PRG_HORA) VALUES (" +
                              key + ", " + c->literal(description) + ", " + c->literal(p.text) + ", " + date +
                              ", " + c->literal(p.time) + ")");
        if (appended && c->run("COMMIT")) return true;
        c->run("ROLLBACK");
        return false;
    }

private:
    // The connection, made on first use; null when there is no server or
    // it cannot be reached.
    db::MysqlConnection* connection(xbase::Vm& vm) {
        if (connection_ && connection_->isConnected()) return connection_.get();
        connection_.reset();
        const std::optional<db::ConnectParams> params = params_ ? params_(vm) : std::nullopt;
        if (!params) return nullptr;
        std::unique_ptr<db::MysqlConnection> c = db::MysqlConnection::create();
        if (!c || !c->connect(*params)) return nullptr;
        connection_ = std::move(c);
        return connection_.get();
    }

    // A failed statement: the connection is made again on the next request.
    std::nullopt_t dropped() {
        if (connection_ && connection_->errorNumber() >= 2000) connection_.reset();
        return std::nullopt;
    }

    ConnectParamsSource params_;
    std::unique_ptr<db::MysqlConnection> connection_;
};

// The configuration database on the MySQL server of the settings.
std::optional<db::ConnectParams> settingsParams(xbase::Vm& vm) {
    const kit::ZxSettings settings(vm);
    const std::string host(trimBlanks(settings.text("cIp")));
    if (host.empty()) return std::nullopt;
    db::ConnectParams p;
    p.host = host;
    const std::string login(trimBlanks(settings.text("cLogin")));
    if (!login.empty()) p.user = login;
    p.password = std::string(trimBlanks(settings.text("cPass")));
    p.database = platform::cp1252Lower(trimBlanks(settings.text("cDsnConfig", "zxConfig32")));
    const double port = settings.number("nPort", 0);
    if (port > 0 && port < 65536) p.port = static_cast<unsigned>(port);
    return p;
}

struct SourceSlot {
    std::shared_ptr<ProgramSource> installed;
    std::shared_ptr<ProgramSource> fromSettings;
};

}  // namespace

ProgramSource* programSource(xbase::Vm& vm) {
    SourceSlot& slot = vm.extension<SourceSlot>();
    if (slot.installed) return slot.installed.get();
    if (trimBlanks(kit::ZxSettings(vm).text("cIp")).empty()) return nullptr;
    if (!slot.fromSettings) slot.fromSettings = makeMysqlProgramSource(&settingsParams);
    return slot.fromSettings.get();
}

void setProgramSource(xbase::Vm& vm, std::shared_ptr<ProgramSource> source) {
    vm.extension<SourceSlot>().installed = std::move(source);
}

std::shared_ptr<ProgramSource> makeMysqlProgramSource(ConnectParamsSource params) {
    return std::make_shared<MysqlProgramSource>(std::move(params));
}

}  // namespace zx::script
