/*
 * Drives the TPdf script class through the VM and checks what reaches the finished file. One test
 * fills a page by sending messages, closes the document and then examines it with outside tools,
 * so Pdfclose has to come before those checks. The other asks for a file that cannot be created
 * and expects NIL in place of an object.
 */
#include <gtest/gtest.h>

#include "output/output_library.h"
#include "pdf_test_support.h"
#include "platform/codec.h"
#include "xbase/array.h"
#include "xbase/error.h"
#include "xbase/vm.h"

namespace zx::output {
namespace {

using xbase::Value;
using namespace zx::platform::literals;

class TPdfTest : public ::testing::Test {
protected:
    // The class must be registered before a script expression can name it.
    TPdfTest() { registerOutputClasses(vm.registry()); }
    Value create(const std::string& file) { return vm.evalMacro("TPdf():New('" + file + "')"); }
    xbase::Vm vm;
    test_support::TempFolder dir{"tpdf"};
};

TEST_F(TPdfTest, ScriptsWriteADocumentThroughTheClass) {
    const Value pdf = create((dir / "s.pdf").string());
    ASSERT_TRUE(pdf.isObject());
    vm.send(pdf, "Pdfsetlpi", {Value(5)});
    Value report = vm.send(pdf, "aReport");
    ASSERT_TRUE(report.isArray());
    // items() counts from zero, so this is the third element; it holds 6 although 5 was sent.
    EXPECT_EQ(report.array().items()[2].num(), 6);
    EXPECT_EQ(report.array().items()[3].text(), "A4");
    vm.send(pdf, "Pdfinfo", {Value("asunto"), Value("autor"), Value("claves"), Value("Título (1)"_w)});
    vm.send(pdf, "Pdfnewpage", {});
    vm.send(pdf, "Pdfsetfont", {Value("helvetica"), Value(1), Value(12)});
    EXPECT_EQ(vm.send(pdf, "Pdfgetfontinfo", {Value("NAME")}).text(), "Helvetica");
    EXPECT_EQ(vm.send(pdf, "Pdfgetfontinfo", {}).num(), 1);
    vm.send(pdf, "Pdfatsay", {Value("Hola (mundo)"), Value(700), Value(72)});
    vm.send(pdf, "Pdftranslate", {Value(10), Value(20)});
    EXPECT_EQ(vm.send(pdf, "Pdfstringb", {Value("a\\b")}).text(), "a\\\\b");
    EXPECT_EQ(vm.send(pdf, "Getpagetype", {Value(595), Value(842)}).text(), "A4");
    // A picture that is not there gives an empty array here, while Pdfimage raises an error that
    // names the file without its folder.
    EXPECT_EQ(vm.send(pdf, "Pdfimageinfo", {Value("dibujo.bmp")}).array().size(), 0u);
    try {
        vm.send(pdf, "Pdfimage", {Value((dir / "falta.png").string())});
        ADD_FAILURE() << "an image that is not there was accepted";
    } catch (const xbase::ErrorSignal& e) {
        EXPECT_EQ(xbase::ErrorView(e.error()).description(), "No se puede leer la imagen: falta.png");
    }
    EXPECT_TRUE(vm.send(pdf, "Pdfclose").logical());
    // Closing drops the report data, and a second close answers false instead of failing.
    EXPECT_TRUE(vm.send(pdf, "aReport").isNil());
    EXPECT_FALSE(vm.send(pdf, "Pdfclose").logical());
    EXPECT_TRUE(test::qpdfClean(dir / "s.pdf"));
    const std::string text = test::pdfText(dir / "s.pdf");
    EXPECT_NE(text.find("Hola (mundo)"), std::string::npos);
    // The operator is searched for in the raw bytes, so this passes only while page content is
    // written uncompressed.
    EXPECT_NE(test::slurp(dir / "s.pdf").find("\r\n 1 0 0 1 10 20 cm"), std::string::npos);
}

TEST_F(TPdfTest, NewAnswersNilWhenTheFileCannotBeCreated) {
    EXPECT_TRUE(create("/nonexistent-folder/x.pdf").isNil());
}

}  // namespace
}  // namespace zx::output
