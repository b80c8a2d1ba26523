// Messages the grid does not define run the functions of the script
// program "XBROWSE": compiled once, run with the grid first; a missing
// function shows one box and answers NIL.
#include "kit/window.h"
#include "script_kit_fixture.h"
#include "xbase/registry.h"
#include "xbase/vm.h"

namespace zx::kit::test {
namespace {

constexpr std::string_view kXBrowse =
    "FUNCTION Doble(oBrw, n)\r\n"
    "RETURN n * 2 + Len(oBrw:aCols)\r\n"
    "\r\n"
    "FUNCTION Marca(oBrw, c)\r\n"
    "oBrw:cMarca := c\r\n"
    "RETURN .T.\r\n";

class GridScriptTest : public ScriptKitTest {
protected:
    void SetUp() override {
        ScriptKitTest::SetUp();
        // The script runner's XCOMPILA taken over: the program is compiled
        // from the text above and the compilations are counted.
        vm->registry().replace("XCOMPILA", xbase::NativeClosure([this](xbase::Args& a) {
            ++compiles;
            const Value script = vm->evalMacro("TScript():New('" + std::string(a.text(1)) + "')");
            vm->send(script, "Compile", {Value(kXBrowse)});
            a.ret(script);
        }));
        run({"oDlg := TDialog():New(0, 0, 300, 500, 'Rejilla', , , , , , , , , .T.)",
             "oBrw := TXBrowse():New(oDlg)", "oBrw:SetArray({{1, 2}})", "oBrw:CreateFromCode()"});
    }
    int compiles = 0;
};

TEST_F(GridScriptTest, UnknownMessagesRunTheXBrowseFunctions) {
    EXPECT_EQ(eval("oBrw:Doble(20)").int64(), 42);
    EXPECT_TRUE(eval("oBrw:Marca('ok')").logical());
    EXPECT_EQ(eval("oBrw:cMarca").text(), "ok");
    EXPECT_EQ(compiles, 1);  // the program lives as long as the grid
    EXPECT_TRUE(prompts->transcript().empty());

    EXPECT_TRUE(eval("oBrw:NoEsta(1)").isNil());
    ASSERT_EQ(prompts->transcript().size(), 1u);
    EXPECT_EQ(prompts->transcript()[0].prompt.title, platform::utf8ToCp1252("Función no existe "));
    EXPECT_EQ(prompts->transcript()[0].prompt.text.rfind("FUNCTION NOESTA\r\n", 0), 0u);
}

}  // namespace
}  // namespace zx::kit::test
