// Code blocks: compiled once (by the macro compiler) or wrapping a C++
// callable. Block parameters are slots of the block's own frame, not memory
// variables; parameters used by an inner block are shared cells.
#pragma once

#include <functional>
#include <memory>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "xbase/value.h"

namespace zx::xbase {

class Vm;
class BlockCode;  // the compiled body (macro compiler)

class Block : public Counted {
public:
    using NativeBody = std::function<Value(Vm&, std::span<const Value>)>;

    Block(std::shared_ptr<const BlockCode> code, std::vector<Rc<Cell>> captures);
    explicit Block(NativeBody body, std::string source = "{||...}");
    ~Block();

    // A block that runs C++ code (e.g. a callback handed to scripts).
    static Rc<Block> native(NativeBody body, std::string source = "{||...}");

    int paramCount() const noexcept;
    // The text the block was compiled from ("{|x| x + 1}").
    std::string_view source() const noexcept;

    const BlockCode* code() const noexcept { return code_.get(); }
    const std::vector<Rc<Cell>>& captures() const noexcept { return captures_; }
    const NativeBody* nativeBody() const noexcept { return native_ ? native_.get() : nullptr; }

private:
    std::shared_ptr<const BlockCode> code_;
    std::vector<Rc<Cell>> captures_;
    std::unique_ptr<NativeBody> native_;
    std::string nativeSource_;
};

}  // namespace zx::xbase
