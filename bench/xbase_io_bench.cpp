// Inflating a compiled script of 1.5 MB: our capped inflate against zlib's
// own uncompress() on the same bytes. The ratio of the two throughputs is
// the figure to watch (ours / zlib's, 0.9 or better).
#include <benchmark/benchmark.h>
#include <zlib.h>

#include <random>
#include <stdexcept>
#include <string>

#include "xbase/io/base64.h"
#include "xbase/io/zlib_codec.h"

namespace {

// A compiled program as the script engine writes it: function headers and
// statement lines with their codes, 1.5 MB in all.
const std::string& program() {
    static const std::string text = [] {
        std::mt19937 rng(2024);
        const char* statements[] = {
            " 1\x01nTotal := nTotal + oTabla:FieldGet(\"DOC_MONTO\")",
            " 4\x01oZx:lNativo .AND. !Empty(cCodigo)",
            " 1\x01cSql := \"SELECT * FROM ZXMENU WHERE MNU_CODIGO=\" + CTOSQL(cCodigo)",
            " 2\x01lOk",
            "14\x01",
            " 5\x01!oTabla:Eof()",
            " 6\x01",
            " 1\x01MENSAJEERR(\"Registro no pudo almacenado\", \"Precaución\")",
            "17\x01nTotal := 0, cCodigo := \"\", lOk := .T.",
            " 3\x01nOpcion == 2",
        };
        std::string s;
        int fn = 0;
        while (s.size() < 1'500'000) {
            s += "FUNCTION ZXFUNC" + std::to_string(fn++) + "\x01" "oForm, nOpcion\r\n";
            const int lines = 5 + static_cast<int>(rng() % 40);
            for (int i = 0; i < lines; ++i) {
                s += ' ';
                s += statements[rng() % 10];
                s += std::to_string(rng() % 1000);
                s += "\r\n";
            }
        }
        s.resize(1'500'000);
        return s;
    }();
    return text;
}

const std::string& packed() {
    static const std::string bytes = [] {
        const std::string& text = program();
        uLongf len = compressBound(static_cast<uLong>(text.size()));
        std::string out(len, '\0');
        if (compress(reinterpret_cast<Bytef*>(out.data()), &len,
                     reinterpret_cast<const Bytef*>(text.data()), static_cast<uLong>(text.size())) != Z_OK)
            throw std::runtime_error("compress failed");
        out.resize(len);
        return out;
    }();
    return bytes;
}

void BM_InflateCapped(benchmark::State& state) {
    const std::string& in = packed();
    for (auto _ : state) {
        std::string out = zx::xbase::io::inflateZlib(in, zx::xbase::io::kScriptInflateLimit);
        benchmark::DoNotOptimize(out.data());
        if (out.size() != program().size()) state.SkipWithError("wrong size");
    }
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations()) * static_cast<int64_t>(program().size()));
}
BENCHMARK(BM_InflateCapped)->Unit(benchmark::kMillisecond);

// zlib itself, with an output buffer of the limit's size (it cannot know
// the real size either).
void BM_ZlibUncompress(benchmark::State& state) {
    const std::string& in = packed();
    for (auto _ : state) {
        std::string out(zx::xbase::io::kScriptInflateLimit, '\0');
        uLongf len = static_cast<uLongf>(out.size());
        if (uncompress(reinterpret_cast<Bytef*>(out.data()), &len,
                       reinterpret_cast<const Bytef*>(in.data()), static_cast<uLong>(in.size())) != Z_OK)
            state.SkipWithError("uncompress failed");
        out.resize(len);
        benchmark::DoNotOptimize(out.data());
    }
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations()) * static_cast<int64_t>(program().size()));
}
BENCHMARK(BM_ZlibUncompress)->Unit(benchmark::kMillisecond);

void BM_Base64MailLines(benchmark::State& state) {
    const std::string& data = packed();
    for (auto _ : state) {
        std::string text = zx::xbase::io::base64Encode(data, zx::xbase::io::kBase64MailLine,
                                                       zx::xbase::io::LineEnds::After);
        benchmark::DoNotOptimize(text.data());
    }
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations()) * static_cast<int64_t>(data.size()));
}
BENCHMARK(BM_Base64MailLines)->Unit(benchmark::kMillisecond);

}  // namespace
