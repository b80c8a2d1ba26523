#include "xbase/rdd/cdx_file.h"

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <exception>

#include "platform/codec.h"
#include "platform/path.h"
#include "xbase/rdd/lock_offsets.h"
#include "xbase/rdd/rdd_error.h"

namespace zx::xbase::rdd {

using namespace zx::platform::literals;

namespace {

constexpr auto kLockTimeout = std::chrono::seconds(10);
constexpr int kTagNameLength = 10;
constexpr char kTagPad = ' ';

std::string tagKey(const std::string& name) {
    std::string key = name.substr(0, kTagNameLength);
    key.resize(kTagNameLength, kTagPad);
    return key;
}

std::string tagNameOf(const std::string& key) {
    std::string name = key;
    while (!name.empty() && (name.back() == ' ' || name.back() == '\0')) name.pop_back();
    for (char& c : name)
        if (c >= 'a' && c <= 'z') c = static_cast<char>(c - 'a' + 'A');
    return name;
}

CdxHeader directoryHeader() {
    CdxHeader h;
    h.keyLength = kTagNameLength;
    h.options = kCdxCompact | kCdxCompound | kCdxDirectory;
    h.root = kCdxHeaderSize;
    return h;
}

}  // namespace

std::unique_ptr<CdxFile> CdxFile::open(const std::filesystem::path& path, bool shared,
                                       bool readOnly) {
    std::unique_ptr<CdxFile> f(new CdxFile);
    f->path_ = path;
    f->shared_ = shared;
    f->readOnly_ = readOnly;
    f->file_ = OsFile::open(path, readOnly ? OsFile::Access::ReadOnly : OsFile::Access::ReadWrite,
                            GenCode::Open, SubCode::OpenIndex);
    f->size_ = f->file_.size();
    Access access(*f, false);
    f->loadDirectory();
    return f;
}

std::unique_ptr<CdxFile> CdxFile::create(const std::filesystem::path& path, bool shared) {
    std::unique_ptr<CdxFile> f(new CdxFile);
    f->path_ = path;
    f->shared_ = shared;
    f->file_ = OsFile::create(path, GenCode::Create, SubCode::CreateIndex);
    unsigned char head[kCdxHeaderSize];
    const CdxHeader dir = directoryHeader();
    encodeCdxHeader(dir, head);
    f->file_.writeAt(0, head, sizeof head);
    CdxNode root;
    root.offset = kCdxHeaderSize;
    root.attributes = kCdxRoot | kCdxLeaf;
    unsigned char page[kCdxPageSize];
    encodeCdxNode(root, dir.keyLength, kTagPad, page);
    f->file_.writeAt(kCdxHeaderSize, page, sizeof page);
    f->size_ = kCdxHeaderSize + kCdxPageSize;
    f->directory_ = std::make_unique<CdxTree>(*f, 0, dir, kTagPad);
    return f;
}

CdxFile::~CdxFile() {
    if (readOnly_ || !file_.isOpen()) return;
    try {
        flush();
    } catch (...) {
        // Closing cannot report; a damaged index is rebuilt with REINDEX.
    }
}

void CdxFile::loadDirectory() {
    if (size_ < kCdxHeaderSize + kCdxPageSize)
        throwCorrupt(SubCode::CorruptIndex, name(), "cabecera de índice incompleta"_w);
    unsigned char head[kCdxHeaderSize];
    readPage(0, head, sizeof head);
    CdxHeader dir = decodeCdxHeader(head, name());
    counter_ = dir.counter;
    directory_ = std::make_unique<CdxTree>(*this, 0, dir, kTagPad);
    tags_.clear();
    headers_.clear();
    trees_.clear();
    for (CdxTree::Pos p = directory_->first(); p.valid(); p = directory_->next(p)) {
        const CdxEntry e = directory_->at(p);
        const std::uint32_t offset = e.recno;
        if (offset % kCdxPageSize != 0 || offset < kCdxPageSize ||
            static_cast<std::uint64_t>(offset) + kCdxHeaderSize > size_)
            throwCorrupt(SubCode::CorruptIndex, name(), "cabecera de etiqueta fuera de rango");
        if (headers_.count(offset))
            throwCorrupt(SubCode::CorruptIndex, name(), "etiqueta repetida");
        readPage(offset, head, sizeof head);
        headers_[offset] = decodeCdxHeader(head, name());
        tags_.push_back({tagNameOf(e.key), offset});
        if (tags_.size() > 4096) throwCorrupt(SubCode::CorruptIndex, name(), "demasiadas etiquetas");
    }
    std::sort(tags_.begin(), tags_.end(),
              [](const TagEntry& a, const TagEntry& b) { return a.header < b.header; });
}

const CdxHeader& CdxFile::tagHeader(std::uint32_t headerOffset) const {
    if (auto t = trees_.find(headerOffset); t != trees_.end()) return t->second->header();
    auto it = headers_.find(headerOffset);
    if (it == headers_.end()) throwError(GenCode::NoOrder, SubCode::NoOrder, name());
    return it->second;
}

CdxTree& CdxFile::tagTree(std::uint32_t headerOffset, char pad) {
    if (auto it = trees_.find(headerOffset); it != trees_.end()) return *it->second;
    auto h = headers_.find(headerOffset);
    if (h == headers_.end()) throwError(GenCode::NoOrder, SubCode::NoOrder, name());
    auto tree = std::make_unique<CdxTree>(*this, headerOffset, h->second, pad);
    CdxTree& ref = *tree;
    trees_[headerOffset] = std::move(tree);
    return ref;
}

std::uint32_t CdxFile::addTag(const std::string& tagName, CdxHeader header, char pad,
                              std::vector<CdxEntry>&& sorted) {
    if (readOnly_) throwError(GenCode::ReadOnly, SubCode::ReadOnly, name());
    Access access(*this, true);
    const std::string upper = tagNameOf(tagName);
    for (auto it = tags_.begin(); it != tags_.end();) {
        if (it->name == upper) {
            directory_->remove(tagKey(it->name), it->header);
            trees_.erase(it->header);
            headers_.erase(it->header);
            it = tags_.erase(it);
        } else {
            ++it;
        }
    }
    const std::uint32_t offset = allocate(kCdxHeaderSize);
    auto tree = std::make_unique<CdxTree>(*this, offset, std::move(header), pad);
    tree->build(std::move(sorted));
    headers_[offset] = tree->header();
    trees_[offset] = std::move(tree);
    directory_->insert(tagKey(upper), offset);
    directory_->flush();
    tags_.push_back({upper, offset});
    return offset;
}

void CdxFile::flush() {
    if (readOnly_) return;
    if (directory_) directory_->flush();
    for (auto& [offset, tree] : trees_) tree->flush();
}

void CdxFile::moveTo(const std::filesystem::path& target) {
    flush();
    if (std::rename(path_.c_str(), target.c_str()) != 0) {
        const int err = errno;
        throw RddError(GenCode::Write, SubCode::Write, std::string(describe(GenCode::Write)),
                       name(), osCodeOfErrno(err));
    }
    path_ = target;
    file_.setName(zx::platform::pathToText(target));
}

void CdxFile::readPage(std::uint32_t offset, unsigned char* buf, std::size_t length) const {
    file_.readExact(offset, buf, length, SubCode::CorruptIndex, "página de índice incompleta"_w.data());
}

void CdxFile::writePage(std::uint32_t offset, const unsigned char* buf, std::size_t length) {
    if (readOnly_) throwError(GenCode::ReadOnly, SubCode::ReadOnly, name());
    file_.writeAt(offset, buf, length);
    changed_ = true;
}

std::uint32_t CdxFile::allocate(std::size_t length) {
    const std::uint64_t offset = (size_ + kCdxPageSize - 1) / kCdxPageSize * kCdxPageSize;
    if (offset + length > 0xFFFFFE00ull) throwError(GenCode::Limit, SubCode::Write, name());
    size_ = offset + length;
    return static_cast<std::uint32_t>(offset);
}

std::uint32_t CdxFile::readCounter() const {
    unsigned char b[4];
    readPage(8, b, 4);
    return static_cast<std::uint32_t>(b[0]) | (static_cast<std::uint32_t>(b[1]) << 8) |
           (static_cast<std::uint32_t>(b[2]) << 16) | (static_cast<std::uint32_t>(b[3]) << 24);
}

void CdxFile::writeCounter() {
    unsigned char b[4];
    for (int i = 0; i < 4; ++i) b[i] = static_cast<unsigned char>(counter_ >> (8 * i));
    file_.writeAt(8, b, 4);
}

CdxFile::Access::Access(CdxFile& file, bool write)
    : file_(file), write_(write), outer_(file.accessDepth_ == 0),
      uncaught_(std::uncaught_exceptions()) {
    if (write && file.readOnly_) throwError(GenCode::ReadOnly, SubCode::ReadOnly, file.name());
    if (!outer_) {
        ++file_.accessDepth_;
        return;
    }
    if (file_.shared_) {
        const auto kind = write ? OsFile::LockKind::Write : OsFile::LockKind::Read;
        if (!file_.file_.lockWait(lock_offsets::kIndexUpdate, 1, kind, kLockTimeout))
            throwError(GenCode::Lock, SubCode::Lock, file_.name(), {}, kOsLockViolation);
        try {
            // Every opening that writes pages moves the counter: while it
            // stands, the file's size is the one known here and needs no
            // asking.
            if (file_.directory_) {
                const std::uint32_t counter = file_.readCounter();
                if (counter != file_.counter_) {
                    file_.counter_ = counter;
                    file_.size_ = std::max(file_.size_, file_.file_.size());
                    file_.directory_->invalidate();
                    for (auto& [offset, tree] : file_.trees_) tree->invalidate();
                }
            } else {
                file_.size_ = std::max(file_.size_, file_.file_.size());
            }
        } catch (...) {
            file_.file_.unlock(lock_offsets::kIndexUpdate, 1);
            throw;
        }
    }
    file_.accessWrite_ = write;
    file_.changed_ = false;
    ++file_.accessDepth_;
}

CdxFile::Access::~Access() noexcept(false) {
    --file_.accessDepth_;
    if (!outer_ || !file_.shared_) return;
    const bool failed = std::uncaught_exceptions() > uncaught_;
    struct Unlock {
        CdxFile& f;
        ~Unlock() { f.file_.unlock(lock_offsets::kIndexUpdate, 1); }
    } unlock{file_};
    if (!write_) return;
    if (failed) {
        // Half-done changes must not be trusted: read everything again next
        // time.
        file_.counter_ = ~file_.counter_;
        return;
    }
    file_.flush();
    if (file_.changed_) {
        ++file_.counter_;
        file_.writeCounter();
        file_.changed_ = false;
    }
}

}  // namespace zx::xbase::rdd
