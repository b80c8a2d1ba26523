#include "xbase/value.h"

#include <array>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <limits>
#include <stdexcept>
#include <type_traits>
#include <utility>
#include <vector>

#include "xbase/array.h"
#include "xbase/block.h"
#include "xbase/hash.h"
#include "xbase/object.h"

namespace zx::xbase {

static_assert(!std::is_polymorphic_v<Array> && !std::is_polymorphic_v<Hash> && !std::is_polymorphic_v<Block> &&
              !std::is_polymorphic_v<Object> && !std::is_polymorphic_v<Cell>);

namespace {
// Shared bodies that are never freed start with a count no program reaches.
constexpr std::uint32_t kImmortal = 0x80000000u;
}  // namespace

// ---- text bodies -------------------------------------------------------------

struct TextStatics {
    struct alignas(TextBody) Slot {
        unsigned char bytes[sizeof(TextBody) + 2];
    };
    std::array<Slot, 257> slots{};
    TextStatics() {
        for (int i = 0; i < 257; ++i) {
            auto* body = new (slots[i].bytes) TextBody();
            body->refs_ = kImmortal;
            body->size_ = i == 256 ? 0 : 1;
            body->cap_ = body->size_;
            body->data()[0] = i == 256 ? '\0' : static_cast<char>(i);
            body->data()[1] = '\0';
        }
    }
    TextBody* get(int i) { return std::launder(reinterpret_cast<TextBody*>(slots[i].bytes)); }
};

static TextStatics& textStatics() {
    static TextStatics statics;
    return statics;
}

TextBody* TextBody::empty() noexcept { return textStatics().get(256); }
TextBody* TextBody::single(unsigned char c) noexcept { return textStatics().get(c); }

TextBody* TextBody::makeUninitialised(std::size_t size, std::size_t capacity) {
    if (capacity < size) capacity = size;
    if (capacity > kMaxTextLength) throw std::length_error("text too long");
    void* mem = ::operator new(sizeof(TextBody) + capacity + 1);
    auto* body = new (mem) TextBody();
    body->size_ = static_cast<std::uint32_t>(size);
    body->cap_ = static_cast<std::uint32_t>(capacity);
    body->data()[size] = '\0';
    return body;
}

TextBody* TextBody::make(std::string_view bytes) {
    if (bytes.empty()) return empty();
    if (bytes.size() == 1) return single(static_cast<unsigned char>(bytes[0]));
    TextBody* body = makeUninitialised(bytes.size(), bytes.size());
    std::memcpy(body->data(), bytes.data(), bytes.size());
    return body;
}

bool TextBody::tryAppend(std::string_view more) noexcept {
    if (refs_ != 1 || more.size() > cap_ - size_) return false;
    std::memcpy(data() + size_, more.data(), more.size());
    size_ += static_cast<std::uint32_t>(more.size());
    data()[size_] = '\0';
    return true;
}

// ---- cells ---------------------------------------------------------------------

namespace {

// Freed cells of this thread, linked through their first bytes.
struct FreeCells {
    struct Node {
        Node* next;
    };
    Node* head = nullptr;
    std::size_t count = 0;
    static constexpr std::size_t kKept = 4096;
    ~FreeCells() {
        while (head) ::operator delete(std::exchange(head, head->next));
        count = kKept;  // cells freed during the thread's end go to the heap
    }
};
thread_local FreeCells freeCells;

}  // namespace

void* Cell::operator new(std::size_t size) {
    if (size == sizeof(Cell) && freeCells.head) {
        --freeCells.count;
        return std::exchange(freeCells.head, freeCells.head->next);
    }
    return ::operator new(size);
}

void Cell::operator delete(void* p) noexcept {
    if (!p) return;
    if (freeCells.count < FreeCells::kKept) {
        auto* node = static_cast<FreeCells::Node*>(p);
        node->next = freeCells.head;
        freeCells.head = node;
        ++freeCells.count;
        return;
    }
    ::operator delete(p);
}

// ---- the running VM's SET DECIMALS ------------------------------------------

namespace detail {
thread_local int g_currentDecimals = 2;
}

int currentDecimals() noexcept { return detail::g_currentDecimals; }


// ---- Value ---------------------------------------------------------------------

// Two decimals: SET DECIMALS' first value. The setting itself applies where
// xBase applies it (/, %, ^, SQRT, EXP, LOG...), which give numberDec() the
// program's decimals.
Value::Value(double d) noexcept : Value() {
    kind_ = Kind::Number;
    d_ = d;
    width_ = static_cast<std::uint16_t>(defaultNumberWidth(d));
    dec_ = 2;
}

Value::Value(std::string_view text) : Value() {
    kind_ = Kind::Text;
    t_ = TextBody::make(text);
    t_->retain();
}

Value Value::memo(std::string_view bytes) {
    Value v(bytes);
    v.kind_ = Kind::Memo;
    return v;
}

Value Value::fromBody(TextBody* body, Kind kind) noexcept {
    Value v;
    v.kind_ = kind == Kind::Memo ? Kind::Memo : Kind::Text;
    v.t_ = body;
    body->retain();
    return v;
}

Value Value::date(std::int32_t julian) noexcept {
    Value v;
    v.kind_ = Kind::Date;
    v.i_ = 0;
    v.jd_ = julian;
    return v;
}

Value Value::newArray(std::size_t size) { return Value(Array::make(size)); }

#define ZX_VALUE_FROM_RC(T, K)                     \
    Value::Value(Rc<T> r) noexcept : Value() {     \
        if (r) {                                   \
            kind_ = Kind::K;                       \
            p_ = r.get();                          \
            p_->retain();                          \
        }                                          \
    }
ZX_VALUE_FROM_RC(Array, Array)
ZX_VALUE_FROM_RC(Hash, Hash)
ZX_VALUE_FROM_RC(Block, Block)
ZX_VALUE_FROM_RC(Object, Object)
ZX_VALUE_FROM_RC(Cell, Ref)
ZX_VALUE_FROM_RC(Handle, Pointer)
#undef ZX_VALUE_FROM_RC

Rc<Array> Value::arrayRc() const noexcept { return isArray() ? Rc<Array>(&array()) : Rc<Array>(); }
Rc<Hash> Value::hashRc() const noexcept { return isHash() ? Rc<Hash>(&hash()) : Rc<Hash>(); }
Rc<Block> Value::blockRc() const noexcept { return isBlock() ? Rc<Block>(&block()) : Rc<Block>(); }
Rc<Object> Value::objectRc() const noexcept { return isObject() ? Rc<Object>(&object()) : Rc<Object>(); }
Rc<Cell> Value::cellRc() const noexcept { return isRef() ? Rc<Cell>(&cell()) : Rc<Cell>(); }

namespace {

void deleteBody(Kind kind, Counted* p) noexcept {
    switch (kind) {
        case Kind::Text:
        case Kind::Memo: delete static_cast<TextBody*>(p); break;
        case Kind::Array: delete static_cast<Array*>(p); break;
        case Kind::Hash: delete static_cast<Hash*>(p); break;
        case Kind::Block: delete static_cast<Block*>(p); break;
        case Kind::Object: delete static_cast<Object*>(p); break;
        case Kind::Ref: delete static_cast<Cell*>(p); break;
        case Kind::Pointer: delete static_cast<Handle*>(p); break;
        default: break;
    }
}

// Freeing a deeply nested structure (an array inside an array ... a million
// levels down, a long chain of objects) must not recurse that deep: below
// a few levels, bodies wait in a list that the outermost free empties.
thread_local int g_freeDepth = 0;
struct PendingBody {
    Kind kind;
    Counted* body;
};
thread_local std::vector<PendingBody> g_pendingFree;
constexpr int kMaxFreeDepth = 64;

}  // namespace

void Value::destroy() noexcept {
    if (kind_ == Kind::Text || kind_ == Kind::Memo) {
        delete t_;
        return;
    }
    if (g_freeDepth >= kMaxFreeDepth) {
        g_pendingFree.push_back(PendingBody{kind_, p_});
        return;
    }
    ++g_freeDepth;
    deleteBody(kind_, p_);
    if (g_freeDepth == 1) {
        while (!g_pendingFree.empty()) {
            PendingBody next = g_pendingFree.back();
            g_pendingFree.pop_back();
            deleteBody(next.kind, next.body);
        }
    }
    --g_freeDepth;
}

char Value::typeLetter() const noexcept {
    switch (kind_) {
        case Kind::Nil: return 'U';
        case Kind::Logical: return 'L';
        case Kind::Number: return 'N';
        case Kind::Date: return 'D';
        case Kind::Text: return 'C';
        case Kind::Memo: return 'M';
        case Kind::Array: return 'A';
        case Kind::Hash: return 'H';
        case Kind::Block: return 'B';
        case Kind::Object: return 'O';
        case Kind::Ref: return cell().value.typeLetter();
        case Kind::Pointer: return 'P';
    }
    return 'U';
}

std::int64_t Value::doubleInt64() const noexcept {
    if (kind_ != Kind::Number) return 0;
    double t = std::trunc(d_);
    if (!(t == t)) return 0;
    if (t >= 9.2e18) return std::numeric_limits<std::int64_t>::max();
    if (t <= -9.2e18) return std::numeric_limits<std::int64_t>::min();
    return static_cast<std::int64_t>(t);
}


Value Value::withFormat(int width, int decimals) const noexcept {
    if (kind_ != Kind::Number) return *this;
    if ((flags_ & kIntFlag) && decimals <= 0) {  // every digit of a 64-bit integer kept
        Value v = *this;
        v.width_ = static_cast<std::uint16_t>(width < 0 ? 0 : width > 0xFFFF ? 0xFFFF : width);
        v.dec_ = 0;
        return v;
    }
    return number(num(), width, decimals);
}

bool isEmptyValue(const Value& value) noexcept {
    const Value& v = value.deref();
    switch (v.kind()) {
        case Kind::Nil: return true;
        case Kind::Logical: return !v.logical();
        case Kind::Number: return v.num() == 0.0;
        case Kind::Date: return v.julian() == 0;
        case Kind::Text:
        case Kind::Memo:
            for (char c : v.text())
                if (c != ' ' && c != '\t' && c != '\r' && c != '\n') return false;
            return true;
        case Kind::Array: return v.array().empty();
        case Kind::Hash: return v.hash().size() == 0;
        default: return false;
    }
}

}  // namespace zx::xbase
