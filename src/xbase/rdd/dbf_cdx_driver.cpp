/*
 * Joins a table, its current record and its index orders into one cursor that moves by record
 * number or by the current order's keys. The record sits in a buffer; the first change to it saves
 * the key each order held, and writeRecord later stores the buffer and replaces the keys that
 * differ. Moves and order changes therefore write a pending change before they leave the record.
 * Past the last record the cursor rests on a blank phantom numbered count + 1. The key of the
 * current position is cached for the current order and dropped when a record is loaded or written
 * or another order is set.
 */
#include "xbase/rdd/dbf_cdx_driver.h"

#include <algorithm>
#include <cstdio>
#include <system_error>

#include "platform/codec.h"
#include "platform/path.h"
#include "xbase/rdd/field_codec.h"
#include "xbase/rdd/file_names.h"
#include "xbase/rdd/rdd_error.h"
#include "platform/text_helpers.h"

namespace zx::xbase::rdd {

namespace fs = std::filesystem;
using namespace zx::platform::literals;

namespace {

// Value of a record's first byte when the record is marked deleted; recall puts a blank there.
constexpr char kDeleted = '*';

// Two existing files are compared by identity, so different spellings of one path count as equal.
// If either is missing or the check fails, only the normalized text decides; that is how a bag not
// yet created is matched.
bool samePath(const fs::path& a, const fs::path& b) {
    std::error_code ec;
    if (fs::exists(a, ec) && fs::exists(b, ec)) {
        const bool same = fs::equivalent(a, b, ec);
        if (!ec) return same;
    }
    return a.lexically_normal() == b.lexically_normal();
}

// A key shorter than the prefix never matches, and an empty prefix matches every key.
bool startsWith(const std::string& key, const std::string& prefix) {
    return key.size() >= prefix.size() && key.compare(0, prefix.size(), prefix) == 0;
}

// Accepts 1 to 10 characters, with a digit anywhere but first: A1 passes, 1A does not. Lower case
// fails, so the name must be upper-cased before the call.
bool validTagName(const std::string& name) {
    if (name.empty() || name.size() > 10) return false;
    const auto isStart = [](char c) { return (c >= 'A' && c <= 'Z') || c == '_'; };
    if (!isStart(name[0])) return false;
    for (char c : name)
        if (!isStart(c) && !(c >= '0' && c <= '9')) return false;
    return true;
}

}  // namespace

// The tree is looked up through the bag at each call and not stored, so once reindex has put a new
// bag and header offset into the order, the next call reaches the new tree.
CdxTree& DbfCdxDriver::Order::tree() const { return bag->tagTree(header, keyPadByte(type)); }

DbfCdxDriver::DbfCdxDriver(const RddSettings& settings, ExpressionCompiler* compiler,
                           std::string name)
    : settings_(settings), compiler_(compiler), name_(std::move(name)) {}

std::unique_ptr<DbfCdxDriver> DbfCdxDriver::open(const fs::path& path, const OpenOptions& options,
                                                 const RddSettings& settings,
                                                 ExpressionCompiler* compiler, std::string name,
                                                 bool productionIndex) {
    std::unique_ptr<DbfCdxDriver> d(new DbfCdxDriver(settings, compiler, std::move(name)));
    d->table_ = DbfTable::open(path, options);
    d->record_ = d->table_->blankRecord();
    // As FoxPro does, the production index opens when the table's header
    // says it has one: a stale index beside a re-created table stays shut.
    if (settings.autoOpen && productionIndex &&
        (d->table_->header().tableFlags & kFlagStructuralIndex)) {
        const fs::path production = d->productionBag();
        std::error_code ec;
        // A missing index file is no error here: the table opens without its orders.
        if (fs::exists(production, ec)) d->openBag(production, true);
    }
    d->goTop();
    return d;
}

void DbfCdxDriver::create(const fs::path& path, const Structure& fields) {
    DbfTable::create(path, fields);
}

DbfCdxDriver::~DbfCdxDriver() {
    try {
        close();
    } catch (...) {
        // A destructor cannot report; close() explicitly to see errors.
    }
}

std::string DbfCdxDriver::tableName() const { return table_ ? table_->name() : std::string(); }

// An error from writing the record, the bags or the header is held back until the objects are
// dropped, and the first one is rethrown. closed_ is set before the work, so a second call, such
// as the destructor's after a failed close, does nothing.
void DbfCdxDriver::close() {
    if (closed_ || !table_) return;
    closed_ = true;
    std::exception_ptr failure;
    try {
        // The record goes first because writing it may change tree nodes, which the bag flush then
        // has to include.
        writeRecord();
        for (auto& bag : bags_) bag->flush();
    } catch (...) {
        failure = std::current_exception();
    }
    // Locks are given up only after the record and index writes have been tried, since those
    // writes rely on them.
    for (std::uint32_t r : locks_) table_->unlockRecord(r);
    locks_.clear();
    if (fileLocked_) table_->unlockFile();
    fileLocked_ = false;
    try {
        table_->flushHeader();
    } catch (...) {
        if (!failure) failure = std::current_exception();
    }
    // Orders hold plain pointers to their bags, so they go before the bags.
    orders_.clear();
    bags_.clear();
    table_.reset();
    if (failure) std::rethrow_exception(failure);
}

fs::path DbfCdxDriver::productionBag() const { return companionFile(table_->path(), ".cdx"); }

int DbfCdxDriver::fieldCount() const { return static_cast<int>(table_->fields().size()); }

// Fields count from 1, so 0 is refused just like a number above fieldCount().
const FieldInfo& DbfCdxDriver::field(int n) const {
    const auto& fields = table_->fields();
    if (n < 1 || n > static_cast<int>(fields.size()))
        throw RddError(GenCode::Argument, SubCode::BadArgument,
                       std::string(describe(GenCode::Argument)), table_->name(), 0,
                       "FIELD " + std::to_string(n));
    return fields[static_cast<std::size_t>(n - 1)];
}

const FieldInfo& DbfCdxDriver::fieldInfo(int n) const { return field(n); }

// ---------------------------------------------------------------- records

void DbfCdxDriver::loadRecord(std::uint32_t recno) {
    // The result is dropped: the call is there to bring the known count up to date when recno lies
    // beyond it, before the record is read.
    if (recno > table_->knownRecordCount()) table_->recordCount();
    table_->readRecord(recno, record_);
    recno_ = recno;
    eof_ = false;
    // The cached key belonged to the record just left. Callers that arrive through an index entry
    // store that entry's key again after this call.
    posKeyValid_ = false;
}

// With 5 records recno_ becomes 6, and in an empty table 1. bof_ is left alone because the callers
// need different values for it.
void DbfCdxDriver::loadPhantom() {
    const std::uint32_t count = table_->recordCount();
    record_ = table_->blankRecord();
    recno_ = count + 1;
    eof_ = true;
    posKeyValid_ = false;
}

// Rereads the current record to pick up changes made elsewhere. It does nothing while a change is
// pending, as the reread would overwrite the buffer.
void DbfCdxDriver::refreshRecord() {
    if (!eof_ && !hot_ && recno_ >= 1 && recno_ <= table_->recordCount()) loadRecord(recno_);
}

// Judges the record in the buffer, so it must be loaded first. The deletion mark is tested before
// the filter, which spares evaluating the filter on records that are hidden anyway.
bool DbfCdxDriver::visible() {
    if (eof_) return false;
    if (settings_.deleted && !record_.empty() && record_[0] == kDeleted) return false;
    if (filter_ && !filter_->evaluate(*this)) return false;
    return true;
}

// Decodes from the buffer, so it sees changes that are not written yet, and a blank record at the
// phantom.
FieldValue DbfCdxDriver::getField(int n) {
    return decodeField(field(n), record_, table_->memo(), table_->name());
}

// A shared table needs the file lock, a lock on this record, or the record being the one this
// driver appended last. An exclusive table needs no lock.
void DbfCdxDriver::requireWritableRecord() {
    if (table_->readOnly()) throwError(GenCode::ReadOnly, SubCode::ReadOnly, table_->name());
    if (table_->shared() && !fileLocked_ && !locks_.count(recno_) && appended_ != recno_)
        throwError(GenCode::Unlocked, SubCode::Unlocked, table_->name());
}

// Gives no key when the order's condition leaves the record out. It reads the buffer, so the same
// call gives the old key before a change and the new key after it.
std::optional<std::string> DbfCdxDriver::orderKeyOfRecord(Order& order) {
    if (order.forCondition && !order.forCondition->evaluate(*this)) return std::nullopt;
    return keyBytes(order.key->evaluate(*this), order.type, order.keyLength, order.bag->name());
}

// Must run before the buffer is touched. Only the first change of a series saves the keys: if a
// name goes from A to B to C before the write, A is removed and C inserted, and B never reaches
// the tree.
void DbfCdxDriver::beginChange() {
    if (hot_) return;
    oldKeys_.assign(orders_.size(), std::nullopt);
    for (std::size_t i = 0; i < orders_.size(); ++i) oldKeys_[i] = orderKeyOfRecord(orders_[i]);
    // Set last, so that an error while computing a key leaves the record without a pending change.
    hot_ = true;
}

void DbfCdxDriver::putField(int n, const FieldValue& value) {
    const FieldInfo& f = field(n);
    // This check comes before the lock check, so writing at the phantom is silently ignored even
    // without a lock.
    if (eof_) return;  // nothing to change at the end of the table
    requireWritableRecord();
    beginChange();
    encodeField(f, value, record_, table_->memo(), table_->name());
}

// Only sets the mark. The record keeps its index entries unless a key or condition depends on the
// mark, and visible() hides it when the settings ask for that.
void DbfCdxDriver::deleteRecord() {
    if (eof_) return;
    requireWritableRecord();
    beginChange();
    record_[0] = kDeleted;
}

void DbfCdxDriver::recall() {
    if (eof_) return;
    requireWritableRecord();
    beginChange();
    record_[0] = ' ';
}

bool DbfCdxDriver::deleted() { return !eof_ && !record_.empty() && record_[0] == kDeleted; }

// Stores the record, then goes through the orders and touches only those whose key changed. A
// missing old or new key means the order's condition left the record out on that side, so there is
// nothing to remove or insert.
void DbfCdxDriver::writeRecord() {
    if (!hot_) return;
    table_->writeRecord(recno_, record_);
    // Orders beyond the saved list get no old key, so nothing is removed for them.
    if (oldKeys_.size() != orders_.size()) oldKeys_.resize(orders_.size());
    for (std::size_t i = 0; i < orders_.size(); ++i) {
        Order& o = orders_[i];
        const std::optional<std::string> newKey = orderKeyOfRecord(o);
        const std::optional<std::string>& oldKey = oldKeys_[i];
        if (newKey == oldKey) continue;
        CdxFile::Access access(*o.bag, true);
        CdxTree& tree = o.tree();
        if (oldKey) tree.remove(*oldKey, recno_);
        if (newKey) {
            bool present = false;
            // In a unique order the record that brought a key first keeps it. The search goes by
            // key alone, because the holder may have any record number. A record refused here has
            // no entry, so a later remove for it finds nothing, and that result is ignored.
            if (o.unique) {
                const CdxTree::Pos p = tree.lowerBoundPrefix(*newKey);
                present = p.valid() && tree.at(p).key == *newKey;
            }
            if (!present) tree.insert(*newKey, recno_);
        }
        // Records that this order is done. If a later order throws, the change stays pending, and
        // a repeated call skips the orders already brought up to date.
        oldKeys_[i] = newKey;
    }
    hot_ = false;
    posKeyValid_ = false;
}

// Lighter than commit: it calls neither the bags' flush nor the table's commit.
void DbfCdxDriver::flush() { writeRecord(); }

void DbfCdxDriver::commit() {
    writeRecord();
    for (auto& bag : bags_) bag->flush();
    table_->commit();
}

// The new record starts as a pending change without old keys, so the next writeRecord inserts its
// keys even if no field is ever set.
void DbfCdxDriver::append(bool releaseLocks) {
    writeRecord();
    if (table_->readOnly()) throwError(GenCode::ReadOnly, SubCode::ReadOnly, table_->name());
    if (table_->shared() && releaseLocks) unlockAll();
    const std::uint32_t recno = table_->appendRecord(settings_.appendLockWait);
    if (table_->shared() && table_->lockRecord(recno)) locks_.insert(recno);
    // Lets the new record be changed even when the lock above was not granted, until it is
    // unlocked or another record is appended.
    appended_ = recno;
    record_ = table_->blankRecord();
    recno_ = recno;
    eof_ = bof_ = found_ = false;
    oldKeys_.assign(orders_.size(), std::nullopt);
    hot_ = true;
    posKeyValid_ = false;
}

std::uint32_t DbfCdxDriver::recCount() { return table_->recordCount(); }

// ---------------------------------------------------------------- movement

const std::string& DbfCdxDriver::currentKey(Order& order) {
    // With no cached key, the key is computed even for a record that the order's condition leaves
    // out. That gives orderStep a place to step from.
    if (!posKeyValid_) {
        posKey_ = keyBytes(order.key->evaluate(*this), order.type, order.keyLength,
                           order.bag->name());
        posKeyValid_ = true;
    }
    return posKey_;
}

std::optional<std::uint32_t> DbfCdxDriver::orderEdge(bool first) {
    Order& o = orders_[static_cast<std::size_t>(current_ - 1)];
    // The entry is copied out within the block below, so access to the bag has ended before the
    // record is read.
    std::optional<CdxEntry> entry;
    {
        CdxFile::Access access(*o.bag, false);
        CdxTree& tree = o.tree();
        // The top of a descending order is the tree's last entry: first and descending both true
        // compare as equal, which picks last().
        const CdxTree::Pos p = first != o.descending ? tree.first() : tree.last();
        if (p.valid()) entry = tree.at(p);
    }
    if (!entry) return std::nullopt;
    loadRecord(entry->recno);
    posKey_ = std::move(entry->key);
    posKeyValid_ = true;
    return recno_;
}

// Finds its place again from key and record number at each step instead of keeping a tree
// position. A step thus still works after the tree has changed, and from a record that has no
// entry in the order.
std::optional<std::uint32_t> DbfCdxDriver::orderStep(bool forward) {
    Order& o = orders_[static_cast<std::size_t>(current_ - 1)];
    const std::string key = currentKey(o);
    const std::uint32_t recno = recno_;
    std::optional<CdxEntry> entry;
    {
        CdxFile::Access access(*o.bag, false);
        CdxTree& tree = o.tree();
        CdxTree::Pos p = tree.lowerBound(key, recno);
        const bool treeForward = forward != o.descending;
        if (treeForward) {
            if (p.valid()) {
                const CdxEntry here = tree.at(p);
                // Only an exact hit is stepped over. With entries (A,1) and (C,2), a step from
                // (A,1) moves on to (C,2), but from (B,5) the lower bound already is (C,2), and
                // stepping again would miss it.
                if (here.key == key && here.recno == recno) p = tree.next(p);
            }
        } else {
            // The entry before the lower bound is the nearest one below the current place. With no
            // entry at or above it, that is the tree's last.
            p = p.valid() ? tree.prev(p) : tree.last();
        }
        if (p.valid()) {
            entry = tree.at(p);
            // Damaged sibling links could lead back: never step the wrong way.
            const bool after = entry->key > key || (entry->key == key && entry->recno > recno);
            const bool before = entry->key < key || (entry->key == key && entry->recno < recno);
            if (treeForward ? !after : !before)
                throwCorrupt(SubCode::CorruptIndex, o.bag->name(), "orden de índice inválido"_w);
        }
    }
    if (!entry) return std::nullopt;
    loadRecord(entry->recno);
    posKey_ = std::move(entry->key);
    posKeyValid_ = true;
    return recno_;
}

// When it returns false, the cursor still stands on the last record tried, which may be hidden, so
// the caller must place it. Without an order the count is asked for at each step, so newly
// appended records are reached.
bool DbfCdxDriver::stepVisible(bool forward) {
    for (;;) {
        if (current_ == 0) {
            const std::uint32_t count = table_->recordCount();
            if (forward) {
                if (recno_ >= count) return false;
                loadRecord(recno_ + 1);
            } else {
                if (recno_ <= 1) return false;
                // From the phantom of a 5-record table, 6 - 1 gives 5. The minimum also covers a
                // current number that lies further beyond the count.
                loadRecord(std::min(recno_ - 1, count));
            }
        } else if (!orderStep(forward)) {
            return false;
        }
        if (visible()) return true;
    }
}

// Starts at one end and walks inward until a record is visible. As with stepVisible, false leaves
// the cursor for the caller to place.
bool DbfCdxDriver::firstVisible(bool fromTop) {
    if (current_ == 0) {
        const std::uint32_t count = table_->recordCount();
        if (count == 0) return false;
        loadRecord(fromTop ? 1 : count);
    } else if (!orderEdge(fromTop)) {
        return false;
    }
    if (visible()) return true;
    return stepVisible(fromTop);
}

// Ends a walk over a damaged order at the phantom, so that loops testing for either end stop. A
// forward skip sets only eof_; a backward one, or a move to an edge, sets bof_ as well.
void DbfCdxDriver::endWalk(bool forward, bool fromEdge) {
    loadPhantom();
    bof_ = fromEdge || !forward;
}

// Reports index corruption once per order: the first such error marks the order damaged, ends the
// walk and is passed on. Later moves through here end at the phantom at once without an error.
// Other errors pass through and leave the order unmarked.
template <typename Move>
void DbfCdxDriver::walkInOrder(bool forward, bool fromEdge, Move&& move) {
    // Moves by record number use no tree, so none of their errors can mark an order.
    if (current_ == 0) return move();
    Order& o = orders_[static_cast<std::size_t>(current_ - 1)];
    if (o.damaged) return endWalk(forward, fromEdge);
    try {
        move();
    } catch (const RddError& e) {
        if (e.genCode != GenCode::Corruption || e.subCode != SubCode::CorruptIndex) throw;
        o.damaged = true;
        endWalk(forward, fromEdge);
        throw;
    }
}

void DbfCdxDriver::goTop() {
    writeRecord();
    found_ = false;
    walkInOrder(true, true, [&] {
        if (firstVisible(true)) {
            bof_ = false;
        } else {
            // With nothing visible, both bof_ and eof_ are set.
            loadPhantom();
            bof_ = true;
        }
    });
}

void DbfCdxDriver::goBottom() {
    writeRecord();
    found_ = false;
    walkInOrder(false, true, [&] {
        if (firstVisible(false)) {
            bof_ = false;
        } else {
            loadPhantom();
            bof_ = true;
        }
    });
}

// Goes by record number alone, ignoring order, filter and deletion marks, so a hidden record can
// become current. A number outside 1 to count leads to the phantom and is no error.
void DbfCdxDriver::goTo(std::uint32_t recno) {
    writeRecord();
    found_ = false;
    bof_ = false;
    const std::uint32_t count = table_->recordCount();
    if (recno >= 1 && recno <= count)
        loadRecord(recno);
    else
        loadPhantom();
}

void DbfCdxDriver::skip(std::int64_t count) {
    writeRecord();
    found_ = false;
    if (count == 0) {
        // A skip of 0 stays in place but rereads the record; the write above has already cleared
        // any pending change that would prevent it.
        refreshRecord();
        return;
    }
    walkInOrder(count > 0, false, [&] { skipBy(count); });
}

// Counts visible records only. Forward from the phantom it changes nothing.
void DbfCdxDriver::skipBy(std::int64_t count) {
    if (count > 0) {
        if (eof_) return;
        bof_ = false;
        while (count-- > 0) {
            if (!stepVisible(true)) {
                loadPhantom();
                return;
            }
        }
        return;
    }
    bof_ = false;
    if (eof_) {
        // Backwards from the end of the table starts at the last record.
        if (!firstVisible(false)) {
            loadPhantom();
            bof_ = true;
            return;
        }
        // Reaching the last visible record uses up one step: skip(-1) from the end stops there,
        // and skip(-3) goes two further back.
        ++count;
    }
    while (count++ < 0) {
        if (!stepVisible(false)) {
            // Running out at the top returns to the first visible record with bof_ set, so unlike
            // at the bottom the cursor stays on a real record unless none is visible.
            if (!firstVisible(true)) loadPhantom();
            bof_ = true;
            return;
        }
    }
}

// ---------------------------------------------------------------- locks

bool DbfCdxDriver::lockRecord(std::uint32_t recno, bool releaseOthers) {
    if (recno == 0 || recno > table_->recordCount()) return false;
    // The file lock covers every record, so no single lock is taken or noted in locks_.
    if (fileLocked_) return true;
    if (releaseOthers) {
        // The pending change must be written while the lock on its record is still held.
        writeRecord();
        for (auto it = locks_.begin(); it != locks_.end();) {
            if (*it == recno) {
                ++it;
                continue;
            }
            table_->unlockRecord(*it);
            it = locks_.erase(it);
        }
    }
    if (locks_.count(recno)) return true;
    if (!table_->lockRecord(recno)) return false;
    locks_.insert(recno);
    // Another process may have changed the record before the lock was granted, so the buffer is
    // read again, unless it holds a pending change.
    if (recno == recno_ && !hot_ && table_->shared()) loadRecord(recno);
    return true;
}

// The write comes before the release, as in unlockAll. Clearing appended_ means the record then
// needs a lock like any other.
void DbfCdxDriver::unlockRecord(std::uint32_t recno) {
    if (recno == recno_) writeRecord();
    if (locks_.erase(recno)) table_->unlockRecord(recno);
    if (appended_ == recno) appended_ = 0;
}

void DbfCdxDriver::unlockAll() {
    writeRecord();
    for (std::uint32_t r : locks_) table_->unlockRecord(r);
    locks_.clear();
    if (fileLocked_) {
        table_->unlockFile();
        fileLocked_ = false;
    }
    appended_ = 0;
}

// Record locks are given up before the file lock is tried, so after a false result the caller
// holds none of them.
bool DbfCdxDriver::lockFile() {
    if (fileLocked_) return true;
    writeRecord();
    for (std::uint32_t r : locks_) table_->unlockRecord(r);
    locks_.clear();
    if (!table_->lockFile()) return false;
    fileLocked_ = true;
    refreshRecord();
    return true;
}

std::vector<std::uint32_t> DbfCdxDriver::lockedRecords() const {
    return {locks_.begin(), locks_.end()};
}

// ---------------------------------------------------------------- orders

struct DbfCdxDriver::KeptPosition {
    // Lends the driver's record buffer to key evaluation: it saves buffer, number and eof_, and
    // the destructor puts them back, also when an exception passes. With forgetKey the cached key
    // is dropped as well.
    KeptPosition(DbfCdxDriver& driver, bool forgetKey)
        : d(driver), record(driver.record_), recno(driver.recno_), eof(driver.eof_), forgetKey(forgetKey) {}
    ~KeptPosition() {
        d.record_ = std::move(record);
        d.recno_ = recno;
        d.eof_ = eof;
        if (forgetKey) d.posKeyValid_ = false;
    }
    KeptPosition(const KeptPosition&) = delete;
    KeptPosition& operator=(const KeptPosition&) = delete;

