#include "kit/win_color.h"

#include <cmath>

namespace zx::kit {

bool isColorNumber(double number) {
    return std::isfinite(number) && number >= 0 && number <= 0xFFFFFF && std::floor(number) == number;
}

QColor toQColor(double number) {
    if (!isColorNumber(number)) return {};
    const auto color = static_cast<std::uint32_t>(number);
    return QColor(redOf(color), greenOf(color), blueOf(color));
}

std::uint32_t fromQColor(const QColor& color) {
    if (!color.isValid()) return 0;
    const QColor c = color.toRgb();
    return rgb(c.red(), c.green(), c.blue());
}

}  // namespace zx::kit
