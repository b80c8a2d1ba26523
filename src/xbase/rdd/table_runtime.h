// Local tables as scripts see them: the work areas of a VM, its field
// lookup (unaliased names, FIELD->name, alias->name, (area)->(expr)), key and
// condition texts compiled by the macro compiler, NETERR, and the table
// functions (DBUSEAREA, DBSEEK, FIELDGET, RLOCK, ...).
//
//     zx::xbase::Vm vm;
//     zx::xbase::TableRuntime tables(vm);   // lives as long as the VM uses it
//
// The engine's errors reach scripts as runtime error objects with the same
// general code, subcode, operating-system code, description and file name.
// A refused opening or append lock that the error handler answers with its
// default sets NETERR() and the operation fails quietly.
#pragma once

#include <array>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "xbase/error.h"
#include "xbase/field_hook.h"
#include "xbase/rdd/record_scan.h"
#include "xbase/rdd/work_areas.h"
#include "xbase/value.h"

namespace zx::xbase {

class Vm;
class Args;

class TableRuntime final : public FieldHook, public rdd::ExpressionCompiler {
public:
    explicit TableRuntime(Vm& vm);
    ~TableRuntime() override;
    TableRuntime(const TableRuntime&) = delete;
    TableRuntime& operator=(const TableRuntime&) = delete;

    Vm& vm() noexcept { return vm_; }
    rdd::WorkAreas& areas() noexcept { return areas_; }
    bool netErr() const noexcept { return netErr_; }
    void setNetErr(bool on) noexcept { netErr_ = on; }

    // FieldHook.
    bool readField(Vm& vm, Symbol& name, Value& out) override;
    void writeField(Vm& vm, Symbol& name, const Value& v) override;
    Value readCurrentField(Vm& vm, Symbol& name) override;
    Value readAliased(Vm& vm, const Value& area, Symbol& name) override;
    void writeAliased(Vm& vm, const Value& area, Symbol& name, const Value& v) override;
    int selectArea(Vm& vm, const Value& area) override;
    void restoreArea(Vm& vm, int previous) override;

    // ExpressionCompiler: texts become blocks of the macro compiler.
    std::unique_ptr<rdd::KeyEvaluator> compileKey(std::string_view text) override;
    std::unique_ptr<rdd::Condition> compileCondition(std::string_view text) override;
    std::unique_ptr<rdd::KeyEvaluator> keyOfBlock(const Value& block);
    std::unique_ptr<rdd::Condition> conditionOfBlock(const Value& block);

    // ---- used by the table functions -------------------------------------
    // Copies the SET state the engine follows (DELETED, SOFTSEEK, EXCLUSIVE).
    void syncSettings();
    // The driver the current area holds (the one being evaluated while a
    // key or condition of a table runs), or null.
    rdd::WorkAreaDriver* current();
    // The driver of an area given as a number or an alias; null when none.
    rdd::WorkAreaDriver* areaDriver(const Value& area, int* number = nullptr);
    // The file name a script gave, resolved as paths are (SET DEFAULT first).
    std::filesystem::path resolveFile(std::string_view text) const;
    void updateLookup();
    // Called after any area opened or closed: cached field positions are
    // dropped.
    void forgetDrivers();

    Value toValue(const rdd::FieldValue& v, const rdd::FieldInfo& f) const;
    static rdd::FieldValue fromValue(const Value& v);

    // Runs `op`; an engine error goes through the error system (retried
    // while the handler asks to), and the handler's default answer gives
    // `fallback`. Refused openings and append locks set NETERR.
    template <class F>
    Value guard(std::string_view operation, F&& op, Value fallback = Value());

    // Raises "work area not in use" for `operation`; answers the handler's value.
    Value noTable(std::string_view operation);

    // ORDCONDSET state of an area, taken by its next ORDCREATE.
    struct PendingCondition {
        std::string forText;
        Value forBlock;
        bool descending = false;
        bool set = false;
    };
    PendingCondition& pending(int area) { return pending_[static_cast<std::size_t>(area)]; }

    // While a key or condition of `driver` runs, unaliased names are its
    // fields and its area is current.
    class Evaluating {
    public:
        Evaluating(TableRuntime& rt, rdd::WorkAreaDriver& driver);
        ~Evaluating();
        Evaluating(const Evaluating&) = delete;
        Evaluating& operator=(const Evaluating&) = delete;

