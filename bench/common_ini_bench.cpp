// The INI reader: the ~40 start-up keys read one GETINI call at a time from
// a 300-line ZENTRIX.INI, against a plain read-and-scan of the file per key.
#include <benchmark/benchmark.h>

#include <chrono>
#include <cstdio>
#include <filesystem>
#include <string>
#include <vector>

#include "common/common_functions.h"
#include "common/ini_reader.h"
#include "platform/text_file.h"
#include "xbase/runtime.h"

namespace {

using zx::xbase::Value;
using zx::xbase::Vm;

struct Key {
    const char* name;
    Value otherwise;
};

// The start-up keys and the defaults they are read with.
std::vector<Key> startupKeys() {
    std::vector<Key> keys;
    for (const char* text : {"HRBPATH", "EXEPATH", "SCRPATH", "BMPPATH", "KWSPATH", "EDTPATH", "LBXPATH",
                             "CRPPATH", "CHMPATH", "SCRIPTINCLUDE", "DATPATH", "CHMFILE", "SQLDATE", "DBENGINE",
                             "MYSQLSERVICE", "MYSQLVERSION", "FILETOSCR", "FILESOURCE", "LTABLELOWER", "LANGUAGE",
                             "ZXMENU", "ZXBOTBAR", "DSNNAME", "CDSNNAME", "DDSNNAME"})
        keys.push_back({text, Value()});
    for (const char* logical : {"HRBLOAD", "NATIVO", "MENUXP", "CREADSN", "TRACER", "TRACERSQL", "CHKBD",
                                "LDBENGINE", "BITMAPSHOW", "LBTNOFF", "CHKINTREF", "LSERVERDOWN", "LMYSQLERROR",
                                "LSAYCHECTABLE", "SQLSELECTCLASS"})
        keys.push_back({logical, Value(false)});
    return keys;
}

// 300 lines: comments, blank lines, other programs' keys and, spread among
// them, the start-up keys (the last ones near the end of the file).
class IniFixture {
public:
    IniFixture() {
        folder_ = std::filesystem::temp_directory_path() / ("zx_ini_bench_" + std::to_string(::getpid()));
        std::filesystem::create_directories(folder_);
        file_ = folder_ / "ZENTRIX.INI";
        const std::vector<Key> keys = startupKeys();
        std::string text;
        std::size_t k = 0;
        for (int line = 0; line < 300; ++line) {
            if (line % 7 == 3 && k < keys.size()) {
                text += std::string(keys[k].name) + "=" + (keys[k].otherwise.isLogical() ? "S" : "C:\\ZENTRIX\\X" + std::to_string(line)) + "\r\n";
                ++k;
            } else if (line % 10 == 0) {
                text += "; ---- seccion " + std::to_string(line) + " ----\r\n";
            } else if (line % 10 == 5) {
                text += "\r\n";
            } else {
                text += "OTRACLAVE" + std::to_string(line) + "=valor de otra aplicacion " + std::to_string(line) + "\r\n";
            }
        }
        zx::platform::writeFileAtomic(file_, text);
        // An old file: its cached lines are kept while it does not change.
        std::filesystem::last_write_time(file_, std::filesystem::file_time_type::clock::now() - std::chrono::hours(1));
        text_ = text;
    }
    ~IniFixture() {
        std::error_code ec;
        std::filesystem::remove_all(folder_, ec);
    }
    const std::filesystem::path& file() const { return file_; }
    const std::string& text() const { return text_; }

private:
    std::filesystem::path folder_;
    std::filesystem::path file_;
    std::string text_;
};

IniFixture& fixture() {
    static IniFixture f;
    return f;
}

// 40 GETINI calls through the registry, as the start-up makes them.
void BM_GetIni40StartupKeys(benchmark::State& state) {
    Vm vm;
    zx::common::registerCommonFunctions(vm.registry());
    const Value file(fixture().file().string());
    const std::vector<Key> keys = startupKeys();
    for (auto _ : state) {
        for (const Key& k : keys) benchmark::DoNotOptimize(vm.call("GETINI", {file, Value(k.name), k.otherwise}));
    }
    state.SetItemsProcessed(state.iterations() * static_cast<std::int64_t>(keys.size()));
}
BENCHMARK(BM_GetIni40StartupKeys)->Unit(benchmark::kMicrosecond);

// A file written moments ago: its time stamp cannot yet tell a further
// change, so every call reads the bytes again (and parses them only when
// they differ).
void BM_GetIni40StartupKeysFreshFile(benchmark::State& state) {
    Vm vm;
    zx::common::registerCommonFunctions(vm.registry());
    const std::filesystem::path fresh = fixture().file().parent_path() / "FRESH.INI";
    zx::platform::writeFileAtomic(fresh, fixture().text());
    const Value file(fresh.string());
    const std::vector<Key> keys = startupKeys();
    for (auto _ : state) {
        std::filesystem::last_write_time(fresh, std::filesystem::file_time_type::clock::now());
        for (const Key& k : keys) benchmark::DoNotOptimize(vm.call("GETINI", {file, Value(k.name), k.otherwise}));
    }
    state.SetItemsProcessed(state.iterations() * static_cast<std::int64_t>(keys.size()));
}
BENCHMARK(BM_GetIni40StartupKeysFreshFile)->Unit(benchmark::kMicrosecond);

// The same with the cache emptied before every call: each call reads and
// parses the whole file.
void BM_GetIni40StartupKeysUncached(benchmark::State& state) {
    Vm vm;
    zx::common::registerCommonFunctions(vm.registry());
    const Value file(fixture().file().string());
    const std::vector<Key> keys = startupKeys();
    for (auto _ : state) {
        for (const Key& k : keys) {
            zx::common::clearIniCache();
            benchmark::DoNotOptimize(vm.call("GETINI", {file, Value(k.name), k.otherwise}));
        }
    }
    state.SetItemsProcessed(state.iterations() * static_cast<std::int64_t>(keys.size()));
}
BENCHMARK(BM_GetIni40StartupKeysUncached)->Unit(benchmark::kMicrosecond);

// Baseline: per key, read the file with stdio and scan its lines for the
// key (no typing, no case folding).
void BM_RawReadAndScan40Keys(benchmark::State& state) {
    const std::string path = fixture().file().string();
    const std::vector<Key> keys = startupKeys();
    std::string buffer;
    for (auto _ : state) {
        for (const Key& k : keys) {
            std::FILE* f = std::fopen(path.c_str(), "rb");
            buffer.resize(65536);
            buffer.resize(std::fread(buffer.data(), 1, buffer.size(), f));
            std::fclose(f);
            const std::string wanted = std::string("\n") + k.name + "=";
            std::size_t at = ("\n" + buffer).find(wanted);
            benchmark::DoNotOptimize(at);
        }
    }
    state.SetItemsProcessed(state.iterations() * static_cast<std::int64_t>(keys.size()));
}
BENCHMARK(BM_RawReadAndScan40Keys)->Unit(benchmark::kMicrosecond);

// Parsing the 300 lines once.
void BM_ParseIni300Lines(benchmark::State& state) {
    const std::string& text = fixture().text();
    for (auto _ : state) benchmark::DoNotOptimize(zx::common::IniLines(text));
}
BENCHMARK(BM_ParseIni300Lines)->Unit(benchmark::kMicrosecond);

}  // namespace
