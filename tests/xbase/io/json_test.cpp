#include "xbase/io/json.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>

#include "platform/codec.h"
#include "support/temp_folder.h"
#include "xbase/io/file_ops.h"

namespace zx::xbase::io {
namespace {

using namespace zx::platform::literals;
using test_support::slurp;
using test_support::WorkFolder;

JsonValue sampleTree() {
    JsonValue cliente = JsonValue::object();
    cliente.set("nombre", JsonValue(std::string("José Muñoz"_w)));
    cliente.set("ciudad", JsonValue(std::string("Córdoba"_w)));
    cliente.set("saldo", JsonValue(1234.5, 2));
    cliente.set("activo", JsonValue(true));
    cliente.set("notas", JsonValue());
    JsonValue lineas = JsonValue::array();
    for (int i = 1; i <= 2; ++i) {
        JsonValue l = JsonValue::object();
        l.set(std::string("artículo"_w), JsonValue(std::string("Café nº "_w) + std::to_string(i)));
        l.set("cantidad", JsonValue(i * 3));
        lineas.push(std::move(l));
    }
    JsonValue doc = JsonValue::object();
    doc.set("cliente", std::move(cliente));
    doc.set(std::string("líneas"_w), std::move(lineas));
    doc.set(std::string("vacío"_w), JsonValue::object());
    doc.set("lista", JsonValue::array());
    return doc;
}

TEST(Json, RoundTripOfNestedObjectsWithAccentedTextsThroughAFile) {
    WorkFolder w;
    const JsonValue doc = sampleTree();
    const std::string text = writeJson(doc, true);
    ASSERT_EQ(writeWholeFile("Pedido.JSON", text, false), 0);

    // The file holds UTF-8.
    const std::string onDisk = slurp(w / "Pedido.JSON");
    EXPECT_NE(onDisk.find("\"José Muñoz\""), std::string::npos);
    EXPECT_NE(onDisk.find("\"líneas\": ["), std::string::npos);
    EXPECT_EQ(onDisk.find("\xE9"), std::string::npos);  // no Windows-1252 é

    const JsonValue back = parseJson(*readWholeFile("PEDIDO.json"));
    EXPECT_EQ(back, doc);
    EXPECT_EQ(back.keys(), doc.keys());  // member order kept
    EXPECT_EQ(back.find("cliente")->find("nombre")->text(), "José Muñoz"_w);
    EXPECT_EQ(back.find("líneas"_w)->items()[1].find("artículo"_w)->text(), "Café nº 2"_w);
    EXPECT_EQ(back.find("cliente")->find("saldo")->decimals(), 1);
}

TEST(Json, IndentedLayout) {
    JsonValue doc = JsonValue::object();
    doc.set("coins", JsonValue::array());
    doc.items()[0].push("BTC");
    doc.items()[0].push("ETH");
    doc.set("n", JsonValue(3));
    doc.set("e", JsonValue::object());
    EXPECT_EQ(writeJson(doc, true),
              "{\n"
              "  \"coins\": [\n"
              "    \"BTC\",\n"
              "    \"ETH\"\n"
              "  ],\n"
              "  \"n\": 3,\n"
              "  \"e\": {}\n"
              "}");
    EXPECT_EQ(writeJson(doc), "{\"coins\":[\"BTC\",\"ETH\"],\"n\":3,\"e\":{}}");
}

TEST(Json, ValuesAndEscapes) {
    struct Case {
        std::string_view json;
        std::string written;  // compact form written back
    } cases[] = {
        {"null", "null"},
        {" true ", "true"},
        {"-0.5", "-0.5"},
        {"1e3", "1000"},
        {"12345678901", "12345678901"},
        {"\"a\\\"b\\\\c\\/d\\n\\t\"", "\"a\\\"b\\\\c/d\\n\\t\""},
        {"\"\\u00e1\\u20AC\"", "\"á€\""},
        {"\"\\ud83d\\ude00\"", "\"?\""},  // outside the code page
        {"[1,[2,[3,{}]]]", "[1,[2,[3,{}]]]"},
        {"{\"a\":1,\"a\":2}", "{\"a\":2}"},
        {"\xEF\xBB\xBF{\"x\":\"y\"}", "{\"x\":\"y\"}"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(std::string(c.json));
        EXPECT_EQ(writeJson(parseJson(c.json)), c.written);
    }
    EXPECT_EQ(parseJson("\"\\u00e1\"").text(), "á"_w);
    EXPECT_EQ(parseJson("\"\\u20ac\"").text(), "€"_w);
    // Windows-1252 bytes where UTF-8 was expected are taken as they are.
    EXPECT_EQ(parseJson("\"Espa\xF1" "a\"").text(), "España"_w);
    EXPECT_EQ(writeJson(JsonValue(std::string("\x01"))), "\"\\u0001\"");
}

TEST(Json, BadTextGivesPositionedSpanishErrors) {
    struct Case {
        std::string_view json;
        std::size_t offset;
    } cases[] = {
        {"", 0},           {"{", 1},          {"{\"a\" 1}", 5},  {"[1,]", 3},
        {"[1 2]", 3},      {"\"abc", 4},      {"tru", 0},        {"01", 1},
        {"1.", 2},         {"\"\\x\"", 2},    {"\"a\nb\"", 2},   {"{\"a\":1} x", 8},
        {"{1:2}", 1},      {"-", 1},          {"1e999", 0},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(std::string(c.json));
        try {
            parseJson(c.json);
            FAIL() << "parsed";
        } catch (const JsonError& e) {
            EXPECT_EQ(e.offset, c.offset);
            EXPECT_EQ(std::string(e.what()).rfind("JSON no válido en la posición "_w, 0), 0u) << e.what();
        }
    }
}

TEST(Json, DeepNestingIsRefusedWithoutCrashing) {
    const std::string deep = std::string(100000, '[') + std::string(100000, ']');
    EXPECT_THROW(parseJson(deep), JsonError);
    const std::string ok = std::string(500, '[') + std::string(500, ']');
    EXPECT_NO_THROW(parseJson(ok));
}

TEST(Json, PrefixParsingTellsWhatWasTaken) {
    std::size_t used = 0;
    const JsonValue v = parseJsonPrefix("{\"a\":[1,2]} resto", used);
    EXPECT_EQ(used, 11u);
    EXPECT_EQ(v.find("a")->size(), 2u);
}

TEST(Json, NonFiniteNumbersAreWrittenAsNull) {
    JsonValue a = JsonValue::array();
    a.push(JsonValue(std::numeric_limits<double>::infinity()));
    a.push(JsonValue(std::nan("")));
    EXPECT_EQ(writeJson(a), "[null,null]");
}

}  // namespace
}  // namespace zx::xbase::io
