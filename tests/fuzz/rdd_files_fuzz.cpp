// libFuzzer target: the first byte chooses which file of a small table (the
// DBF, its FPT memo or its CDX index) the rest of the input replaces; the
// other files come from the test fixtures. The table is then opened and used
// through exerciseTables.
#include <unistd.h>

#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <string>

#include "xbase/rdd/fuzz/exercise_tables.h"

namespace {

namespace fs = std::filesystem;
using namespace zx::xbase::rdd::test;

struct Scratch {
    fs::path dir;
    std::string dbf, fpt, cdx;
    Scratch() {
        dir = fs::temp_directory_path() / ("zx_rdd_fuzz_" + std::to_string(::getpid()));
        fs::create_directories(dir);
        dbf = slurp(dataFile("clientes.dbf"));
        fpt = slurp(dataFile("clientes.fpt"));
        cdx = slurp(dataFile("clientes.cdx"));
    }
    ~Scratch() {
        std::error_code ec;
        fs::remove_all(dir, ec);
    }
};

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    static Scratch scratch;
    if (size == 0) return 0;
    const std::string body(reinterpret_cast<const char*>(data) + 1, size - 1);
    const int which = data[0] % 3;
    writeBytes(scratch.dir / "clientes.dbf", which == 0 ? body : scratch.dbf);
    writeBytes(scratch.dir / "clientes.fpt", which == 1 ? body : scratch.fpt);
    writeBytes(scratch.dir / "clientes.cdx", which == 2 ? body : scratch.cdx);
    exerciseTables(scratch.dir / "clientes.dbf");
    return 0;
}
