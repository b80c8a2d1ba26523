// A value shown through a picture, as a field shows it when it does not
// have the focus (and as TRANSFORM formats it).
#pragma once

#include <string>
#include <string_view>

#include "kit/date_format.h"
#include "kit/edit_value.h"
#include "kit/picture.h"

namespace zx::kit {

std::string transformValue(const EditValue& value, const Picture& picture, const DateFormat& dateFormat = {});
std::string transformValue(const EditValue& value, std::string_view picture, const DateFormat& dateFormat = {});

}  // namespace zx::kit