    DbfCdxDriver& d;
    std::string record;
    std::uint32_t recno;
    bool eof;
    bool forgetKey;
};

// Evaluates the key as if at the phantom, which yields a value of the key's type, and for text its
// length, even when the table is empty.
FieldValue DbfCdxDriver::evaluateOnBlank(KeyEvaluator& key) {
    KeptPosition kept(*this, false);
    record_ = table_->blankRecord();
    recno_ = table_->knownRecordCount() + 1;
    eof_ = true;
    return key.evaluate(*this);
}

DbfCdxDriver::Order DbfCdxDriver::makeOrder(CdxFile& bag, const CdxFile::TagEntry& tag) {
    const CdxHeader& h = bag.tagHeader(tag.header);
    Order o;
    o.bag = &bag;
    o.header = tag.header;
    o.name = tag.name;
    o.keyText = h.keyExpression;
    o.forText = h.forExpression;
    o.unique = h.options & kCdxUnique;
    o.descending = h.descending;
    o.keyLength = h.keyLength;
    o.key = compiler_->compileKey(o.keyText);
    if (!o.forText.empty()) o.forCondition = compiler_->compileCondition(o.forText);
    // The type is not read from the tag's header but found by evaluating the key, and then checked
    // against the stored length: a date key must have 8 bytes, so a stored length of 10 is
    // reported as corrupt.
    o.type = keyTypeOf(evaluateOnBlank(*o.key), bag.name());
    if ((o.type == KeyType::Logical && o.keyLength != 1) ||
        ((o.type == KeyType::Numeric || o.type == KeyType::Date) && o.keyLength != 8))
        throwCorrupt(SubCode::CorruptIndex, bag.name(), "tipo de clave no coincide");
    // The result is dropped: the lookup runs here so that an error from it appears while the bag
    // opens, before the order joins the list.
    o.tree();
    return o;
}

// Collects the orders apart first, so a tag that fails to compile leaves orders_ as it was.
void DbfCdxDriver::addOrdersOf(CdxFile& bag) {
    std::vector<Order> added;
    for (const auto& tag : bag.tags()) added.push_back(makeOrder(bag, tag));
    for (auto& o : added) orders_.push_back(std::move(o));
}

// A bag that is already open is returned as it is, without adding its orders a second time.
CdxFile& DbfCdxDriver::openBag(const fs::path& path, bool production) {
    for (auto& bag : bags_)
        if (samePath(bag->path(), path)) return *bag;
    // Stored tags hold their expressions as text, so a bag cannot be opened without a compiler.
    if (!compiler_)
        throw RddError(GenCode::Unsupported, SubCode::OpenIndex,
                       std::string(describe(GenCode::Unsupported)), zx::platform::pathToText(path), 0,
                       "ORDLISTADD");
    auto bag = CdxFile::open(path, table_->shared(), table_->readOnly());
    CdxFile& ref = *bag;
    addOrdersOf(ref);  // before the bag joins, so a failure leaves nothing half-open
    if (production)
        bags_.insert(bags_.begin(), std::move(bag));
    else
        bags_.push_back(std::move(bag));
    return ref;
}

OrderInfo DbfCdxDriver::orderInfo(int order) {
    // Orders count from 1; 0 means record-number order and has no information to give.
    if (order < 1 || order > orderCount())
        throwError(GenCode::NoOrder, SubCode::NoOrder, table_->name());
    const Order& o = orders_[static_cast<std::size_t>(order - 1)];
    OrderInfo info;
    info.name = o.name;
    info.bag = o.bag->name();
    info.keyExpression = o.keyText;
    info.forExpression = o.forText;
    info.keyType = static_cast<char>(o.type);
    info.keyLength = o.keyLength;
    info.unique = o.unique;
    info.descending = o.descending;
    return info;
}

// Letter case and outer blanks of the given name are ignored. 0 means not found, but setOrder
// takes 0 as record-number order, so check the result before passing it on.
int DbfCdxDriver::orderNumber(std::string_view name) {
    std::string wanted = zx::platform::asciiUpper(name);
    while (!wanted.empty() && wanted.back() == ' ') wanted.pop_back();
    while (!wanted.empty() && wanted.front() == ' ') wanted.erase(wanted.begin());
    for (std::size_t i = 0; i < orders_.size(); ++i)
        if (orders_[i].name == wanted) return static_cast<int>(i + 1);
    return 0;
}

// The cursor stays on its record; only the next move follows the new order. The cached key belongs
// to the order before and must go.
void DbfCdxDriver::setOrder(int order) {
    if (order < 0 || order > orderCount())
        throwError(GenCode::NoOrder, SubCode::NoOrder, table_->name());
    writeRecord();
    current_ = order;
    posKeyValid_ = false;
}

// Looks for a key that starts with the wanted bytes and returns whether the cursor ends on one.
// Without a match, a soft seek stays on the neighbouring visible entry, while a plain seek goes to
// the phantom.
bool DbfCdxDriver::seek(const FieldValue& value, bool softSeek, bool findLast) {
    writeRecord();
    found_ = false;
    bof_ = false;
    if (current_ == 0) throwError(GenCode::NoOrder, SubCode::NoOrder, table_->name(), "DBSEEK");
    Order& o = orders_[static_cast<std::size_t>(current_ - 1)];
    const std::string wanted = seekBytes(value, o.type, o.keyLength, o.bag->name());
    std::optional<CdxEntry> target;
    bool any = false;
    {
        CdxFile::Access access(*o.bag, false);
        CdxTree& tree = o.tree();
        // This entry also serves as the last match in a descending order, since equal keys are
        // walked there from the tree's end to its start.
        const CdxTree::Pos lo = tree.lowerBoundPrefix(wanted);  // first key >= wanted
        if (lo.valid()) target = tree.at(lo);
        any = target && startsWith(target->key, wanted);
        // The last key not above `wanted` is needed for the last of equal
        // keys, and in a descending order, which runs the other way.
        if ((any && findLast && !o.descending) || (o.descending && !(any && findLast))) {
            const CdxTree::Pos hi = tree.upperBoundPrefix(wanted);  // first key > wanted
            // With keys A, B, B, D, a descending search for C finds D above it and steps back to
            // the second B, the next key in walking order. If nothing lies above, the tree's last
            // entry is the one.
            const CdxTree::Pos lastNotAbove = hi.valid() ? tree.prev(hi) : tree.last();
            target.reset();
            if (lastNotAbove.valid()) target = tree.at(lastNotAbove);
        }
    }
    if (!target) {
        loadPhantom();
        return false;
    }
    loadRecord(target->recno);
    posKey_ = std::move(target->key);
    posKeyValid_ = true;
    // A hidden target is passed over in walking order. When the last match was asked for, the walk
    // goes back instead: if the last B is deleted, an earlier B can still be found.
    if (!visible() && !stepVisible(!(any && findLast))) {
        loadPhantom();
        return false;
    }
    // Tested again because the walk over hidden records may have left the range of matching keys.
    found_ = startsWith(currentKey(o), wanted);
    if (!found_ && !softSeek) loadPhantom();
    return found_;
}

// Counts index entries, so deleted and filtered records are included if the order holds them.
std::uint64_t DbfCdxDriver::keyCount() {
    if (current_ == 0) return recCount();
    Order& o = orders_[static_cast<std::size_t>(current_ - 1)];
    CdxFile::Access access(*o.bag, false);
    return o.tree().count();
}

// Positions count from 1, and 0 means that the record has no place in the order.
std::uint64_t DbfCdxDriver::keyNo() {
    if (eof_) return 0;
    if (current_ == 0) return recno_;
    writeRecord();
    Order& o = orders_[static_cast<std::size_t>(current_ - 1)];
    const std::string key = currentKey(o);
    CdxFile::Access access(*o.bag, false);
    CdxTree& tree = o.tree();
    const CdxTree::Pos p = tree.lowerBound(key, recno_);
    if (!p.valid()) return 0;
    const CdxEntry e = tree.at(p);
    // The lower bound may be a neighbour, so only the entry with this very key and record number
    // counts.
    if (e.key != key || e.recno != recno_) return 0;
    const std::uint64_t ordinal = tree.ordinal(p);
    // The tree counts from 0 in ascending order. Of 10 entries, ordinal 0 is position 1, or
    // position 10 when descending.
    return o.descending ? tree.count() - ordinal : ordinal + 1;
}

// The counterpart of keyNo. It does not look at filter or deletion marks, and a position outside 1
// to the entry count leads to the phantom.
void DbfCdxDriver::goToKey(std::uint64_t position) {
    writeRecord();
    found_ = false;
    bof_ = false;
    if (current_ == 0) {
        // A number too large for 32 bits becomes 0 and so leads to the phantom; a bare cast would
        // turn 4294967297 into record 1.
        goTo(position > 0xFFFFFFFFull ? 0 : static_cast<std::uint32_t>(position));
        return;
    }
    Order& o = orders_[static_cast<std::size_t>(current_ - 1)];
    std::optional<CdxEntry> entry;
    {
        CdxFile::Access access(*o.bag, false);
        CdxTree& tree = o.tree();
        const std::uint64_t count = tree.count();
        if (position >= 1 && position <= count) {
            // In a descending order of 10 entries, position 1 is entry 9 of the tree, its greatest
            // key.
            const CdxTree::Pos p = tree.nth(o.descending ? count - position : position - 1);
            if (p.valid()) entry = tree.at(p);
        }
    }
    if (!entry) {
        loadPhantom();
        return;
    }
    loadRecord(entry->recno);
    posKey_ = std::move(entry->key);
    posKeyValid_ = true;
}

// Reads each record into the driver's own buffer, where the key and condition look for it. Pending
// changes must be written first, as the keys come from the table. Deleted records are included.
std::vector<CdxEntry> DbfCdxDriver::collectKeys(Order& o) {
    KeptPosition kept(*this, true);
    std::vector<CdxEntry> entries;
    const std::uint32_t count = table_->recordCount();
    entries.reserve(count);
    const std::string bagName = o.bag ? o.bag->name() : table_->name();
    for (std::uint32_t r = 1; r <= count; ++r) {
        table_->readRecord(r, record_);
        recno_ = r;
        eof_ = false;
        if (o.forCondition && !o.forCondition->evaluate(*this)) continue;
        entries.push_back({keyBytes(o.key->evaluate(*this), o.type, o.keyLength, bagName), r, 0});
    }
    // Records were collected by number and the sort is stable, so equal keys stay in record order,
    // which is the order the tree needs.
    std::stable_sort(entries.begin(), entries.end(),
                     [](const CdxEntry& a, const CdxEntry& b) { return a.key < b.key; });
    // Equal keys are neighbours now, and the one with the lowest record number stays.
    if (o.unique) {
        auto last = std::unique(entries.begin(), entries.end(),
                                [](const CdxEntry& a, const CdxEntry& b) { return a.key == b.key; });
        entries.erase(last, entries.end());
    }
    return entries;
}

// Tag name, expressions, key type and key length are checked before a bag is opened or created, so
// a bad description leaves no new file. At the end the new order is current and the cursor is at
// its top.
void DbfCdxDriver::createOrder(OrderCreateSpec&& desc) {
    writeRecord();
    if (table_->readOnly()) throwError(GenCode::ReadOnly, SubCode::ReadOnly, table_->name());
    const fs::path production = productionBag();
    fs::path bagPath = production;
    if (!desc.bag.empty()) {
        // A bag name without a directory is placed beside the table, not in the working directory.
        const fs::path given = desc.bag.has_parent_path() ? desc.bag
                                                          : table_->path().parent_path() / desc.bag;
        bagPath = withDefaultExtension(given, ".cdx");
    }
    const bool isProduction = samePath(bagPath, production);
    // Without a tag name the bag's file name serves, so it must also fit the rules for tags.
    const std::string tag = zx::platform::asciiUpper(desc.tag.empty() ? bagPath.stem().string() : desc.tag);
    if (!validTagName(tag))
        throw RddError(GenCode::Argument, SubCode::BadArgument,
                       std::string(describe(GenCode::Argument)), zx::platform::pathToText(bagPath), 0, tag);

    Order o;
    o.name = tag;
    o.keyText = desc.keyExpression;
    o.forText = desc.forExpression;
    o.unique = desc.unique;
    o.descending = desc.descending;
    // A ready-made key is preferred and needs no compiler; the expression text still goes into the
    // header.
    if (desc.key) {
        o.key = std::move(desc.key);
    } else if (compiler_) {
        o.key = compiler_->compileKey(o.keyText);
    } else {
        unsupported("ORDCREATE");
    }
    if (desc.forCondition) {
        o.forCondition = std::move(desc.forCondition);
    } else if (!o.forText.empty()) {
        if (!compiler_) unsupported("ORDCREATE");
        o.forCondition = compiler_->compileCondition(o.forText);
    }
    const FieldValue sample = evaluateOnBlank(*o.key);
    o.type = keyTypeOf(sample, zx::platform::pathToText(bagPath));
    // A text key is as long as its value on the blank record, so an expression that has length 0
    // there is refused below.
    o.keyLength = o.type == KeyType::Character ? keyLengthOf(sample)
                  : o.type == KeyType::Logical ? 1
                                               : 8;
    if (o.keyLength < 1)
        throw RddError(GenCode::DataWidth, SubCode::DataWidth,
                       std::string(describe(GenCode::DataWidth)), zx::platform::pathToText(bagPath), 0, tag);

    CdxFile* bag = nullptr;
    for (auto& b : bags_)
        if (samePath(b->path(), bagPath)) bag = b.get();
    std::error_code ec;
    if (!bag && fs::exists(bagPath, ec)) {
        // Opening an existing bag brings in its stored orders, possibly one with the tag being
        // created; that one is removed further down.
        bag = &openBag(bagPath, isProduction);
    } else if (!bag) {
        auto created = CdxFile::create(bagPath, table_->shared());
        bag = created.get();
        if (isProduction)
            bags_.insert(bags_.begin(), std::move(created));
        else
            bags_.push_back(std::move(created));
    }
    o.bag = bag;
    std::vector<CdxEntry> entries = collectKeys(o);

    CdxHeader h;
    h.keyLength = o.keyLength;
    h.options = static_cast<std::uint8_t>(kCdxCompact | kCdxCompound | (o.unique ? kCdxUnique : 0) |
                                          (o.forText.empty() && !o.forCondition ? 0 : kCdxHasFor));
    h.descending = o.descending;
    h.keyExpression = o.keyText;
    h.forExpression = o.forText;
    o.header = bag->addTag(tag, std::move(h), keyPadByte(o.type), std::move(entries));

    // An order with this tag in the same bag is replaced, or two orders would share one name.
    orders_.erase(std::remove_if(orders_.begin(), orders_.end(),
                                 [&](const Order& x) { return x.bag == bag && x.name == tag; }),
                  orders_.end());
    // Orders of the production index come first.
    auto at = orders_.end();
    if (isProduction)
        at = std::find_if(orders_.begin(), orders_.end(),
                          [&](const Order& x) { return x.bag != bag; });
    // With production orders at 1 and 2 and another bag's order at 3, a new production order
    // becomes 3 and the other moves to 4, so order numbers held by callers can change.
    at = orders_.insert(at, std::move(o));
    current_ = static_cast<int>(at - orders_.begin()) + 1;
    // This mark in the table's header is what makes open() look for the production index next
    // time.
    if (isProduction) table_->setStructuralIndexFlag(true);
    goTop();
}

void DbfCdxDriver::addOrderBag(const fs::path& bag) {
    writeRecord();
    const fs::path given = bag.has_parent_path() ? bag : table_->path().parent_path() / bag;
    const fs::path path = withDefaultExtension(given, ".cdx");
    const std::size_t before = orders_.size();
    openBag(path, false);
    // The bag's first order becomes current only if none was. A bag that was already open adds no
    // orders, so nothing changes then.
    if (current_ == 0 && orders_.size() > before) {
        current_ = static_cast<int>(before) + 1;
        goTop();
    }
}

// The production bag stays open with its orders, so later record changes still reach it. Orders
// are dropped before the bags they point to.
void DbfCdxDriver::clearOrders() {
    writeRecord();
    const fs::path production = productionBag();
    std::vector<CdxFile*> closing;
    for (auto& b : bags_)
        if (!samePath(b->path(), production)) closing.push_back(b.get());
    orders_.erase(std::remove_if(orders_.begin(), orders_.end(),
                                 [&](const Order& o) {
                                     return std::find(closing.begin(), closing.end(), o.bag) !=
                                            closing.end();
                                 }),
                  orders_.end());
    bags_.erase(std::remove_if(bags_.begin(), bags_.end(),
                               [&](const std::unique_ptr<CdxFile>& b) {
                                   return std::find(closing.begin(), closing.end(), b.get()) !=
                                          closing.end();
                               }),
                bags_.end());
    current_ = 0;
    posKeyValid_ = false;
}

void DbfCdxDriver::requireExclusive(std::string_view operation) const {
    if (table_->readOnly()) throwError(GenCode::ReadOnly, SubCode::ReadOnly, table_->name());
    if (table_->shared())
        throwError(GenCode::Shared, SubCode::Shared, table_->name(), operation);
}

// Each bag is rebuilt in a temporary file beside it and then moved to the old name. Keys are
// collected from the table, so nothing is read from the old trees but their headers.
void DbfCdxDriver::reindex() {
    requireExclusive("REINDEX");
    writeRecord();
    for (auto& slot : bags_) {
        CdxFile* old = slot.get();
        const fs::path target = old->path();
        const fs::path temp = fs::path(target.native() + ".rebuild");
        std::unique_ptr<CdxFile> fresh;
        try {
            fresh = CdxFile::create(temp, false);
            for (auto& o : orders_) {
                if (o.bag != old) continue;
                CdxHeader h = old->tagHeader(o.header);
                // The copied header keeps expressions, key length and options, but its root and
                // free list refer to pages of the old file.
                h.root = kCdxNoPage;
                h.counter = 0;
                h.freeList = kCdxNoFreePage;
                std::vector<CdxEntry> entries = collectKeys(o);
                o.header = fresh->addTag(o.name, std::move(h), keyPadByte(o.type),
                                         std::move(entries));
            }
            fresh->moveTo(target);
        } catch (...) {
            // The new bag is let go before its file is removed, because some platforms refuse to
            // delete an open file.
            fresh.reset();
            std::error_code ec;
            fs::remove(temp, ec);
            throw;
        }
        // The orders must point to the new bag before the slot is overwritten, which destroys the
        // old one.
        for (auto& o : orders_)
            if (o.bag == old) o.bag = fresh.get();
        slot = std::move(fresh);
    }
    goTop();
}

// ---------------------------------------------------------------- filter, maintenance

void DbfCdxDriver::setFilter(std::unique_ptr<Condition> condition, std::string text) {
    // The cursor does not move, so the current record may be one the new filter hides until the
    // next move.
    writeRecord();
    filter_ = std::move(condition);
    filterText_ = std::move(text);
}

void DbfCdxDriver::clearFilter() {
    writeRecord();
    filter_.reset();
    filterText_.clear();
}

void DbfCdxDriver::pack() {
    requireExclusive("PACK");
    writeRecord();
    table_->pack([](std::string_view rec) { return rec.empty() || rec[0] != kDeleted; });
    // Removing records shifts the numbers of those behind them, so the old index entries no longer
    // fit. reindex also ends with goTop, which replaces the outdated buffer and record number.
    reindex();
}

void DbfCdxDriver::zap() {
    requireExclusive("ZAP");
    // Clears the pending state before the records go; otherwise the write inside reindex would
    // store a record that no longer exists.
    writeRecord();
    table_->zap();
    reindex();
}

}  // namespace zx::xbase::rdd
