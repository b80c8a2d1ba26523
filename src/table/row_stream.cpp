#include "table/row_stream.h"

#include <algorithm>
#include <atomic>
#include <condition_variable>
#include <deque>
#include <mutex>
#include <optional>
#include <string>
#include <thread>

#include "db/mysql_connection.h"

namespace zx::table {

namespace {

std::mutex hookLock;
StreamHook& hook() {
    static StreamHook h;
    return h;
}

StreamHook currentHook() {
    const std::lock_guard<std::mutex> lock(hookLock);
    return hook();
}

// Whether a field's cells are held as values (memos and other types):
// values are made on the program's thread only.
bool heldAsValues(const FieldInfo& f) noexcept { return f.type != 'C' && f.type != 'N' && f.type != 'D' && f.type != 'L'; }

// A block of rows read by the reading thread: the typed columns, and the
// texts of the fields held as values, made values when the block is taken.
struct Block {
    ResultBuffer rows;
    std::vector<std::size_t> valueFields;
    std::vector<std::vector<std::optional<std::string>>> texts;  // per value field, per row
};

// Reads rows of `res` into `chunk` (grown by the rows asked), up to
// `count`; answers the rows read. Stops early at the end of the rows. With
// `block`, the fields held as values keep their texts there instead.
std::size_t readRows(MYSQL_RES* res, ResultBuffer& chunk, std::size_t count, Block* block = nullptr) {
    const std::size_t from = chunk.loadedRows();
    chunk.growRows(count);
    const unsigned n = mysql_num_fields(res);
    std::vector<char> asValue(n, 0);
    if (block != nullptr) {
        block->texts.assign(block->valueFields.size(), {});
        for (std::size_t i = 0; i < block->valueFields.size(); ++i) {
            asValue[block->valueFields[i]] = 1;
            block->texts[i].reserve(count);
        }
    }
    std::size_t read = 0;
    while (read < count) {
        MYSQL_ROW row = mysql_fetch_row(res);
        if (row == nullptr) break;
        const unsigned long* sizes = mysql_fetch_lengths(res);
        const std::size_t r = from + read;
        std::size_t v = 0;
        for (unsigned i = 0; i < n; ++i) {
            if (asValue[i] != 0) {
                block->texts[v++].push_back(row[i] != nullptr ? std::optional<std::string>(std::string(row[i], sizes[i]))
                                                              : std::nullopt);
                continue;
            }
            chunk.putText(r, i, row[i], sizes[i]);
        }
        ++read;
    }
    chunk.truncateRows(from + read);
    return read;
}

class MysqlRowStream final : public RowStream {
public:
    MysqlRowStream(std::unique_ptr<db::MysqlConnection> connection, MYSQL_RES* result, std::vector<FieldInfo> fields,
                   std::size_t rowsRead)
        : connection_(std::move(connection)), result_(result), fields_(std::move(fields)), rowsRead_(rowsRead) {
        // The fields held as values stand in the blocks as one byte each:
        // their texts come apart (Block).
        blockFields_ = fields_;
        for (std::size_t f = 0; f < fields_.size(); ++f)
            if (heldAsValues(fields_[f])) {
                valueFields_.push_back(f);
                blockFields_[f] = FieldInfo{fields_[f].name, 'L', 1, 0};
            }
        threadId_ = mysql_thread_id(connection_->raw());
        worker_ = std::thread([this] { run(); });
    }

    ~MysqlRowStream() override {
        {
            const std::lock_guard<std::mutex> lock(lock_);
            if (!done_) {
                cancel_ = true;
                // The socket is shut: a read waiting for the server ends now.
                mariadb_cancel(connection_->raw());
            }
        }
        if (worker_.joinable()) worker_.join();
        if (result_ != nullptr) mysql_free_result(result_);
        connection_.reset();
    }

    bool feed(ResultBuffer& into, std::size_t row, bool wait) override {
        std::deque<Block> taken;
        bool more = true;
        {
            std::unique_lock<std::mutex> lock(lock_);
            if (wait)
                arrived_.wait(lock, [&] { return done_ || into.loadedRows() + readyRows_ > row; });
            taken.swap(ready_);
            readyRows_ = 0;
            more = !done_;
        }
        for (Block& b : taken) {
            const std::size_t base = into.loadedRows();
            const std::size_t count = b.rows.loadedRows();
            into.appendRows(std::move(b.rows), b.valueFields);
            for (std::size_t i = 0; i < b.valueFields.size(); ++i)
                for (std::size_t r = 0; r < count && r < b.texts[i].size(); ++r)
                    if (const auto& t = b.texts[i][r]) into.putText(base + r, b.valueFields[i], t->data(), t->size());
        }
        return more;
    }

    LoadError error() const override {
        const std::lock_guard<std::mutex> lock(lock_);
        return error_;
    }

