// The form in which a resource library of ours hands out its contents (C
// linkage, so any build of the library fits any build of the program).
// Texts are UTF-8; positions of dialogs and controls are dialog units.
#pragma once

#include <cstddef>

extern "C" {

struct ZxResourceControl {
    int id;              // -1: a control nobody addresses
    const char* kind;    // "BUTTON", "DEFBUTTON", "FRAME", "ICON", "TEXT", "RTEXT", "GROUP", "RADIO", "EDIT"
    const char* text;    // caption, or the resource name of an icon
    int x, y, width, height;
    unsigned flags;      // ZX_RES_* bits
};

struct ZxResourceDialog {
    const char* name;
    const char* caption;
    const char* fontFace;
    int fontPoints;
    int x, y, width, height;
    unsigned flags;
    int controlCount;
    const ZxResourceControl* controls;
};

struct ZxResourceImage {
    const unsigned char* bytes;  // a BMP file's bytes
    std::size_t size;
    int hotX, hotY;              // cursors: the hot spot
};

// Dialog and control bits.
enum : unsigned {
    ZX_RES_VISIBLE = 1u << 0,
    ZX_RES_CAPTION = 1u << 1,
    ZX_RES_MODALFRAME = 1u << 2,
    ZX_RES_SYSMODAL = 1u << 3,
    ZX_RES_SYSMENU = 1u << 4,
    ZX_RES_GROUPSTART = 1u << 5,  // the first control of a group
    ZX_RES_BORDER = 1u << 6,
    ZX_RES_RIGHT = 1u << 7,       // right-aligned text
};

// The entry points a resource library exports.
typedef int (*ZxResourceLanguageFn)(void);
typedef const char* (*ZxResourceStringFn)(int id);                          // null when absent
typedef const ZxResourceDialog* (*ZxResourceDialogFn)(const char* name);    // null when absent
typedef const ZxResourceImage* (*ZxResourceImageFn)(const char* kind, const char* name);  // "BITMAP", "CURSOR", "ICON"
}
