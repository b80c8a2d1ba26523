#include "platform/shared_library.h"

#include <dlfcn.h>

#include <utility>

#include "platform/codec.h"

namespace zx::platform {

namespace {

std::string lastLoaderError() {
    const char* text = ::dlerror();
    return text ? std::string(text) : std::string();
}

}  // namespace

SharedLibrary::SharedLibrary(const char* soname, std::string_view purpose) : soname_(soname), purpose_(purpose) {
    handle_ = ::dlopen(soname, RTLD_NOW | RTLD_LOCAL);
    if (!handle_) {
        throw LibraryError(utf8ToCp1252("No se puede cargar la biblioteca " + soname_ + ", necesaria para " +
                                        purpose_ + ": " + lastLoaderError()));
    }
}

SharedLibrary::SharedLibrary(SharedLibrary&& other) noexcept
    : handle_(std::exchange(other.handle_, nullptr)),
      soname_(std::move(other.soname_)),
      purpose_(std::move(other.purpose_)) {}

SharedLibrary& SharedLibrary::operator=(SharedLibrary&& other) noexcept {
    if (this != &other) {
        if (handle_) ::dlclose(handle_);
        handle_ = std::exchange(other.handle_, nullptr);
        soname_ = std::move(other.soname_);
        purpose_ = std::move(other.purpose_);
    }
    return *this;
}

SharedLibrary::~SharedLibrary() {
    if (handle_) ::dlclose(handle_);
}

void* SharedLibrary::address(const char* name) const {
    ::dlerror();
    void* fn = ::dlsym(handle_, name);
    if (!fn) {
        throw LibraryError(utf8ToCp1252("La biblioteca " + soname_ + " (necesaria para " + purpose_ +
                                        ") no tiene la función " + name));
    }
    return fn;
}

}  // namespace zx::platform
