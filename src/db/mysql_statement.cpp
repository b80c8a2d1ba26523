#include "db/mysql_statement.h"

#include <algorithm>

#include "db/mysql_column_types.h"
#include "db/mysql_connection.h"

namespace zx::db {

using xbase::Value;

namespace {
std::int64_t g_nextResultId = 0;  // main thread only
}

void MysqlStatement::reset() noexcept {
    if (streamed_ && streamConnection_ != nullptr && streamConnection_->streamOwner() == this)
        streamConnection_->setStreamOwner(nullptr);
    streamConnection_ = nullptr;
    result_.reset();
    streamed_ = false;
    row_ = nullptr;
    lengths_ = nullptr;
    rowNo_ = 0;
    rowCount_ = 0;
    fieldCount_ = 0;
    bof_ = false;
    eof_ = false;
    fields_ = nullptr;
    conversions_.clear();
}

void MysqlStatement::dropStream() noexcept {
    if (streamed_) reset();
}

void MysqlStatement::takeResult(MYSQL_RES* res, bool streamed) {
    result_.reset(res);
    streamed_ = streamed;
    resultId_ = ++g_nextResultId;
    row_ = nullptr;
    lengths_ = nullptr;
    fieldCount_ = mysql_num_fields(res);
    fields_ = mysql_fetch_fields(res);
    conversions_.clear();
    conversions_.reserve(fieldCount_);
    for (std::uint32_t i = 0; i < fieldCount_; ++i) {
        const MYSQL_FIELD& f = fields_[i];
        conversions_.push_back(conversionFor(typeLetter(f.type), static_cast<std::int64_t>(f.length), f.decimals));
    }
}

bool MysqlStatement::execute(MysqlConnection& c, std::string_view sql) {
    if (!c.query(sql)) return false;
    if (c.fieldCount() > 0) {
        // A statement that answers rows: they are read and dropped, so the
        // connection stays usable.
        if (MYSQL_RES* res = c.storeResult()) mysql_free_result(res);
        else if (c.errorNumber() != 0) return false;
    }
    rowCount_ = static_cast<std::uint32_t>(c.affectedRows());
    return true;
}

bool MysqlStatement::open(MysqlConnection& c, std::string_view sql) {
    reset();
    if (!c.query(sql)) return false;
    if (c.fieldCount() == 0) return false;
    MYSQL_RES* res = c.storeResult();
    if (res == nullptr) return false;
    takeResult(res, false);
    rowCount_ = static_cast<std::uint32_t>(mysql_num_rows(res));
    rowNo_ = 0;
    return true;
}

bool MysqlStatement::stream(MysqlConnection& c, std::string_view sql) {
    reset();
    if (!c.query(sql)) return false;
    if (c.fieldCount() == 0) {
        rowCount_ = 0;
        rowNo_ = 0;
        bof_ = eof_ = true;
        return true;
    }
    MYSQL_RES* res = c.useResult();
    if (res == nullptr) return false;
    takeResult(res, true);
    streamConnection_ = &c;
    c.setStreamOwner(this);
    rowCount_ = 1;
    rowNo_ = 1;
    return true;
}

bool MysqlStatement::fetchRaw() noexcept {
    if (!result_) return false;
    row_ = mysql_fetch_row(result_.get());
    lengths_ = row_ ? mysql_fetch_lengths(result_.get()) : nullptr;
    return row_ != nullptr;
}

void MysqlStatement::seekRow(std::int64_t rowNumber) noexcept {
    if (!result_ || streamed_) return;
    mysql_data_seek(result_.get(), static_cast<my_ulonglong>(rowNumber >= 1 ? rowNumber - 1 : 0));
}

bool MysqlStatement::fetch() {
    if (fetchRaw()) {
        ++rowNo_;
        return true;
    }
    eof_ = true;
    return false;
}

bool MysqlStatement::read() { return fetchRaw(); }

void MysqlStatement::goTo(std::int64_t n) {
    if (rowCount_ == 0) {
        bof_ = eof_ = true;
        return;
    }
    bof_ = eof_ = false;
    if (n > static_cast<std::int64_t>(rowCount_)) {
        rowNo_ = static_cast<std::int32_t>(rowCount_);
        eof_ = true;
    } else if (n >= 1) {
        rowNo_ = static_cast<std::int32_t>(n);
    } else {
        rowNo_ = 1;
        bof_ = true;
    }
    seekRow(rowNo_);
}

void MysqlStatement::goTop() {
    if (rowCount_ == 0) {
        rowNo_ = 1;
        bof_ = eof_ = true;
        seekRow(1);
        return;
    }
    bof_ = eof_ = false;
    rowNo_ = 1;
    seekRow(rowNo_);
}

void MysqlStatement::goBottom() {
    if (rowCount_ == 0) {
        goTop();
        return;
    }
    bof_ = eof_ = false;
    rowNo_ = static_cast<std::int32_t>(rowCount_);
    seekRow(rowNo_);
}

void MysqlStatement::skip(std::int64_t n) {
    bof_ = eof_ = false;
    const std::int64_t target = rowNo_ + n;
    if (target > static_cast<std::int64_t>(rowCount_)) {
        rowNo_ = static_cast<std::int32_t>(rowCount_);
        eof_ = true;
    } else if (target < 1) {
        rowNo_ = 1;
        bof_ = true;
    } else {
        rowNo_ = static_cast<std::int32_t>(target);
    }
    seekRow(rowNo_);
}

std::int64_t MysqlStatement::skipper(std::int64_t n) {
    if (n == 0) n = 1;
    if (rowCount_ == 0) return 0;
    const std::int64_t count = rowCount_;
    std::int64_t target;
    if (n > 0) {
        target = rowNo_ + std::min<std::int64_t>(n, std::max<std::int64_t>(count - rowNo_, 0));
    } else {
        target = std::clamp<std::int64_t>(rowNo_ + n, 1, count);
    }
    const std::int64_t moved = target - rowNo_;
    if (moved == 0) return 0;
    rowNo_ = static_cast<std::int32_t>(target);
    seekRow(target);
    fetchRaw();
    return moved;
}

bool MysqlStatement::readRowNumber(std::int64_t n) {
    if (rowCount_ == 0) {
        bof_ = eof_ = true;
        return false;
    }
    goTo(n == 0 ? rowNo_ : n);
    return fetchRaw();
}

const char* MysqlStatement::cell(int column, std::size_t& size) const noexcept {
    size = 0;
    if (row_ == nullptr || column < 1 || static_cast<std::uint32_t>(column) > fieldCount_) return nullptr;
    const char* p = row_[column - 1];
    if (p != nullptr) size = lengths_[column - 1];
    return p;
}

Value MysqlStatement::typedCell(int column) const {
    if (column < 1 || static_cast<std::uint32_t>(column) > fieldCount_) return Value();
    std::size_t size = 0;
    const char* p = cell(column, size);
    return typedValue(conversions_[column - 1], p, size);
}

void MysqlStatement::loadTypedRow(std::vector<Value>& out) const {
    out.resize(fieldCount_);
    typedRow(conversions_.data(), fieldCount_, row_, lengths_, out.data());
}

const MYSQL_FIELD* MysqlStatement::field(int column) const noexcept {
    if (fields_ == nullptr || column < 1 || static_cast<std::uint32_t>(column) > fieldCount_) return nullptr;
    return &fields_[column - 1];
}

}  // namespace zx::db
