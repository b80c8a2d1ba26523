#include <gtest/gtest.h>

#include <chrono>
#include <random>

#include "xbase_test_support.h"

namespace zx::xbase {
namespace {

using testing::VmTest;

// Texts that do not compile: an error object (genCode 7 syntax, 8 too
// complex), never wrong code.
TEST_F(VmTest, CompileErrorsAreErrorObjects) {
    struct Case {
        std::string text;
        int genCode;
    };
    const Case cases[] = {
        {"1 +", 7},
        {"(1 + 2", 7},
        {"1 + 2)", 7},
        {"{1, 2", 7},
        {"{|x| x + 1", 7},
        {"{|x x}", 7},
        {"{|x, x| x}", 7},
        {"\"abc", 7},
        {"[abc", 7},
        {"a[1", 7},
        {"", 7},
        {"   ", 7},
        {"1 2", 7},
        {"x :=", 7},
        {"5 := 3", 7},
        {"f() := 3", 7},
        {"VALTYPE(@5)", 7},
        {"VALTYPE(@a[1])", 7},
        {"{@x}", 7},
        {"x := @y", 7},
        {"a.b", 7},
        {"IIF(.T.)", 7},
        {"o:", 7},
        {"&", 7},
        {"1 ; 2", 7},
        {"x->", 7},
        {std::string("\x01\x02\xff", 3), 7},
        {std::string("1 +\0 2", 6), 7},
        {std::string(300, '(') + "1" + std::string(300, ')'), 8},
        {std::string(500, '-') + "1", 8},
    };
    for (const Case& c : cases) {
        CompileError err;
        EXPECT_FALSE(vm.macro().compile(c.text, &err)) << c.text;
        EXPECT_EQ(err.genCode, c.genCode) << c.text;
        EXPECT_FALSE(err.message.empty()) << c.text;
        try {
            vm.evalMacro(c.text);
            ADD_FAILURE() << "no error for " << c.text;
        } catch (const ErrorSignal& e) {
            ErrorView v(e.error());
            EXPECT_EQ(v.genCode(), c.genCode) << c.text;
            EXPECT_EQ(v.subCode(), c.genCode == 7 ? 1449 : 1450) << c.text;
            EXPECT_EQ(v.operation(), std::string_view(c.text).substr(0, 200));
            EXPECT_TRUE(v.canSubstitute());
            EXPECT_EQ(v.cargo().text(), err.message);  // the detail travels in cargo
        }
    }
}

// The detail of a compile error is Windows-1252 text like every other.
TEST_F(VmTest, CompileErrorDetailIsWindows1252) {
    CompileError err;
    EXPECT_FALSE(vm.macro().compile("{|nValor, nValor| nValor}", &err));
    EXPECT_EQ(err.message.find(platform::utf8ToCp1252("parámetro repetido NVALOR")), 0u) << err.message;
}

// Run-time errors: genCode, subCode and operation.
TEST_F(VmTest, RunTimeErrorsCarryTheirCodes) {
    struct Case {
        const char* expr;
        const char* shown;
    };
    const Case cases[] = {
        {"1/0", "E\t5|1340|División por cero|/"},
        {"5 % 0", "E\t5|1341|División por cero|%"},
        {"UndefinedVar123", "E\t14|1003|Variable no existe|UNDEFINEDVAR123"},
        {"NoFunc(1, 2)", "E\t12|1001|Función no definida|NOFUNC"},
        {"1 + 'a'", "E\t1|1081|Argumento erróneo|+"},
        {"'a' - 1", "E\t1|1082|Argumento erróneo|-"},
        {"'a' * 2", "E\t1|1083|Argumento erróneo|*"},
        {"'a' / 2", "E\t1|1084|Argumento erróneo|/"},
        {"'a' % 2", "E\t1|1085|Argumento erróneo|%"},
        {"'a' ^ 2", "E\t1|1088|Argumento erróneo|^"},
        {"-'a'", "E\t1|1080|Argumento erróneo|-"},
        {"+'a'", "E\t1|1081|Argumento erróneo|+"},
        {"v := 'a', v++", "E\t1|1086|Argumento erróneo|++"},
        {".NOT. 1", "E\t1|1077|Argumento erróneo|.NOT."},
        {"(K := 1, K .AND. .T.)", "E\t1|1066|Argumento erróneo|.AND."},
        {"(K := 'a', K .OR. .F.)", "E\t1|1066|Argumento erróneo|.OR."},
        {"IIF(1, 2, 3)", "E\t1|1066|Argumento erróneo|IIF"},
        {"{1,2}[3]", "E\t2|1132|Error de límites|acceso al array"},
        {"{1,2}[0]", "E\t2|1132|Error de límites|acceso al array"},
        {"{1,2}[-1]", "E\t2|1132|Error de límites|acceso al array"},
        {"(aa := {1}, aa[2] := 5)", "E\t2|1133|Error de límites|asignación al array"},
        {"{1,2}['x']", "E\t1|1068|Argumento erróneo|[]"},
        {"{'a' => 1}['b']", "E\t2|1132|Error de límites|acceso al array"},
        {"'abc'[1]", "E\t1|1068|Argumento erróneo|[]"},
        {"EVAL(5)", "E\t13|1004|Método no exportado|EVAL"},
        {"{1}:Foo()", "E\t13|1004|Método no exportado|FOO"},
        {"&('1 +')", "E\t7|1449|Error de sintaxis|1 +"},
        {"(mv := 5, &mv)", "E\t1|1065|Argumento erróneo|&"},
        {"ALIAS1->FLD", "E\t15|1002|Alias no existe|ALIAS1"},
        {"FIELD->FLD", "E\t14|1003|Variable no existe|FLD"},
        {"(1)->FLD", "E\t15|1002|Alias no existe|1"},
        {"1 + (1 + 'x')", "E\t1|1081|Argumento erróneo|+"},
    };
    for (const Case& c : cases) EXPECT_EQ(show(c.expr), c.shown) << c.expr;
}

// The undefined-function error carries the evaluated arguments.
TEST_F(VmTest, UndefinedFunctionErrorHasTheArguments) {
    vm.evalMacro("ERRORBLOCK({|e| e})");  // the error object becomes the call's value
    Value e = vm.evalMacro("NoFunc(1 + 1, 'a', {1})");
    ASSERT_TRUE(isErrorObject(e));
    ErrorView v(e);
    EXPECT_EQ(v.genCode(), 12);
    EXPECT_EQ(v.subCode(), 1001);
    EXPECT_EQ(v.operation(), "NOFUNC");
    EXPECT_EQ(v.subSystem(), "BASE");
    EXPECT_TRUE(v.canSubstitute());
    EXPECT_FALSE(v.canRetry());
    ASSERT_TRUE(v.args().isArray());
    ASSERT_EQ(v.args().array().size(), 3u);
    EXPECT_EQ(v.args().array().at(1).int64(), 2);
    EXPECT_EQ(v.args().array().at(2).text(), "a");
    EXPECT_EQ(v.tries(), 1);
}

// Bad input of any size or content: an error object, quickly, no crash.
TEST_F(VmTest, HostileTextNeverCrashesOrHangs) {
    auto start = std::chrono::steady_clock::now();
    std::vector<std::string> texts;
    texts.push_back(std::string(8 << 20, '('));
    texts.push_back(std::string(8 << 20, '{'));
    texts.push_back(std::string(8 << 20, '!'));
    texts.push_back(std::string(8 << 20, '['));
    std::string sum;
    for (int i = 0; i < (4 << 20); ++i) sum += "1+";
    texts.push_back(sum + "1");
    std::string list = "{";
    for (int i = 0; i < (2 << 20); ++i) list += "1,";
    texts.push_back(list + "1}");
    std::mt19937 rng(12345);
    std::string binary(8 << 20, '\0');
    for (char& c : binary) c = static_cast<char>(rng());
    texts.push_back(binary);
    for (int round = 0; round < 200; ++round) {
        std::string t(static_cast<std::size_t>(rng() % 64), '\0');
        const char alphabet[] = "(){}[]|,:=+-*/%^$!@&.'\"xX1 ->#<>";
        for (char& c : t) c = alphabet[rng() % (sizeof(alphabet) - 1)];
        texts.push_back(t);
    }
    for (const std::string& t : texts) {
        CompileError err;
        ExpressionPtr e;
        EXPECT_NO_THROW(e = vm.macro().compile(t, &err));
        if (!e) {
            EXPECT_TRUE(err.genCode == 7 || err.genCode == 8);
            continue;
        }
        // Whatever compiles runs to a value or an error object.
        try {
            vm.macro().run(*e);
        } catch (const ErrorSignal& s) {
            EXPECT_TRUE(isErrorObject(s.error()));
        } catch (const BreakSignal&) {
        }
    }
    // A long text that is valid compiles to its value.
    std::string big = "\"" + std::string(8 << 20, 'x') + "\"";
    EXPECT_EQ(vm.evalMacro(big).text().size(), 8u << 20);
    auto seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    EXPECT_LT(seconds, 60.0);
}

}  // namespace
}  // namespace zx::xbase
