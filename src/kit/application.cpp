#include "kit/application.h"

#include <utility>

#include <QCoreApplication>

namespace zx::kit {

namespace {

ApplicationMaker& installed() {
    static ApplicationMaker maker;
    return maker;
}

}  // namespace

ApplicationMaker setApplicationMaker(ApplicationMaker maker) { return std::exchange(installed(), std::move(maker)); }

void needApplication() {
    if (QCoreApplication::instance() != nullptr || !installed()) return;
    // Made once: the maker is spent before it runs.
    const ApplicationMaker make = std::exchange(installed(), ApplicationMaker());
    make();
}

}  // namespace zx::kit
