// The one value type of the xBase runtime.
//
// A Value is 16 bytes: a kind tag, number width/decimals, and a payload
// (logical, int64 or double, Julian day, or a pointer to a shared body).
// Texts, arrays, hashes, blocks, objects, by-reference cells and handles are
// shared bodies with an intrusive reference count. The counts are plain
// integers, not atomics: the runtime is single-threaded, and values must not
// be shared between threads. Copying a Value is a tag copy plus one increment.
//
// Text is Windows-1252 bytes, one byte per character.
#pragma once

#include <bit>
#include <cstddef>
#include <cstdint>
#include <new>
#include <string>
#include <string_view>
#include <utility>

namespace zx::xbase {

class Array;
class Hash;
class Block;
class Object;
class Cell;
class Handle;
class TextBody;

enum class Kind : std::uint8_t {
    Nil,
    Logical,
    Number,
    Date,
    // Kinds from here on hold a pointer to a shared body.
    Text,
    Memo,     // text flagged as memo (VALTYPE "M")
    Array,
    Hash,
    Block,
    Object,
    Ref,      // by-reference argument: a shared cell
    Pointer,  // a C++ resource (VALTYPE "P")
};

// Base of every shared body. Non-atomic count: single-threaded runtime.
class Counted {
public:
    Counted() noexcept = default;
    Counted(const Counted&) noexcept {}
    Counted& operator=(const Counted&) noexcept { return *this; }
    void retain() const noexcept { ++refs_; }
    std::uint32_t refCount() const noexcept { return refs_; }

protected:
    ~Counted() = default;
    mutable std::uint32_t refs_ = 0;
    template <class T> friend class Rc;
    friend class Value;
};

// Intrusive owning pointer to a shared body (Array, Hash, Block, Object,
// Cell, Handle).
template <class T>
class Rc {
public:
    Rc() noexcept = default;
    Rc(std::nullptr_t) noexcept {}
    explicit Rc(T* p) noexcept : p_(p) { if (p_) p_->retain(); }
    Rc(const Rc& o) noexcept : p_(o.p_) { if (p_) p_->retain(); }
    Rc(Rc&& o) noexcept : p_(std::exchange(o.p_, nullptr)) {}
    template <class U>
    Rc(const Rc<U>& o) noexcept : p_(o.get()) { if (p_) p_->retain(); }
    ~Rc() { reset(); }
    Rc& operator=(const Rc& o) noexcept { Rc(o).swap(*this); return *this; }
    Rc& operator=(Rc&& o) noexcept { Rc(std::move(o)).swap(*this); return *this; }
    void reset() noexcept {
        if (p_ && --p_->refs_ == 0) delete p_;
        p_ = nullptr;
    }
    void swap(Rc& o) noexcept { std::swap(p_, o.p_); }
    T* get() const noexcept { return p_; }
    T* operator->() const noexcept { return p_; }
    T& operator*() const noexcept { return *p_; }
    explicit operator bool() const noexcept { return p_ != nullptr; }
    friend bool operator==(const Rc& a, const Rc& b) noexcept { return a.p_ == b.p_; }

private:
    T* p_ = nullptr;
};

template <class T, class... A>
Rc<T> makeRc(A&&... args) { return Rc<T>(new T(std::forward<A>(args)...)); }

// Body of a text value: size, capacity and the bytes (NUL-terminated).
// Empty text and every one-byte text are shared static bodies.
// The longest text a value holds.
inline constexpr std::size_t kMaxTextLength = 0x7FFFFFF0u;

class TextBody : public Counted {
public:
    static TextBody* make(std::string_view bytes);
    static TextBody* makeUninitialised(std::size_t size, std::size_t capacity);
    static TextBody* empty() noexcept;
    static TextBody* single(unsigned char c) noexcept;
    static void operator delete(void* p) noexcept { ::operator delete(p); }

