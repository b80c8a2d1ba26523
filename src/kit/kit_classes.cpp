#include "kit/kit_classes.h"

#include <stdexcept>
#include <string>

#include "kit/control_messages.h"
#include "kit/posted_keys.h"
#include "kit/set_key.h"
#include "kit/window_registry.h"
#include "xbase/pp/standard_headers.h"
#include "xbase/registry.h"

namespace zx::kit::generated {
extern const unsigned char kWindowKitHeaderData[];
extern const std::size_t kWindowKitHeaderSize;
}  // namespace zx::kit::generated

namespace zx::kit {

std::string_view windowKitHeader() {
    return {reinterpret_cast<const char*>(generated::kWindowKitHeaderData), generated::kWindowKitHeaderSize};
}

void declareMembers(xbase::ClassBuilder& builder, int firstSlot, std::span<const std::string_view> names,
                    std::initializer_list<std::pair<int, xbase::Value>> initial) {
    for (std::size_t i = 0; i < names.size(); ++i) {
        const int want = firstSlot + static_cast<int>(i);
        xbase::Value init;
        for (const auto& [slot, value] : initial)
            if (slot == want) init = value;
        int got = -1;
        builder.data(names[i], init, &got);
        if (got != want)
            throw std::logic_error("kit member " + std::string(names[i]) + " took slot " + std::to_string(got) +
                                   " instead of " + std::to_string(want));
    }
}

void resetKitState(xbase::Vm& vm) {
    endAllTimers(vm);
    clearMenuBuilding(vm);
    destroyAllWindows(vm);
    clearSetKeys(vm);
    forgetTypedText();
}

void registerKitClasses(xbase::Registry& reg) {
    defineWindowClass(reg);
    defineDialogClass(reg);
    defineControlClass(reg);
    defineSayClass(reg);
    defineLinkLabelClasses(reg);
    defineGetObjectClass(reg);
    defineGetClass(reg);
    defineBmpGetClass(reg);
    defineMultiGetClass(reg);
    defineButtonClasses(reg);
    defineCheckBoxClass(reg);
    defineRadMenuClass(reg);
    defineListClasses(reg);
    defineMeterClass(reg);
    defineGroupClass(reg);
    defineFolderClass(reg);
    defineBitmapClasses(reg);
    defineGraphicClasses(reg);
    defineTimerClass(reg);
    defineMenuClasses(reg);
    defineMdiClasses(reg);
    defineBarClass(reg);
    defineMessageBarClasses(reg);
    defineScrollClasses(reg);
    defineGridColumnClass(reg);
    defineGridClass(reg);
    registerWindowFunctions(reg);
    registerBoxFunctions(reg);
    registerControlFunctions(reg);
    xbase::pp::addEmbeddedHeader(kWindowKitHeaderName, windowKitHeader());
}

}  // namespace zx::kit
