// Tables exchanged with another xBase runtime: its reference table reads
// here as its own reader shows it, and the same script run through our
// engine writes a table that reads the same, under the file names that
// runtime gives (CLI.dbf, CLI.cdx, CLI.fpt).
#include <gtest/gtest.h>

#include "xbase/rdd/reference_table.h"
#include "xbase/rdd/table_runtime.h"
#include "xbase/runtime.h"

namespace zx::xbase::rdd {
namespace {

using namespace test;

class ReferenceTableTest : public ::testing::Test {
protected:
    TempFolder dir;
    Vm vm;
    TableRuntime tables{vm};
};

TEST_F(ReferenceTableTest, TheOtherRuntimesTableReadsAsItsReaderShowsIt) {
    copyFixture(dir, {"CLI.dbf", "CLI.cdx", "CLI.fpt"});
    EXPECT_EQ(referenceDump(dir / "CLI", tables), slurp(dataFile("CLI.dump")));
}

TEST_F(ReferenceTableTest, OurTableFromTheSameScriptReadsTheSame) {
    runMakeCli(dir.path());
    for (const char* name : {"CLI.dbf", "CLI.cdx", "CLI.fpt"})
        EXPECT_TRUE(fs::exists(dir / name)) << name;
    EXPECT_FALSE(fs::exists(dir / "CLI.DBF"));
    EXPECT_EQ(referenceDump(dir / "CLI", tables), slurp(dataFile("CLI.dump")));
}

}  // namespace
}  // namespace zx::xbase::rdd
