// Settings of the runtime that the table engine follows.
#pragma once

#include <chrono>
#include <string>

namespace zx::xbase::rdd {

struct RddSettings {
    bool deleted = false;    // SET DELETED: deleted records are skipped
    bool softSeek = false;   // SET SOFTSEEK: the default of a seek
    bool exclusive = true;   // SET EXCLUSIVE: how a table opens when not told
    bool autoOpen = true;    // the production index opens with its table
    // How long an append waits for another station's append to finish.
    std::chrono::milliseconds appendLockWait{1000};
    std::string defaultDriver = "DBFCDX";
};

}  // namespace zx::xbase::rdd
