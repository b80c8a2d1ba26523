// Numbers as binary texts (little-endian, as DBF headers and binary files
// keep them): I2BIN/BIN2I (16-bit signed), W2BIN/BIN2W (16-bit unsigned),
// L2BIN/BIN2L (32-bit signed), U2BIN/BIN2U (32-bit unsigned), F2BIN/BIN2F
// (4-byte float), D2BIN/BIN2D (8-byte double).
//
// Integers are truncated and wrap to their size. A text shorter than the
// size reads the missing bytes as zero; extra bytes are ignored.
#include <cstdint>
#include <cstring>
#include <string_view>

#include "xbase/args.h"
#include "xbase/registry.h"
#include "xbase/value.h"
#include "xbase/vm.h"

namespace zx::xbase {

namespace {

constexpr int kBinaryArg = 3004;

template <std::size_t N>
void retBytes(Args& a, std::uint64_t bits) {
    char out[N];
    for (std::size_t i = 0; i < N; ++i) out[i] = static_cast<char>((bits >> (8 * i)) & 0xFF);
    a.ret(Value(std::string_view(out, N)));
}

template <std::size_t N>
std::uint64_t readBytes(std::string_view s) {
    std::uint64_t bits = 0;
    for (std::size_t i = 0; i < N && i < s.size(); ++i)
        bits |= static_cast<std::uint64_t>(static_cast<unsigned char>(s[i])) << (8 * i);
    return bits;
}

template <std::size_t N>
void intToBin(Args& a) {
    if (!a.isNumber(1)) return a.argError(kBinaryArg);
    retBytes<N>(a, static_cast<std::uint64_t>(a.integer(1)));
}

void fnI2bin(Args& a) { intToBin<2>(a); }
void fnL2bin(Args& a) { intToBin<4>(a); }

void fnBin2i(Args& a) {
    if (!a.isText(1)) return a.argError(kBinaryArg);
    a.ret(Value::integer(static_cast<std::int16_t>(readBytes<2>(a.text(1)))));
}
void fnBin2w(Args& a) {
    if (!a.isText(1)) return a.argError(kBinaryArg);
    a.ret(Value::integer(static_cast<std::uint16_t>(readBytes<2>(a.text(1)))));
}
void fnBin2l(Args& a) {
    if (!a.isText(1)) return a.argError(kBinaryArg);
    a.ret(Value::integer(static_cast<std::int32_t>(readBytes<4>(a.text(1)))));
}
void fnBin2u(Args& a) {
    if (!a.isText(1)) return a.argError(kBinaryArg);
    a.ret(Value::integer(static_cast<std::uint32_t>(readBytes<4>(a.text(1)))));
}

void fnD2bin(Args& a) {
    if (!a.isNumber(1)) return a.argError(kBinaryArg);
    double d = a.num(1);
    std::uint64_t bits;
    std::memcpy(&bits, &d, sizeof bits);
    retBytes<8>(a, bits);
}

void fnF2bin(Args& a) {
    if (!a.isNumber(1)) return a.argError(kBinaryArg);
    float f = static_cast<float>(a.num(1));
    std::uint32_t bits;
    std::memcpy(&bits, &f, sizeof bits);
    retBytes<4>(a, bits);
}

void fnBin2d(Args& a) {
    if (!a.isText(1)) return a.argError(kBinaryArg);
    std::uint64_t bits = readBytes<8>(a.text(1));
    double d;
    std::memcpy(&d, &bits, sizeof d);
    a.ret(Value::numberDec(d, a.vm().settings().decimals));
}

void fnBin2f(Args& a) {
    if (!a.isText(1)) return a.argError(kBinaryArg);
    auto bits = static_cast<std::uint32_t>(readBytes<4>(a.text(1)));
    float f;
    std::memcpy(&f, &bits, sizeof f);
    a.ret(Value::numberDec(static_cast<double>(f), a.vm().settings().decimals));
}

}  // namespace

void registerLibBinary(Registry& reg) {
    reg.add("I2BIN", &fnI2bin);
    reg.add("W2BIN", &fnI2bin);
    reg.add("L2BIN", &fnL2bin);
    reg.add("U2BIN", &fnL2bin);
    reg.add("BIN2I", &fnBin2i);
    reg.add("BIN2W", &fnBin2w);
    reg.add("BIN2L", &fnBin2l);
    reg.add("BIN2U", &fnBin2u);
    reg.add("D2BIN", &fnD2bin);
    reg.add("BIN2D", &fnBin2d);
    reg.add("F2BIN", &fnF2bin);
    reg.add("BIN2F", &fnBin2f);
}

}  // namespace zx::xbase
