// The table functions scripts call: one line of registration each, the
// work in the table engine.
#include "platform/codec.h"
#include "xbase/args.h"
#include "xbase/array.h"
#include "xbase/block.h"
#include "xbase/error.h"
#include "xbase/rdd/record_scan.h"
#include "xbase/rdd/table_runtime.h"
#include "xbase/registry.h"
#include "xbase/settings.h"
#include "xbase/vm.h"
#include "platform/text_helpers.h"

namespace zx::xbase {

namespace rd = zx::xbase::rdd;

namespace {

std::string trimmed(std::string_view s) { return std::string(zx::platform::stripSpaces(s)); }

// An order named by number or tag name; NIL is the current order.
int orderOf(rd::WorkAreaDriver& d, const Value& v) {
    if (v.isNumber()) return static_cast<int>(v.int64());
    if (v.isText()) return d.orderNumber(v.text());
    return d.currentOrder();
}

rd::OrderInfo infoOf(rd::WorkAreaDriver& d, int order) {
    if (order < 1 || order > d.orderCount()) return {};
    return d.orderInfo(order);
}

}  // namespace

// Functions that need a table in the current area: `body` runs on it;
// without one the call answers as for no table.
template <class F>
void TableRuntime::withTable(Args& a, std::string_view name, F&& body) {
    syncSettings();
    rd::WorkAreaDriver* d = current();
    if (!d) return a.ret(noTable(name));
    body(*d);
}

// The scope arguments of the scans from argument `first` on: FOR and WHILE
// blocks (their conditions kept in the two owners), NEXT, RECORD and REST.
rd::Scope TableRuntime::scopeOf(Args& a, int first, std::unique_ptr<rd::Condition>& forCond,
                                std::unique_ptr<rd::Condition>& whileCond) {
    rd::Scope s;
    if (a.isBlock(first)) forCond = conditionOfBlock(a.arg(first));
    if (a.isBlock(first + 1)) whileCond = conditionOfBlock(a.arg(first + 1));
    s.forCondition = forCond.get();
    s.whileCondition = whileCond.get();
    if (a.isNumber(first + 2)) s.next = a.integer(first + 2);
    if (a.isNumber(first + 3)) s.record = static_cast<std::uint32_t>(a.integer(first + 3));
    s.rest = a.logical(first + 4);
    return s;
}

// ---- work areas ----------------------------------------------------------------

void TableRuntime::fnDbusearea(Args& a) {
    syncSettings();
    rd::UseRequest r;
    r.newArea = a.logical(1);
    if (a.isText(2)) r.driver = trimmed(a.text(2));
    r.file = resolveFile(a.text(3));
    if (a.isText(4)) r.alias = trimmed(a.text(4));
    if (a.isLogical(5)) r.shared = a.logical(5);
    r.readOnly = a.logical(6);
    netErr_ = false;
    forgetDrivers();
    Value ok = guard("DBUSEAREA", [&] {
        areas_.use(r);
        return Value(true);
    }, Value(false));
    forgetDrivers();
    a.ret(ok);
}

void TableRuntime::fnDbcreate(Args& a) {
    syncSettings();
    if (!a.isText(1) || !a.isArray(2)) return a.argError(1014);
    rd::Structure fields;
    for (const Value& item : a.arg(2).array().items()) {
        if (!item.isArray() || item.array().size() < 4) return a.argError(1014);
        const Array& f = item.array();
        if (!f.at(1).isText() || !f.at(2).isText() || f.at(2).text().empty() ||
            !f.at(3).isNumber() || !f.at(4).isNumber())
            return a.argError(1014);
        fields.push_back({trimmed(f.at(1).text()), f.at(2).text()[0],
                          static_cast<int>(f.at(3).int64()), static_cast<int>(f.at(4).int64())});
    }
    const std::string driver = a.isText(3) ? trimmed(a.text(3)) : std::string();
    const auto path = resolveFile(a.text(1));
    Value ok = guard("DBCREATE", [&] {
        areas_.create(driver, path, fields);
        return Value(true);
    }, Value(false));
    if (ok.logical() && a.isLogical(4)) {
        rd::UseRequest r;
        r.newArea = a.logical(4);
        r.driver = driver;
        r.file = path;
        if (a.isText(5)) r.alias = trimmed(a.text(5));
        netErr_ = false;
        forgetDrivers();
        ok = guard("DBCREATE", [&] {
            areas_.use(r);
            return Value(true);
        }, Value(false));
        forgetDrivers();
    }
    a.ret(ok);
}

void TableRuntime::fnDbclosearea(Args& a) {
    syncSettings();
    guard("DBCLOSEAREA", [&] {
        areas_.close();
        return Value();
    });
    forgetDrivers();
    a.ret(Value());
}

void TableRuntime::fnDbcloseall(Args& a) {
    guard("DBCLOSEALL", [&] {
        areas_.closeAll();
        return Value();
    });
    forgetDrivers();
    a.ret(Value());
}

void TableRuntime::fnDbselectarea(Args& a) {
    if (a.isNumber(1)) {
        const std::int64_t n = a.integer(1);
        if (n < 0 || n > rd::WorkAreas::kMaxAreas) return a.ret(noAlias(a.arg(1)));
        guard("DBSELECTAREA", [&] {
            areas_.select(static_cast<int>(n));
            return Value();
        });
    } else if (a.isText(1)) {
        const int n = areas_.areaOf(a.text(1));
        if (n == 0) return a.ret(noAlias(a.arg(1)));
        areas_.select(n);
    }
    a.ret(Value());
}

void TableRuntime::fnSelect(Args& a) {
    if (a.isText(1)) return a.ret(Value::integer(areas_.areaOf(a.text(1))));
    if (a.isNumber(1)) return a.ret(Value::integer(a.integer(1)));
    a.ret(Value::integer(areas_.current()));
}

void TableRuntime::fnAlias(Args& a) {
    const std::int64_t n = a.isNumber(1) ? a.integer(1) : 0;
    if (n < 0 || n > rd::WorkAreas::kMaxAreas) return a.ret(Value(""));
    a.ret(Value(areas_.alias(static_cast<int>(n))));
}

void TableRuntime::fnUsed(Args& a) { a.ret(Value(current() != nullptr)); }

void TableRuntime::fnRddname(Args& a) {
    rd::WorkAreaDriver* d = current();
    a.ret(Value(d ? std::string(d->driverName()) : std::string()));
}

void TableRuntime::fnRddsetdefault(Args& a) {
    const std::string previous = areas_.settings().defaultDriver;
    if (a.isText(1) && !trimmed(a.text(1)).empty()) {
        const std::string name = zx::platform::cp1252Upper(trimmed(a.text(1)));
        if (!areas_.hasDriver(name)) return a.argError(1015);
        areas_.settings().defaultDriver = name;
    }
    a.ret(Value(previous));
}

void TableRuntime::fnNeterr(Args& a) {
    const bool previous = netErr_;
    if (a.isLogical(1)) netErr_ = a.logical(1);
    a.ret(Value(previous));
}

// ---- structure and fields ------------------------------------------------------

void TableRuntime::fnDbstruct(Args& a) {
    rd::WorkAreaDriver* d = current();
    Rc<Array> out = Array::make();
    if (d) {
        for (const rd::FieldSpec& f : d->structure()) {
            out->push(Value(Array::of({Value(f.name), Value(std::string(1, f.type)),
                                       Value::integer(f.length), Value::integer(f.decimals)})));
        }
    }
    a.ret(Value(out));
}

void TableRuntime::fnFcount(Args& a) {
    rd::WorkAreaDriver* d = current();
    a.ret(Value::integer(d ? d->fieldCount() : 0));
}

void TableRuntime::fnFieldname(Args& a) {
    rd::WorkAreaDriver* d = current();
    const std::int64_t n = a.integer(1);
    if (!d || n < 1 || n > d->fieldCount()) return a.ret(Value(""));
    a.ret(Value(d->fieldInfo(static_cast<int>(n)).name));
}

void TableRuntime::fnFieldpos(Args& a) {
    rd::WorkAreaDriver* d = current();
    a.ret(Value::integer(d && a.isText(1) ? d->fieldPos(a.text(1)) : 0));
}

void TableRuntime::fnFieldget(Args& a) {
    rd::WorkAreaDriver* d = current();
    const std::int64_t n = a.integer(1);
    if (!d || n < 1 || n > d->fieldCount()) return a.ret(Value());
    a.ret(readFieldOf(*d, static_cast<int>(n)));
}

void TableRuntime::fnFieldput(Args& a) {
    rd::WorkAreaDriver* d = current();
    const std::int64_t n = a.integer(1);
    if (!d || n < 1 || n > d->fieldCount()) return a.ret(Value());
    const int pos = static_cast<int>(n);
    writeFieldOf(*d, pos, a.arg(2), d->fieldInfo(pos).name);
    a.ret(a.arg(2));
}

// ---- position ------------------------------------------------------------------

void TableRuntime::fnRecno(Args& a) {
    rd::WorkAreaDriver* d = current();
    a.ret(Value::integer(d ? d->recNo() : 0));
}

void TableRuntime::fnReccount(Args& a) {
    syncSettings();
    rd::WorkAreaDriver* d = current();
    a.ret(d ? guard("RECCOUNT", [&] { return Value::integer(d->recCount()); }, Value::integer(0))
            : Value::integer(0));
}

void TableRuntime::fnBof(Args& a) {
    rd::WorkAreaDriver* d = current();
    a.ret(Value(d ? d->bof() : true));
}

void TableRuntime::fnEof(Args& a) {
    rd::WorkAreaDriver* d = current();
    a.ret(Value(d ? d->eof() : true));
}

void TableRuntime::fnFound(Args& a) {
    rd::WorkAreaDriver* d = current();
    a.ret(Value(d ? d->found() : false));
}

void TableRuntime::fnDeleted(Args& a) {
    rd::WorkAreaDriver* d = current();
    a.ret(Value(d ? d->deleted() : false));
}

void TableRuntime::fnDbgoto(Args& a) {
    withTable(a, "DBGOTO", [&](rd::WorkAreaDriver& d) {
        const std::int64_t n = a.integer(1);
        guard("DBGOTO", [&] {
            d.goTo(n < 0 || n > 0xFFFFFFFFll ? 0 : static_cast<std::uint32_t>(n));
            return Value();
        });
    });
}

void TableRuntime::fnDbgotop(Args& a) {
    withTable(a, "DBGOTOP", [&](rd::WorkAreaDriver& d) {
        guard("DBGOTOP", [&] {
            d.goTop();
            return Value();
        });
    });
}

void TableRuntime::fnDbgobottom(Args& a) {
    withTable(a, "DBGOBOTTOM", [&](rd::WorkAreaDriver& d) {
        guard("DBGOBOTTOM", [&] {
            d.goBottom();
            return Value();
        });
    });
}

void TableRuntime::fnDbskip(Args& a) {
    withTable(a, "DBSKIP", [&](rd::WorkAreaDriver& d) {
        const std::int64_t n = a.isNumber(1) ? a.integer(1) : 1;
        guard("DBSKIP", [&] {
            d.skip(n);
            return Value();
        });
    });
}

// ---- changes -------------------------------------------------------------------

void TableRuntime::fnDbappend(Args& a) {
    withTable(a, "DBAPPEND", [&](rd::WorkAreaDriver& d) {
        netErr_ = false;
        guard("DBAPPEND", [&] {
            d.append(a.logical(1, true));
            return Value();
        });
    });
}

void TableRuntime::fnDbdelete(Args& a) {
    withTable(a, "DBDELETE", [&](rd::WorkAreaDriver& d) {
        guard("DBDELETE", [&] {
            d.deleteRecord();
            return Value();
        });
    });
}

void TableRuntime::fnDbrecall(Args& a) {
    withTable(a, "DBRECALL", [&](rd::WorkAreaDriver& d) {
        guard("DBRECALL", [&] {
            d.recall();
            return Value();
        });
    });
}

void TableRuntime::fnDbcommit(Args& a) {
    withTable(a, "DBCOMMIT", [&](rd::WorkAreaDriver& d) {
        guard("DBCOMMIT", [&] {
            d.commit();
            return Value();
        });
    });
}

void TableRuntime::fnDbcommitall(Args& a) {
    for (int i = 1; i <= rd::WorkAreas::kMaxAreas; ++i) {
        if (rd::WorkAreaDriver* d = areas_.driver(i)) {
            guard("DBCOMMITALL", [&] {
                d->commit();
                return Value();
            });
        }
    }
    a.ret(Value());
}

void TableRuntime::fnDbpack(Args& a) {
    withTable(a, "__DBPACK", [&](rd::WorkAreaDriver& d) {
        guard("__DBPACK", [&] {
            d.pack();
            return Value();
        });
    });
}

void TableRuntime::fnDbzap(Args& a) {
    withTable(a, "__DBZAP", [&](rd::WorkAreaDriver& d) {
        guard("__DBZAP", [&] {
            d.zap();
            return Value();
        });
    });
}

// ---- scans ---------------------------------------------------------------------

void TableRuntime::fnDblocate(Args& a) {
    withTable(a, "__DBLOCATE", [&](rd::WorkAreaDriver& d) {
        std::unique_ptr<rd::Condition> forCond, whileCond;
        const rd::Scope s = scopeOf(a, 1, forCond, whileCond);
        guard("__DBLOCATE", [&] { return Value(rd::locate(d, s)); });
        areas_.setLocateCondition(a.isBlock(1) ? conditionOfBlock(a.arg(1)) : nullptr,
                                  areas_.areaOf(&d));
    });
}

void TableRuntime::fnDbcontinue(Args& a) {
    withTable(a, "__DBCONTINUE", [&](rd::WorkAreaDriver& d) {
        rd::Condition* c = areas_.locateCondition(areas_.areaOf(&d));
        if (!c) {
            d.setFound(false);
            return;
        }
        guard("__DBCONTINUE", [&] { return Value(rd::continueLocate(d, *c)); });
    });
}

void TableRuntime::fnDbeval(Args& a) {
    withTable(a, "DBEVAL", [&](rd::WorkAreaDriver& d) {
        if (!a.isBlock(1)) return a.argError(2019);
        std::unique_ptr<rd::Condition> forCond, whileCond;
        const rd::Scope s = scopeOf(a, 2, forCond, whileCond);
        const Value block = a.arg(1);
        guard("DBEVAL", [&] {
            rd::evalRecords(d, [&] {
                Evaluating scope(*this, d);
                vm_.eval(block);
            }, s);
            return Value();
        });
    });
}

void TableRuntime::fnDbsetfilter(Args& a) {
    withTable(a, "DBSETFILTER", [&](rd::WorkAreaDriver& d) {
        if (!a.isBlock(1)) return a.argError(2021);
        const std::string text = a.isText(2) ? std::string(a.text(2)) : std::string();
        guard("DBSETFILTER", [&] {
            d.setFilter(conditionOfBlock(a.arg(1)), text);
            return Value();
        });
    });
}

void TableRuntime::fnDbclearfilter(Args& a) {
    withTable(a, "DBCLEARFILTER", [&](rd::WorkAreaDriver& d) {
        guard("DBCLEARFILTER", [&] {
            d.clearFilter();
            return Value();
        });
    });
}

void TableRuntime::fnDbfilter(Args& a) {
    rd::WorkAreaDriver* d = current();
    a.ret(Value(d ? d->filterText() : std::string()));
}

// ---- orders --------------------------------------------------------------------

void TableRuntime::fnOrdcondset(Args& a) {
    PendingCondition& p = pending(areas_.current());
    p = {};
    if (a.isText(1)) p.forText = trimmed(a.text(1));
    if (a.isBlock(2)) p.forBlock = a.arg(2);
    p.descending = a.logical(11);
    p.set = true;
    a.ret(Value(true));
}

void TableRuntime::fnOrdcreate(Args& a) {
    withTable(a, "ORDCREATE", [&](rd::WorkAreaDriver& d) {
        if (!a.isText(3) && !a.isBlock(4)) return a.argError(1006);
        rd::OrderCreateSpec desc;
        if (a.isText(1) && !trimmed(a.text(1)).empty()) desc.bag = resolveFile(a.text(1));
        if (a.isText(2)) desc.tag = trimmed(a.text(2));
        desc.keyExpression = a.isText(3) ? trimmed(a.text(3)) : std::string(a.arg(4).block().source());
        PendingCondition& p = pending(areas_.current());
        if (p.set) {
            desc.forExpression = p.forText;
            desc.descending = p.descending;
        }
        desc.unique = a.isLogical(5) ? a.logical(5) : vm_.settings().get(setid::Unique).logical();
        guard("ORDCREATE", [&] {
            desc.key = a.isBlock(4) ? keyOfBlock(a.arg(4)) : compileKey(desc.keyExpression);
            if (p.set && p.forBlock.isBlock())
                desc.forCondition = conditionOfBlock(p.forBlock);
            d.createOrder(std::move(desc));
            return Value();
        });
        p = {};
    });
}

void TableRuntime::fnOrdlistadd(Args& a) {
    withTable(a, "ORDLISTADD", [&](rd::WorkAreaDriver& d) {
        if (!a.isText(1)) return a.argError(1015);
        const auto bag = resolveFile(a.text(1));
        guard("ORDLISTADD", [&] {
            d.addOrderBag(bag);
            if (a.isText(2)) {
                if (const int n = d.orderNumber(a.text(2))) d.setOrder(n);
            }
            return Value();
        });
    });
}

void TableRuntime::fnOrdlistclear(Args& a) {
    withTable(a, "ORDLISTCLEAR", [&](rd::WorkAreaDriver& d) {
        guard("ORDLISTCLEAR", [&] {
            d.clearOrders();
            return Value();
        });
    });
}

void TableRuntime::fnOrdlistrebuild(Args& a) {
    withTable(a, "ORDLISTREBUILD", [&](rd::WorkAreaDriver& d) {
        guard("ORDLISTREBUILD", [&] {
            d.reindex();
            return Value();
        });
    });
}

void TableRuntime::fnOrdsetfocus(Args& a) {
    syncSettings();
    rd::WorkAreaDriver* d = current();
    if (!d) return a.ret(Value(""));
    const std::string previous = infoOf(*d, d->currentOrder()).name;
    if (a.has(1)) {
        const Value& x = a.arg(1);
        int n = -1;
        if (x.isNumber()) n = static_cast<int>(x.int64());
        else if (x.isText()) n = trimmed(x.text()).empty() ? 0 : d->orderNumber(x.text());
        if (n >= 0 && n <= d->orderCount())
            guard("ORDSETFOCUS", [&] {
                d->setOrder(n);
                return Value();
            });
    }
    a.ret(Value(previous));
}

void TableRuntime::fnDbsetorder(Args& a) {
    withTable(a, "DBSETORDER", [&](rd::WorkAreaDriver& d) {
        guard("DBSETORDER", [&] {
            d.setOrder(static_cast<int>(a.integer(1)));
            return Value();
        });
    });
}

void TableRuntime::fnIndexord(Args& a) {
    rd::WorkAreaDriver* d = current();
    a.ret(Value::integer(d ? d->currentOrder() : 0));
}

void TableRuntime::fnOrdkey(Args& a) {
    rd::WorkAreaDriver* d = current();
    if (!d) return a.ret(Value(""));
    int n = orderOf(*d, a.arg(1));
    if (a.isNumber(1) && n == 0) n = d->currentOrder();
    a.ret(Value(infoOf(*d, n).keyExpression));
}

void TableRuntime::fnOrdname(Args& a) {
    rd::WorkAreaDriver* d = current();
    if (!d) return a.ret(Value(""));
    int n = orderOf(*d, a.arg(1));
    if (a.isNumber(1) && n == 0) n = d->currentOrder();
    a.ret(Value(infoOf(*d, n).name));
}

void TableRuntime::fnOrdfor(Args& a) {
    rd::WorkAreaDriver* d = current();
    a.ret(Value(d ? infoOf(*d, orderOf(*d, a.arg(1))).forExpression : std::string()));
}

void TableRuntime::fnOrdbagname(Args& a) {
    rd::WorkAreaDriver* d = current();
    a.ret(Value(d ? infoOf(*d, orderOf(*d, a.arg(1))).bag : std::string()));
}

void TableRuntime::fnOrdkeycount(Args& a) {
    withTable(a, "ORDKEYCOUNT", [&](rd::WorkAreaDriver& d) {
        a.ret(guard("ORDKEYCOUNT", [&] { return Value::integer(static_cast<std::int64_t>(d.keyCount())); },
                    Value::integer(0)));
    });
}

void TableRuntime::fnOrdkeyno(Args& a) {
    withTable(a, "ORDKEYNO", [&](rd::WorkAreaDriver& d) {
        a.ret(guard("ORDKEYNO", [&] { return Value::integer(static_cast<std::int64_t>(d.keyNo())); },
                    Value::integer(0)));
    });
}

void TableRuntime::fnOrdkeygoto(Args& a) {
    withTable(a, "ORDKEYGOTO", [&](rd::WorkAreaDriver& d) {
        const std::int64_t n = a.integer(1);
        a.ret(guard("ORDKEYGOTO", [&] {
            d.goToKey(n < 0 ? 0 : static_cast<std::uint64_t>(n));
            return Value(!d.eof());
        }, Value(false)));
    });
}

void TableRuntime::fnDbseek(Args& a) {
    withTable(a, "DBSEEK", [&](rd::WorkAreaDriver& d) {
        const bool soft = a.isLogical(2) ? a.logical(2) : areas_.settings().softSeek;
        const rd::FieldValue key = fromValue(a.arg(1));
        a.ret(guard("DBSEEK", [&] { return Value(d.seek(key, soft, a.logical(3))); }, Value(false)));
    });
}

// ---- locks ---------------------------------------------------------------------

void TableRuntime::fnRlock(Args& a) {
    withTable(a, "RLOCK", [&](rd::WorkAreaDriver& d) {
        a.ret(guard("RLOCK", [&] { return Value(d.lockRecord(d.recNo(), true)); }, Value(false)));
    });
}

void TableRuntime::fnDbrlock(Args& a) {
    withTable(a, "DBRLOCK", [&](rd::WorkAreaDriver& d) {
        const std::int64_t n = a.isNumber(1) ? a.integer(1) : d.recNo();
        a.ret(guard("DBRLOCK", [&] {
            return Value(n > 0 && n <= 0xFFFFFFFFll && d.lockRecord(static_cast<std::uint32_t>(n), !a.isNumber(1)));
        }, Value(false)));
    });
}

void TableRuntime::fnDbrunlock(Args& a) {
    withTable(a, "DBRUNLOCK", [&](rd::WorkAreaDriver& d) {
        guard("DBRUNLOCK", [&] {
            if (a.isNumber(1))
                d.unlockRecord(static_cast<std::uint32_t>(a.integer(1)));
            else
                d.unlockAll();
            return Value();
        });
    });
}

void TableRuntime::fnDbrlocklist(Args& a) {
    rd::WorkAreaDriver* d = current();
    Rc<Array> out = Array::make();
    if (d)
        for (std::uint32_t r : d->lockedRecords()) out->push(Value::integer(r));
    a.ret(Value(out));
}

void TableRuntime::fnFlock(Args& a) {
    withTable(a, "FLOCK", [&](rd::WorkAreaDriver& d) {
        a.ret(guard("FLOCK", [&] { return Value(d.lockFile()); }, Value(false)));
    });
}

void TableRuntime::fnDbunlock(Args& a) {
    withTable(a, "DBUNLOCK", [&](rd::WorkAreaDriver& d) {
        guard("DBUNLOCK", [&] {
            d.unlockAll();
            return Value();
        });
    });
}

void TableRuntime::fnDbunlockall(Args& a) {
    for (int i = 1; i <= rd::WorkAreas::kMaxAreas; ++i) {
        if (rd::WorkAreaDriver* d = areas_.driver(i)) {
            guard("DBUNLOCKALL", [&] {
                d->unlockAll();
                return Value();
            });
        }
    }
    a.ret(Value());
}

void TableRuntime::registerFunctions() {
    // One line per name; several names may share a function.
    struct Entry {
        const char* name;
        void (TableRuntime::*fn)(Args&);
    };
    static constexpr Entry kFunctions[] = {
        // work areas
        {"DBUSEAREA", &TableRuntime::fnDbusearea},
        {"DBCREATE", &TableRuntime::fnDbcreate},
        {"DBCLOSEAREA", &TableRuntime::fnDbclosearea},
        {"DBCLOSEALL", &TableRuntime::fnDbcloseall},
        {"DBSELECTAREA", &TableRuntime::fnDbselectarea},
        {"SELECT", &TableRuntime::fnSelect},
        {"ALIAS", &TableRuntime::fnAlias},
        {"USED", &TableRuntime::fnUsed},
        {"RDDNAME", &TableRuntime::fnRddname},
        {"RDDSETDEFAULT", &TableRuntime::fnRddsetdefault},
        {"NETERR", &TableRuntime::fnNeterr},
        // structure and fields
        {"DBSTRUCT", &TableRuntime::fnDbstruct},
        {"FCOUNT", &TableRuntime::fnFcount},
        {"FIELDNAME", &TableRuntime::fnFieldname},
        {"FIELD", &TableRuntime::fnFieldname},
        {"FIELDPOS", &TableRuntime::fnFieldpos},
        {"FIELDGET", &TableRuntime::fnFieldget},
        {"FIELDPUT", &TableRuntime::fnFieldput},
        // position
        {"RECNO", &TableRuntime::fnRecno},
        {"RECCOUNT", &TableRuntime::fnReccount},
        {"LASTREC", &TableRuntime::fnReccount},
        {"BOF", &TableRuntime::fnBof},
        {"EOF", &TableRuntime::fnEof},
        {"FOUND", &TableRuntime::fnFound},
        {"DELETED", &TableRuntime::fnDeleted},
        {"DBGOTO", &TableRuntime::fnDbgoto},
        {"DBGOTOP", &TableRuntime::fnDbgotop},
        {"DBGOBOTTOM", &TableRuntime::fnDbgobottom},
        {"DBSKIP", &TableRuntime::fnDbskip},
        // changes
        {"DBAPPEND", &TableRuntime::fnDbappend},
        {"DBDELETE", &TableRuntime::fnDbdelete},
        {"DBRECALL", &TableRuntime::fnDbrecall},
        {"DBCOMMIT", &TableRuntime::fnDbcommit},
        {"DBCOMMITALL", &TableRuntime::fnDbcommitall},
        {"__DBPACK", &TableRuntime::fnDbpack},
        {"__DBZAP", &TableRuntime::fnDbzap},
        // scans
        {"__DBLOCATE", &TableRuntime::fnDblocate},
        {"__DBCONTINUE", &TableRuntime::fnDbcontinue},
        {"DBEVAL", &TableRuntime::fnDbeval},
        {"DBSETFILTER", &TableRuntime::fnDbsetfilter},
        {"DBCLEARFILTER", &TableRuntime::fnDbclearfilter},
        {"DBFILTER", &TableRuntime::fnDbfilter},
        // orders
        {"ORDCONDSET", &TableRuntime::fnOrdcondset},
        {"ORDCREATE", &TableRuntime::fnOrdcreate},
        {"ORDLISTADD", &TableRuntime::fnOrdlistadd},
        {"ORDLISTCLEAR", &TableRuntime::fnOrdlistclear},
        {"ORDLISTREBUILD", &TableRuntime::fnOrdlistrebuild},
        {"DBREINDEX", &TableRuntime::fnOrdlistrebuild},
        {"ORDSETFOCUS", &TableRuntime::fnOrdsetfocus},
        {"DBSETORDER", &TableRuntime::fnDbsetorder},
        {"INDEXORD", &TableRuntime::fnIndexord},
        {"ORDKEY", &TableRuntime::fnOrdkey},
        {"INDEXKEY", &TableRuntime::fnOrdkey},
        {"ORDNAME", &TableRuntime::fnOrdname},
        {"ORDFOR", &TableRuntime::fnOrdfor},
        {"ORDBAGNAME", &TableRuntime::fnOrdbagname},
        {"ORDKEYCOUNT", &TableRuntime::fnOrdkeycount},
        {"ORDKEYNO", &TableRuntime::fnOrdkeyno},
        {"ORDKEYGOTO", &TableRuntime::fnOrdkeygoto},
        {"DBSEEK", &TableRuntime::fnDbseek},
        // locks
        {"RLOCK", &TableRuntime::fnRlock},
        {"DBRLOCK", &TableRuntime::fnDbrlock},
        {"DBRUNLOCK", &TableRuntime::fnDbrunlock},
        {"DBRLOCKLIST", &TableRuntime::fnDbrlocklist},
        {"FLOCK", &TableRuntime::fnFlock},
        {"DBUNLOCK", &TableRuntime::fnDbunlock},
        {"DBUNLOCKALL", &TableRuntime::fnDbunlockall},
    };
    Registry& reg = vm_.registry();
    for (const Entry& e : kFunctions) {
        reg.add(e.name, NativeClosure([this, fn = e.fn](Args& a) { (this->*fn)(a); }));
        registered_.emplace_back(e.name);
    }
}


}  // namespace zx::xbase
