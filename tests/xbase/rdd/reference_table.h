// The reference table: CLI, as MAKECLI.SCR writes it (data/ holds the files
// another xBase runtime wrote with it, and CLI.dump, what a reader built on
// that runtime's index driver shows for them: structure, records, and per
// tag its key, FOR, flags, key count, first records and a checksum of the
// record order). The same text is made here from what our engine reads.
#pragma once

#include <cstdio>
#include <string>
#include <vector>

#include "platform/process.h"
#include "xbase/rdd/dbf_cdx_driver.h"
#include "xbase/rdd/julian_date.h"
#include "xbase/rdd/number_text.h"
#include "xbase/rdd/rdd_test_support.h"

namespace zx::xbase::rdd::test {

// The reader writes every line after a line break (so the text starts with
// one and ends without).
class DumpText {
public:
    void line(const std::string& text) { out_ += "\n" + text; }
    const std::string& text() const { return out_; }

    // A number as the reader prints it: ten places, right-aligned.
    static std::string count(std::uint64_t n) {
        char buf[32];
        std::snprintf(buf, sizeof buf, "%10llu", static_cast<unsigned long long>(n));
        return buf;
    }

private:
    std::string out_;
};

inline std::string fieldText(WorkAreaDriver& t, int n) {
    const FieldInfo& f = t.fieldInfo(n);
    const FieldValue v = t.getField(n);
    switch (f.type) {
        case 'N': return formatNumber(v.asNumber(), f.length, f.decimals).value_or("");
        case 'D': {
            if (v.asJulian() == 0) return "";
            const Ymd d = ymdFromJulian(v.asJulian());
            char buf[16];
            std::snprintf(buf, sizeof buf, "%04d-%02d-%02d", d.year, d.month, d.day);
            return buf;
        }
        case 'L': return v.asLogical() ? ".T." : ".F.";
        default: return v.asText();
    }
}

// The reader's text for the table at `path`, read through our engine (its
// production index opens with it; deleted records are shown and indexed).
inline std::string referenceDump(const fs::path& path, ExpressionCompiler& compiler) {
    RddSettings settings;
    auto t = DbfCdxDriver::open(path, {true, true}, settings, &compiler);
    DumpText out;
    out.line("records " + DumpText::count(t->recCount()) + " fields " +
             DumpText::count(static_cast<std::uint64_t>(t->fieldCount())) + " tags " +
             DumpText::count(static_cast<std::uint64_t>(t->orderCount())));
    for (int n = 1; n <= t->fieldCount(); ++n) {
        const FieldInfo& f = t->fieldInfo(n);
        out.line("field " + f.name + " " + std::string(1, f.type) + " " +
                 DumpText::count(static_cast<std::uint64_t>(f.length)) + " " +
                 DumpText::count(static_cast<std::uint64_t>(f.decimals)));
    }
    for (std::uint32_t r = 1; r <= t->recCount(); ++r) {
        t->goTo(r);
        std::string line = "rec " + std::to_string(r) + (t->deleted() ? " *" : "");
        for (int n = 1; n <= t->fieldCount(); ++n) line += " |" + fieldText(*t, n);
        out.line(line);
    }
    for (int o = 1; o <= t->orderCount(); ++o) {
        const OrderInfo info = t->orderInfo(o);
        out.line("tag " + info.name + " key " + info.keyExpression + " for " + info.forExpression +
                 " descending " + (info.descending ? ".T." : ".F.") + " unique " +
                 (info.unique ? ".T." : ".F."));
        t->setOrder(o);
        std::uint64_t keys = 0, sequence = 0;
        std::string first;
        for (t->goTop(); !t->eof(); t->skip(1), ++keys) {
            if (keys < 5) first += " " + std::to_string(t->recNo());
            sequence = (sequence * 31 + t->recNo()) % 1000000007;
        }
        char seq[32];
        std::snprintf(seq, sizeof seq, "%10llu.00", static_cast<unsigned long long>(sequence));
        out.line("order " + info.name + " keys " + DumpText::count(keys) + " first" + first +
                 " sequence " + seq);
    }
    return out.text();
}

// Runs MAKECLI.SCR through zxscript in `folder`; the table is written there.
inline void runMakeCli(const fs::path& folder) {
    fs::copy_file(dataFile("MAKECLI.SCR"), folder / "MAKECLI.SCR");
    platform::ProcessOptions options;
    options.workingDir = folder;
    options.timeout = std::chrono::seconds(120);
    options.extraEnvironment = {"QT_QPA_PLATFORM=offscreen"};
    const platform::ProcessOutput r = platform::runProcessCapture({ZXSCRIPT_PROGRAM, "MAKECLI.SCR"}, options);
    ASSERT_EQ(r.exitCode, 0) << r.out;
}

}  // namespace zx::xbase::rdd::test
