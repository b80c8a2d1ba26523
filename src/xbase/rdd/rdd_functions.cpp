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

namespace zx::xbase {

namespace rd = zx::xbase::rdd;

namespace {

std::string trimmed(std::string_view s) {
    while (!s.empty() && s.back() == ' ') s.remove_suffix(1);
    while (!s.empty() && s.front() == ' ') s.remove_prefix(1);
    return std::string(s);
}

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

void TableRuntime::registerFunctions() {
    Registry& reg = vm_.registry();
    auto def = [&](const char* name, NativeClosure fn) {
        reg.add(name, std::move(fn));
        registered_.emplace_back(name);
    };
    // Functions that need a table in the current area.
    auto withTable = [this](Args& a, std::string_view name, auto&& body) {
        syncSettings();
        rd::WorkAreaDriver* d = current();
        if (!d) return a.ret(noTable(name));
        body(*d);
    };

    // ---- work areas ---------------------------------------------------------
    def("DBUSEAREA", [this](Args& a) {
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
    });
    def("DBCREATE", [this](Args& a) {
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
    });
    def("DBCLOSEAREA", [this](Args& a) {
        syncSettings();
        guard("DBCLOSEAREA", [&] {
            areas_.close();
            return Value();
        });
        forgetDrivers();
        a.ret(Value());
    });
    def("DBCLOSEALL", [this](Args& a) {
        guard("DBCLOSEALL", [&] {
            areas_.closeAll();
            return Value();
        });
        forgetDrivers();
        a.ret(Value());
    });
    def("DBSELECTAREA", [this](Args& a) {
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
    });
    def("SELECT", [this](Args& a) {
        if (a.isText(1)) return a.ret(Value::integer(areas_.areaOf(a.text(1))));
        if (a.isNumber(1)) return a.ret(Value::integer(a.integer(1)));
        a.ret(Value::integer(areas_.current()));
    });
    def("ALIAS", [this](Args& a) {
        const std::int64_t n = a.isNumber(1) ? a.integer(1) : 0;
        if (n < 0 || n > rd::WorkAreas::kMaxAreas) return a.ret(Value(""));
        a.ret(Value(areas_.alias(static_cast<int>(n))));
    });
    def("USED", [this](Args& a) { a.ret(Value(current() != nullptr)); });
    def("RDDNAME", [this](Args& a) {
        rd::WorkAreaDriver* d = current();
        a.ret(Value(d ? std::string(d->driverName()) : std::string()));
    });
    def("RDDSETDEFAULT", [this](Args& a) {
        const std::string previous = areas_.settings().defaultDriver;
        if (a.isText(1) && !trimmed(a.text(1)).empty()) {
            const std::string name = zx::platform::cp1252Upper(trimmed(a.text(1)));
            if (!areas_.hasDriver(name)) return a.argError(1015);
            areas_.settings().defaultDriver = name;
        }
        a.ret(Value(previous));
    });
    def("NETERR", [this](Args& a) {
        const bool previous = netErr_;
        if (a.isLogical(1)) netErr_ = a.logical(1);
        a.ret(Value(previous));
    });

    // ---- structure and fields -------------------------------------------------
    def("DBSTRUCT", [this](Args& a) {
        rd::WorkAreaDriver* d = current();
        Rc<Array> out = Array::make();
        if (d) {
            for (const rd::FieldSpec& f : d->structure()) {
                out->push(Value(Array::of({Value(f.name), Value(std::string(1, f.type)),
                                           Value::integer(f.length), Value::integer(f.decimals)})));
            }
        }
        a.ret(Value(out));
    });
    def("FCOUNT", [this](Args& a) {
        rd::WorkAreaDriver* d = current();
        a.ret(Value::integer(d ? d->fieldCount() : 0));
    });
    auto fieldName = [this](Args& a) {
        rd::WorkAreaDriver* d = current();
        const std::int64_t n = a.integer(1);
        if (!d || n < 1 || n > d->fieldCount()) return a.ret(Value(""));
        a.ret(Value(d->fieldInfo(static_cast<int>(n)).name));
    };
    def("FIELDNAME", fieldName);
    def("FIELD", fieldName);
    def("FIELDPOS", [this](Args& a) {
        rd::WorkAreaDriver* d = current();
        a.ret(Value::integer(d && a.isText(1) ? d->fieldPos(a.text(1)) : 0));
    });
    def("FIELDGET", [this](Args& a) {
        rd::WorkAreaDriver* d = current();
        const std::int64_t n = a.integer(1);
        if (!d || n < 1 || n > d->fieldCount()) return a.ret(Value());
        a.ret(readFieldOf(*d, static_cast<int>(n)));
    });
    def("FIELDPUT", [this](Args& a) {
        rd::WorkAreaDriver* d = current();
        const std::int64_t n = a.integer(1);
        if (!d || n < 1 || n > d->fieldCount()) return a.ret(Value());
        const int pos = static_cast<int>(n);
        writeFieldOf(*d, pos, a.arg(2), d->fieldInfo(pos).name);
        a.ret(a.arg(2));
    });

    // ---- position -------------------------------------------------------------
    def("RECNO", [this](Args& a) {
        rd::WorkAreaDriver* d = current();
        a.ret(Value::integer(d ? d->recNo() : 0));
    });
    auto recCount = [this](Args& a) {
        syncSettings();
        rd::WorkAreaDriver* d = current();
        a.ret(d ? guard("RECCOUNT", [&] { return Value::integer(d->recCount()); }, Value::integer(0))
                : Value::integer(0));
    };
    def("RECCOUNT", recCount);
    def("LASTREC", recCount);
    def("BOF", [this](Args& a) {
        rd::WorkAreaDriver* d = current();
        a.ret(Value(d ? d->bof() : true));
    });
    def("EOF", [this](Args& a) {
        rd::WorkAreaDriver* d = current();
        a.ret(Value(d ? d->eof() : true));
    });
    def("FOUND", [this](Args& a) {
        rd::WorkAreaDriver* d = current();
        a.ret(Value(d ? d->found() : false));
    });
    def("DELETED", [this](Args& a) {
        rd::WorkAreaDriver* d = current();
        a.ret(Value(d ? d->deleted() : false));
    });
    def("DBGOTO", [withTable, this](Args& a) {
        withTable(a, "DBGOTO", [&](rd::WorkAreaDriver& d) {
            const std::int64_t n = a.integer(1);
            guard("DBGOTO", [&] {
                d.goTo(n < 0 || n > 0xFFFFFFFFll ? 0 : static_cast<std::uint32_t>(n));
                return Value();
            });
        });
    });
    def("DBGOTOP", [withTable, this](Args& a) {
        withTable(a, "DBGOTOP", [&](rd::WorkAreaDriver& d) {
            guard("DBGOTOP", [&] {
                d.goTop();
                return Value();
            });
        });
    });
    def("DBGOBOTTOM", [withTable, this](Args& a) {
        withTable(a, "DBGOBOTTOM", [&](rd::WorkAreaDriver& d) {
            guard("DBGOBOTTOM", [&] {
                d.goBottom();
                return Value();
            });
        });
    });
    def("DBSKIP", [withTable, this](Args& a) {
        withTable(a, "DBSKIP", [&](rd::WorkAreaDriver& d) {
            const std::int64_t n = a.isNumber(1) ? a.integer(1) : 1;
            guard("DBSKIP", [&] {
                d.skip(n);
                return Value();
            });
        });
    });

    // ---- changes --------------------------------------------------------------
    def("DBAPPEND", [withTable, this](Args& a) {
        withTable(a, "DBAPPEND", [&](rd::WorkAreaDriver& d) {
            netErr_ = false;
            guard("DBAPPEND", [&] {
                d.append(a.logical(1, true));
                return Value();
            });
        });
    });
    def("DBDELETE", [withTable, this](Args& a) {
        withTable(a, "DBDELETE", [&](rd::WorkAreaDriver& d) {
            guard("DBDELETE", [&] {
                d.deleteRecord();
                return Value();
            });
        });
    });
    def("DBRECALL", [withTable, this](Args& a) {
        withTable(a, "DBRECALL", [&](rd::WorkAreaDriver& d) {
            guard("DBRECALL", [&] {
                d.recall();
                return Value();
            });
        });
    });
    def("DBCOMMIT", [withTable, this](Args& a) {
        withTable(a, "DBCOMMIT", [&](rd::WorkAreaDriver& d) {
            guard("DBCOMMIT", [&] {
                d.commit();
                return Value();
            });
        });
    });
    def("DBCOMMITALL", [this](Args& a) {
        for (int i = 1; i <= rd::WorkAreas::kMaxAreas; ++i) {
            if (rd::WorkAreaDriver* d = areas_.driver(i)) {
                guard("DBCOMMITALL", [&] {
                    d->commit();
                    return Value();
                });
            }
        }
        a.ret(Value());
    });
    def("__DBPACK", [withTable, this](Args& a) {
        withTable(a, "__DBPACK", [&](rd::WorkAreaDriver& d) {
            guard("__DBPACK", [&] {
                d.pack();
                return Value();
            });
        });
    });
    def("__DBZAP", [withTable, this](Args& a) {
        withTable(a, "__DBZAP", [&](rd::WorkAreaDriver& d) {
            guard("__DBZAP", [&] {
                d.zap();
                return Value();
            });
        });
    });

    // ---- scans ------------------------------------------------------------------
    auto scopeOf = [this](Args& a, int first, std::unique_ptr<rd::Condition>& forCond,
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
    };
    def("__DBLOCATE", [withTable, scopeOf, this](Args& a) {
        withTable(a, "__DBLOCATE", [&](rd::WorkAreaDriver& d) {
            std::unique_ptr<rd::Condition> forCond, whileCond;
            const rd::Scope s = scopeOf(a, 1, forCond, whileCond);
            guard("__DBLOCATE", [&] { return Value(rd::locate(d, s)); });
            areas_.setLocateCondition(a.isBlock(1) ? conditionOfBlock(a.arg(1)) : nullptr,
                                      areas_.areaOf(&d));
        });
    });
    def("__DBCONTINUE", [withTable, this](Args& a) {
        withTable(a, "__DBCONTINUE", [&](rd::WorkAreaDriver& d) {
            rd::Condition* c = areas_.locateCondition(areas_.areaOf(&d));
            if (!c) {
                d.setFound(false);
                return;
            }
            guard("__DBCONTINUE", [&] { return Value(rd::continueLocate(d, *c)); });
        });
    });
    def("DBEVAL", [withTable, scopeOf, this](Args& a) {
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
    });
    def("DBSETFILTER", [withTable, this](Args& a) {
        withTable(a, "DBSETFILTER", [&](rd::WorkAreaDriver& d) {
            if (!a.isBlock(1)) return a.argError(2021);
            const std::string text = a.isText(2) ? std::string(a.text(2)) : std::string();
            guard("DBSETFILTER", [&] {
                d.setFilter(conditionOfBlock(a.arg(1)), text);
                return Value();
            });
        });
    });
    def("DBCLEARFILTER", [withTable, this](Args& a) {
        withTable(a, "DBCLEARFILTER", [&](rd::WorkAreaDriver& d) {
            guard("DBCLEARFILTER", [&] {
                d.clearFilter();
                return Value();
            });
        });
    });
    def("DBFILTER", [this](Args& a) {
        rd::WorkAreaDriver* d = current();
        a.ret(Value(d ? d->filterText() : std::string()));
    });

    // ---- orders -----------------------------------------------------------------
    def("ORDCONDSET", [this](Args& a) {
        PendingCondition& p = pending(areas_.current());
        p = {};
        if (a.isText(1)) p.forText = trimmed(a.text(1));
        if (a.isBlock(2)) p.forBlock = a.arg(2);
        p.descending = a.logical(11);
        p.set = true;
        a.ret(Value(true));
    });
    def("ORDCREATE", [withTable, this](Args& a) {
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
    });
    def("ORDLISTADD", [withTable, this](Args& a) {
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
    });
    def("ORDLISTCLEAR", [withTable, this](Args& a) {
        withTable(a, "ORDLISTCLEAR", [&](rd::WorkAreaDriver& d) {
            guard("ORDLISTCLEAR", [&] {
                d.clearOrders();
                return Value();
            });
        });
    });
    auto rebuild = [withTable, this](Args& a) {
        withTable(a, "ORDLISTREBUILD", [&](rd::WorkAreaDriver& d) {
            guard("ORDLISTREBUILD", [&] {
                d.reindex();
                return Value();
            });
        });
    };
    def("ORDLISTREBUILD", rebuild);
    def("DBREINDEX", rebuild);
    def("ORDSETFOCUS", [this](Args& a) {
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
    });
    def("DBSETORDER", [withTable, this](Args& a) {
        withTable(a, "DBSETORDER", [&](rd::WorkAreaDriver& d) {
            guard("DBSETORDER", [&] {
                d.setOrder(static_cast<int>(a.integer(1)));
                return Value();
            });
        });
    });
    def("INDEXORD", [this](Args& a) {
        rd::WorkAreaDriver* d = current();
        a.ret(Value::integer(d ? d->currentOrder() : 0));
    });
    auto keyText = [this](Args& a) {
        rd::WorkAreaDriver* d = current();
        if (!d) return a.ret(Value(""));
        int n = orderOf(*d, a.arg(1));
        if (a.isNumber(1) && n == 0) n = d->currentOrder();
        a.ret(Value(infoOf(*d, n).keyExpression));
    };
    def("ORDKEY", keyText);
    def("INDEXKEY", keyText);
    def("ORDNAME", [this](Args& a) {
        rd::WorkAreaDriver* d = current();
        if (!d) return a.ret(Value(""));
        int n = orderOf(*d, a.arg(1));
        if (a.isNumber(1) && n == 0) n = d->currentOrder();
        a.ret(Value(infoOf(*d, n).name));
    });
    def("ORDFOR", [this](Args& a) {
        rd::WorkAreaDriver* d = current();
        a.ret(Value(d ? infoOf(*d, orderOf(*d, a.arg(1))).forExpression : std::string()));
    });
    def("ORDBAGNAME", [this](Args& a) {
        rd::WorkAreaDriver* d = current();
        a.ret(Value(d ? infoOf(*d, orderOf(*d, a.arg(1))).bag : std::string()));
    });
    def("ORDKEYCOUNT", [withTable, this](Args& a) {
        withTable(a, "ORDKEYCOUNT", [&](rd::WorkAreaDriver& d) {
            a.ret(guard("ORDKEYCOUNT", [&] { return Value::integer(static_cast<std::int64_t>(d.keyCount())); },
                        Value::integer(0)));
        });
    });
    def("ORDKEYNO", [withTable, this](Args& a) {
        withTable(a, "ORDKEYNO", [&](rd::WorkAreaDriver& d) {
            a.ret(guard("ORDKEYNO", [&] { return Value::integer(static_cast<std::int64_t>(d.keyNo())); },
                        Value::integer(0)));
        });
    });
    def("ORDKEYGOTO", [withTable, this](Args& a) {
        withTable(a, "ORDKEYGOTO", [&](rd::WorkAreaDriver& d) {
            const std::int64_t n = a.integer(1);
            a.ret(guard("ORDKEYGOTO", [&] {
                d.goToKey(n < 0 ? 0 : static_cast<std::uint64_t>(n));
                return Value(!d.eof());
            }, Value(false)));
        });
    });
    def("DBSEEK", [withTable, this](Args& a) {
        withTable(a, "DBSEEK", [&](rd::WorkAreaDriver& d) {
            const bool soft = a.isLogical(2) ? a.logical(2) : areas_.settings().softSeek;
            const rd::FieldValue key = fromValue(a.arg(1));
            a.ret(guard("DBSEEK", [&] { return Value(d.seek(key, soft, a.logical(3))); }, Value(false)));
        });
    });

    // ---- locks ------------------------------------------------------------------
    def("RLOCK", [withTable, this](Args& a) {
        withTable(a, "RLOCK", [&](rd::WorkAreaDriver& d) {
            a.ret(guard("RLOCK", [&] { return Value(d.lockRecord(d.recNo(), true)); }, Value(false)));
        });
    });
    def("DBRLOCK", [withTable, this](Args& a) {
        withTable(a, "DBRLOCK", [&](rd::WorkAreaDriver& d) {
            const std::int64_t n = a.isNumber(1) ? a.integer(1) : d.recNo();
            a.ret(guard("DBRLOCK", [&] {
                return Value(n > 0 && n <= 0xFFFFFFFFll && d.lockRecord(static_cast<std::uint32_t>(n), !a.isNumber(1)));
            }, Value(false)));
        });
    });
    def("DBRUNLOCK", [withTable, this](Args& a) {
        withTable(a, "DBRUNLOCK", [&](rd::WorkAreaDriver& d) {
            guard("DBRUNLOCK", [&] {
                if (a.isNumber(1))
                    d.unlockRecord(static_cast<std::uint32_t>(a.integer(1)));
                else
                    d.unlockAll();
                return Value();
            });
        });
    });
    def("DBRLOCKLIST", [this](Args& a) {
        rd::WorkAreaDriver* d = current();
        Rc<Array> out = Array::make();
        if (d)
            for (std::uint32_t r : d->lockedRecords()) out->push(Value::integer(r));
        a.ret(Value(out));
    });
    def("FLOCK", [withTable, this](Args& a) {
        withTable(a, "FLOCK", [&](rd::WorkAreaDriver& d) {
            a.ret(guard("FLOCK", [&] { return Value(d.lockFile()); }, Value(false)));
        });
    });
    def("DBUNLOCK", [withTable, this](Args& a) {
        withTable(a, "DBUNLOCK", [&](rd::WorkAreaDriver& d) {
            guard("DBUNLOCK", [&] {
                d.unlockAll();
                return Value();
            });
        });
    });
    def("DBUNLOCKALL", [this](Args& a) {
        for (int i = 1; i <= rd::WorkAreas::kMaxAreas; ++i) {
            if (rd::WorkAreaDriver* d = areas_.driver(i)) {
                guard("DBUNLOCKALL", [&] {
                    d->unlockAll();
                    return Value();
                });
            }
        }
        a.ret(Value());
    });
}

}  // namespace zx::xbase
