// Memory files: the byte layout against a hand-made file, restoring with and
// without ADDITIVE, and files that cannot be saved or restored.
#include <gtest/gtest.h>

#include <cctype>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "support/temp_folder.h"
#include "platform/text_file.h"
#include "xbase/core/xbase_test_support.h"
#include "xbase/memory_file.h"

namespace zx::xbase {
namespace {

namespace fs = std::filesystem;
using namespace zx::platform::literals;
using testing::VmTest;

// The bytes of a hex listing: pairs of hex digits, "#" to the end of a line
// is a comment.
std::string readHex(const fs::path& p) {
    std::ifstream in(p);
    std::string line, out;
    while (std::getline(in, line)) {
        line = line.substr(0, line.find('#'));
        std::istringstream words(line);
        std::string w;
        while (words >> w) out.push_back(static_cast<char>(std::stoi(w, nullptr, 16)));
    }
    return out;
}

const char* const kSampleNames[] = {"_MYCIP", "_MYSQLPORT", "DFECHA", "LACTIVO", "NTOTAL", "CVACIO"};

class MemoryFileTest : public VmTest {
protected:
    test_support::TempFolder tmp;
    std::string sample = readHex(fs::path(ZX_TEST_DATA_DIR) / "sample_mem.hex");
    Value lastError;

    Memvars& mv() { return vm.memvars(); }
    Symbol& sym(const char* name) { return *vm.symbol(name); }
    Value text(const fs::path& p) { return Value(p.string()); }

    // The variables of the hand-made file, as PRIVATEs of the current frame
    // (with an array, which memory files leave out).
    void declareSample() {
        mv().declarePrivate(sym("_MYCIP"), Value("127.0.0.1"));
        mv().declarePrivate(sym("_MYSQLPORT"), Value(3306));
        mv().declarePrivate(sym("ALISTA"), Value::newArray(2));
        mv().declarePrivate(sym("DFECHA"), Value::date(julianFromYmd(2024, 2, 29)));
        mv().declarePrivate(sym("LACTIVO"), Value(true));
        mv().declarePrivate(sym("NTOTAL"), Value::number(12.5, 10, 2));
        mv().declarePrivate(sym("CVACIO"), Value(""));
    }

    bool noneOfTheSampleExists() {
        for (const char* n : kSampleNames)
            if (mv().exists(sym(n))) return false;
        return true;
    }

    fs::path writeFile(const char* name, std::string_view bytes) {
        fs::path p = tmp / name;
        platform::writeFileAtomic(p, bytes);
        return p;
    }

    void catchErrors(Value answer) {
        vm.setErrorBlock(Value(Block::native([this, answer](Vm&, std::span<const Value> args) {
            lastError = args.empty() ? Value() : args[0];
            return answer;
        })));
    }

