// The xBase names of the I/O functions, called as scripts call them.
#include "xbase/io/script_functions.h"

#include <gtest/gtest.h>

#include <vector>

#include "platform/codec.h"
#include "support/temp_folder.h"
#include "xbase/io/dos_error.h"
#include "xbase/io/hrb_loader.h"
#include "xbase/runtime.h"

namespace zx::xbase::io {
namespace {

using namespace zx::platform::literals;
using test_support::slurp;
using test_support::WorkFolder;

class ScriptIo : public ::testing::Test {
protected:
    ScriptIo() { registerIoFunctions(vm.registry()); }

    Value call(std::string_view name, std::vector<Value> args = {}) {
        Symbol* fn = vm.registry().function(name);
        EXPECT_NE(fn, nullptr) << name;
        if (!fn) return Value();
        return vm.callSymbol(*fn, std::span<Value>(args));
    }
    static Value ref(Rc<Cell>& cell) { return Value(cell); }

    Vm vm;
};

std::string text(const Value& v) { return std::string(v.text()); }

TEST_F(ScriptIo, FileHandlesOnMixedCaseAndBackslashNames) {
    WorkFolder w;
    w.folder("Datos/Sub");
    const Value h = call("FCREATE", {Value("DATOS\\SUB\\Nota.Txt")});
    ASSERT_GE(h.int64(), 0);
    EXPECT_EQ(call("FWRITE", {h, Value("hola mundo"), Value(4)}).int64(), 4);
    EXPECT_TRUE(call("FCLOSE", {h}).logical());
    EXPECT_EQ(slurp(w / "Datos/Sub/Nota.Txt"), "hola");

    const Value r = call("FOPEN", {Value("datos/sub/NOTA.TXT")});
    ASSERT_GE(r.int64(), 0);
    auto buffer = makeRc<Cell>(Value(std::string(10, '.')));
    EXPECT_EQ(call("FREAD", {r, ref(buffer), Value(10)}).int64(), 4);
    EXPECT_EQ(text(buffer->value), "hola......");  // the buffer keeps its length
    EXPECT_EQ(call("FSEEK", {r, Value(1), Value(0)}).int64(), 1);
    EXPECT_EQ(text(call("FREADSTR", {r, Value(2)})), "ol");
    EXPECT_EQ(call("FERROR").int64(), 0);
    call("FCLOSE", {r});

    EXPECT_EQ(call("FOPEN", {Value("DATOS\\NOESTA.TXT")}).int64(), -1);
    EXPECT_EQ(call("FERROR").int64(), kDosFileNotFound);
    EXPECT_EQ(call("FOPEN", {Value("NOESTA\\X.TXT")}).int64(), -1);
    EXPECT_EQ(call("FERROR").int64(), kDosPathNotFound);

    EXPECT_TRUE(call("FILE", {Value("datos\\SUB\\*.TXT")}).logical());
    EXPECT_EQ(call("FILESIZE", {Value("DATOS\\SUB\\NOTA.TXT")}).int64(), 4);
    EXPECT_EQ(call("FILESIZE", {Value("NOESTA")}).int64(), 0);
    EXPECT_TRUE(call("FILEDATE", {Value("DATOS\\SUB\\NOTA.TXT")}).julian() > 0);
    EXPECT_EQ(call("FILEDATE", {Value("NOESTA")}).julian(), 0);
    EXPECT_EQ(text(call("FILETIME", {Value("DATOS\\SUB\\NOTA.TXT")})).size(), 8u);
    EXPECT_EQ(call("FRENAME", {Value("datos\\sub\\nota.txt"), Value("DATOS\\SUB\\Otra.TXT")}).int64(), 0);
    EXPECT_EQ(call("FERASE", {Value("DATOS\\SUB\\OTRA.TXT")}).int64(), 0);
    EXPECT_FALSE(call("FILE", {Value("DATOS\\SUB\\OTRA.TXT")}).logical());
}

// On Linux MEMOWRIT writes the text alone, as the usual runtimes do on
// Unix-like systems; a trailing 0x1A from a DOS-written file is still
// dropped by MEMOREAD.
TEST_F(ScriptIo, MemoWritAndHbMemowritWriteTheTextAlone) {
    WorkFolder w;
    EXPECT_TRUE(call("MEMOWRIT", {Value("Uno.TXT"), Value("Año"_w)}).logical());
    EXPECT_EQ(slurp(w / "Uno.TXT"), std::string("Año"_w));
    EXPECT_TRUE(call("HB_MEMOWRIT", {Value("Dos.TXT"), Value(std::string("Año"_w) + "\x1A")}).logical());
    EXPECT_EQ(text(call("MEMOREAD", {Value("DOS.TXT")})), "Año"_w);
    EXPECT_EQ(text(call("MEMOREAD", {Value("UNO.TXT")})), "Año"_w);
    EXPECT_TRUE(call("HB_MEMOWRIT", {Value("Dos.TXT"), Value("x")}).logical());
    EXPECT_EQ(slurp(w / "Dos.TXT"), "x");
    EXPECT_FALSE(call("MEMOWRIT", {Value("NOESTA\\X.TXT"), Value("x")}).logical());
    EXPECT_EQ(text(call("MEMOREAD", {Value("NOESTA.TXT")})), "");
}

TEST_F(ScriptIo, DirectoryRowsAndFolders) {
    WorkFolder w;
    w.file("Temp/Informe.txt", "12345");
    w.folder("Temp/Sub");
    const Value rows = call("DIRECTORY", {Value("TEMP\\*.*"), Value("D")});
    ASSERT_TRUE(rows.isArray());
    ASSERT_EQ(rows.arrayRc()->size(), 4u);  // ".", "..", the file, the folder
    const Value row = rows.arrayRc()->at(3);
    ASSERT_EQ(row.arrayRc()->size(), 5u);
    EXPECT_EQ(text(row.arrayRc()->at(1)), "Informe.txt");
    EXPECT_EQ(row.arrayRc()->at(2).int64(), 5);
    EXPECT_TRUE(row.arrayRc()->at(3).isDate());
    EXPECT_EQ(text(row.arrayRc()->at(4)).size(), 8u);
    EXPECT_EQ(text(row.arrayRc()->at(5)), "A");
    EXPECT_EQ(text(rows.arrayRc()->at(4).arrayRc()->at(5)), "D");

    EXPECT_EQ(call("MAKEDIR", {Value("TEMP\\Nueva")}).int64(), 0);
    EXPECT_EQ(call("DIRCHANGE", {Value("temp\\NUEVA")}).int64(), 0);
    EXPECT_EQ(text(call("CURDIR")).substr(text(call("CURDIR")).size() - 10), "Temp\\Nueva");
    EXPECT_EQ(call("DIRCHANGE", {Value("..\\..")}).int64(), 0);
    EXPECT_EQ(call("DIRREMOVE", {Value("TEMP\\NUEVA")}).int64(), 0);
    EXPECT_EQ(call("DIRREMOVE", {Value("TEMP\\NUEVA")}).int64(), kDosPathNotFound);

    EXPECT_TRUE(call("__COPYFILE", {Value("TEMP\\INFORME.TXT"), Value("TEMP\\Copia.txt")}).logical());
    EXPECT_EQ(slurp(w / "Temp/Copia.txt"), "12345");
}

TEST_F(ScriptIo, UncompressCapAndLevels) {
    const std::string data(1000, 'z');
    const Value packed = call("HB_ZCOMPRESS", {Value(data), Value(), Value(), Value(9)});
    ASSERT_TRUE(packed.isText());
    auto result = makeRc<Cell>(Value(99));
    EXPECT_EQ(text(call("HB_ZUNCOMPRESS", {packed, Value(1000), ref(result)})), data);
    EXPECT_EQ(result->value.int64(), 0);
    EXPECT_TRUE(call("HB_ZUNCOMPRESS", {packed, Value(999), ref(result)}).isNil());
    EXPECT_EQ(result->value.int64(), -5);  // Z_BUF_ERROR: the output would pass the buffer
    EXPECT_TRUE(call("HB_ZUNCOMPRESS", {Value("basura")}).isNil());
    EXPECT_EQ(text(call("HB_UNCOMPRESS", {Value(1000), call("HB_COMPRESS", {Value(data)})})), data);
    EXPECT_TRUE(call("HB_UNCOMPRESS", {Value(10), call("HB_COMPRESS", {Value(9), Value(data)})}).isNil());
}

TEST_F(ScriptIo, Base64LinesOf76) {
    std::string data(100, '\0');
    for (int i = 0; i < 100; ++i) data[static_cast<std::size_t>(i)] = static_cast<char>(i * 3);
    const std::string enc = text(call("HB_BASE64ENCODE", {Value(data), Value(76)}));
    ASSERT_EQ(enc.size(), 76u + 2u + 60u);
    EXPECT_EQ(enc.substr(76, 2), "\r\n");
    EXPECT_EQ(text(call("HB_BASE64DECODE", {Value(enc)})), data);
}

TEST_F(ScriptIo, JsonRoundTripOfNestedHashesWithAccentsThroughAFile) {
    WorkFolder w;
    auto inner = Hash::make();
    inner->set(Value("nombre"), Value("José Peña"_w));
    inner->set(Value("saldo"), Value::numberDec(10.25, 2));
    inner->set(Value("líneas"_w), Value(Array::of({Value(1), Value("Café"_w), Value(true), Value()})));
    auto doc = Hash::make();
    doc->set(Value("cliente"), Value(inner));
    doc->set(Value("año"_w), Value(2024));

    const Value json = call("HB_JSONENCODE", {Value(doc), Value(true)});
    ASSERT_TRUE(json.isText());
    EXPECT_TRUE(call("HB_MEMOWRIT", {Value("Doc.json"), json}).logical());
    EXPECT_NE(slurp(w / "Doc.json").find("\"José Peña\""), std::string::npos);  // UTF-8 in the file

    auto back = makeRc<Cell>();
    const Value used = call("HB_JSONDECODE", {call("MEMOREAD", {Value("DOC.JSON")}), ref(back)});
    EXPECT_EQ(used.int64(), static_cast<std::int64_t>(json.text().size()));
    ASSERT_TRUE(back->value.isHash());
    const Hash& h = *back->value.hashRc();
    const Value* cliente = h.get(Value("cliente"));
    ASSERT_NE(cliente, nullptr);
    EXPECT_EQ(text(*cliente->hashRc()->get(Value("nombre"))), "José Peña"_w);
    EXPECT_DOUBLE_EQ(cliente->hashRc()->get(Value("saldo"))->num(), 10.25);
    EXPECT_EQ(cliente->hashRc()->get(Value("saldo"))->decimals(), 2);
    const Value* lineas = cliente->hashRc()->get(Value("líneas"_w));
    ASSERT_NE(lineas, nullptr);
    EXPECT_EQ(text(lineas->arrayRc()->at(2)), "Café"_w);
    EXPECT_TRUE(lineas->arrayRc()->at(4).isNil());
    EXPECT_EQ(h.get(Value("año"_w))->int64(), 2024);
    // Encoding again gives the same text.
    EXPECT_EQ(text(call("HB_JSONENCODE", {back->value, Value(true)})), text(json));

    EXPECT_TRUE(call("HB_JSONDECODE", {Value("{malo")}).isNil());
}

TEST_F(ScriptIo, RegularExpressions) {
    const Value m = call("HB_REGEX", {Value("(\\d+)-(\\d+)"), Value("rango 10-20")});
    ASSERT_EQ(m.arrayRc()->size(), 3u);
    EXPECT_EQ(text(m.arrayRc()->at(1)), "10-20");
    EXPECT_EQ(text(m.arrayRc()->at(3)), "20");
    EXPECT_EQ(call("HB_REGEX", {Value("x"), Value("abc")}).arrayRc()->size(), 0u);
    EXPECT_TRUE(call("HB_REGEXMATCH", {Value("[a-z]+"), Value("abc")}).logical());
    EXPECT_FALSE(call("HB_REGEXMATCH", {Value("[a-z]+"), Value("abc1")}).logical());
    EXPECT_TRUE(call("HB_REGEXMATCH", {Value("ÁRBOL"_w), Value("árbol"_w), Value(false)}).logical());
    EXPECT_TRUE(call("HB_REGEXHAS", {Value("\\d"), Value("abc1")}).logical());

    const Value all = call("HB_REGEXALL", {Value("(\\w)=(\\d)"), Value("a=1 b=2 c=3")});
    ASSERT_EQ(all.arrayRc()->size(), 3u);
    EXPECT_EQ(text(all.arrayRc()->at(2).arrayRc()->at(2)), "b");
    const Value firsts = call("HB_REGEXALL", {Value("(\\w)=(\\d)"), Value("a=1 b=2"), Value(), Value(), Value(), Value(3)});
    EXPECT_EQ(text(firsts.arrayRc()->at(2)), "2");
    const Value where = call("HB_REGEXALL", {Value("b"), Value("abcb"), Value(), Value(), Value(), Value(1), Value(false)});
    EXPECT_EQ(where.arrayRc()->at(2).arrayRc()->at(2).int64(), 4);

    const Value compiled = call("HB_REGEXCOMP", {Value("^z+$")});
    EXPECT_TRUE(call("HB_ISREGEX", {compiled}).logical());
    EXPECT_TRUE(call("HB_REGEXLIKE", {compiled, Value("zzz")}).logical());
}

TEST_F(ScriptIo, ProcessExitCodeAndCapture) {
    WorkFolder w;
    EXPECT_EQ(call("HB_PROCESSRUN", {Value(std::string(ZX_EXIT_WITH) + " 9")}).int64(), 9);
    EXPECT_EQ(call("HB_PROCESSRUN", {Value("NOEXISTE_PROGRAMA_ZX")}).int64(), -1);
    auto out = makeRc<Cell>();
    EXPECT_EQ(call("HB_PROCESSRUN", {Value("echo \"hola  mundo\" $HOME"), Value(), ref(out)}).int64(), 0);
    EXPECT_EQ(text(out->value), "hola  mundo $HOME\n");  // no shell: nothing expanded

    // Input for the program is refused with a Spanish (Windows-1252) error.
    vm.setErrorBlock(vm.compileBlock("{|e| e}"));
    const Value e = call("HB_PROCESSRUN", {Value(std::string(ZX_EXIT_WITH) + " 0"), Value("datos")});
    ASSERT_TRUE(isErrorObject(e));
    EXPECT_EQ(ErrorView(e).subCode(), 3018);
    EXPECT_EQ(ErrorView(e).operation(), "HB_PROCESSRUN");
    EXPECT_EQ(ErrorView(e).description(), "Entrada estándar para el programa no soportada"_w);
}

TEST_F(ScriptIo, PcodeModulesLoadNothingAndReportOnce) {
    EXPECT_TRUE(call("HRBLOAD", {Value("DIRAV32.HRB")}).logical());
    EXPECT_TRUE(call("HRBRELEASE", {Value()}).logical());
    const Value module = call("HB_HRBLOAD", {Value("zxxhrb\\Pruebas.hrb")});
    EXPECT_TRUE(module.isPointer());
    const auto before = processHrbLoader().reports().size();
    EXPECT_TRUE(call("HB_HRBRUN", {module}).isNil());
    EXPECT_TRUE(call("HB_HRBRUN", {Value("ZXXHRB\\PRUEBAS.HRB")}).isNil());
    const auto reports = processHrbLoader().reports();
    ASSERT_EQ(reports.size(), before + 1);
    EXPECT_EQ(reports.back(), "Módulo PRUEBAS.HRB no soportado"_w);
}

TEST_F(ScriptIo, SocketsTalkOverLoopback) {
    const Value server = call("HB_INETSERVER", {Value(0)});
    ASSERT_EQ(call("HB_INETERRORCODE", {server}).int64(), 0);
    EXPECT_EQ(text(call("HB_INETADDRESS", {server})), "127.0.0.1");
    const Value port = call("HB_INETPORT", {server});
    const Value client = call("INETCONNECT", {Value("localhost"), port});
    ASSERT_EQ(call("HB_INETERRORCODE", {client}).int64(), 0);
    call("HB_INETTIMEOUT", {server, Value(2000)});
    const Value peer = call("HB_INETACCEPT", {server});
    ASSERT_TRUE(peer.isPointer());
    EXPECT_EQ(call("HB_INETSEND", {client, Value("ping")}).int64(), 4);
    call("HB_INETTIMEOUT", {peer, Value(2000)});
    auto buf = makeRc<Cell>(Value(std::string(16, ' ')));
    const Value got = call("HB_INETRECV", {peer, ref(buf), Value(16)});
    EXPECT_EQ(got.int64(), 4);
    EXPECT_EQ(text(buf->value), "ping");
    EXPECT_EQ(call("HB_INETCLOSE", {client}).int64(), 0);
    EXPECT_EQ(call("HB_INETRECV", {peer, ref(buf)}).int64(), 0);  // closed by the peer
    EXPECT_EQ(text(call("HB_INETGETHOSTS", {Value("localhost")}).arrayRc()->at(1)), "127.0.0.1");
}

}  // namespace
}  // namespace zx::xbase::io
