// Fetching a file from the vendor's server: by FTP (FTPFROMQRN) and by name
// through the update component (ZXAPTGET), as the script runner asks for a
// program that has no file; from the vendor's directory tables
// (ZXDIRAPLDOWN) and a support ticket for a file still missing
// (ZXREGSOPORTEAUTO), as the list files ask for them. (The script runner
// calls the product scripts of those two names itself.)
//
// The exchange with the vendor's server serves these steps; until it is
// installed on a VM every step answers "not fetched". A file it fetches is
// left in place only after the acceptance check of downloaded files.
#pragma once

#include <memory>
#include <string_view>

namespace zx::xbase {
class Vm;
}

namespace zx::script {

class VendorFetch {
public:
    virtual ~VendorFetch() = default;

    // FTPFROMQRN: the compressed compiled file at `path` (lower case).
    virtual bool ftpFromQrn(xbase::Vm& vm, std::string_view path) = 0;
    // ZXAPTGET: a compiled file by its file name.
    virtual bool aptGet(xbase::Vm& vm, std::string_view fileName) = 0;
    // ZXDIRAPLDOWN: a file of a folder from the vendor's directory tables.
    virtual bool dirAplDown(xbase::Vm& vm, std::string_view fileName, std::string_view folder) = 0;
    // ZXREGSOPORTEAUTO: records a support ticket; whether one was recorded.
    virtual bool supportTicket(xbase::Vm& vm, std::string_view kind, std::string_view path,
                               std::string_view text) = 0;
};

// The VM's fetcher (one answering "not fetched" until another is set).
VendorFetch& vendorFetch(xbase::Vm& vm);
// Installs a fetcher on the VM; null puts back the one answering "not fetched".
void setVendorFetch(xbase::Vm& vm, std::shared_ptr<VendorFetch> fetch);

}  // namespace zx::script