    std::vector<std::string> namesIn(const fs::path& p) {
        std::vector<std::string> out;
        for (const MemoryVariable& v : decodeMemoryFile(platform::readFile(p))) out.push_back(v.name);
        return out;
    }
};

TEST_F(MemoryFileTest, WritesTheHandMadeLayoutByteForByte) {
    ASSERT_EQ(sample.size(), 6u * 32 + 10 + 8 + 8 + 1 + 8 + 1 + 1);
    fs::path file = tmp / "SAMPLE.MEM";
    {
        CallFrame frame(vm, "PRUEBA");
        declareSample();
        EXPECT_TRUE(vm.call("__MVSAVE", {text(file), Value("*"), Value(true)}).logical());
    }
    EXPECT_EQ(platform::readFile(file), sample);
    // The encoder alone gives the same bytes.
    std::vector<MemoryVariable> vars = decodeMemoryFile(sample);
    EXPECT_EQ(encodeMemoryFile(vars), sample);
}

TEST_F(MemoryFileTest, RestoresTheHandMadeFile) {
    writeFile("SAMPLE.MEM", sample);
    std::string path = (tmp / "sample").string();  // ".mem" added, the case of the name found
    CallFrame frame(vm, "PRUEBA");
    EXPECT_EQ(show("__MVRESTORE('" + path + "')"), "L\t.T.");
    struct Case {
        const char* expr;
        const char* shown;
    };
    const Case cases[] = {
        {"_MYCIP", "C\t127.0.0.1"},
        {"_MYSQLPORT", "N\t3306"},
        {"STR(_MYSQLPORT)", "C\t      3306"},
        {"DTOS(DFECHA)", "C\t20240229"},
        {"LACTIVO", "L\t.T."},
        {"NTOTAL", "N\t12.50"},
        {"STR(NTOTAL)", "C\t        12.50"},
        {"CVACIO", "C\t"},
        {"__MVSCOPE('_MYCIP')", "N\t4"},  // a PRIVATE of the calling function
    };
    for (const Case& c : cases) EXPECT_EQ(show(c.expr), c.shown) << c.expr;
}

TEST_F(MemoryFileTest, WhatItReadsItWritesReadablyAgain) {
    // Names are saved upper case: a name read with "ÿ" is written with
    // "Ÿ", which must read back as the same variable. Found by the fuzz
    // target of the reader.
    std::string bytes = std::string("_MYCIPz") + '\xFF' + '\xFF' + std::string(2, '\0');
    bytes += '\xC3';                                   // text
    bytes += std::string(4, '\0') + '\x02' + '\0';   // its length with the NUL
    bytes += std::string(14, '\0');
    bytes += std::string("x") + '\0' + '\x1A';
    const std::vector<MemoryVariable> read = decodeMemoryFile(bytes);
    ASSERT_EQ(read.size(), 1u);
    EXPECT_EQ(read[0].name, std::string("_MYCIPZ\x9F\x9F"));
    const std::vector<MemoryVariable> again = decodeMemoryFile(encodeMemoryFile(read));
    ASSERT_EQ(again.size(), 1u);
    EXPECT_EQ(again[0].name, read[0].name);
    EXPECT_EQ(again[0].value.text(), "x");
}

TEST_F(MemoryFileTest, AdditiveAssignsVisibleVariablesAndCreatesTheRestAsPrivates) {
    fs::path file = writeFile("sample.mem", sample);
    struct Case {
        bool additive;
        const char* insideCip;   // _MYCIP inside the restoring function
        const char* afterCip;    // the PUBLIC _MYCIP after it returned
    };
    const Case cases[] = {
        {true, "C\t127.0.0.1", "C\t127.0.0.1"},  // the visible PUBLIC took the value
        {false, "C\t127.0.0.1", "C\tantes"},     // a new PRIVATE hid it until the return
    };
    for (const Case& c : cases) {
        mv().release(sym("_MYCIP"));
        mv().declarePublic(sym("_MYCIP"), Value("antes"));
        {
            CallFrame frame(vm, "PRUEBA");
            EXPECT_TRUE(restoreMemoryFile(vm, file, c.additive).size() == 6);
            EXPECT_EQ(show("_MYCIP"), c.insideCip);
            EXPECT_EQ(show("__MVSCOPE('LACTIVO')"), "N\t4");
            EXPECT_EQ(show("__MVSCOPE('_MYCIP')"), c.additive ? "N\t1" : "N\t4");
        }
        EXPECT_EQ(show("_MYCIP"), c.afterCip) << c.additive;
        EXPECT_EQ(show("__MVEXIST('LACTIVO')"), "L\t.F.") << c.additive;
    }
    // A PRIVATE of an outer function is assigned in place by ADDITIVE.
    CallFrame outer(vm, "FUERA");
    mv().declarePrivate(sym("NTOTAL"), Value(1));
    {
        CallFrame inner(vm, "DENTRO");
        EXPECT_EQ(show("__MVRESTORE('" + file.string() + "', .T.)"), "L\t.T.");
    }
    EXPECT_EQ(show("NTOTAL"), "N\t12.50");
}

TEST_F(MemoryFileTest, TruncatedFilesAreRefusedAndCreateNothing) {
    for (std::size_t cut = 0; cut < sample.size(); ++cut) {
        fs::path file = writeFile("cut.mem", std::string_view(sample).substr(0, cut));
        CallFrame frame(vm, "PRUEBA");
        try {
            vm.call("__MVRESTORE", {text(file)});
            ADD_FAILURE() << "cut at " << cut << " restored";
        } catch (const ErrorSignal& e) {
            ErrorView v(e.error());
            EXPECT_EQ(v.genCode(), gen::Corruption) << cut;
            EXPECT_EQ(v.subCode(), 2005) << cut;
            EXPECT_EQ(v.operation(), "__MVRESTORE") << cut;
            EXPECT_NE(v.description().find("incompleto"), std::string_view::npos) << cut << v.description();
            EXPECT_FALSE(v.canRetry()) << cut;
        }
        EXPECT_TRUE(noneOfTheSampleExists()) << "cut at " << cut;
    }
}

TEST_F(MemoryFileTest, DamagedFilesAreRefusedAndCreateNothing) {
    struct Case {
        const char* what;
        std::size_t offset;
        std::string bytes;
    };
    const std::size_t second = 32 + 10;  // header of _MYSQLPORT
    const std::size_t third = second + 32 + 8;  // header of DFECHA
    const Case cases[] = {
        {"unknown type", 11, "C"},
        {"name without its NUL", 0, "ABCDEFGHIJK"},
        {"empty name", 0, std::string(1, '\0')},
        {"name starting with a digit", 0, "1"},
        {"name with a blank", 2, " "},
        {"text of length 0", 16, std::string(2, '\0')},
        {"text without its NUL", 16, std::string("\x09\x00", 2)},
        {"number that is not a number", second + 32, "\xFF\xFF\xFF\xFF\xFF\xFF\xF8\x7F"},
        {"date with a fraction", third + 32, std::string("\x00\x00\x00\x20\x69\xC5\x42\x41", 8)},
        {"negative date", third + 32, std::string("\x00\x00\x00\x00\x69\xC5\x42\xC1", 8)},
    };
    catchErrors(Value(false));
    for (const Case& c : cases) {
        std::string bytes = sample;
        bytes.replace(c.offset, c.bytes.size(), c.bytes);
        fs::path file = writeFile("bad.mem", bytes);
        CallFrame frame(vm, "PRUEBA");
        lastError = Value();
        EXPECT_EQ(show("__MVRESTORE('" + file.string() + "')"), "L\t.F.") << c.what;
        ASSERT_TRUE(isErrorObject(lastError)) << c.what;
        ErrorView v(lastError);
        EXPECT_EQ(v.genCode(), gen::Corruption) << c.what;
        EXPECT_EQ(v.fileName(), file.string()) << c.what;
        EXPECT_NE(v.description().find("dañado"_w), std::string_view::npos) << c.what << ": " << v.description();
        EXPECT_TRUE(noneOfTheSampleExists()) << c.what;
    }
}

TEST_F(MemoryFileTest, ATextTooLongMakesSaveFailAndKeepsTheOldFile) {
    fs::path file = writeFile("old.mem", sample);
    CallFrame frame(vm, "PRUEBA");
    mv().declarePrivate(sym("CLARGO"), Value(std::string(kMemoryFileMaxText + 1, 'x')));
    EXPECT_EQ(show("__MVSAVE('" + file.string() + "', '*', .T.)"),
              "E\t34|2006|Texto demasiado largo para un archivo de memoria: CLARGO (65535 caracteres, "
              "máximo 65534)|__MVSAVE");
    EXPECT_EQ(platform::readFile(file), sample);
    catchErrors(Value(false));
    EXPECT_EQ(show("__MVSAVE('" + file.string() + "')"), "L\t.F.");
    EXPECT_EQ(platform::readFile(file), sample);
    // The longest text that fits is saved whole.
    mv().declarePrivate(sym("CLARGO"), Value(std::string(kMemoryFileMaxText, 'y')));
    EXPECT_EQ(show("__MVSAVE('" + file.string() + "')"), "L\t.T.");
    std::vector<MemoryVariable> back = decodeMemoryFile(platform::readFile(file));
    ASSERT_EQ(back.size(), 1u);
    EXPECT_EQ(back[0].value.text(), std::string(kMemoryFileMaxText, 'y'));
}

TEST_F(MemoryFileTest, MasksChooseTheVariables) {
    mv().declarePublic(sym("PUBVAR"), Value(1));
    CallFrame frame(vm, "PRUEBA");
    mv().declarePrivate(sym("A1"), Value(1));
    mv().declarePrivate(sym("_MYX"), Value("x"));
    mv().declarePrivate(sym("_MYY"), Value(true));
    mv().declarePrivate(sym("B"), Value::emptyDate());
    mv().declarePrivate(sym("ABCDEFGHIJKL"), Value(2));  // a name longer than the format holds
    mv().declarePrivate(sym("OBLOQUE"), vm.compileBlock("{|| 1}"));
    struct Case {
        const char* mask;
        bool include;
        const char* names;
    };
    const Case cases[] = {
        {"*", true, "A1,_MYX,_MYY,B,ABCDEFGHIJ,PUBVAR"},  // outermost first, publics last
        {"", true, "A1,_MYX,_MYY,B,ABCDEFGHIJ,PUBVAR"},
        {"_MY*", true, "_MYX,_MYY"},
        {"_my*", true, "_MYX,_MYY"},
        {"_MY*", false, "A1,B,ABCDEFGHIJ,PUBVAR"},
        {"?1", true, "A1"},
        {"*L", true, "ABCDEFGHIJ"},  // the mask sees the whole name
        {"Z*", true, ""},
    };
    fs::path file = tmp / "mask.mem";
    for (const Case& c : cases) {
        std::size_t saved = saveMemoryFile(vm, file, c.mask, c.include);
        std::vector<std::string> inFile = namesIn(file);
        EXPECT_EQ(saved, inFile.size()) << c.mask;
        std::string names;
        for (const std::string& n : inFile) names += (names.empty() ? "" : ",") + n;
        EXPECT_EQ(names, c.names) << c.mask << " " << c.include;
    }
    // The long name comes back with its first ten characters.
    saveMemoryFile(vm, file, "ABC*", true);
    CallFrame inner(vm, "DENTRO");
    restoreMemoryFile(vm, file, false);
    EXPECT_EQ(show("ABCDEFGHIJ"), "N\t2");
}

TEST_F(MemoryFileTest, FilesThatCannotBeOpenedMayBeRetried) {
    fs::path file = tmp / "later.mem";
    std::string sampleBytes = sample;
    int runs = 0;
    vm.setErrorBlock(Value(Block::native([&](Vm&, std::span<const Value> args) {
        lastError = args[0];
        ++runs;
        platform::writeFileAtomic(file, sampleBytes);  // the file appears: try again
        return Value(true);
    })));
    CallFrame frame(vm, "PRUEBA");
    EXPECT_EQ(show("__MVRESTORE('" + file.string() + "')"), "L\t.T.");
    EXPECT_EQ(runs, 1);
    ErrorView v(lastError);
    EXPECT_EQ(v.genCode(), gen::Open);
    EXPECT_EQ(v.subCode(), 2005);
    EXPECT_TRUE(v.canRetry());
    EXPECT_TRUE(v.canDefault());
    EXPECT_GT(v.osCode(), 0);
    EXPECT_EQ(show("_MYCIP"), "C\t127.0.0.1");
    // A folder that does not exist cannot take the file: give up with .F.
    catchErrors(Value(false));
    EXPECT_EQ(show("__MVSAVE('" + (tmp / "no/such/folder/x.mem").string() + "')"), "L\t.F.");
    EXPECT_EQ(ErrorView(lastError).genCode(), gen::Create);
    EXPECT_EQ(ErrorView(lastError).subCode(), 2006);
    EXPECT_EQ(show("__MVSAVE('')"), "L\t.F.");
    EXPECT_EQ(ErrorView(lastError).genCode(), gen::Arg);
}

TEST_F(MemoryFileTest, NamesWithoutExtensionTakeMemInTheDefaultFolder) {
    vm.settings().set(setid::Default, Value(tmp.path().string()));
    CallFrame frame(vm, "PRUEBA");
    declareSample();
    EXPECT_EQ(show("__MVSAVE('cfg', '_MY*', .T.)"), "L\t.T.");
    EXPECT_TRUE(fs::exists(tmp / "cfg.mem"));
    mv().release(sym("_MYCIP"));
    EXPECT_EQ(show("__MVRESTORE('CFG', .T.)"), "L\t.T.");
    EXPECT_EQ(show("_MYCIP"), "C\t127.0.0.1");
}

}  // namespace
}  // namespace zx::xbase