    bool ended() const override {
        const std::lock_guard<std::mutex> lock(lock_);
        return done_;
    }

private:
    void run() {
        mysql_thread_init();
        std::size_t total = rowsRead_;
        LoadError err;
        bool cut = false;
        while (true) {
            if (cancel_.load()) {
                cut = true;
                break;
            }
            if (const StreamHook h = currentHook()) h(threadId_, total);
            // Blocks end where the buffer's blocks end, so that they move
            // into it whole.
            const std::size_t want = ResultBuffer::kBlockRows - (total % ResultBuffer::kBlockRows);
            Block block{ResultBuffer(blockFields_), valueFields_, {}};
            const std::size_t read = readRows(result_, block.rows, want, &block);
            total += read;
            if (read > 0) {
                const std::lock_guard<std::mutex> lock(lock_);
                ready_.push_back(std::move(block));
                readyRows_ += read;
            }
            arrived_.notify_all();
            if (read < want) break;
        }
        MYSQL* m = connection_->raw();
        if (!cut && mysql_errno(m) != 0) err = LoadError{mysql_errno(m), mysql_error(m)};
        {
            const std::lock_guard<std::mutex> lock(lock_);
            error_ = err;
            done_ = true;
        }
        arrived_.notify_all();
        // Ended: the result and the session go at once (a cut reading is
        // left to the destructor, which shut its socket).
        if (!cut) {
            mysql_free_result(result_);
            result_ = nullptr;
            connection_->close();
        }
        mysql_thread_end();
    }

    std::unique_ptr<db::MysqlConnection> connection_;
    MYSQL_RES* result_ = nullptr;
    std::vector<FieldInfo> fields_;
    std::vector<FieldInfo> blockFields_;
    std::vector<std::size_t> valueFields_;
    std::size_t rowsRead_ = 0;
    unsigned long threadId_ = 0;
    std::thread worker_;
    mutable std::mutex lock_;
    std::condition_variable arrived_;
    std::deque<Block> ready_;
    std::size_t readyRows_ = 0;
    bool done_ = false;
    std::atomic<bool> cancel_{false};
    LoadError error_;
};

// A connection like `like`: the same server, login and session.
std::unique_ptr<db::MysqlConnection> connectionLike(db::MysqlConnection& like) {
    MYSQL* m = like.raw();
    if (m == nullptr || !like.isConnected()) return nullptr;
    auto c = db::MysqlConnection::create();
    if (!c) return nullptr;
    c->restoreOnConnect(like.session());
    db::ConnectParams p;
    if (m->host != nullptr) p.host = std::string(m->host);
    if (m->user != nullptr) p.user = std::string(m->user);
    if (m->passwd != nullptr) p.password = std::string(m->passwd);
    if (m->unix_socket != nullptr) p.socket = std::string(m->unix_socket);
    p.port = m->port;
    p.clientFlags = like.clientFlags();
    const std::string database = like.database();
    if (!database.empty()) p.database = database;
    if (!c->connect(p)) return nullptr;
    return c;
}

}  // namespace

void setStreamHook(StreamHook h) {
    const std::lock_guard<std::mutex> lock(hookLock);
    hook() = std::move(h);
}

StreamOpening streamMysql(db::MysqlConnection& like, std::string_view sql, const MysqlLoad& how, ResultBuffer& out,
                          std::size_t firstRows) {
    StreamOpening opening;
    std::unique_ptr<db::MysqlConnection> c = connectionLike(like);
    if (!c) return opening;
    if (!c->query(sql)) {
        // The own session may lack what the cursor's has (a temporary
        // table): the caller loads the rows there as before.
        return opening;
    }
    MYSQL_RES* res = c->useResult();
    if (res == nullptr) return opening;
    const unsigned n = mysql_num_fields(res);
    const MYSQL_FIELD* columns = mysql_fetch_fields(res);
    std::vector<FieldInfo> fields;
    fields.reserve(n);
    for (unsigned i = 0; i < n; ++i) {
        FieldInfo f = describeColumn(columns[i]);
        if (f.name.empty() || f.length == 0) {
            // The whole load reports it as it always did.
            mysql_free_result(res);
            return opening;
        }
        if (f.type == 'N' && f.length == 1 && how.isLogical && how.isLogical(how.table, f.name)) f.type = 'L';
        fields.push_back(std::move(f));
    }
    opening.opened = true;
    out.setFields(fields);
    const std::size_t first = std::max<std::size_t>(firstRows, 1);
    const std::size_t read = readRows(res, out, first);
    if (read < first) {
        // All the rows are in already.
        if (c->errorNumber() != 0) {
            opening.error = LoadError{c->errorNumber(), c->errorText()};
            out.clearRows();
        }
        mysql_free_result(res);
        return opening;
    }
    opening.stream = std::make_shared<MysqlRowStream>(std::move(c), res, std::move(fields), read);
    return opening;
}

}  // namespace zx::table