    std::size_t size() const noexcept { return size_; }
    std::size_t capacity() const noexcept { return cap_; }
    char* data() noexcept { return reinterpret_cast<char*>(this + 1); }
    const char* data() const noexcept { return reinterpret_cast<const char*>(this + 1); }
    std::string_view view() const noexcept { return {data(), size_}; }
    // Grows in place when the body is unshared and has room (used by the
    // evaluator for `s += t`); false otherwise.
    bool tryAppend(std::string_view more) noexcept;

private:
    TextBody() = default;
    friend struct TextStatics;
    std::uint32_t size_ = 0;
    std::uint32_t cap_ = 0;
};

class Value {
public:
    // ---- construction -------------------------------------------------
    Value() noexcept : kind_(Kind::Nil), flags_(0), width_(0), dec_(0), spare_(0), i_(0) {}
    Value(bool b) noexcept : Value(Words{}, head(Kind::Logical), b ? 1u : 0u) {}
    Value(int i) noexcept : Value(static_cast<long long>(i)) {}
    Value(char c) = delete;  // ambiguous: a number or a one-byte text? Say which.
    Value(long i) noexcept : Value(static_cast<long long>(i)) {}
    Value(long long i) noexcept
        : Value(Words{}, head(Kind::Number, kIntFlag, (i > 9999999999LL || i < -999999999LL) ? 20 : 10),
                static_cast<std::uint64_t>(i)) {}
    Value(unsigned int i) noexcept : Value(static_cast<long long>(i)) {}
    Value(unsigned long i) noexcept : Value(static_cast<long long>(i > 0x7FFFFFFFFFFFFFFFul ? 0x7FFFFFFFFFFFFFFFul : i)) {}
    Value(unsigned long long i) noexcept : Value(static_cast<long long>(i > 0x7FFFFFFFFFFFFFFFull ? 0x7FFFFFFFFFFFFFFFull : i)) {}
    // A C++ double: 2 decimals whatever SET DECIMALS says (where xBase applies
    // the setting, numberDec() gets the program's); number() for others.
    Value(double d) noexcept;
    Value(std::string_view text);
    Value(const char* text) : Value(std::string_view(text)) {}
    Value(const std::string& text) : Value(std::string_view(text)) {}
    Value(Rc<Array> a) noexcept;
    Value(Rc<Hash> h) noexcept;
    Value(Rc<Block> b) noexcept;
    Value(Rc<Object> o) noexcept;
    Value(Rc<Cell> c) noexcept;  // a by-reference value
    Value(Rc<Handle> h) noexcept;

    static Value nil() noexcept { return Value(); }
    static Value logical(bool b) noexcept { return Value(b); }
    static Value integer(std::int64_t i) noexcept { return Value(static_cast<long long>(i)); }
    // Explicit width (integer part, as STR() counts it: the total text of
    // STR() is width + 1 + decimals when decimals > 0) and decimals.
    static inline Value number(double d, int width, int decimals) noexcept;
    // Width by magnitude (10, or 20 for large numbers), given decimals.
    static inline Value numberDec(double d, int decimals) noexcept;
    static Value date(std::int32_t julian) noexcept;  // 0 = empty date
    static Value emptyDate() noexcept { return date(0); }
    static Value text(std::string_view bytes) { return Value(bytes); }
    static Value memo(std::string_view bytes);
    static Value fromBody(TextBody* body, Kind kind = Kind::Text) noexcept;  // takes a reference
    static Value newArray(std::size_t size = 0);  // a new array of NILs

    // ---- copy / move --------------------------------------------------
    Value(const Value& o) noexcept {
        copyBits(o);
        if (isHeap()) p_->retain();
    }
    Value(Value&& o) noexcept {
        copyBits(o);
        o.kind_ = Kind::Nil;
    }
    Value& operator=(const Value& o) noexcept {
        if (o.isHeap()) o.p_->retain();
        release();
        copyBits(o);
        return *this;
    }
    Value& operator=(Value&& o) noexcept {
        if (this != &o) {
            release();
            copyBits(o);
            o.kind_ = Kind::Nil;
        }
        return *this;
    }
    ~Value() { release(); }
    void clear() noexcept { release(); kind_ = Kind::Nil; i_ = 0; }

