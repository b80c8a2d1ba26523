// Outside C libraries loaded on first use instead of at program start.
//
// An area that calls into a library only now and then (image decoding,
// archives, ODBC, password hashing) keeps a table of typed pointers to the
// functions it calls, filled once from the library's file:
//
//     struct SodiumFunctions {
//         platform::SharedLibrary library{"libsodium.so.23", "las contraseñas"};
//         ZX_LIBRARY_FUNCTION(library, sodium_init);
//     };
//     platform::loadedOnce<SodiumFunctions>().sodium_init();
//
// The library is opened by its soname (the name the dynamic linker looks
// for), so the same file the build was made against is found the usual way.
// A library that is missing, or lacks a function, gives a LibraryError
// whose text (Windows-1252, Spanish) names the library and what needs it.
#pragma once

#include <new>
#include <stdexcept>
#include <string>
#include <string_view>

namespace zx::platform {

class LibraryError : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

class SharedLibrary {
public:
    // Opens the library now. `purpose` (UTF-8) says what the program needs
    // it for, in the error text.
    SharedLibrary(const char* soname, std::string_view purpose);
    SharedLibrary(const SharedLibrary&) = delete;
    SharedLibrary& operator=(const SharedLibrary&) = delete;
    SharedLibrary(SharedLibrary&& other) noexcept;
    SharedLibrary& operator=(SharedLibrary&& other) noexcept;
    ~SharedLibrary();

    // The address of a function; LibraryError when the library lacks it.
    void* address(const char* name) const;

    // The function `name` as a pointer of type F (the type of its
    // declaration in the library's header).
    template <class F>
    F symbol(const char* name) const {
        return reinterpret_cast<F>(address(name));
    }

    const std::string& soname() const noexcept { return soname_; }

private:
    void* handle_ = nullptr;
    std::string soname_;
    std::string purpose_;
};

// A member of a function table: a pointer named and typed as the function
// the library's header declares (the program includes the header, never
// links the library).
#define ZX_LIBRARY_FUNCTION(library, name) decltype(&::name) name = (library).symbol<decltype(&::name)>(#name)

// The table T (a struct whose members load themselves, as above) of the
// calling area, made on the first call. A failed load throws LibraryError
// and is tried again on the next call. The table is never destroyed: code
// that runs while the program's statics go (a handle freed late) still
// finds its library open.
template <class T>
const T& loadedOnce() {
    struct Kept {
        Kept() { ::new (static_cast<void*>(bytes)) T(); }
        alignas(T) unsigned char bytes[sizeof(T)];
    };
    static const Kept kept;
    return *std::launder(reinterpret_cast<const T*>(kept.bytes));
}

}  // namespace zx::platform
