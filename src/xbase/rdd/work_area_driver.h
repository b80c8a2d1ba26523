// The interface of whatever stands behind a work area: the DBF driver, the
// ODBC work-area table, the in-memory array table.
//
// Field numbers are 1-based, as scripts count them. Operations a driver does
// not offer raise RddError(Unsupported) through the defaults here.
#pragma once

#include <cstdint>
#include <filesystem>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "xbase/rdd/expression.h"
#include "xbase/rdd/field_info.h"
#include "xbase/rdd/field_value.h"

namespace zx::xbase::rdd {

struct OrderInfo {
    std::string name;           // tag name, upper case
    std::string bag;            // Windows-1252 text of the index file path
    std::string keyExpression;
    std::string forExpression;
    char keyType = 'C';
    int keyLength = 0;
    bool unique = false;
    bool descending = false;
};

struct OrderCreateSpec {
    std::filesystem::path bag;  // empty: the production index of the table
    std::string tag;            // empty: the name of the bag
    std::string keyExpression;  // stored in the index file
    std::unique_ptr<KeyEvaluator> key;  // null: compiled from keyExpression
    std::string forExpression;
    std::unique_ptr<Condition> forCondition;  // null: compiled when forExpression is set
    bool unique = false;
    bool descending = false;
};

class WorkAreaDriver {
public:
    virtual ~WorkAreaDriver() = default;

    // A number no other driver of this process gets: what caches keyed on a
    // driver remember (an address may be reused by a later table).
    std::uint64_t serial() const noexcept { return serial_; }

    virtual std::string_view driverName() const = 0;
    // The Windows-1252 text of the table's file (or source), for reports.
    virtual std::string tableName() const = 0;
    virtual bool shared() const { return false; }
    virtual bool readOnly() const { return false; }
    // Writes what is pending and releases the table; the driver is unusable
    // afterwards.
    virtual void close() = 0;

    // Structure.
    virtual int fieldCount() const = 0;
    virtual const FieldInfo& fieldInfo(int field) const = 0;
    // 1-based position of a field named without regard to case; 0 when none.
    virtual int fieldPos(std::string_view name) const;
    Structure structure() const;

    // Position.
    virtual void goTop() = 0;
    virtual void goBottom() = 0;
    virtual void goTo(std::uint32_t recno) = 0;
    virtual void skip(std::int64_t count) = 0;
    virtual std::uint32_t recNo() = 0;
    virtual std::uint32_t recCount() = 0;
    virtual bool bof() const = 0;
    virtual bool eof() const = 0;
    virtual bool found() const = 0;
    virtual void setFound(bool found) = 0;

    // Data of the current record.
    virtual FieldValue getField(int field) = 0;
    virtual void putField(int field, const FieldValue& value) = 0;
    virtual void append(bool releaseLocks) = 0;
    virtual void deleteRecord() = 0;
    virtual void recall() = 0;
    virtual bool deleted() = 0;
    // Writes the current record when it changed.
    virtual void flush() = 0;
    // flush, and the table's changes reach the disk.
    virtual void commit() { flush(); }

    // Locks; drivers without them grant every lock.
    virtual bool lockRecord(std::uint32_t recno, bool releaseOthers);
    virtual void unlockRecord(std::uint32_t recno);
    virtual void unlockAll();
    virtual bool lockFile();
    virtual std::vector<std::uint32_t> lockedRecords() const { return {}; }
    virtual bool fileLocked() const { return false; }

    // Orders (indexes). Without any, the natural order is the only one.
    virtual int orderCount() { return 0; }
    virtual OrderInfo orderInfo(int order);
    // 1-based number of a tag named without regard to case; 0 when none.
    virtual int orderNumber(std::string_view name);
    virtual int currentOrder() const { return 0; }
    virtual void setOrder(int order);
    // Seeks in the current order; positions and sets found().
    virtual bool seek(const FieldValue& key, bool softSeek, bool findLast);
    virtual std::uint64_t keyCount();
    virtual std::uint64_t keyNo();
    virtual void goToKey(std::uint64_t position);
    virtual void createOrder(OrderCreateSpec&& desc);
    virtual void addOrderBag(const std::filesystem::path& bag);
    virtual void clearOrders() {}
    virtual void reindex();

    // Filter.
    virtual void setFilter(std::unique_ptr<Condition> condition, std::string text);
    virtual void clearFilter();
    virtual std::string filterText() const { return {}; }

    // Maintenance.
    virtual void pack();
    virtual void zap();

protected:
    [[noreturn]] void unsupported(std::string_view operation) const;

private:
    static std::uint64_t nextSerial() noexcept {
        static std::uint64_t last = 0;
        return ++last;
    }
    std::uint64_t serial_ = nextSerial();
};

}  // namespace zx::xbase::rdd