    // ---- kind tests ---------------------------------------------------
    Kind kind() const noexcept { return kind_; }
    bool isNil() const noexcept { return kind_ == Kind::Nil; }
    bool isLogical() const noexcept { return kind_ == Kind::Logical; }
    bool isNumber() const noexcept { return kind_ == Kind::Number; }
    bool isDate() const noexcept { return kind_ == Kind::Date; }
    bool isText() const noexcept { return kind_ == Kind::Text || kind_ == Kind::Memo; }  // C or M
    bool isMemo() const noexcept { return kind_ == Kind::Memo; }
    bool isArray() const noexcept { return kind_ == Kind::Array; }
    bool isHash() const noexcept { return kind_ == Kind::Hash; }
    bool isBlock() const noexcept { return kind_ == Kind::Block; }
    bool isObject() const noexcept { return kind_ == Kind::Object; }
    bool isRef() const noexcept { return kind_ == Kind::Ref; }
    bool isPointer() const noexcept { return kind_ == Kind::Pointer; }
    bool isHeap() const noexcept { return kind_ >= Kind::Text; }
    // Number held as an integer (the fast path): no decimals.
    // (The kind and the flags read as one half-word: kIntFlag is the only flag.)
    bool isIntegral() const noexcept {
        std::uint16_t kindAndFlags;
        __builtin_memcpy(&kindAndFlags, static_cast<const void*>(this), sizeof kindAndFlags);
        return kindAndFlags == (static_cast<std::uint16_t>(Kind::Number) | kIntFlag << 8);
    }

    // The xBase type letter: "U" "L" "N" "D" "C" "M" "A" "H" "B" "O" "P"
    // (a by-reference value answers for its target).
    char typeLetter() const noexcept;

    // ---- access (undefined results when the kind differs) --------------
    bool logical() const noexcept { return kind_ == Kind::Logical && b_; }
    double num() const noexcept { return kind_ != Kind::Number ? 0.0 : (flags_ & kIntFlag) ? static_cast<double>(i_) : d_; }
    std::int64_t int64() const noexcept {  // truncated toward zero
        return isIntegral() ? i_ : doubleInt64();
    }
    int width() const noexcept { return width_; }
    int decimals() const noexcept { return dec_; }
    std::int32_t julian() const noexcept { return kind_ == Kind::Date ? jd_ : 0; }
    std::string_view text() const noexcept { return isText() ? t_->view() : std::string_view(); }  // empty unless C or M
    TextBody* textBody() const noexcept { return isText() ? t_ : nullptr; }
    // Array, Hash, Block, Object and Cell derive from Counted alone and are
    // not polymorphic, so their Counted base sits at offset 0 (checked in
    // value.cpp); Handle is polymorphic and is cast below its definition.
    Array& array() const noexcept { return *reinterpret_cast<Array*>(p_); }
    Hash& hash() const noexcept { return *reinterpret_cast<Hash*>(p_); }
    Block& block() const noexcept { return *reinterpret_cast<Block*>(p_); }
    Object& object() const noexcept { return *reinterpret_cast<Object*>(p_); }
    Cell& cell() const noexcept { return *reinterpret_cast<Cell*>(p_); }
    Handle& handle() const noexcept;  // defined after Handle (its Counted base is not at offset 0)
    Rc<Array> arrayRc() const noexcept;
    Rc<Hash> hashRc() const noexcept;
    Rc<Block> blockRc() const noexcept;
    Rc<Object> objectRc() const noexcept;
    Rc<Cell> cellRc() const noexcept;
    const void* identity() const noexcept { return isHeap() ? static_cast<const void*>(p_) : nullptr; }
    // Whether both hold the very same bits: the same plain value, or the
    // same counted body.
    // Read as two words (checked several times on every script call).
    bool sameBits(const Value& o) const noexcept {
        static_assert(sizeof(Value) == 2 * sizeof(std::uint64_t));
        std::uint64_t x[2], y[2];
        __builtin_memcpy(x, static_cast<const void*>(this), sizeof x);
        __builtin_memcpy(y, static_cast<const void*>(&o), sizeof y);
        return ((x[0] ^ y[0]) | (x[1] ^ y[1])) == 0;
    }

    // The target of a by-reference value, else the value itself.
    const Value& deref() const noexcept;
    Value& derefMut() noexcept;

