// Helpers of the shell tests: a VM with the common library and the shell
// classes, expressions rendered as one short text ("C:text", "N:1.5",
// "L:.T.", "D:yyyymmdd", "U", "O:CLASS", "E:genCode/subCode/operation").
#pragma once

#include <gtest/gtest.h>

#include <filesystem>
#include <random>
#include <string>
#include <string_view>

#include "common/common_functions.h"
#include "platform/codec.h"
#include "platform/text_file.h"
#include "shell/shell_classes.h"
#include "xbase/runtime.h"

namespace zx::shell::testing {

inline std::string show(const xbase::Value& v) {
    using xbase::Kind;
    switch (v.kind()) {
        case Kind::Nil: return "U";
        case Kind::Logical: return v.logical() ? "L:.T." : "L:.F.";
        case Kind::Number: return "N:" + xbase::numberText(v);
        case Kind::Date: return "D:" + xbase::dateToDtos(v.julian());
        case Kind::Text: return "C:" + platform::cp1252ToUtf8(v.text());
        case Kind::Array: return "A:" + std::to_string(v.array().size());
        case Kind::Block: return "B";
        case Kind::Object: return "O:" + v.object().cls().symbol()->name;
        default: return "?";
    }
}

struct Case {
    const char* expression;
    const char* expected;
};

class ShellTest : public ::testing::Test {
protected:
    ShellTest() {
        common::registerCommonFunctions(vm.registry());
        registerShellClasses(vm.registry());
    }

    std::string eval(std::string_view utf8Expression) {
        try {
            return show(vm.evalMacro(platform::utf8ToCp1252(utf8Expression)));
        } catch (const xbase::ErrorSignal& e) {
            xbase::ErrorView err(e.error());
            return "E:" + std::to_string(err.genCode()) + "/" + std::to_string(err.subCode()) + "/" +
                   platform::cp1252ToUtf8(err.operation());
        }
    }

    template <std::size_t N>
    void expectCases(const Case (&cases)[N]) {
        for (const Case& c : cases) EXPECT_EQ(eval(c.expression), c.expected) << c.expression;
    }

    xbase::Vm vm;
};

class ScratchFolder {
public:
    ScratchFolder() {
        std::random_device rd;
        path_ = std::filesystem::temp_directory_path() / ("zx_shell_" + std::to_string(rd()) + std::to_string(rd()));
        std::filesystem::create_directories(path_);
    }
    ~ScratchFolder() {
        std::error_code ec;
        std::filesystem::remove_all(path_, ec);
    }
    ScratchFolder(const ScratchFolder&) = delete;
    ScratchFolder& operator=(const ScratchFolder&) = delete;

    const std::filesystem::path& path() const { return path_; }
    void write(const std::filesystem::path& relative, std::string_view bytes) const {
        std::filesystem::create_directories((path_ / relative).parent_path());
        platform::writeFileAtomic(path_ / relative, bytes);
    }

private:
    std::filesystem::path path_;
};

}  // namespace zx::shell::testing
