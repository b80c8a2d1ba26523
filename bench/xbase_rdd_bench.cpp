// Local tables: appending 100,000 records to a DBF with one CDX tag, and
// seeking 100,000 random keys in it; each against the same rows written to
// (and binary-searched in) a plain file of fixed-size binary records.
#include <benchmark/benchmark.h>
#include <fcntl.h>
#include <stdlib.h>
#include <time.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <random>
#include <string>
#include <vector>

#include "xbase/rdd/dbf_cdx_driver.h"
#include "xbase/rdd/os_file.h"

namespace {

namespace fs = std::filesystem;
using namespace zx::xbase::rdd;

constexpr int kRows = 100000;

struct Row {
    std::string code;  // 10 characters
    std::string name;  // 30 characters
    double amount;
};

const std::vector<Row>& rows() {
    static const std::vector<Row> data = [] {
        std::vector<Row> v;
        std::mt19937 rng(42);
        v.reserve(kRows);
        for (int i = 0; i < kRows; ++i) {
            char code[16];
            std::snprintf(code, sizeof code, "K%09u", static_cast<unsigned>(rng() % 1000000000u));
            v.push_back({code, "Cliente " + std::to_string(i), (rng() % 1000000) / 100.0});
        }
        return v;
    }();
    return data;
}

struct Folder {
    fs::path path;
    Folder() {
        std::string pattern = (fs::temp_directory_path() / "zx_rdd_bench_XXXXXX").string();
        if (::mkdtemp(pattern.data())) path = pattern;
    }
    ~Folder() {
        std::error_code ec;
        fs::remove_all(path, ec);
    }
};

const Structure kStructure = {{"CODE", 'C', 10, 0}, {"NAME", 'C', 30, 0}, {"AMOUNT", 'N', 12, 2}};

void appendRows(const fs::path& file, bool shared) {
    static RddSettings settings;
    DbfCdxDriver::create(file, kStructure);
    auto t = DbfCdxDriver::open(file, {shared, false}, settings, nullptr);
    OrderCreateSpec desc;
    desc.tag = "CODE";
    desc.keyExpression = "CODE";
    desc.key = keyFunction([](WorkAreaDriver& a) { return a.getField(1); });
    t->createOrder(std::move(desc));
    for (const Row& r : rows()) {
        t->append(true);
        t->putField(1, FieldValue::text(r.code));
        t->putField(2, FieldValue::text(r.name));
        t->putField(3, FieldValue::number(r.amount));
    }
    t->close();
}

// The same rows as fixed-size binary records: key, name, amount.
constexpr std::size_t kPlainRecord = 10 + 30 + 8;

void plainRecord(const Row& r, char* out) {
    std::memset(out, ' ', 40);
    std::memcpy(out, r.code.data(), std::min<std::size_t>(10, r.code.size()));
    std::memcpy(out + 10, r.name.data(), std::min<std::size_t>(30, r.name.size()));
    std::memcpy(out + 40, &r.amount, 8);
}

void BM_DbfAppendWithOneTag(benchmark::State& state) {
    rows();
    Folder dir;
    int n = 0;
    for (auto _ : state) {
        const fs::path file = dir.path / ("bench" + std::to_string(n++) + ".dbf");
        appendRows(file, state.range(0) != 0);
        state.PauseTiming();
        std::error_code ec;
        fs::remove(file, ec);
        fs::remove(fs::path(file).replace_extension(".cdx"), ec);
        state.ResumeTiming();
    }
    state.SetItemsProcessed(state.iterations() * kRows);
}
BENCHMARK(BM_DbfAppendWithOneTag)->Arg(0)->ArgName("shared")->Unit(benchmark::kMillisecond)->Iterations(3);
BENCHMARK(BM_DbfAppendWithOneTag)->Arg(1)->ArgName("shared")->Unit(benchmark::kMillisecond)->Iterations(1);

// The shared append against the exclusive one in one run: alternating
// runs, the medians compared (goal: shared at most twice the exclusive),
// and the lock, stat, read and write calls of one shared record.
void BM_DbfSharedOverExclusiveAppend(benchmark::State& state) {
    rows();
    Folder dir;
    int n = 0;
    // Wall time, and the process's processor time (the fairer measure on a
    // machine other work shares).
    struct Took {
        double wall, cpu;
    };
    const auto cpuNow = [] {
        timespec t{};
        ::clock_gettime(CLOCK_PROCESS_CPUTIME_ID, &t);
        return static_cast<double>(t.tv_sec) + static_cast<double>(t.tv_nsec) / 1e9;
    };
    const auto timed = [&](bool shared) {
        const fs::path file = dir.path / ("ratio" + std::to_string(n++) + ".dbf");
        const auto start = std::chrono::steady_clock::now();
        const double cpuStart = cpuNow();
        appendRows(file, shared);
        const Took took{std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count(),
                        cpuNow() - cpuStart};
        std::error_code ec;
        fs::remove(file, ec);
        fs::remove(fs::path(file).replace_extension(".cdx"), ec);
        return took;
    };
    const auto median = [](std::vector<double> v) {
        std::sort(v.begin(), v.end());
        return v[v.size() / 2];
    };
    for (auto _ : state) {
        std::vector<double> exclusiveWall, sharedWall, exclusiveCpu, sharedCpu;
        for (int run = 0; run < 5; ++run) {
            const Took e = timed(false);
            const Took s = timed(true);
            exclusiveWall.push_back(e.wall);
            exclusiveCpu.push_back(e.cpu);
            sharedWall.push_back(s.wall);
            sharedCpu.push_back(s.cpu);
        }
        state.counters["exclusive_s"] = median(exclusiveWall);
        state.counters["shared_s"] = median(sharedWall);
        state.counters["ratio_wall"] = median(sharedWall) / median(exclusiveWall);
        state.counters["ratio_cpu"] = median(sharedCpu) / median(exclusiveCpu);
    }
    const auto perRow = [&](bool shared, const char* prefix) {
        const OsFile::Calls before = OsFile::calls();
        timed(shared);
        const OsFile::Calls after = OsFile::calls();
        const std::string p(prefix);
        state.counters[p + "_locks"] = static_cast<double>(after.locks - before.locks) / kRows;
        state.counters[p + "_stats"] = static_cast<double>(after.stats - before.stats) / kRows;
        state.counters[p + "_reads"] = static_cast<double>(after.reads - before.reads) / kRows;
        state.counters[p + "_writes"] = static_cast<double>(after.writes - before.writes) / kRows;
    };
    perRow(true, "shared_row");
    perRow(false, "exclusive_row");
}
BENCHMARK(BM_DbfSharedOverExclusiveAppend)->Unit(benchmark::kSecond)->Iterations(1);

void BM_PlainFileAppend(benchmark::State& state) {
    rows();
    Folder dir;
    for (auto _ : state) {
        std::FILE* f = std::fopen((dir.path / "plain.bin").c_str(), "wb");
        char rec[kPlainRecord];
        for (const Row& r : rows()) {
            plainRecord(r, rec);
            std::fwrite(rec, 1, sizeof rec, f);
        }
        std::fclose(f);
    }
    state.SetItemsProcessed(state.iterations() * kRows);
}
BENCHMARK(BM_PlainFileAppend)->Unit(benchmark::kMillisecond)->Iterations(3);

std::vector<std::string> seekKeys() {
    std::vector<std::string> keys;
    std::mt19937 rng(7);
    for (int i = 0; i < kRows; ++i) keys.push_back(rows()[rng() % kRows].code);
    return keys;
}

void BM_DbfSeekRandomKeys(benchmark::State& state) {
    Folder dir;
    const fs::path file = dir.path / "bench.dbf";
    appendRows(file, false);
    static RddSettings settings;
    struct Compiler : ExpressionCompiler {
        std::unique_ptr<KeyEvaluator> compileKey(std::string_view) override {
            return keyFunction([](WorkAreaDriver& a) { return a.getField(1); });
        }
        std::unique_ptr<Condition> compileCondition(std::string_view) override { return nullptr; }
    } compiler;
    auto t = DbfCdxDriver::open(file, {state.range(0) != 0, false}, settings, &compiler);
    t->setOrder(1);
    const std::vector<std::string> keys = seekKeys();
    std::size_t found = 0;
    for (auto _ : state) {
        for (const auto& k : keys) found += t->seek(FieldValue::text(k), false, false);
    }
    if (found != keys.size() * state.iterations()) state.SkipWithError("a key was not found");
    state.SetItemsProcessed(state.iterations() * kRows);
}
BENCHMARK(BM_DbfSeekRandomKeys)->Arg(0)->ArgName("shared")->Unit(benchmark::kMillisecond)->Iterations(3);
BENCHMARK(BM_DbfSeekRandomKeys)->Arg(1)->ArgName("shared")->Unit(benchmark::kMillisecond)->Iterations(1);

// Binary search with one positioned read per probe in the plain file sorted
// by key, reading the found record as the table does.
void BM_PlainFileBinarySearch(benchmark::State& state) {
    Folder dir;
    std::vector<Row> sorted = rows();
    std::stable_sort(sorted.begin(), sorted.end(),
                     [](const Row& a, const Row& b) { return a.code < b.code; });
    const fs::path file = dir.path / "plain.bin";
    {
        std::FILE* f = std::fopen(file.c_str(), "wb");
        char rec[kPlainRecord];
        for (const Row& r : sorted) {
            plainRecord(r, rec);
            std::fwrite(rec, 1, sizeof rec, f);
        }
        std::fclose(f);
    }
    const int fd = ::open(file.c_str(), O_RDONLY);
    const std::vector<std::string> keys = seekKeys();
    std::size_t found = 0;
    char rec[kPlainRecord];
    for (auto _ : state) {
        for (const auto& k : keys) {
            std::size_t lo = 0, hi = sorted.size();
            while (lo < hi) {
                const std::size_t mid = (lo + hi) / 2;
                ::pread(fd, rec, sizeof rec, static_cast<off_t>(mid * kPlainRecord));
                if (std::memcmp(rec, k.data(), 10) < 0)
                    lo = mid + 1;
                else
                    hi = mid;
            }
            ::pread(fd, rec, sizeof rec, static_cast<off_t>(lo * kPlainRecord));
            found += std::memcmp(rec, k.data(), 10) == 0;
        }
    }
    ::close(fd);
    if (found != keys.size() * state.iterations()) state.SkipWithError("a key was not found");
    state.SetItemsProcessed(state.iterations() * kRows);
}
BENCHMARK(BM_PlainFileBinarySearch)->Unit(benchmark::kMillisecond)->Iterations(3);

}  // namespace
