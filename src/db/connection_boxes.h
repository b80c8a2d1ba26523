// The message boxes of the connection classes.
//
// They are system-modal boxes without an owner window, shown through the
// kit's prompter (tests answer them from the scripted prompter's queue).
// Each answers the number of the button pressed, as the system's message
// box did: 1 OK, 2 Cancel, 4 Retry, 6 Yes, 7 No.
#pragma once

#include <string_view>

namespace zx::db {

// The caption when none is given: "Atención".
std::string_view defaultBoxCaption() noexcept;

// The error box (MYMSGERROR).
int showErrorBox(std::string_view text, std::string_view caption);
// The information box (MYMSGINFO).
int showInfoBox(std::string_view text, std::string_view caption);

}  // namespace zx::db
