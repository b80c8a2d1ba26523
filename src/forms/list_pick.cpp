/*
 * Keeps one process-wide picker behind a mutex; a pick copies it under the lock and calls the copy
 * after the lock is released, so a picker may itself pick again or install another without
 * deadlocking.
 */
#include "forms/list_pick.h"

#include <mutex>
#include <utility>

#include "kit/prompter.h"

namespace zx::forms {

namespace {
std::mutex pickerMutex;
ListPicker& pickerSlot() {
    static ListPicker picker;
    return picker;
}
}  // namespace

ListPicker setListPicker(ListPicker picker) {
    std::lock_guard lock(pickerMutex);
    return std::exchange(pickerSlot(), std::move(picker));
}

xbase::Value pickFromList(xbase::Vm& vm, const ListPickRequest& request) {
    ListPicker picker;
    {
        std::lock_guard lock(pickerMutex);
        picker = pickerSlot();
    }
    if (picker) return picker(vm, request);
    kit::prompter().info("Lista " + request.list + " no disponible", request.list);
    return {};
}

}  // namespace zx::forms