    private:
        TableRuntime& rt_;
        rdd::WorkAreaDriver* previousDriver_;
        int previousArea_;
        bool previousLookup_;
    };

private:
    void registerFunctions();
    // The table functions (rdd_functions.cpp): one per script name, or per
    // names sharing one.
    template <class F>
    void withTable(Args& a, std::string_view name, F&& body);
    rdd::Scope scopeOf(Args& a, int first, std::unique_ptr<rdd::Condition>& forCond,
                       std::unique_ptr<rdd::Condition>& whileCond);
    void fnDbusearea(Args& a);
    void fnDbcreate(Args& a);
    void fnDbclosearea(Args& a);
    void fnDbcloseall(Args& a);
    void fnDbselectarea(Args& a);
    void fnSelect(Args& a);
    void fnAlias(Args& a);
    void fnUsed(Args& a);
    void fnRddname(Args& a);
    void fnRddsetdefault(Args& a);
    void fnNeterr(Args& a);
    void fnDbstruct(Args& a);
    void fnFcount(Args& a);
    void fnFieldname(Args& a);
    void fnFieldpos(Args& a);
    void fnFieldget(Args& a);
    void fnFieldput(Args& a);
    void fnRecno(Args& a);
    void fnReccount(Args& a);
    void fnBof(Args& a);
    void fnEof(Args& a);
    void fnFound(Args& a);
    void fnDeleted(Args& a);
    void fnDbgoto(Args& a);
    void fnDbgotop(Args& a);
    void fnDbgobottom(Args& a);
    void fnDbskip(Args& a);
    void fnDbappend(Args& a);
    void fnDbdelete(Args& a);
    void fnDbrecall(Args& a);
    void fnDbcommit(Args& a);
    void fnDbcommitall(Args& a);
    void fnDbpack(Args& a);
    void fnDbzap(Args& a);
    void fnDblocate(Args& a);
    void fnDbcontinue(Args& a);
    void fnDbeval(Args& a);
    void fnDbsetfilter(Args& a);
    void fnDbclearfilter(Args& a);
    void fnDbfilter(Args& a);
    void fnOrdcondset(Args& a);
    void fnOrdcreate(Args& a);
    void fnOrdlistadd(Args& a);
    void fnOrdlistclear(Args& a);
    void fnOrdlistrebuild(Args& a);
    void fnOrdsetfocus(Args& a);
    void fnDbsetorder(Args& a);
    void fnIndexord(Args& a);
    void fnOrdkey(Args& a);
    void fnOrdname(Args& a);
    void fnOrdfor(Args& a);
    void fnOrdbagname(Args& a);
    void fnOrdkeycount(Args& a);
    void fnOrdkeyno(Args& a);
    void fnOrdkeygoto(Args& a);
    void fnDbseek(Args& a);
    void fnRlock(Args& a);
    void fnDbrlock(Args& a);
    void fnDbrunlock(Args& a);
    void fnDbrlocklist(Args& a);
    void fnFlock(Args& a);
    void fnDbunlock(Args& a);
    void fnDbunlockall(Args& a);
    int fieldPosition(rdd::WorkAreaDriver& d, Symbol& name);
    Value readFieldOf(rdd::WorkAreaDriver& d, int pos);
    void writeFieldOf(rdd::WorkAreaDriver& d, int pos, const Value& v, std::string_view name);
    Value noVariable(Symbol& name);
    Value noAlias(const Value& area);
    bool handleError(const rdd::RddError& e, std::string_view operation, Value& error);

    Vm& vm_;
    rdd::WorkAreas areas_;
    bool netErr_ = false;
    rdd::WorkAreaDriver* evaluating_ = nullptr;
    std::array<PendingCondition, rdd::WorkAreas::kMaxAreas + 1> pending_{};
    std::vector<std::string> registered_;
};

template <class F>
Value TableRuntime::guard(std::string_view operation, F&& op, Value fallback) {
    Value error;
    for (;;) {
        try {
            return op();
        } catch (const rdd::RddError& e) {
            if (!handleError(e, operation, error)) return fallback;
        }
    }
}

}  // namespace zx::xbase
