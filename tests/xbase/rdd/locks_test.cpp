// Record, file and append locks and the opening modes, between work areas of
// this process and against another process.
#include <gtest/gtest.h>
#include <sys/wait.h>
#include <unistd.h>

#include <functional>

#include "xbase/rdd/rdd_test_support.h"
#include "xbase/rdd/dbf_cdx_driver.h"

namespace zx::xbase::rdd {
namespace {

using namespace test;

class LocksTest : public ::testing::Test {
protected:
    TempFolder dir;
    RddSettings settings;
    fs::path path = dir / "stock.dbf";

    void SetUp() override {
        settings.appendLockWait = std::chrono::milliseconds(50);
        DbfCdxDriver::create(path, {{"QTY", 'N', 6, 0}});
        auto t = open(false);
        for (int i = 1; i <= 5; ++i) {
            t->append(true);
            put(*t, "QTY", FieldValue::number(i));
        }
        t->close();
    }

    std::unique_ptr<DbfCdxDriver> open(bool shared, bool readOnly = false) {
        return DbfCdxDriver::open(path, {shared, readOnly}, settings, nullptr);
    }

    // Runs `probe` in a child process; its answer comes back as the exit code.
    bool inOtherProcess(const std::function<bool()>& probe) {
        const pid_t pid = ::fork();
        if (pid == 0) {
            int code = 2;
            try {
                code = probe() ? 1 : 0;
            } catch (...) {
                code = 3;
            }
            ::_exit(code);
        }
        int status = 0;
        ::waitpid(pid, &status, 0);
        EXPECT_TRUE(WIFEXITED(status));
        EXPECT_NE(WEXITSTATUS(status), 2);
        EXPECT_NE(WEXITSTATUS(status), 3);
        return WEXITSTATUS(status) == 1;
    }

    bool otherProcessLocks(std::uint32_t recno) {
        return inOtherProcess([&] {
            auto t = open(true);
            return t->lockRecord(recno, true);
        });
    }
};

TEST_F(LocksTest, LockOfOneAreaSurvivesClosingAnotherOnTheSameFile) {
    auto a = open(true);
    auto b = open(true);
    ASSERT_TRUE(a->lockRecord(1, true));
    EXPECT_FALSE(b->lockRecord(1, true));  // another opening holds it
    EXPECT_TRUE(b->lockRecord(2, true));
    b->close();  // closing b's descriptor must not drop a's lock
    auto c = open(true);
    EXPECT_FALSE(c->lockRecord(1, true));
    EXPECT_TRUE(c->lockRecord(2, true));   // b's lock went with b
    EXPECT_FALSE(otherProcessLocks(1));
    a->unlockAll();
    EXPECT_TRUE(c->lockRecord(1, false));
    EXPECT_EQ(c->lockedRecords(), (std::vector<std::uint32_t>{1, 2}));
}

TEST_F(LocksTest, AnotherProcessIsRefusedTheSameRecord) {
    auto a = open(true);
    ASSERT_TRUE(a->lockRecord(2, true));
    EXPECT_FALSE(otherProcessLocks(2));
    EXPECT_TRUE(otherProcessLocks(3));
    a->unlockRecord(2);
    EXPECT_TRUE(otherProcessLocks(2));
    // A file lock keeps every record from the other process.
    ASSERT_TRUE(a->lockFile());
    EXPECT_TRUE(a->fileLocked());
    EXPECT_FALSE(otherProcessLocks(4));
    a->unlockAll();
    EXPECT_TRUE(otherProcessLocks(4));
}

TEST_F(LocksTest, RlockReleasesOthersAndDbrlockKeepsThem) {
    auto a = open(true);
    EXPECT_TRUE(a->lockRecord(1, false));
    EXPECT_TRUE(a->lockRecord(3, false));
    EXPECT_EQ(a->lockedRecords(), (std::vector<std::uint32_t>{1, 3}));
    EXPECT_TRUE(a->lockRecord(4, true));
    EXPECT_EQ(a->lockedRecords(), (std::vector<std::uint32_t>{4}));
    EXPECT_FALSE(a->lockRecord(99, true));
    EXPECT_EQ(a->lockedRecords(), (std::vector<std::uint32_t>{4}));
}

TEST_F(LocksTest, OpeningModesExcludeEachOther) {
    {
        auto shared = open(true);
        const RddError e = errorOf([&] { open(false); });
        EXPECT_EQ(e.genCode, GenCode::Open);
        EXPECT_EQ(e.osCode, kOsSharingViolation);
        EXPECT_TRUE(e.canDefault);
        EXPECT_FALSE(inOtherProcess([&] {
            try {
                open(false);
                return true;
            } catch (const RddError& err) {
                return !(err.genCode == GenCode::Open && err.osCode == kOsSharingViolation);
            }
        }));
    }
    auto exclusive = open(false);
    EXPECT_EQ(errorOf([&] { open(true); }).osCode, kOsSharingViolation);
    EXPECT_EQ(errorOf([&] { open(true, true); }).osCode, kOsSharingViolation);
    EXPECT_EQ(errorOf([&] { DbfCdxDriver::create(path, {{"X", 'C', 1, 0}}); }).osCode,
              kOsSharingViolation);
    EXPECT_EQ(exclusive->recCount(), 5u);  // the table in use was not replaced
}

TEST_F(LocksTest, AppendRefusedWhileAnotherHoldsTheFile) {
    auto a = open(true);
    auto b = open(true);
    ASSERT_TRUE(a->lockFile());
    const RddError e = errorOf([&] { b->append(true); });
    EXPECT_EQ(e.genCode, GenCode::AppendLock);
    EXPECT_EQ(e.osCode, kOsSharingViolation);
    EXPECT_TRUE(e.canDefault);
    EXPECT_EQ(b->recCount(), 5u);
    a->unlockAll();
    b->append(true);
    EXPECT_EQ(b->recNo(), 6u);
    EXPECT_EQ(b->lockedRecords(), (std::vector<std::uint32_t>{6}));
    put(*b, "QTY", FieldValue::number(60));
    b->unlockAll();
    EXPECT_EQ(a->recCount(), 6u);
    a->goBottom();
    EXPECT_DOUBLE_EQ(number(*a, "QTY"), 60);
}

TEST_F(LocksTest, ChangesNeedALockInSharedUse) {
    auto a = open(true);
    a->goTo(2);
    EXPECT_EQ(errorOf([&] { put(*a, "QTY", FieldValue::number(9)); }).genCode, GenCode::Unlocked);
    EXPECT_EQ(errorOf([&] { a->deleteRecord(); }).genCode, GenCode::Unlocked);
    ASSERT_TRUE(a->lockRecord(2, true));
    put(*a, "QTY", FieldValue::number(9));
    a->unlockAll();
    auto r = open(true, true);
    r->goTo(2);
    EXPECT_DOUBLE_EQ(number(*r, "QTY"), 9);
    EXPECT_EQ(errorOf([&] { put(*r, "QTY", FieldValue::number(1)); }).genCode, GenCode::ReadOnly);
    EXPECT_EQ(errorOf([&] { r->append(true); }).genCode, GenCode::ReadOnly);
}

}  // namespace
}  // namespace zx::xbase::rdd
