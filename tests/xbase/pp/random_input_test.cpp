// Random lines and random rules: the preprocessor answers a text or a
// PreprocessError, never anything else, and never hangs.
#include <gtest/gtest.h>

#include <array>
#include <cstdio>
#include <random>
#include <string>

#include "platform/codec.h"
#include "xbase/pp/line_joiner.h"
#include "xbase/pp/preprocessor.h"

namespace zx::xbase::pp {
namespace {

using namespace zx::platform::literals;

class RandomSource {
public:
    explicit RandomSource(unsigned seed) : rng_(seed) {}

    std::string fragment() {
        static constexpr std::array<const char*, 64> pieces = {
            "USE", "SKIP", "REPLACE", "WITH", "FOR", "ALIAS", "SET", "INDEX", "ON", "TO", "TAG", "?", "??", "GO",
            "TOP", "DEFAULT", "SEEK", "x", "cli", "->", ":=", "==", "+", "-", "*", ".and.", ".T.", "!", "(", ")",
            "[", "]", "{", "}", "|", ",", ";", "\"a\"", "'b'", "[c]", "\"open", "&x", "&x.y", "&(", "//", "/*",
            "*/", "&&", "#", "<x>", "<x,...>", "<*w*>", "<(e)>", "<y: A, B>", "#<x>", "<\"x\">", "<{x}>",
            "<.x.>", "\\", "...", "12", ".5", "::", "@"};
        const unsigned pick = rng_() % 80;
        if (pick < pieces.size()) return pieces[pick];
        std::string bytes;
        for (unsigned n = 1 + rng_() % 3; n > 0; --n) bytes.push_back(static_cast<char>(rng_() % 256));
        return bytes;
    }

    std::string line(unsigned maxPieces) {
        std::string out;
        for (unsigned n = rng_() % maxPieces; n > 0; --n) {
            if (rng_() % 3) out.push_back(' ');
            out += fragment();
        }
        return out;
    }

    std::string directive() {
        static constexpr std::array<const char*, 12> heads = {
            "#xcommand ", "#command ", "#xtranslate ", "#translate ", "#define ", "#define F(a,b) ",
            "#undef ", "#ifdef ", "#ifndef ", "#else", "#endif", "#include "};
        std::string out = heads[rng_() % heads.size()];
        out += line(6);
        if (out[1] == 'x' || out[1] == 'c' || out[1] == 't') out += " => " + line(6);
        return out;
    }

    unsigned next() { return rng_(); }

private:
    std::mt19937 rng_;
};

TEST(RandomInput, OnlyTextOrAPreprocessError) {
    RandomSource random(20240611);
    Preprocessor pp;
    int errors = 0;
    int lines = 0;
    for (int i = 0; i < 20000; ++i) {
        if (random.next() % 200 == 0) pp.beginProgram();
        if (i % 1000 == 999) pp.reset();  // keep the random rule table small
        const std::string text = random.next() % 4 == 0 ? random.directive() : random.line(14);
        try {
            const std::string out = pp.processLine(text, "azar.prg", i + 1);
            ++lines;
            // What comes out can be fed again.
            pp.processLine(out, "azar.prg", i + 1);
        } catch (const PreprocessError& e) {
            ++errors;
            EXPECT_FALSE(e.message().empty());
        } catch (const std::exception& e) {
            ADD_FAILURE() << "unexpected exception " << e.what() << " for: " << text;
        }
    }
    // Both roads were taken.
    std::printf("random lines: %d fine, %d errors\n", lines, errors);
    EXPECT_GT(errors, 100);
    EXPECT_GT(lines, 100);
}

TEST(RandomInput, JoiningNeverFails) {
    RandomSource random(7);
    std::vector<std::string> physical;
    for (int i = 0; i < 2000; ++i) physical.push_back(random.line(10) + (random.next() % 3 == 0 ? " ;" : ""));
    for (const std::size_t width : {0u, 7u, 254u}) {
        const auto logical = joinContinuedLines(physical, JoinOptions{width});
        ASSERT_FALSE(logical.empty());
        for (const auto& l : logical) {
            EXPECT_GE(l.firstLine, 1);
            EXPECT_LE(l.firstLine + l.lineCount - 1, 2000);
        }
    }
}

TEST(RandomInput, HugeAndDeepLines) {
    Preprocessor pp;
    EXPECT_NO_THROW(pp.processLine(std::string(100000, '(')));
    EXPECT_NO_THROW(pp.processLine("? " + std::string(50000, '{') + std::string(50000, '}')));
    std::string many = "REPLACE a WITH 1";
    for (int i = 0; i < 2000; ++i) many += ", b" + std::to_string(i) + " WITH " + std::to_string(i);
    const std::string out = pp.processLine(many);
    EXPECT_EQ(out.substr(0, 24), "FIELD->a := 1 ; FIELD->b");
    EXPECT_NO_THROW(pp.processLine(std::string(200000, 'x')));
    EXPECT_NO_THROW(pp.processLine(std::string(1000, '\0')));
}

TEST(RandomInput, AnOverlyComplexLineIsRefused) {
    Preprocessor pp;
    // Rules that begin with a marker are tried at every token.
    for (int k = 0; k < 300; ++k)
        pp.processLine("#xtranslate <x> ZZ" + std::to_string(k) + " => Z( <x> )");
    std::string line = "n := a";
    for (int i = 0; i < 1500; ++i) line += " + a";
    try {
        pp.processLine(line);
        FAIL() << "no error";
    } catch (const PreprocessError& e) {
        EXPECT_EQ(e.message(), "La línea es demasiado compleja para el preprocesador"_w);
    }
    EXPECT_EQ(pp.processLine("n := a ZZ7"), "Z( n := a )");
}

TEST(RandomInput, ExpandingRulesStopWithAnError) {
    Preprocessor pp;
    pp.processLine("#define A B B");
    pp.processLine("#define B A A");
    EXPECT_THROW(pp.processLine("x := A"), PreprocessError);
    pp.processLine("#xtranslate DUP(<x>) => DUP2(<x>) + DUP2(<x>)");
    pp.processLine("#xtranslate DUP2(<x>) => DUP(<x>) * DUP(<x>)");
    EXPECT_THROW(pp.processLine("y := DUP(1)"), PreprocessError);
    EXPECT_EQ(pp.processLine("GO TOP"), "dbGoTop()");
}

}  // namespace
}  // namespace zx::xbase::pp
