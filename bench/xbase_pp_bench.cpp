// Preprocessor speed: a 5,000-line script with the standard rules loaded.
#include <benchmark/benchmark.h>

#include <string>

#include "xbase/pp/preprocessor.h"
#include "xbase/pp/source_text.h"

namespace {

using zx::xbase::pp::Preprocessor;

// A script of about `lines` lines in the style of the product's scripts:
// functions with declarations, flow, assignments, calls, table commands,
// settings, output, comments and continued lines.
std::string makeScript(int lines) {
    std::string s;
    s += "#define TOPE 100\r\n#define CUAD(x) ((x)*(x))\r\n";
    int n = 2;
    for (int f = 0; n < lines; ++f) {
        const std::string k = std::to_string(f);
        s += "FUNCTION Proceso" + k + "( cTabla, nDesde )\r\n"
             "   LOCAL nTotal := 0, aLista := {}, cClave\r\n"
             "   DEFAULT nDesde TO 1\r\n"
             "   // abre la tabla y recorre los registros\r\n"
             "   USE (cTabla) ALIAS tab" + k + " SHARED NEW\r\n"
             "   SET ORDER TO TAG codigo\r\n"
             "   SEEK Str( nDesde, 10 ) SOFTSEEK\r\n"
             "   DO WHILE !Eof() .AND. nTotal < TOPE\r\n"
             "      IF tab" + k + "->importe > 0\r\n"
             "         nTotal += tab" + k + "->importe * CUAD( 2 )\r\n"
             "         AAdd( aLista, { tab" + k + "->codigo, ;\r\n"
             "                         tab" + k + "->nombre } )\r\n"
             "      ELSE\r\n"
             "         REPLACE importe WITH 0, fecha WITH Date()\r\n"
             "      ENDIF\r\n"
             "      SKIP\r\n"
             "   ENDDO\r\n"
             "   ? \"Total:\", nTotal, Len( aLista )\r\n"
             "   SET FILTER TO importe > 0 .AND. !Deleted()\r\n"
             "   LOCATE FOR codigo = \"X\" WHILE !Eof()\r\n"
             "   cClave := Upper( AllTrim( tab" + k + "->nombre ) ) + \"-\" + Str( nTotal )\r\n"
             "   GO TOP\r\n"
             "   CLOSE tab" + k + "\r\n"
             "RETURN nTotal\r\n"
             "\r\n";
        n += 25;
    }
    return s;
}

void BM_Preprocess5000LineScript(benchmark::State& state) {
    const std::string script = makeScript(5000);
    Preprocessor pp;  // standard rules loaded
    std::size_t bytes = 0;
    for (auto _ : state) {
        auto out = zx::xbase::pp::preprocessText(pp, script, "BENCH.SCR");
        bytes = out.text.size();
        benchmark::DoNotOptimize(out);
    }
    state.counters["out_bytes"] = static_cast<double>(bytes);
    state.SetItemsProcessed(state.iterations() * 5000);
    state.SetBytesProcessed(state.iterations() * static_cast<std::int64_t>(script.size()));
}
BENCHMARK(BM_Preprocess5000LineScript)->Unit(benchmark::kMillisecond);

// The same number of lines with no command and no define in them: the cost
// of tokenizing and looking up rules alone.
void BM_Preprocess5000PlainLines(benchmark::State& state) {
    std::string script;
    for (int i = 0; i < 5000; ++i)
        script += "nTotal := nTotal + aLista[ " + std::to_string(i % 10 + 1) + " ]:nImporte * 1.21\r\n";
    Preprocessor pp;
    for (auto _ : state) benchmark::DoNotOptimize(zx::xbase::pp::preprocessText(pp, script, "PLAIN.SCR"));
    state.SetItemsProcessed(state.iterations() * 5000);
}
BENCHMARK(BM_Preprocess5000PlainLines)->Unit(benchmark::kMillisecond);

// Starting a preprocessor: reading the built-in standard header.
void BM_LoadStandardRules(benchmark::State& state) {
    for (auto _ : state) {
        Preprocessor pp;
        benchmark::DoNotOptimize(pp.ruleCount());
    }
}
BENCHMARK(BM_LoadStandardRules)->Unit(benchmark::kMicrosecond);

}  // namespace
