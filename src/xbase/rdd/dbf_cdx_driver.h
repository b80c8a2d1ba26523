// The DBFCDX driver: a DBF table with FPT memos and CDX compound indexes
// behind a work area.
//
// The current record is held in a buffer. Changes go to the buffer (memo
// texts straight to the memo file) and reach the table, and the indexes,
// when the record is written: on moving, locking, unlocking, committing or
// closing. In a shared opening a record must be locked (or the file locked,
// or the record just appended) before it is changed.
#pragma once

#include <cstdint>
#include <filesystem>
#include <memory>
#include <optional>
#include <set>
#include <string>
#include <vector>

#include "xbase/rdd/cdx_file.h"
#include "xbase/rdd/cdx_key.h"
#include "xbase/rdd/dbf_table.h"
#include "xbase/rdd/rdd_settings.h"
#include "xbase/rdd/work_area_driver.h"

namespace zx::xbase::rdd {

class DbfCdxDriver final : public WorkAreaDriver {
public:
    // Opens a table; with settings.autoOpen its production index (the .cdx of
    // the same name, when the table's header marks it) opens too, without
    // taking the order. `compiler` turns
    // the key and FOR texts of index files into evaluators; without one no
    // index file can be opened.
    static std::unique_ptr<DbfCdxDriver> open(const std::filesystem::path& path,
                                              const OpenOptions& options,
                                              const RddSettings& settings,
                                              ExpressionCompiler* compiler,
                                              std::string name = "DBFCDX",
                                              bool productionIndex = true);
    static void create(const std::filesystem::path& path, const Structure& fields);

    ~DbfCdxDriver() override;

    std::string_view driverName() const override { return name_; }
    std::string tableName() const override;
    bool shared() const override { return table_->shared(); }
    bool readOnly() const override { return table_->readOnly(); }
    void close() override;
    const std::filesystem::path& path() const { return table_->path(); }

    int fieldCount() const override;
    const FieldInfo& fieldInfo(int field) const override;

    void goTop() override;
    void goBottom() override;
    void goTo(std::uint32_t recno) override;
    void skip(std::int64_t count) override;
    std::uint32_t recNo() override { return recno_; }
    std::uint32_t recCount() override;
    bool bof() const override { return bof_; }
    bool eof() const override { return eof_; }
    bool found() const override { return found_; }
    void setFound(bool found) override { found_ = found; }

    FieldValue getField(int field) override;
    void putField(int field, const FieldValue& value) override;
    void append(bool releaseLocks) override;
    void deleteRecord() override;
    void recall() override;
    bool deleted() override;
    void flush() override;
    void commit() override;

    bool lockRecord(std::uint32_t recno, bool releaseOthers) override;
    void unlockRecord(std::uint32_t recno) override;
    void unlockAll() override;
    bool lockFile() override;
    std::vector<std::uint32_t> lockedRecords() const override;
    bool fileLocked() const override { return fileLocked_; }

    int orderCount() override { return static_cast<int>(orders_.size()); }
    OrderInfo orderInfo(int order) override;
    int orderNumber(std::string_view name) override;
    int currentOrder() const override { return current_; }
    void setOrder(int order) override;
    bool seek(const FieldValue& key, bool softSeek, bool findLast) override;
    std::uint64_t keyCount() override;
    std::uint64_t keyNo() override;
    void goToKey(std::uint64_t position) override;
    void createOrder(OrderCreateSpec&& desc) override;
    void addOrderBag(const std::filesystem::path& bag) override;
    void clearOrders() override;
    void reindex() override;

    void setFilter(std::unique_ptr<Condition> condition, std::string text) override;
    void clearFilter() override;
    std::string filterText() const override { return filterText_; }

    void pack() override;
    void zap() override;

private:
    struct Order {
        CdxFile* bag = nullptr;
        std::uint32_t header = 0;
        std::string name;
        std::string keyText;
        std::string forText;
        KeyType type = KeyType::Character;
        int keyLength = 0;
        bool unique = false;
        bool descending = false;
        std::shared_ptr<KeyEvaluator> key;
        std::shared_ptr<Condition> forCondition;
        // Found damaged by a walk: its fault was raised once, and later
        // walks in it end at once (at the end they head for).
        bool damaged = false;
        CdxTree& tree() const;
    };

    // Runs a move of the walk in the current order. A fault of a damaged
    // order leaves the cursor at the end the walk heads for (EOF forward,
    // BOF backward) and is raised once; later moves in that order end there.
    template <typename Move>
    void walkInOrder(bool forward, bool fromEdge, Move&& move);
    void endWalk(bool forward, bool fromEdge);
    void skipBy(std::int64_t count);

    DbfCdxDriver(const RddSettings& settings, ExpressionCompiler* compiler, std::string name);

    const FieldInfo& field(int n) const;
    void loadRecord(std::uint32_t recno);
    void loadPhantom();
    bool visible();
    void requireWritableRecord();
    void beginChange();
    void writeRecord();
    std::optional<std::string> orderKeyOfRecord(Order& order);
    const std::string& currentKey(Order& order);
    std::optional<std::uint32_t> orderEdge(bool first);
    std::optional<std::uint32_t> orderStep(bool forward);
    bool stepVisible(bool forward);
    bool firstVisible(bool fromTop);
    void refreshRecord();

    CdxFile& openBag(const std::filesystem::path& path, bool production);
    void addOrdersOf(CdxFile& bag);
    Order makeOrder(CdxFile& bag, const CdxFile::TagEntry& tag);
    // Puts the record buffer, number and end flag back on every exit path
    // (keys and conditions are evaluated on other records meanwhile).
    struct KeptPosition;
    FieldValue evaluateOnBlank(KeyEvaluator& key);
    std::vector<CdxEntry> collectKeys(Order& order);
    std::filesystem::path productionBag() const;
    void requireExclusive(std::string_view operation) const;

    std::unique_ptr<DbfTable> table_;
    const RddSettings& settings_;
    ExpressionCompiler* compiler_;
    std::string name_;
    std::vector<std::unique_ptr<CdxFile>> bags_;
    std::vector<Order> orders_;
    int current_ = 0;

    std::uint32_t recno_ = 0;
    bool bof_ = false;
    bool eof_ = true;
    bool found_ = false;
    std::string record_;
    bool hot_ = false;
    std::vector<std::optional<std::string>> oldKeys_;
    std::string posKey_;
    bool posKeyValid_ = false;
    std::uint32_t appended_ = 0;  // the record this opening appended last

    std::unique_ptr<Condition> filter_;
    std::string filterText_;
    std::set<std::uint32_t> locks_;
    bool fileLocked_ = false;
    bool closed_ = false;
};

}  // namespace zx::xbase::rdd
