// The component package: every entry of a 200-entry package read through
// the package reader (index parsed, data file opened, each entry read and
// inflated) against zlib itself inflating the same stored bytes read from
// the same data file. Both report the inflated bytes per second.
#include <benchmark/benchmark.h>
#include <fcntl.h>
#include <unistd.h>
#include <zlib.h>

#include <filesystem>
#include <string>
#include <utility>
#include <vector>

#include "common/component_package.h"
#include "xbase/io/zlib_codec.h"

namespace {

namespace fs = std::filesystem;

struct PackageFixture {
    PackageFixture() {
        folder = fs::temp_directory_path() / ("zx_package_bench_" + std::to_string(::getpid()));
        fs::create_directories(folder);
        std::vector<std::pair<std::string, std::string>> entries;
        for (int i = 0; i < 200; ++i) {
            std::string text;
            for (int line = 0; text.size() < 20'000; ++line)
                text += "   IF nTotal" + std::to_string(line % 37) + " > " + std::to_string(i * line) +
                        "\r\n      oDoc:nImporte += ROUND(nBase * " + std::to_string(line % 13) + " / 100, 2)\r\n";
            entries.emplace_back("PROG" + std::to_string(i), std::move(text));
            total += entries.back().second.size();
        }
        zx::common::writePackageType(folder, "KWS", entries);
        // The raw side: offsets and lengths as the index holds them.
        std::uint64_t offset = 0;
        for (const auto& [name, text] : entries) {
            const std::size_t stored = zx::xbase::io::deflateZlib(text, 9).size();
            spans.push_back({offset, stored});
            offset += stored;
        }
    }
    ~PackageFixture() {
        std::error_code ec;
        fs::remove_all(folder, ec);
    }
    fs::path folder;
    std::size_t total = 0;
    std::vector<std::pair<std::uint64_t, std::size_t>> spans;
};

PackageFixture& fixture() {
    static PackageFixture f;
    return f;
}

void BM_PackageRead(benchmark::State& state) {
    PackageFixture& f = fixture();
    zx::common::ComponentPackage package(f.folder.string());
    for (auto _ : state) {
        package.close();  // every pass reads from the file again
        for (int i = 0; i < 200; ++i) benchmark::DoNotOptimize(package.read("KWS", "PROG" + std::to_string(i)));
    }
    state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * f.total));
}
BENCHMARK(BM_PackageRead)->Unit(benchmark::kMillisecond);

void BM_RawZlibRead(benchmark::State& state) {
    PackageFixture& f = fixture();
    const std::string data = (f.folder / "ZXKWS.KWSX").string();
    std::string stored;
    std::vector<Bytef> out(zx::xbase::io::kScriptInflateLimit);  // allocated once
    for (auto _ : state) {
        const int fd = ::open(data.c_str(), O_RDONLY | O_CLOEXEC);
        for (const auto& [offset, length] : f.spans) {
            stored.resize(length);
            if (::pread(fd, stored.data(), length, static_cast<off_t>(offset)) != static_cast<ssize_t>(length))
                state.SkipWithError("short read");
            uLongf size = out.size();
            if (::uncompress(out.data(), &size, reinterpret_cast<const Bytef*>(stored.data()), length) != Z_OK)
                state.SkipWithError("bad stream");
            benchmark::DoNotOptimize(size);
            benchmark::DoNotOptimize(out.data());
        }
        ::close(fd);
    }
    state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * f.total));
}
BENCHMARK(BM_RawZlibRead)->Unit(benchmark::kMillisecond);

}  // namespace
