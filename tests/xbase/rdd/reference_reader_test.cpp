// The reference reader (a program built on another xBase runtime's index
// driver, found at configure time) opens the table our engine writes with
// MAKECLI.SCR and shows exactly what it shows for the table its own runtime
// wrote. Registered only where that program is present, under the label
// "reference-reader".
#include <gtest/gtest.h>

#include "xbase/rdd/reference_table.h"

namespace zx::xbase::rdd {
namespace {

using namespace test;

TEST(ReferenceReader, ShowsOurTableAsTheReferenceTable) {
    TempFolder dir;
    runMakeCli(dir.path());
    platform::ProcessOptions options;
    options.workingDir = dir.path();
    options.stderrFile = dir / "stderr.txt";
    options.timeout = std::chrono::seconds(60);
    const platform::ProcessOutput r = platform::runProcessCapture({ZX_XBASE_REF_DUMP, "CLI"}, options);
    EXPECT_EQ(r.exitCode, 0) << r.out << slurp(dir / "stderr.txt");
    EXPECT_EQ(r.out, slurp(dataFile("CLI.dump")));
}

}  // namespace
}  // namespace zx::xbase::rdd
