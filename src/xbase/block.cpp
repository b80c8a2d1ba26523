#include "xbase/block.h"

#include "xbase/nodes.h"

namespace zx::xbase {

Block::Block(std::shared_ptr<const BlockCode> code, std::vector<Rc<Cell>> captures)
    : code_(std::move(code)), captures_(std::move(captures)) {}

Block::Block(NativeBody body, std::string source)
    : native_(std::make_unique<NativeBody>(std::move(body))), nativeSource_(std::move(source)) {}

Block::~Block() = default;

Rc<Block> Block::native(NativeBody body, std::string source) {
    return makeRc<Block>(std::move(body), std::move(source));
}

int Block::paramCount() const noexcept { return code_ ? code_->paramCount : 0; }

std::string_view Block::source() const noexcept { return code_ ? std::string_view(code_->source) : std::string_view(nativeSource_); }

}  // namespace zx::xbase
