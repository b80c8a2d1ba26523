// The work areas of the runtime: 255 numbered areas, each empty or holding a
// driver under an alias, one of them current; and the registry of drivers
// that tables open with ("DBFCDX" and "DBF" are built in).
#pragma once

#include <array>
#include <filesystem>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <string_view>

#include "xbase/rdd/dbf_table.h"
#include "xbase/rdd/expression.h"
#include "xbase/rdd/field_info.h"
#include "xbase/rdd/rdd_settings.h"
#include "xbase/rdd/work_area_driver.h"

namespace zx::xbase::rdd {

class WorkAreas;

struct DriverFactory {
    std::function<std::unique_ptr<WorkAreaDriver>(const std::filesystem::path& file,
                                                  const OpenOptions& options, WorkAreas& areas)>
        open;
    std::function<void(const std::filesystem::path& file, const Structure& fields)> create;
};

// What DBUSEAREA asks for.
struct UseRequest {
    bool newArea = false;
    std::string driver;  // empty: the default driver
    std::filesystem::path file;
    std::string alias;   // empty: the file's name
    std::optional<bool> shared;  // empty: the opposite of SET EXCLUSIVE
    bool readOnly = false;
};

class WorkAreas {
public:
    static constexpr int kMaxAreas = 255;

    WorkAreas();
    ~WorkAreas();
    WorkAreas(const WorkAreas&) = delete;
    WorkAreas& operator=(const WorkAreas&) = delete;

    RddSettings& settings() noexcept { return settings_; }
    // The compiler of key and FOR texts found in index files.
    void setCompiler(ExpressionCompiler* compiler) noexcept { compiler_ = compiler; }
    ExpressionCompiler* compiler() const noexcept { return compiler_; }

    void registerDriver(std::string name, DriverFactory factory);
    bool hasDriver(std::string_view name) const;

    // The current area (1..255).
    int current() const noexcept { return current_; }
    // Makes `area` current; 0 selects the lowest unused area. Outside 0..255
    // is an argument error.
    void select(int area);
    // The area holding `alias` (compared without case); 0 when none.
    int areaOf(std::string_view alias) const;
    // The area `driver` stands in; 0 when none.
    int areaOf(const WorkAreaDriver* driver) const;
    int lowestFree() const;

    // Area 0 means the current one.
    bool used(int area = 0) const;
    WorkAreaDriver* driver(int area = 0) const;
    // The driver, or RddError(NoTable) when the area is unused.
    WorkAreaDriver& require(int area = 0) const;
    std::string alias(int area = 0) const;
    std::string driverName(int area = 0) const;

    // Places an open driver in an area: the current one (closing what it
    // held) or, with newArea, the lowest unused one, which becomes current.
    // An invalid or duplicate alias is refused and the driver closed.
    int attach(std::unique_ptr<WorkAreaDriver> driver, std::string alias, bool newArea);

    // DBUSEAREA: opens a table with a registered driver. A refused opening
    // throws and leaves no area used.
    int use(const UseRequest& request);
    // DBCREATE with a registered driver.
    void create(std::string_view driver, const std::filesystem::path& file,
                const Structure& fields);

    void close(int area = 0);
    void closeAll();

    // The FOR condition of the last __DBLOCATE in an area, for __DBCONTINUE.
    Condition* locateCondition(int area = 0) const;
    void setLocateCondition(std::unique_ptr<Condition> condition, int area = 0);

    // Whether `alias` can name an area (a letter or "_", then letters,
    // digits and "_"; at most 63 characters).
    static bool validAlias(std::string_view alias);

private:
    struct Area {
        std::unique_ptr<WorkAreaDriver> driver;
        std::string alias;
        std::unique_ptr<Condition> locateFor;
    };

    int resolve(int area) const;
    const DriverFactory& factory(std::string_view name) const;

    RddSettings settings_;
    ExpressionCompiler* compiler_ = nullptr;
    std::array<Area, kMaxAreas + 1> areas_;  // index 0 unused
    int current_ = 1;
    std::map<std::string, DriverFactory> drivers_;
};

}  // namespace zx::xbase::rdd
