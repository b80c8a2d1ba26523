// Opens a table with its indexes and uses everything a script could reach:
// every field of every record, every order forwards and backwards, seeks.
// Damaged files must only ever end in the table engine's own error; a walk
// that does not end is reported as a failure too.
#pragma once

#include <cstdint>
#include <filesystem>
#include <stdexcept>

#include "xbase/rdd/rdd_test_support.h"
#include "xbase/rdd/dbf_cdx_driver.h"

namespace zx::xbase::rdd::test {

struct EndlessWalk : std::logic_error {
    using std::logic_error::logic_error;
};

inline void walkAll(DbfCdxDriver& t, bool backwards) {
    const std::uint64_t limit = 4 * static_cast<std::uint64_t>(t.recCount()) + 16;
    std::uint64_t steps = 0;
    if (backwards) {
        for (t.goBottom(); !t.bof() && !t.eof(); t.skip(-1))
            if (++steps > limit) throw EndlessWalk("backwards walk does not end");
    } else {
        for (t.goTop(); !t.eof(); t.skip(1)) {
            for (int f = 1; f <= t.fieldCount(); ++f) t.getField(f);
            t.deleted();
            if (++steps > limit) throw EndlessWalk("walk does not end");
        }
    }
}

// Returns true when the files were usable, false when the engine refused
// them with its error. Anything else propagates.
inline bool exerciseTables(const std::filesystem::path& dbf) {
    RddSettings settings;
    TestCompiler compiler;
    try {
        auto t = DbfCdxDriver::open(dbf, {false, false}, settings, &compiler);
        const auto cdx = std::filesystem::path(dbf).replace_extension(".cdx");
        if (t->orderCount() == 0 && std::filesystem::exists(cdx)) t->addOrderBag(cdx);
        walkAll(*t, false);
        walkAll(*t, true);
        for (int o = 1; o <= t->orderCount(); ++o) {
            t->setOrder(o);
            walkAll(*t, false);
            walkAll(*t, true);
            t->keyCount();
            t->goToKey(2);
            t->keyNo();
            const OrderInfo info = t->orderInfo(o);
            FieldValue probe = info.keyType == 'C'   ? FieldValue::text("C0")
                               : info.keyType == 'N' ? FieldValue::number(7)
                               : info.keyType == 'D' ? FieldValue::date(2451545)
                                                     : FieldValue::logical(true);
            t->seek(probe, true, false);
            t->seek(probe, false, true);
        }
        t->close();
        return true;
    } catch (const RddError&) {
        return false;
    }
}

}  // namespace zx::xbase::rdd::test
