/*
 * Turns grid navigation into evaluations of the grid object's code blocks, and restores the
 * current row after a temporary walk. Each source call goes through run, which looks its block up
 * afresh. RowKeeper brackets a walk: bookmark, beginLook, counted skips, return, endLook.
 */
#include "kit/grid_source.h"

#include "kit/kit_slots.h"
#include "kit/window.h"
#include "xbase/block.h"
#include "xbase/vm.h"

namespace zx::kit {

using xbase::Value;
namespace brw = slot::brw;

RowKeeper::RowKeeper(GridSource& source) : source_(source), mark_(source.bookmark()) { source_.beginLook(); }

RowKeeper::~RowKeeper() {
    // An exception leaving a destructor would end the program; caught here, it still lets endLook
    // run.
    try {
        if (!mark_.isNil()) source_.goTo(mark_);
        else if (moved_ != 0) source_.skip(-moved_);
    } catch (...) {
        // Putting the row back failed inside the program's own blocks; the
        // error was the block's and the grid goes on.
    }
    source_.endLook();
}

std::int64_t RowKeeper::skip(std::int64_t n) {
    const std::int64_t moved = source_.skip(n);
    // Counts actual moves, not requests: skip(5) moving 3, then skip(-1) moving -1, leaves 2,
    // undone by skip(-2).
    moved_ += moved;
    return moved;
}

Value BlockGridSource::run(int slot, std::initializer_list<Value> args) {
    const Value block = grid_.member(slot);
    // The NIL given here becomes 0 in the numeric calls and makes RowKeeper return by count.
    if (!block.isBlock()) return Value();
    return grid_.vm().eval(block, args);
}

void BlockGridSource::goTop() { run(brw::bGoTop, {}); }
void BlockGridSource::goBottom() { run(brw::bGoBottom, {}); }

std::int64_t BlockGridSource::skip(std::int64_t n) {
    if (n == 0) return 0;
    const Value r = run(brw::bSkip, {Value::integer(n)});
    return r.isNumber() ? r.int64() : 0;
}

bool BlockGridSource::bof() { return run(brw::bBof, {}).logical(); }
bool BlockGridSource::eof() { return run(brw::bEof, {}).logical(); }

std::int64_t BlockGridSource::keyNo() {
    const Value r = run(brw::bKeyNo, {});
    return r.isNumber() ? r.int64() : 0;
}

std::int64_t BlockGridSource::keyCount() {
    const Value r = run(brw::bKeyCount, {});
    return r.isNumber() ? r.int64() : 0;
}

Value BlockGridSource::bookmark() { return run(brw::bBookMark, {}); }

// The same block reads the position without an argument and sets it with one.
void BlockGridSource::goTo(const Value& mark) { run(brw::bBookMark, {mark}); }

bool BlockGridSource::canSeek() { return grid_.member(brw::bSeek).isBlock(); }

bool BlockGridSource::seek(std::string_view text) {
    const Value r = run(brw::bSeek, {Value(text)});
    // Only a logical false means failure; even NIL from a missing block counts as found, so ask
    // canSeek first.
    return !(r.isLogical() && !r.logical());
}

}  // namespace zx::kit
