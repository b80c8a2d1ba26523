#include "kit/picture.h"

#include <cctype>

namespace zx::kit {

Picture parsePicture(std::string_view text) {
    Picture p;
    if (text.empty() || text.front() != '@') {
        p.templ = std::string(text);
        return p;
    }
    const auto blank = text.find(' ');
    const std::string_view functions = text.substr(1, blank == std::string_view::npos ? std::string_view::npos : blank - 1);
    if (blank != std::string_view::npos) p.templ = std::string(text.substr(blank + 1));
    for (std::size_t i = 0; i < functions.size(); ++i) {
        switch (std::toupper(static_cast<unsigned char>(functions[i]))) {
            case '!': p.upper = true; break;
            case 'R': p.insertLiterals = true; break;
            case 'K': p.clearOnFirstKey = true; break;
            case 'Z': p.blankWhenZero = true; break;
            case 'E': p.european = true; break;
            case 'X': p.debit = true; break;
            case 'C': p.credit = true; break;
            case '(': p.parentheses = true; break;
            case 'B': p.leftJustify = true; break;
            case 'A': p.lettersOnly = true; break;
            case 'S': {
                int n = 0;
                while (i + 1 < functions.size() && std::isdigit(static_cast<unsigned char>(functions[i + 1])))
                    n = n * 10 + (functions[++i] - '0');
                p.scrollWidth = n;
                break;
            }
            default: break;
        }
    }
    return p;
}

}  // namespace zx::kit
