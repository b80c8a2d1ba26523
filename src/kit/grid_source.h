// Where the data grid's rows come from. The grid never holds the rows: it
// moves the source's current row, reads the cells of the visible page
// through its columns and puts the row back.
//
// GridSource is the whole of what the grid asks of its data. The grid's
// own source reads the navigation blocks of the TXBrowse object (bGoTop,
// bGoBottom, bSkip, bBof, bEof, bKeyNo, bKeyCount, bBookMark, bSeek), which
// SetArray and SetRDD fill for arrays and DBF work areas and owners may set
// for any other data. A source that reaches its engine directly (a table
// cursor) implements the same interface and is given to the grid with
// GridControl::setSource.
#pragma once

#include <cstdint>
#include <string_view>

#include "xbase/value.h"

namespace zx::kit {

class Window;

class GridSource {
public:
    virtual ~GridSource() = default;

    virtual void goTop() = 0;
    virtual void goBottom() = 0;
    // Moves n rows (negative: up); answers how many it moved, never past
    // the first or the last row.
    virtual std::int64_t skip(std::int64_t n) = 0;
    virtual bool bof() = 0;
    virtual bool eof() = 0;
    // The current row's number (from 1) and the row count; 0 when unknown.
    virtual std::int64_t keyNo() = 0;
    virtual std::int64_t keyCount() = 0;
    // The current row as a value to come back to; NIL when the source
    // has no bookmarks (the grid then comes back by skipping).
    virtual xbase::Value bookmark() = 0;
    virtual void goTo(const xbase::Value& mark) = 0;
    // Whether the source can seek, and the seek itself (true: found, the
    // current row moved there).
    virtual bool canSeek() = 0;
    virtual bool seek(std::string_view text) = 0;
    // A look at other rows begins and ends (RowKeeper). A source whose
    // current row is shared with its owner (a table cursor) walks a row of
    // its own meanwhile, so that painting never moves the owner's row;
    // the others move and come back as RowKeeper puts them.
    virtual void beginLook() {}
    virtual void endLook() {}
};

// The current row kept around a look at other rows (painting, a count):
// put back when the keeper goes, by bookmark or by skipping back; the
// source knows the look from its start to its end.
class RowKeeper {
public:
    explicit RowKeeper(GridSource& source);
    ~RowKeeper();
    RowKeeper(const RowKeeper&) = delete;
    RowKeeper& operator=(const RowKeeper&) = delete;
    // Moves the source and keeps count of the rows moved (sources without
    // bookmarks come back by the same count).
    std::int64_t skip(std::int64_t n);

private:
    GridSource& source_;
    xbase::Value mark_;
    std::int64_t moved_ = 0;
};

// The source reading the navigation blocks of a TXBrowse object. Blocks
// that are missing answer as an empty source does.
class BlockGridSource final : public GridSource {
public:
    explicit BlockGridSource(Window& grid) : grid_(grid) {}

    void goTop() override;
    void goBottom() override;
    std::int64_t skip(std::int64_t n) override;
    bool bof() override;
    bool eof() override;
    std::int64_t keyNo() override;
    std::int64_t keyCount() override;
    xbase::Value bookmark() override;
    void goTo(const xbase::Value& mark) override;
    bool canSeek() override;
    bool seek(std::string_view text) override;

private:
    xbase::Value run(int slot, std::initializer_list<xbase::Value> args);
    Window& grid_;
};

}  // namespace zx::kit
