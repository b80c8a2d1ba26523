/*
 * Drives PdfWriter through small whole documents in a temporary folder and compares the saved
 * bytes, or the page content held in memory, with literal expectations. Most finished files then
 * go to qpdf and poppler's tools, so an outside reader has to agree with the byte checks. A test
 * creates a writer, starts a page, draws and closes it; the file is read back only after close(),
 * because a writer dropped earlier leaves nothing on disk. Drawing state such as the font and the
 * underline lasts from one call to the next, so the order of calls is part of what is tested.
 */
#include <gtest/gtest.h>

#include <clocale>
#include <csignal>
#include <cstdlib>
#include <regex>

#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>
#include <zlib.h>

#include "output/pdf_writer.h"
#include "pdf_test_support.h"
#include "platform/codec.h"

namespace zx::output {
namespace {

namespace fs = std::filesystem;
using namespace zx::platform::literals;
using test::pdfText;
using test::qpdfClean;
using test::slurp;
using test::tool;

// Height comes before width, as in PdfWriter::create; the defaults are an upright A4 page in
// points. A failed creation is recorded with its message and a null pointer is returned, because
// ASSERT_TRUE cannot be used in a function that returns a value.
std::unique_ptr<PdfWriter> open(const fs::path& p, double height = 842, double width = 595) {
    std::string error;
    auto w = PdfWriter::create(p, 200, height, width, &error);
    EXPECT_TRUE(w) << error;
    return w;
}

// Takes what follows "name:" up to the end of that line, since the dot of the expression does not
// match a line break. The name goes into the expression unescaped, so it must hold no special
// characters. An absent field gives an empty string.
std::string field(const std::string& text, const std::string& name) {
    std::smatch m;
    if (std::regex_search(text, m, std::regex(name + ":\\s*(.*)"))) return m[1];
    return {};
}

// Pins the numbering of the smallest document: page tree 1, page 2, resources 3, content 4,
// content length 5, font 6, information 7, catalog 8 and outlines 9. One more font or page shifts
// the numbers that follow it.
TEST(PdfWriter, OnePageDocumentNumbersItsObjectsAndListsThemInTheCrossReference) {
    test_support::TempFolder dir("pdfw");
    auto w = open(dir / "uno.pdf");
    w->newPage({.fontName = std::string("Helvetica"), .fontSize = 12.0});
    w->atSay("Hola", 700, 72);
    ASSERT_TRUE(w->close());
    const std::string pdf = slurp(dir / "uno.pdf");
    EXPECT_EQ(pdf.substr(0, 10), "%PDF-1.3\r\n");
    // objectsAtOffsets puts -1 wherever an offset does not land on "N 0 obj", so this one
    // comparison checks both the number of objects and each recorded offset.
    EXPECT_EQ(test::objectsAtOffsets(pdf), (std::vector<int>{1, 2, 3, 4, 5, 6, 7, 8, 9}));
    EXPECT_NE(pdf.find("1 0 obj\r\n<<\r\n/Type /Pages /Count 1\r\n/Kids [ 2 0 R ]\r\n>>\r\nendobj\r\n"), std::string::npos);
    EXPECT_NE(pdf.find("2 0 obj\r\n<<\r\n/Type /Page /Parent 1 0 R\r\n/Resources 3 0 R\r\n"
                       "/MediaBox [ 0 0 595.00 842.00 ]\r\n/Contents 4 0 R\r\n>>\r\nendobj\r\n"),
              std::string::npos);
    EXPECT_NE(pdf.find("3 0 obj\r\n<<\r\n/ColorSpace << /DeviceRGB /DeviceGray >>\r\n"
                       "/ProcSet [ /PDF /Text /ImageB /ImageC ]\r\n/Font\r\n<<\r\n/Fo1 6 0 R\r\n>>\r\n>>\r\nendobj\r\n"),
              std::string::npos);
    // Row 700 and column 72 come out as "72.00 700.00 Td", x first. The blank line in the
    // dictionary is the place where the /Filter entry appears when the content is deflated.
    EXPECT_NE(pdf.find("4 0 obj << /Length 5 0 R \r\n\r\n>>\r\nstream\r\n\r\nBT /Fo1 12.00 Tf 72.00 700.00 Td (Hola) Tj ET\r\nendstream"),
              std::string::npos);
    EXPECT_NE(pdf.find("6 0 obj\r\n<<\r\n/Type /Font\r\n/Subtype /Type1\r\n/Name /Fo1\r\n/BaseFont /Helvetica\r\n"
                       "/Encoding /WinAnsiEncoding\r\n>>\r\nendobj\r\n"),
              std::string::npos);
    EXPECT_NE(pdf.find("8 0 obj\r\n<< /Type /Catalog /Pages 1 0 R /Outlines 9 0 R >>\r\nendobj\r\n"), std::string::npos);
    EXPECT_NE(pdf.find("9 0 obj\r\n<< /Type /Outlines /Count 0 >>\r\nendobj\r\n"), std::string::npos);
    // Ten entries are nine objects plus the free entry 0. An entry takes exactly 20 bytes, line
    // end included, and xrefOffsets relies on that when it steps through the table.
    EXPECT_NE(pdf.find("\r\nxref\r\n0 10\r\n0000000000 65535 f\r\n"), std::string::npos);
    EXPECT_NE(pdf.find("trailer << /Size 10 /Root 8 0 R /Info 7 0 R >>\r\nstartxref\r\n"), std::string::npos);
    // The search finds the line break before the keyword, so 2 is added to reach the "x" of xref,
    // the byte that startxref must name.
    const auto xref = pdf.rfind("\r\nxref\r\n") + 2;
    EXPECT_NE(pdf.find("startxref\r\n" + std::to_string(xref) + "\r\n%%EOF\r\n"), std::string::npos);
    EXPECT_TRUE(qpdfClean(dir / "uno.pdf"));
}

// Reads the stream back out of the file, inflates it with zlib and compares it with the plain
// content the writer held before closing.
TEST(PdfWriter, DeflatedContentHasTheLengthOfItsDeflatedBytes) {
    test_support::TempFolder dir("pdfw");
    auto w = open(dir / "z.pdf");
    w->compLevel(6);
    w->newPage();
    // The rows run from 800 down to 800 - 39 * 12 = 332, so all forty lines stay on the page.
    for (int i = 0; i < 40; ++i) w->atSay(std::string("Línea de prueba número "_w) + std::to_string(i), 800 - i * 12, 40);
    // Taken before close(), while the page's content is still at hand as undeflated text.
    const std::string content = w->content();
    ASSERT_TRUE(w->close());
    const std::string pdf = slurp(dir / "z.pdf");
    const auto head = pdf.find("4 0 obj << /Length 5 0 R \r\n/Filter/FlateDecode\r\n>>\r\nstream\r\n");
    ASSERT_NE(head, std::string::npos);
    const auto start = pdf.find("stream\r\n", head) + 8;
    // The line break before endstream is not part of the data, so the length in object 5 must
    // leave it out.
    const auto end = pdf.find("\r\nendstream", start);
    const std::string stream = pdf.substr(start, end - start);
    std::smatch m;
    ASSERT_TRUE(std::regex_search(pdf, m, std::regex("5 0 obj\r\n([0-9]+)\r\nendobj")));
    EXPECT_EQ(std::stoul(m[1]), stream.size());
    // The 100 spare bytes let a stream slightly longer than expected inflate fully and fail in the
    // comparison below, with its text shown, rather than as a buffer error.
    std::string inflated(content.size() + 100, '\0');
    // On entry this is the room in the buffer; uncompress replaces it with the number of bytes it
    // wrote.
    uLongf size = inflated.size();
    ASSERT_EQ(uncompress(reinterpret_cast<Bytef*>(inflated.data()), &size,
                         reinterpret_cast<const Bytef*>(stream.data()), stream.size()), Z_OK);
    EXPECT_EQ(inflated.substr(0, size), content);
    EXPECT_TRUE(qpdfClean(dir / "z.pdf"));
    EXPECT_NE(pdfText(dir / "z.pdf").find("Línea de prueba número 39"), std::string::npos);
}

// Parentheses and backslashes delimit and escape PDF strings, so they need a backslash both in
// page text and in the information fields.
TEST(PdfWriter, TextIsEscapedPageNumbersFilledAndInformationWritten) {
    test_support::TempFolder dir("pdfw");
    auto w = open(dir / "t.pdf");
    // The arguments are subject, author, keywords and title, in that order, while the file lists
    // the title first.
    w->info("Asunto (uno)", "Autor \\ dos", "clave", "Informe (2026)");
    for (int page = 1; page <= 3; ++page) {
        w->newPage();
        w->setFont("Courier", 0, 10);
        w->atSay("Página #pagenumber# de 3"_w, 780, 40);
        w->atSay("a(b)c\\d", 760, 40);
    }
    ASSERT_TRUE(w->close());
    const std::string pdf = slurp(dir / "t.pdf");
    EXPECT_NE(pdf.find("(a\\(b\\)c\\\\d) Tj ET"), std::string::npos);
    // The expected text stops at the start of the date, which differs from run to run. The
    // producer and creator are written even though they are empty.
    EXPECT_NE(pdf.find("<< /Title (Informe \\(2026\\))\r\n/Producer ()\r\n/Author (Autor \\\\ dos)\r\n/Creator ()\r\n"
                       "/Subject (Asunto \\(uno\\))\r\n/Keywords (clave)\r\n/CreationDate (D:"),
              std::string::npos);
    EXPECT_TRUE(qpdfClean(dir / "t.pdf"));
    // Only the third page is extracted, so finding "Página 3 de 3" shows that the marker takes the
    // number of the page it is on.
    const std::string page3 = pdfText(dir / "t.pdf", 3, 3);
    EXPECT_NE(page3.find("Página 3 de 3"), std::string::npos) << page3;
    EXPECT_NE(page3.find("a(b)c\\d"), std::string::npos) << page3;
    const std::string info = tool({"pdfinfo", (dir / "t.pdf").string()}).out;
    EXPECT_EQ(field(info, "Title"), "Informe (2026)");
    EXPECT_EQ(field(info, "Author"), "Autor \\ dos");
    EXPECT_EQ(field(info, "Subject"), "Asunto (uno)");
    EXPECT_EQ(field(info, "Pages"), "3");
}

// All steps draw on one writer, and each is judged by the bytes it adds to the content.
TEST(PdfWriter, OperatorsAreWrittenAsTheyAreNamed) {
    test_support::TempFolder dir("pdfw");
    auto w = open(dir / "o.pdf");
    w->newPage();
    struct Step {
        std::function<void()> run;
        const char* bytes;
    };
    // Whole numbers are written bare and others with two decimals, while colours are divided by
    // 255 and take four: 51 gives 0.2000 and 128 gives 0.5020. A shift or turn of zero writes
    // nothing. A curve whose second control point equals its end point uses the shorter "y"
    // operator.
    const Step steps[] = {
        {[&] { w->translate(10, 20); }, "\r\n 1 0 0 1 10 20 cm"},
        {[&] { w->translate(0, 0); }, ""},
        {[&] { w->moveTo(1.5, 2); }, "\r\n1.50 2 m"},
        {[&] { w->lineTo(3, 4.25); }, "\r\n3 4.25 l"},
        {[&] { w->stroke(); }, " S\r\n"},
        {[&] { w->rect(1, 2, 3, 4); }, "\r\n1 2 3 4  re\r\n"},
        {[&] { w->curveTo(1, 2, 3, 4, 3, 4); }, "\r\n1 2 3 4 y"},
        {[&] { w->curveTo(1, 2, 3, 4, 5, 6); }, "\r\n1 2 3 4 5 6 c"},
        {[&] { w->setDash(0, 0); }, "\r\n[] 0 d"},
        {[&] { w->setDash(3, 2); }, "\r\n[3 2] 0 d"},
        {[&] { w->setLineWidth(0.5); }, "\r\n0.50 w"},
        {[&] { w->setLineCap(1); }, "\r\n1 J"},
        {[&] { w->closePath(); }, "\r\nh"},
        {[&] { w->endPath(); }, "\r\nn"},
        {[&] { w->save(); }, "\r\nq"},
        {[&] { w->restore(); }, "\r\nQ "},
        {[&] { w->setRgbColor(255, 0, 51); }, "\r\n1.0000 0.0000 0.2000 rg \r\n1.0000 0.0000 0.2000 RG "},
        {[&] { w->setRgbFill(0, 128, 255); }, "\r\n0.0000 0.5020 1.0000 rg "},
        {[&] { w->scale(2, 0.5); }, "\r\n2 0 0 0.50 0 0 cm"},
        {[&] { w->rotate(90); }, "\r\n0.00 1 -1 0.00 0 0 cm"},
        {[&] { w->rotate(0); }, ""},
    };
    for (const Step& s : steps) {
        // The size before the step marks where its own bytes begin, so a failure does not carry
        // over to the next step.
        const std::size_t before = w->content().size();
        s.run();
        EXPECT_EQ(w->content().substr(before), s.bytes);
    }
    // Here the operator comes back as the result of the call, and that result is what is compared.
    EXPECT_EQ(w->save(false), "\r\nq");
    EXPECT_EQ(w->scale(3, 3, false), "\r\n3 0 0 3 0 0 cm");
    EXPECT_TRUE(w->close());
    EXPECT_TRUE(qpdfClean(dir / "o.pdf"));
}

TEST(PdfWriter, PageSizesOrientationAndLinesPerInch) {
    test_support::TempFolder dir("pdfw");
    auto w = open(dir / "s.pdf");
    EXPECT_EQ(w->pageType(), "A4");
    EXPECT_EQ(w->orientation(), "P");
    // Five lines per inch is not accepted and leaves 6 in force; 8 is accepted.
    w->setLpi(5);
    EXPECT_EQ(w->lpi(), 6);
    w->setLpi(8);
    EXPECT_EQ(w->lpi(), 8);
    w->pageSize("LEG");
    EXPECT_EQ(w->pageType(), "LEGAL");
    // Turning LEGAL swaps its sides, so the long one, 1008 points, becomes the width.
    w->pageOrient("L");
    EXPECT_EQ(w->pageWidth(), 1008);
    EXPECT_EQ(w->pageHeight(), 612);
    w->pageSize("");
    EXPECT_EQ(w->pageType(), "LETTER");
    // LETTER is already in force, so this shows only that an unknown name does not end in another
    // size.
    w->pageSize("NADA");
    EXPECT_EQ(w->pageType(), "LETTER");
    EXPECT_EQ(pageTypeOf(842, 1190), "A3");
    EXPECT_EQ(pageTypeOf(792, 1224), "LEDGER");
    EXPECT_EQ(pageTypeOf(300, 500), "");
    w->close();

    // A size outside the table keeps its measures and an empty page type,
    // page after page and when turned.
    auto c = open(dir / "c.pdf", 500, 300);
    EXPECT_EQ(c->pageType(), "");
    c->newPage();
    c->atSay("uno", 400, 20);
    // The 300 by 500 page is turned for this page alone, so the file must hold one MediaBox of
    // each shape.
    c->newPage({.orientation = std::string("L")});
    c->atSay("dos", 200, 20);
    EXPECT_EQ(c->pageType(), "");
    ASSERT_TRUE(c->close());
    const std::string pdf = slurp(dir / "c.pdf");
    EXPECT_NE(pdf.find("/MediaBox [ 0 0 300.00 500.00 ]"), std::string::npos);
    EXPECT_NE(pdf.find("/MediaBox [ 0 0 500.00 300.00 ]"), std::string::npos);
    EXPECT_TRUE(qpdfClean(dir / "c.pdf"));
}

TEST(PdfWriter, AFontSelectedTwiceIsListedOnceAndEmbeddedOnce) {
    test_support::TempFolder dir("pdfw");
    auto w = open(dir / "f.pdf");
    w->newPage();
    w->setFont("Times", 1, 10);
    w->atSay("uno", 700, 10);
    w->setFont("Courier", 0, 10);
    w->atSay("dos", 680, 10);
    // The family name is matched without regard to case, so this returns to the font of the first
    // setFont call and only the size is new.
    w->setFont("times", 1, 14);
    w->atSay("tres", 660, 10);
    w->newPage({.fontName = "Times", .fontStyle = 1});
    w->atSay("cuatro", 660, 10);
    ASSERT_TRUE(w->close());
    const std::string pdf = slurp(dir / "f.pdf");
    // Fo1 is the default font the first page starts with, Fo2 is Times-Bold and Fo3 is Courier.
    // The repeated selection adds no fourth entry.
    EXPECT_NE(pdf.find("/Font\r\n<<\r\n/Fo1 6 0 R\r\n/Fo2 7 0 R\r\n/Fo3 8 0 R\r\n>>"), std::string::npos) << pdf;
    // The second page is opened with its font already named, so its resources list that one and
    // not the default.
    EXPECT_NE(pdf.find("/Font\r\n<<\r\n/Fo2 7 0 R\r\n>>"), std::string::npos);
    // Counts positions, not characters: the predicate ignores its argument and compares the 15
    // characters of the pattern at its own running index. It relies on the characters being
    // visited in order.
    EXPECT_EQ(std::count_if(pdf.begin(), pdf.end(), [&, i = std::size_t(0)](char) mutable {
                  return pdf.compare(i++, 15, "/BaseFont /Time") == 0;
              }),
              2);  // Times-Roman (the first page's default) and Times-Bold
    EXPECT_NE(pdf.find("BT /Fo2 14.00 Tf 10.00 660.00 Td (tres)"), std::string::npos);
    EXPECT_TRUE(qpdfClean(dir / "f.pdf"));
}

TEST(PdfWriter, WidthsComeFromTheMetricsAndDrawTheRules) {
    test_support::TempFolder dir("pdfw");
    auto w = open(dir / "u.pdf");
    // Without the metrics file the widths below would mean nothing, so the test stops here.
    ASSERT_EQ(w->metrics().families(), 3u) << "fonts.dat no encontrado";
    w->newPage();
    w->setFont("Helvetica", 0, 10);
    EXPECT_DOUBLE_EQ(w->stringWidth("Hola", 10), 20.56);        // 722 556 222 556
    // The space counts its own 2.78 points and one point more.
    EXPECT_DOUBLE_EQ(w->stringWidth("a a", 10), 5.56 * 2 + 2.78 + 1);
    w->setFont("Courier", 1, 12);
    // Each Courier character is 0.6 of the size, 7.2 points at 12, and the accented letters and
    // the euro sign count as one character each.
    EXPECT_DOUBLE_EQ(w->stringWidth("ñÑ€"_w, 12), 3 * 7.2);
    // The setter answers the state before the call: off at first, then on.
    EXPECT_FALSE(w->setUnderline(true));
    EXPECT_TRUE(w->setUnderline(false));
    w->setUnderline(true);
    w->setOverline(true);
    const std::size_t before = w->content().size();
    w->atSay("Hola", 700, 100);
    const std::string drawn = w->content().substr(before);
    // The rules come before the text. Four characters of 7.2 points end at 100 + 28.8 = 128.80,
    // and the overline sits 0.8 of the size higher, at 700 + 9.6. Each rule is wrapped in q and Q
    // so that its pen settings do not reach later drawing.
    EXPECT_EQ(drawn.substr(0, drawn.find("\r\nBT")),
              "\r\nq\r\n1 w\r\n0 J\r\n[] 0 d\r\n100 700 m\r\n128.80 700 l S\r\n\r\nQ "
              "\r\nq\r\n1 w\r\n0 J\r\n[] 0 d\r\n100 709.60 m\r\n128.80 709.60 l S\r\n\r\nQ ");
    ASSERT_TRUE(w->close());
    EXPECT_TRUE(qpdfClean(dir / "u.pdf"));
}

// A locale that writes numbers with a decimal comma, made for the test: a
// missing one is built with localedef into the test's own folder.
class SpanishLocale {
public:
    explicit SpanishLocale(const fs::path& folder) {
        const char* previous = std::setlocale(LC_ALL, nullptr);
        // Copied at once, because the string setlocale returns may be overwritten by the next
        // call.
        previous_ = previous ? previous : "C";
        if (std::setlocale(LC_ALL, "es_ES.UTF-8")) return;
        const fs::path target = folder / "es_ES.UTF-8";
        const int rc = platform::runProcess({"localedef", "-i", "es_ES", "-f", "UTF-8", target.string()});
        // localedef can return a nonzero code for mere warnings, so the presence of the numeric
        // file decides. On a real failure the locale stays unchanged and commaDecimal() tells the
        // test.
        if (rc != 0 && !fs::exists(target / "LC_NUMERIC")) return;
        ::setenv("LOCPATH", folder.c_str(), 1);
        std::setlocale(LC_ALL, "es_ES.UTF-8");
    }
    // The locale belongs to the whole process, so it is put back before other tests run.
    ~SpanishLocale() {
        std::setlocale(LC_ALL, previous_.c_str());
        ::unsetenv("LOCPATH");
    }
    bool commaDecimal() const { return std::string(std::localeconv()->decimal_point) == ","; }

private:
    std::string previous_;
};

// Uses fractional sizes, positions, colours and matrices, so that a number formatted through the
// locale would show up as a changed byte.
std::string writeSample(const fs::path& file, int level) {
    auto w = open(file);
    w->compLevel(level);
    w->newPage({.pageType = "A4", .fontName = "Helvetica", .fontSize = 10.5});
    w->atSay("Importe 1.234,56", 700.25, 72.5);
    w->setRgbColor(12, 34, 56);
    w->rect(10.5, 20.25, 100.75, 50.125);
    w->stroke();
    w->rotate(30);
    w->scale(1.5, 0.75);
    EXPECT_TRUE(w->close());
    std::string pdf = slurp(file);
    const auto date = pdf.find("/CreationDate (D:");
    // The 14 digits of the time start 17 characters into the match. They are replaced by a fixed
    // value of the same length, so that two runs can be compared byte by byte.
    pdf.replace(date + 17, 14, "20260101000000");
    return pdf;
}

TEST(PdfWriter, ACommaDecimalLocaleChangesNoByte) {
    test_support::TempFolder dir("pdfw");
    // The reference files are written first, while the starting locale is still in force.
    const std::string plain = writeSample(dir / "c.pdf", 0);
    const std::string plainDeflated = writeSample(dir / "cz.pdf", 6);
    SpanishLocale spanish(dir.path());
    ASSERT_TRUE(spanish.commaDecimal()) << "no se pudo crear la configuración regional es_ES.UTF-8";
    char probe[32];
    // Shows that the C library's own formatting now writes a comma; without this, equal files
    // would prove nothing.
    std::snprintf(probe, sizeof probe, "%.2f", 1.5);
    ASSERT_STREQ(probe, "1,50");
    EXPECT_EQ(writeSample(dir / "es.pdf", 0), plain);
    EXPECT_EQ(writeSample(dir / "esz.pdf", 6), plainDeflated);
    EXPECT_NE(plain.find("\r\nBT /Fo1 10.50 Tf 72.50 700.25 Td"), std::string::npos);
    EXPECT_NE(plain.find("\r\n0.87 0.50 -0.50 0.87 0 0 cm"), std::string::npos);
    for (const char* f : {"es.pdf", "esz.pdf"}) EXPECT_TRUE(qpdfClean(dir / f));
}

// Runs the writer in a child process, because the file-size limit it sets would otherwise hold for
// the rest of the test program.
TEST(PdfWriter, AFailedWriteAnswersFalseAndLeavesNoFile) {
    test_support::TempFolder dir("pdfw");
    const fs::path target = dir / "grande.pdf";
    // Empties the output buffers so that the child does not inherit a second copy of pending text.
    std::fflush(nullptr);
    const pid_t child = ::fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
        // A file-size limit: writes past it fail with EFBIG instead of a signal.
        std::signal(SIGXFSZ, SIG_IGN);
        const rlimit limit{20000, 20000};
        ::setrlimit(RLIMIT_FSIZE, &limit);
        std::string error;
        auto w = PdfWriter::create(target, 200, 842, 595, &error);
        if (!w) ::_exit(2);
        bool pagesOk = true;
        for (int page = 0; page < 200; ++page) {
            // newPage() stands on the left so that it still runs after an earlier page has failed.
            pagesOk = w->newPage() && pagesOk;
            for (int line = 0; line < 20; ++line) w->atSay("Texto que llena el archivo poco a poco", 800 - line * 12, 20);
        }
        // The exit code names the first broken expectation: 2 no writer, 3 close() succeeded, 4 no
        // page reported failure, 5 no error text, and 0 when all went as expected. _exit runs no
        // destructors, so the unfinished file must already be gone by then.
        const bool closed = w->close();
        const bool reported = !w->error().empty();
        ::_exit(closed ? 3 : pagesOk ? 4 : reported ? 0 : 5);
    }
    int status = 0;
    ASSERT_EQ(::waitpid(child, &status, 0), child);
    ASSERT_TRUE(WIFEXITED(status));
    EXPECT_EQ(WEXITSTATUS(status), 0);
    EXPECT_TRUE(fs::is_empty(dir.path())) << "quedó un archivo a medias";
}

TEST(PdfWriter, AFileThatCannotBeCreatedGivesNoWriter) {
    std::string error;
    EXPECT_FALSE(PdfWriter::create("/nonexistent-folder/x.pdf", 200, 842, 595, &error));
    EXPECT_NE(error.find("No se puede crear el archivo"), std::string::npos) << error;
}

TEST(PdfWriter, AnUnfinishedDocumentLeavesNoFile) {
    test_support::TempFolder dir("pdfw");
    {
        auto w = open(dir / "a.pdf");
        w->newPage();
        w->atSay("nada", 100, 100);
        // Ends the page but not the document; leaving the block then destroys the writer without a
        // close().
        w->closePage();
    }
    EXPECT_TRUE(fs::is_empty(dir.path()));
}

TEST(PdfWriter, NumbersAreWrittenWithoutTheLocale) {
    // 0.125 is an exact tie and goes to the even digit, 0.12. A tiny negative value loses its
    // sign, and a million is written without an exponent.
    const std::pair<double, const char*> cases[] = {
        {0, "0"}, {12, "12"}, {-3, "-3"}, {1.5, "1.50"}, {0.125, "0.12"}, {-0.001, "0.00"}, {1e6, "1000000"},
    };
    for (const auto& [v, text] : cases) EXPECT_EQ(pdfNumber(v), text) << v;
    EXPECT_EQ(pdfFixed(700, 2), "700.00");
    EXPECT_EQ(pdfFixed(128.0 / 255, 4), "0.5020");
}

}  // namespace
}  // namespace zx::output
