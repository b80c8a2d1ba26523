#include "script/vendor_fetch.h"

#include <utility>

#include "xbase/vm.h"

namespace zx::script {

namespace {

class NothingFetched final : public VendorFetch {
public:
    bool ftpFromQrn(xbase::Vm&, std::string_view) override { return false; }
    bool aptGet(xbase::Vm&, std::string_view) override { return false; }
    bool dirAplDown(xbase::Vm&, std::string_view, std::string_view) override { return false; }
    bool supportTicket(xbase::Vm&, std::string_view, std::string_view, std::string_view) override { return false; }
};

struct FetchSlot {
    std::shared_ptr<VendorFetch> fetch;
};

}  // namespace

VendorFetch& vendorFetch(xbase::Vm& vm) {
    static NothingFetched nothing;
    FetchSlot* slot = vm.findExtension<FetchSlot>();
    return slot && slot->fetch ? *slot->fetch : nothing;
}

void setVendorFetch(xbase::Vm& vm, std::shared_ptr<VendorFetch> fetch) {
    vm.extension<FetchSlot>().fetch = std::move(fetch);
}

}  // namespace zx::script
