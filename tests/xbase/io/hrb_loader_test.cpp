#include "xbase/io/hrb_loader.h"

#include <gtest/gtest.h>

#include "platform/codec.h"

namespace zx::xbase::io {
namespace {

using namespace zx::platform::literals;

TEST(HrbLoader, BuildNameTest) {
    EXPECT_TRUE(HrbLoader::isHrbBuildName("/opt/zentrix/zxkvtv60_hrb"));
    EXPECT_TRUE(HrbLoader::isHrbBuildName("C:\\ZX\\ZXKVTV60_Hrb.EXE"));
    EXPECT_FALSE(HrbLoader::isHrbBuildName("/opt/zentrix/zxkvtv60"));
    EXPECT_FALSE(HrbLoader::isHrbBuildName("/opt/x_hrb/zxkvtv60"));  // the folder does not count
}

TEST(HrbLoader, LoadsNothingAndReportsEachModuleOnce) {
    std::vector<std::string> seen;
    HrbLoader loader([&](const std::string& text) { seen.push_back(text); });
    EXPECT_TRUE(loader.load("DIRAV32.HRB"));
    EXPECT_TRUE(loader.load("modhrb\\ZXMENU.HRB"));
    EXPECT_TRUE(loader.release("ZXMENU.HRB"));
    EXPECT_TRUE(seen.empty());

    EXPECT_FALSE(loader.run("zxxhrb\\Factura.hrb"));
    EXPECT_FALSE(loader.run("ZXXHRB\\FACTURA.HRB"));
    EXPECT_FALSE(loader.run("factura"));  // ".HRB" is implied
    EXPECT_FALSE(loader.run("Nómina"_w));
    ASSERT_EQ(seen.size(), 2u);
    EXPECT_EQ(seen[0], "Módulo FACTURA.HRB no soportado"_w);
    EXPECT_EQ(seen[1], "Módulo NÓMINA.HRB no soportado"_w);
    EXPECT_EQ(loader.reports(), seen);
}

}  // namespace
}  // namespace zx::xbase::io
