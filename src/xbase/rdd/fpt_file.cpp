#include "xbase/rdd/fpt_file.h"

#include <chrono>
#include <string>

#include "platform/codec.h"
#include "xbase/rdd/byte_order.h"
#include "xbase/rdd/lock_offsets.h"

namespace zx::xbase::rdd {

using namespace zx::platform::literals;

namespace {

constexpr auto kLockTimeout = std::chrono::seconds(10);


std::uint64_t blocksFor(std::uint64_t bytes, std::uint32_t blockSize) {
    return (bytes + blockSize - 1) / blockSize;
}

// Holds the memo file's update lock while blocks are allocated.
class UpdateLock {
public:
    UpdateLock(OsFile& file, bool active) : file_(file), active_(active) {
        if (active_ &&
            !file_.lockWait(lock_offsets::kMemoUpdate, 1, OsFile::LockKind::Write, kLockTimeout))
            throwError(GenCode::Lock, SubCode::Lock, file_.name(), {}, kOsLockViolation);
    }
    ~UpdateLock() {
        if (active_) file_.unlock(lock_offsets::kMemoUpdate, 1);
    }
    UpdateLock(const UpdateLock&) = delete;
    UpdateLock& operator=(const UpdateLock&) = delete;

private:
    OsFile& file_;
    bool active_;
};

}  // namespace

std::unique_ptr<FptFile> FptFile::open(const std::filesystem::path& path, bool readOnly,
                                       bool shared) {
    std::unique_ptr<FptFile> f(new FptFile);
    f->file_ = OsFile::open(path, readOnly ? OsFile::Access::ReadOnly : OsFile::Access::ReadWrite,
                            GenCode::Open, SubCode::OpenMemo);
    f->shared_ = shared;
    unsigned char head[8];
    f->file_.readExact(0, head, sizeof head, SubCode::CorruptMemo, "cabecera memo incompleta");
    f->blockSize_ = static_cast<std::uint32_t>((head[6] << 8) | head[7]);
    if (f->blockSize_ == 0)
        throwCorrupt(SubCode::CorruptMemo, f->file_.name(), "tamaño de bloque cero"_w);
    return f;
}

void FptFile::create(const std::filesystem::path& path, std::uint32_t blockSize) {
    OsFile file = OsFile::create(path, GenCode::Create, SubCode::CreateMemo);
    std::string head(kHeaderSize, '\0');
    auto* p = reinterpret_cast<unsigned char*>(head.data());
    putBe32(p, static_cast<std::uint32_t>(blocksFor(kHeaderSize, blockSize)));
    p[6] = static_cast<unsigned char>(blockSize >> 8);
    p[7] = static_cast<unsigned char>(blockSize);
    file.writeAt(0, head.data(), head.size());
}

std::uint32_t FptFile::firstBlock() const noexcept {
    return static_cast<std::uint32_t>(blocksFor(kHeaderSize, blockSize_));
}

std::uint32_t FptFile::readNextFree() const {
    unsigned char b[4];
    file_.readExact(0, b, 4, SubCode::CorruptMemo, "cabecera memo incompleta");
    return be32(b);
}

void FptFile::writeNextFree(std::uint32_t block) {
    unsigned char b[4];
    putBe32(b, block);
    file_.writeAt(0, b, 4);
}

std::string FptFile::read(std::uint32_t block) const {
    if (block == 0) return {};
    const std::uint64_t size = file_.size();
    const std::uint64_t offset = static_cast<std::uint64_t>(block) * blockSize_;
    if (block < firstBlock() || offset + 8 > size)
        throwCorrupt(SubCode::CorruptMemo, file_.name(), "puntero memo fuera de rango");
    unsigned char head[8];
    file_.readExact(offset, head, 8, SubCode::CorruptMemo, "puntero memo fuera de rango");
    const std::uint32_t length = be32(head + 4);
    if (offset + 8 + length > size)
        throwCorrupt(SubCode::CorruptMemo, file_.name(), "memo más allá del fin del archivo"_w);
    std::string data(length, '\0');
    file_.readExact(offset + 8, data.data(), length, SubCode::CorruptMemo,
                    "memo más allá del fin del archivo"_w.data());
    return data;
}

std::uint32_t FptFile::write(std::uint32_t oldBlock, std::string_view data) {
    if (data.empty()) return 0;
    if (data.size() > 0xFFFFFFF0u)
        throwError(GenCode::DataWidth, SubCode::DataWidth, file_.name());
    const std::uint64_t need = blocksFor(8 + data.size(), blockSize_);
    std::string buf(static_cast<std::size_t>(need * blockSize_), '\0');
    auto* p = reinterpret_cast<unsigned char*>(buf.data());
    putBe32(p, kTypeText);
    putBe32(p + 4, static_cast<std::uint32_t>(data.size()));
    std::copy(data.begin(), data.end(), buf.begin() + 8);

    if (oldBlock >= firstBlock()) {
        const std::uint64_t offset = static_cast<std::uint64_t>(oldBlock) * blockSize_;
        unsigned char head[8];
        if (file_.readSome(offset, head, 8) == 8) {
            const std::uint64_t oldNeed = blocksFor(8 + static_cast<std::uint64_t>(be32(head + 4)),
                                                    blockSize_);
            if (need <= oldNeed && offset + oldNeed * blockSize_ <= file_.size()) {
                file_.writeAt(offset, buf.data(), 8 + data.size());
                return oldBlock;
            }
        }
    }

    UpdateLock lock(file_, shared_);
    const std::uint64_t end = blocksFor(file_.size(), blockSize_);
    std::uint64_t block = readNextFree();
    if (block < firstBlock() || block < end) block = std::max<std::uint64_t>(end, firstBlock());
    if (block + need > 0xFFFFFFFFull) throwError(GenCode::Limit, SubCode::Write, file_.name());
    file_.writeAt(block * blockSize_, buf.data(), buf.size());
    writeNextFree(static_cast<std::uint32_t>(block + need));
    return static_cast<std::uint32_t>(block);
}

void FptFile::clear() {
    UpdateLock lock(file_, shared_);
    file_.truncate(kHeaderSize);
    writeNextFree(firstBlock());
}

}  // namespace zx::xbase::rdd
