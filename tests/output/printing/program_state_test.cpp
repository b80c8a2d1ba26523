// Two programs (two VMs) in one process: each keeps its own value list,
// prompter, key table, PDF layer and printing state, and neither sees what
// the other does with them.
#include <gtest/gtest.h>

#include <filesystem>
#include <memory>
#include <string>
#include <string_view>

#include "common/common_functions.h"
#include "common/value_list.h"
#include "kit/key_state.h"
#include "kit/kit_classes.h"
#include "kit/prompter.h"
#include "kit/qt_app.h"
#include "kit/scripted_prompter.h"
#include "kit/virtual_key.h"
#include "output/output_library.h"
#include "output/pdf_layer.h"
#include "output/printing/printing_classes.h"
#include "output/printing/printing_state.h"
#include "platform/codec.h"
#include "support/temp_folder.h"
#include "xbase/runtime.h"

namespace zx::output {
namespace {

using xbase::Value;

// Builds two complete VMs side by side, changes one through a macro or a C++ accessor, then reads
// the other to show that nothing crossed over. A Program registers its functions and classes
// before a macro runs, and its scripted prompter supplies the answers to message boxes. One VM at
// a time is the program in use; kit::prompter() and kit::keyState() without a VM argument follow
// it, and makeCurrent() changes it.
struct Program {
    Program() {
        kit::registerKitClasses(vm.registry());
        common::registerCommonFunctions(vm.registry());
        registerPdfLayerFunctions(vm.registry());
        registerPrintingClasses(vm.registry());
        prompts->setFailureHandler([](const std::string&) {});
        kit::setPrompter(vm, prompts);
    }
    // The literals are UTF-8 but the program works in code page 1252, where a character such as ¿
    // is one byte instead of two.
    Value run(std::string_view utf8) { return vm.evalMacro(platform::utf8ToCp1252(utf8)); }

    xbase::Vm vm;
    // Members are initialised before the constructor body, so the prompter already exists when
    // setPrompter receives it.
    std::shared_ptr<kit::ScriptedPrompter> prompts = std::make_shared<kit::ScriptedPrompter>();
};

class TwoPrograms : public ::testing::Test {
protected:
    void SetUp() override { kit::test::qtApp(); }

    test_support::WorkFolder work{"zx_two_programs"};
    // Keep this order: second is constructed last, and the prompter test counts on that.
    Program first, second;
};

TEST_F(TwoPrograms, EachKeepsItsOwnValueList) {
    first.run("VP('cCliente', 'Ana')");
    EXPECT_TRUE(second.run("VP('cCliente')").isNil());
    second.run("VP('cCliente', 'Luis')");
    EXPECT_EQ(first.run("VP('cCliente')").text(), "Ana");
    first.run("VP(CHR(0))");  // empties the first program's list only
    EXPECT_EQ(common::valueList(first.vm).size(), 0u);
    EXPECT_EQ(second.run("VP('cCliente')").text(), "Luis");
}

TEST_F(TwoPrograms, EachAsksItsOwnPrompter) {
    first.prompts->expectAny(kit::Answer::of(kit::Button::Yes));
    second.prompts->expectAny(kit::Answer::of(kit::Button::No));
    // The second program was made last: it is the one in use, yet each
    // program's box goes to its own prompter.
    EXPECT_TRUE(first.run("MSGYESNO('¿Seguir?', 'Pedido')").logical());
    EXPECT_FALSE(second.run("MSGYESNO('¿Seguir?', 'Pedido')").logical());
    EXPECT_EQ(first.prompts->transcript().size(), 1u);
    EXPECT_EQ(second.prompts->transcript().size(), 1u);
    // Without a VM argument the lookup follows the program in use, so makeCurrent() alone changes
    // the answer below; no macro has to run in between.
    EXPECT_EQ(&kit::prompter(), second.prompts.get());
    first.vm.makeCurrent();
    EXPECT_EQ(&kit::prompter(), first.prompts.get());
}

TEST_F(TwoPrograms, EachHasItsOwnKeyTable) {
    kit::keyState(first.vm).press(kit::vk::kShift);
    // 16 and 17 are the Windows virtual-key codes of Shift and Ctrl, the same keys that are
    // pressed through the C++ table.
    EXPECT_TRUE(first.run("GETKEYSTATE(16)").logical());
    EXPECT_FALSE(second.run("GETKEYSTATE(16)").logical());
    // Keys the kit sees go to the program in use.
    second.vm.makeCurrent();
    kit::keyState().press(kit::vk::kControl);
    EXPECT_TRUE(second.run("GETKEYSTATE(17)").logical());
    EXPECT_FALSE(first.run("GETKEYSTATE(17)").logical());
}

TEST_F(TwoPrograms, EachWritesItsOwnPdfDocument) {
    ASSERT_TRUE(first.run("HB_PDFNEW('uno.pdf', 10, 595, 842, 10, 40)").logical());
    EXPECT_TRUE(pdfLayer(first.vm).isOpen());
    EXPECT_FALSE(pdfLayer(second.vm).isOpen());
    first.run("SETTEXT('del primero')");
    EXPECT_EQ(second.run("GETTEXT()").text(), "");
    first.run("HB_SETLANDSCAPE(.T.)");
    EXPECT_TRUE(pdfLayer(first.vm).state().landscape);
    EXPECT_FALSE(pdfLayer(second.vm).state().landscape);
    EXPECT_TRUE(first.run("PDFEND()").logical());
    // The document was named without a folder, so this also needs relative names to resolve to the
    // work folder.
    EXPECT_TRUE(std::filesystem::exists(work.path() / "uno.pdf"));
}

TEST_F(TwoPrograms, EachPrintsWhereItsOwnStateSays) {
    // Only the stored setting is compared; nothing is printed.
    printingState(first.vm).printToFile = (work.path() / "primero.pdf").string();
    EXPECT_TRUE(printingState(second.vm).printToFile.empty());
}

}  // namespace
}  // namespace zx::output
