// Helpers of the PDF writer's tests: the outside checkers (qpdf, poppler's
// tools) run by argument list, and a document's bytes taken apart.
#pragma once

#include <gtest/gtest.h>

#include <filesystem>
#include <regex>
#include <string>
#include <vector>

#include "platform/process.h"
#include "support/temp_folder.h"

namespace zx::output::test {

inline platform::ProcessOutput tool(const std::vector<std::string>& argv) {
    platform::ProcessOptions options;
    options.extraEnvironment = {"LC_ALL=C"};
    options.timeout = std::chrono::milliseconds(60000);
    return platform::runProcessCapture(argv, options);
}

// qpdf --check: exit 0 (clean) is required; 3 means warnings.
inline ::testing::AssertionResult qpdfClean(const std::filesystem::path& pdf) {
    const auto r = tool({"qpdf", "--check", pdf.string()});
    if (r.exitCode == 0) return ::testing::AssertionSuccess();
    return ::testing::AssertionFailure() << "qpdf --check " << pdf << " exit " << r.exitCode << "\n" << r.out;
}

inline std::string pdfText(const std::filesystem::path& pdf, int first = 0, int last = 0) {
    std::vector<std::string> argv = {"pdftotext", "-layout"};
    if (first > 0) argv.insert(argv.end(), {"-f", std::to_string(first), "-l", std::to_string(last)});
    argv.insert(argv.end(), {pdf.string(), "-"});
    return tool(argv).out;
}

inline std::string slurp(const std::filesystem::path& p) {
    std::ifstream in(p, std::ios::binary);
    return std::string((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
}

// The offsets of the cross-reference table's "n" entries, by object number.
inline std::vector<long> xrefOffsets(const std::string& pdf) {
    std::vector<long> offsets;
    const auto at = pdf.rfind("\r\nxref\r\n");
    if (at == std::string::npos) return offsets;
    std::size_t pos = pdf.find("\r\n", at + 8) + 2;  // after "0 N"
    while (pos + 20 <= pdf.size() && pdf.compare(pos, 7, "trailer") != 0) {
        offsets.push_back(std::stol(pdf.substr(pos, 10)));
        pos += 20;
    }
    return offsets;
}

// The object starting at each recorded offset ("7 0 obj"), in order.
inline std::vector<int> objectsAtOffsets(const std::string& pdf) {
    std::vector<int> numbers;
    const auto offsets = xrefOffsets(pdf);
    for (std::size_t i = 1; i < offsets.size(); ++i) {
        const std::string head = pdf.substr(static_cast<std::size_t>(offsets[i]), 16);
        const std::string expected = std::to_string(i) + " 0 obj";
        numbers.push_back(head.compare(0, expected.size(), expected) == 0 ? static_cast<int>(i) : -1);
    }
    return numbers;
}

}  // namespace zx::output::test
