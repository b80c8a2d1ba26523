// TFont, TBrush and TCursor: drawing objects scripts create and hand to
// windows. Their state is their members; windows read them when they paint
// (kit/graphic_objects.h). Each gets a handle number while it exists (End
// gives it back: the handle becomes 0).
#include "kit/control.h"

#include <QFont>
#include "kit/graphic_objects.h"
#include "kit/kit_classes.h"
#include "kit/kit_slots.h"
#include "kit/prompter.h"
#include "xbase/object.h"
#include "xbase/registry.h"
#include "xbase/vm.h"

namespace zx::kit {

using xbase::Args;
using xbase::Value;
namespace font = slot::font;
namespace brush = slot::brush;
namespace cursor = slot::cursor;

namespace {

int nextHandle() {
    static int next = 1;
    return next++;
}

void storeFont(xbase::Object& o, const FontDesc& desc) {
    o.slot(font::cFaceName) = Value(desc.face);
    o.slot(font::nWidth) = Value(desc.width);
    o.slot(font::nHeight) = Value(desc.height);
    o.slot(font::lBold) = Value(desc.bold);
    o.slot(font::lItalic) = Value(desc.italic);
    o.slot(font::lUnderline) = Value(desc.underline);
    o.slot(font::lStrikeOut) = Value(desc.strikeOut);
    o.slot(font::nEscapement) = Value(desc.escapement);
    o.slot(font::nWeight) = Value(desc.effectiveWeight());
}

// TFont():New(cFaceName, nWidth, nHeight, lFromUser, lBold, nEscapement,
//   nOrientation, nWeight, lItalic, lUnderline, lStrikeOut, nCharSet,
//   nOutPrecision, nClipPrecision, nQuality, oDevice, nPitchFamily)
void fontNew(Args& a) {
    xbase::Object& o = a.object();
    FontDesc desc;
    desc.face = a.isText(1) ? std::string(a.text(1)) : std::string();
    desc.width = argInt(a, 2);
    desc.height = argInt(a, 3);
    desc.bold = a.logical(5);
    desc.escapement = argInt(a, 6);
    desc.weight = argInt(a, 8);
    desc.italic = a.logical(9);
    desc.underline = a.logical(10);
    desc.strikeOut = a.logical(11);
    if (a.logical(4))
        if (auto chosen = prompter().font(desc)) desc = *chosen;
    storeFont(o, desc);
    o.slot(font::nOrientation) = Value(argInt(a, 7));
    o.slot(font::nCharSet) = Value(argInt(a, 12));
    o.slot(font::hFont) = Value(nextHandle());
    o.slot(font::nCount) = Value(1);
    a.ret(a.self());
}

// Ends one use of a font, brush or cursor; the last one gives the handle back.
void endUse(Args& a, int handleSlot, int countSlot) {
    xbase::Object& o = a.object();
    const int count = o.slot(countSlot).isNumber() ? static_cast<int>(o.slot(countSlot).int64()) : 1;
    if (count > 1) {
        o.slot(countSlot) = Value(count - 1);
        return;
    }
    o.slot(countSlot) = Value(0);
    o.slot(handleSlot) = Value(0);
}

// TBrush():New(cStyle, nRGBColor, cBmpFile, cBmpRes)
void brushNew(Args& a) {
    xbase::Object& o = a.object();
    o.slot(brush::cStyle) = a.isText(1) ? a[1] : Value("");
    o.slot(brush::nRGBColor) = a.isNumber(2) ? a[2] : Value();
    o.slot(brush::cBmpFile) = a.isText(3) ? a[3] : Value("");
    o.slot(brush::cResName) = a.isText(4) ? a[4] : Value("");
    o.slot(brush::hBrush) = Value(nextHandle());
    o.slot(brush::nCount) = Value(1);
    a.ret(a.self());
}

// TCursor():New(cResName, cPredef): a predefined cursor ("HAND", "WAIT",
// "ARROW" ...) or a picture file.
void cursorNew(Args& a) {
    xbase::Object& o = a.object();
    o.slot(cursor::cResName) = a.isText(2) ? a[2] : a.isText(1) ? a[1] : Value("ARROW");
    o.slot(cursor::hCursor) = Value(nextHandle());
    a.ret(a.self());
}

}  // namespace

void defineGraphicClasses(xbase::Registry& reg) {
    auto f = reg.defineClass("TFont");
    declareMembers(f, 0, font::names,
                   {{font::cFaceName, Value("")}, {font::nWidth, Value(0)}, {font::nHeight, Value(0)},
                    {font::lBold, Value(false)}, {font::lItalic, Value(false)}, {font::lUnderline, Value(false)},
                    {font::lStrikeOut, Value(false)}, {font::nEscapement, Value(0)}, {font::nOrientation, Value(0)},
                    {font::nWeight, Value(0)}, {font::nCharSet, Value(0)}, {font::hFont, Value(0)},
                    {font::nCount, Value(0)}});
    f.method("New", &fontNew)
        .method("End", [](Args& a) { endUse(a, font::hFont, font::nCount); })
        .method("Choose", [](Args& a) {
            auto current = fontDescOfObject(a.self());
            if (auto chosen = prompter().font(current.value_or(FontDesc{}))) storeFont(a.object(), *chosen);
            a.ret(a.self());
        })
        .method("cParamText", [](Args& a) {
            // The creation values, in the constructor's order.
            xbase::Object& o = a.object();
            auto text = [&](int s) {
                const Value& v = o.slot(s);
                if (v.isLogical()) return std::string(v.logical() ? ".T." : ".F.");
                if (v.isNumber()) return std::to_string(v.int64());
                return std::string(v.text());
            };
            std::string out = text(font::cFaceName) + "," + text(font::nWidth) + "," + text(font::nHeight) + ",.F.," +
                              text(font::lBold) + "," + text(font::nEscapement) + "," + text(font::nOrientation) +
                              "," + text(font::nWeight) + "," + text(font::lItalic) + "," + text(font::lUnderline) +
                              "," + text(font::lStrikeOut) + "," + text(font::nCharSet) + ",0,0,0";
            a.ret(Value(out));
        });

    auto b = reg.defineClass("TBrush");
    declareMembers(b, 0, brush::names, {{brush::hBrush, Value(0)}, {brush::nCount, Value(0)}});
    b.method("New", &brushNew).method("End", [](Args& a) { endUse(a, brush::hBrush, brush::nCount); });

    auto c = reg.defineClass("TCursor");
    declareMembers(c, 0, cursor::names, {{cursor::hCursor, Value(0)}});
    c.method("New", &cursorNew).method("End", [](Args& a) { a.object().slot(cursor::hCursor) = Value(0); });
}

}  // namespace zx::kit
