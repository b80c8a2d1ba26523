#include "xbase/rdd/work_areas.h"

#include "platform/codec.h"
#include "platform/path.h"
#include "xbase/rdd/dbf_cdx_driver.h"
#include "xbase/rdd/os_file.h"
#include "xbase/rdd/rdd_error.h"
#include "platform/text_helpers.h"

namespace zx::xbase::rdd {

namespace fs = std::filesystem;

namespace {


DriverFactory dbfFactory(bool autoOpen) {
    DriverFactory f;
    f.open = [autoOpen](const fs::path& file, const OpenOptions& options,
                        WorkAreas& areas) -> std::unique_ptr<WorkAreaDriver> {
        // The plain DBF driver never opens an index with its table.
        return DbfCdxDriver::open(file, options, areas.settings(), areas.compiler(),
                                  autoOpen ? "DBFCDX" : "DBF", autoOpen);
    };
    f.create = [](const fs::path& file, const Structure& fields) {
        DbfCdxDriver::create(file, fields);
    };
    return f;
}

}  // namespace

WorkAreas::WorkAreas() {
    registerDriver("DBFCDX", dbfFactory(true));
    registerDriver("DBF", dbfFactory(false));
}

WorkAreas::~WorkAreas() {
    for (auto& a : areas_) {
        if (!a.driver) continue;
        try {
            a.driver->close();
        } catch (...) {
            // Nothing can report at this point.
        }
    }
}

void WorkAreas::registerDriver(std::string name, DriverFactory factory) {
    drivers_[zx::platform::cp1252Upper(name)] = std::move(factory);
}

bool WorkAreas::hasDriver(std::string_view name) const {
    return drivers_.count(zx::platform::cp1252Upper(zx::platform::stripSpaces(name))) != 0;
}

const DriverFactory& WorkAreas::factory(std::string_view name) const {
    const std::string key = zx::platform::cp1252Upper(zx::platform::stripSpaces(name.empty() ? settings_.defaultDriver : name));
    auto it = drivers_.find(key);
    if (it == drivers_.end())
        throw RddError(GenCode::Unsupported, SubCode::Unsupported,
                       std::string(describe(GenCode::Unsupported)), {}, 0, key);
    return it->second;
}

bool WorkAreas::validAlias(std::string_view alias) {
    if (alias.empty() || alias.size() > 63) return false;
    const auto isLetter = [](unsigned char c) {
        return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || c == '_' ||
               (c >= 0xC0 && c != 0xD7 && c != 0xF7);
    };
    if (!isLetter(static_cast<unsigned char>(alias[0]))) return false;
    for (unsigned char c : alias)
        if (!isLetter(c) && !(c >= '0' && c <= '9')) return false;
    return true;
}

int WorkAreas::resolve(int area) const {
    if (area == 0) return current_;
    if (area < 0 || area > kMaxAreas)
        throw RddError(GenCode::Argument, SubCode::NoArea, std::string(describe(GenCode::Argument)),
                       {}, 0, std::to_string(area));
    return area;
}

void WorkAreas::select(int area) {
    if (area == 0) {
        const int free = lowestFree();
        if (free == 0) throwError(GenCode::Limit, SubCode::NoArea, {}, "SELECT");
        current_ = free;
        return;
    }
    current_ = resolve(area);
}

int WorkAreas::areaOf(std::string_view alias) const {
    // Every field read through an alias comes here: no copies (aliases are
    // kept in upper case).
    const std::string_view wanted = zx::platform::stripSpaces(alias);
    if (wanted.empty()) return 0;
    for (int i = 1; i <= kMaxAreas; ++i)
        if (areas_[i].driver && zx::platform::cp1252EqualsNoCase(areas_[i].alias, wanted)) return i;
    return 0;
}

int WorkAreas::areaOf(const WorkAreaDriver* driver) const {
    if (!driver) return 0;
    for (int i = 1; i <= kMaxAreas; ++i)
        if (areas_[i].driver.get() == driver) return i;
    return 0;
}

int WorkAreas::lowestFree() const {
    for (int i = 1; i <= kMaxAreas; ++i)
        if (!areas_[i].driver) return i;
    return 0;
}

bool WorkAreas::used(int area) const { return areas_[resolve(area)].driver != nullptr; }

WorkAreaDriver* WorkAreas::driver(int area) const { return areas_[resolve(area)].driver.get(); }

WorkAreaDriver& WorkAreas::require(int area) const {
    const int n = resolve(area);
    if (!areas_[n].driver)
        throw RddError(GenCode::NoTable, SubCode::NoArea, std::string(describe(GenCode::NoTable)),
                       {}, 0, std::to_string(n));
    return *areas_[n].driver;
}

std::string WorkAreas::alias(int area) const {
    const Area& a = areas_[resolve(area)];
    return a.driver ? a.alias : std::string();
}

std::string WorkAreas::driverName(int area) const {
    const Area& a = areas_[resolve(area)];
    return a.driver ? std::string(a.driver->driverName()) : std::string();
}

int WorkAreas::attach(std::unique_ptr<WorkAreaDriver> driver, std::string aliasName,
                      bool newArea) {
    struct CloseOnFailure {
        std::unique_ptr<WorkAreaDriver>& d;
        ~CloseOnFailure() {
            if (d) try {
                    d->close();
                } catch (...) {
                }
        }
    } guard{driver};
    const std::string name = zx::platform::cp1252Upper(zx::platform::stripSpaces(aliasName));
    if (!validAlias(name))
        throw RddError(GenCode::BadAlias, SubCode::Alias, std::string(describe(GenCode::BadAlias)),
                       driver->tableName(), 0, name);
    int target = current_;
    if (newArea) {
        target = lowestFree();
        if (target == 0) throwError(GenCode::Limit, SubCode::NoArea, driver->tableName());
    }
    const int holder = areaOf(name);
    if (holder != 0 && holder != target)
        throw RddError(GenCode::DupAlias, SubCode::Alias, std::string(describe(GenCode::DupAlias)),
                       driver->tableName(), 0, name);
    if (!newArea && areas_[target].driver) close(target);
    Area& a = areas_[target];
    a.driver = std::move(driver);
    a.alias = name;
    a.locateFor.reset();
    current_ = target;
    return target;
}

int WorkAreas::use(const UseRequest& request) {
    const DriverFactory& f = factory(request.driver);
    OpenOptions options;
    options.shared = request.shared.value_or(!settings_.exclusive);
    options.readOnly = request.readOnly;
    std::string aliasName = request.alias.empty()
                                ? zx::platform::utf8ToCp1252(request.file.stem().string())
                                : request.alias;
    const std::string name = zx::platform::cp1252Upper(zx::platform::stripSpaces(aliasName));
    // A new area is selected first; the current one is emptied first. Either
    // way a refused opening leaves the current area unused.
    if (request.newArea)
        select(0);
    else if (used())
        close();
    // Refuse a bad or taken alias before the file is touched.
    if (!validAlias(name))
        throw RddError(GenCode::BadAlias, SubCode::Alias, std::string(describe(GenCode::BadAlias)),
                       zx::platform::pathToText(request.file), 0, name);
    if (areaOf(name) != 0)
        throw RddError(GenCode::DupAlias, SubCode::Alias, std::string(describe(GenCode::DupAlias)),
                       zx::platform::pathToText(request.file), 0, name);
    std::unique_ptr<WorkAreaDriver> driver = f.open(request.file, options, *this);
    return attach(std::move(driver), name, false);
}

void WorkAreas::create(std::string_view driverName, const fs::path& file,
                       const Structure& fields) {
    const DriverFactory& f = factory(driverName);
    if (!f.create) throwError(GenCode::Unsupported, SubCode::Unsupported, zx::platform::pathToText(file), "DBCREATE");
    f.create(file, fields);
}

void WorkAreas::close(int area) {
    Area& a = areas_[resolve(area)];
    if (!a.driver) return;
    std::unique_ptr<WorkAreaDriver> d = std::move(a.driver);
    a.alias.clear();
    a.locateFor.reset();
    d->close();
}

void WorkAreas::closeAll() {
    std::exception_ptr first;
    for (int i = 1; i <= kMaxAreas; ++i) {
        try {
            close(i);
        } catch (...) {
            if (!first) first = std::current_exception();
        }
    }
    current_ = 1;
    if (first) std::rethrow_exception(first);
}

Condition* WorkAreas::locateCondition(int area) const {
    return areas_[resolve(area)].locateFor.get();
}

void WorkAreas::setLocateCondition(std::unique_ptr<Condition> condition, int area) {
    areas_[resolve(area)].locateFor = std::move(condition);
}

}  // namespace zx::xbase::rdd