    // Same number with other width/decimals.
    Value withFormat(int width, int decimals) const noexcept;

private:
    static constexpr std::uint8_t kIntFlag = 1;
    // A value written as its two words: the header (kind, flags, width,
    // decimals, spare) and the payload. Hot constructors build a value
    // with two stores this way instead of clearing every field first.
    struct Words {};
    static constexpr std::uint64_t head(Kind k, std::uint8_t flags = 0, std::uint16_t width = 0,
                                        std::uint16_t decimals = 0) noexcept {
        static_assert(std::endian::native == std::endian::little, "the header word is laid out little-endian");
        return static_cast<std::uint64_t>(k) | static_cast<std::uint64_t>(flags) << 8 |
               static_cast<std::uint64_t>(width) << 16 | static_cast<std::uint64_t>(decimals) << 32;
    }
    Value(Words, std::uint64_t header, std::uint64_t payload) noexcept {
        const std::uint64_t w[2] = {header, payload};
        __builtin_memcpy(static_cast<void*>(this), w, sizeof w);
    }
    // The 16 bytes as two words, not member by member.
    void copyBits(const Value& o) noexcept {
        __builtin_memcpy(static_cast<void*>(this), static_cast<const void*>(&o), sizeof(Value));
    }
    void release() noexcept {
        if (isHeap() && --p_->refs_ == 0) destroy();
    }
    void destroy() noexcept;
    std::int64_t doubleInt64() const noexcept;

    Kind kind_;
    std::uint8_t flags_;
    std::uint16_t width_;
    std::uint16_t dec_;
    std::uint16_t spare_;
    union {
        bool b_;
        std::int64_t i_;
        double d_;
        std::int32_t jd_;
        Counted* p_;
        TextBody* t_;
    };
};

static_assert(sizeof(Value) == 16, "Value must stay 16 bytes");

// A shared cell holding one value: memory variables live in cells, and a
// by-reference argument (@x) is a Value of kind Ref pointing at the cell.
class Cell : public Counted {
public:
    Cell() = default;
    explicit Cell(Value v) : value(std::move(v)) {}
    Value value;
    // Every call makes cells for its PRIVATE variables: freed cells are
    // kept for reuse (per thread) instead of going back to the heap.
    static void* operator new(std::size_t size);
    static void operator delete(void* p) noexcept;
};

// A C++ resource carried by a value (VALTYPE "P"). Derive from it.
class Handle : public Counted {
public:
    virtual ~Handle() = default;
    virtual std::string_view typeName() const noexcept { return "POINTER"; }
};

inline Handle& Value::handle() const noexcept { return *static_cast<Handle*>(p_); }

inline const Value& Value::deref() const noexcept {
    return kind_ == Kind::Ref ? reinterpret_cast<Cell*>(p_)->value : *this;
}
inline Value& Value::derefMut() noexcept { return kind_ == Kind::Ref ? reinterpret_cast<Cell*>(p_)->value : *this; }

// Default number width by magnitude: 10, or 20 for large numbers.
inline int defaultNumberWidth(double d) noexcept { return (d >= 10000000000.0 || d <= -1000000000.0) ? 20 : 10; }

// Arithmetic makes numbers on every step: built here, without a call.
inline Value Value::number(double d, int width, int decimals) noexcept {
    if (decimals < 0) decimals = 0;
    if (width < 0) width = 0;
    const auto w = static_cast<std::uint16_t>(width > 0xFFFF ? 0xFFFF : width);
    const auto dec = static_cast<std::uint16_t>(decimals > 0xFFFF ? 0xFFFF : decimals);
    // A whole finite number below 9e18 is held as an integer (NaN and the
    // infinities fail the range test).
    if (decimals == 0 && d > -9.0e18 && d < 9.0e18 && d == static_cast<double>(static_cast<std::int64_t>(d)))
        return Value(Words{}, head(Kind::Number, kIntFlag, w, dec), static_cast<std::uint64_t>(static_cast<std::int64_t>(d)));
    return Value(Words{}, head(Kind::Number, 0, w, dec), std::bit_cast<std::uint64_t>(d));
}

inline Value Value::numberDec(double d, int decimals) noexcept { return number(d, defaultNumberWidth(d), decimals); }

// SET DECIMALS of the running VM, for a column description that takes it.
int currentDecimals() noexcept;

// EMPTY(value): NIL, .F., 0, an empty date, a text of blanks, tabs, CR and
// LF only, an empty array or hash.
bool isEmptyValue(const Value& v) noexcept;

}  // namespace zx::xbase
