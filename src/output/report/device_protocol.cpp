// The device protocol as messages of a device object, answered by the C++
// device the object keeps.
#include <algorithm>

#include "common/convert_value.h"
#include "kit/graphic_objects.h"
#include "output/report/skin_args.h"
#include "output/report/report_device.h"
#include "output/report/report_engine.h"
#include "xbase/args.h"
#include "xbase/array.h"
#include "xbase/error.h"
#include "xbase/memvars.h"
#include "xbase/object.h"
#include "xbase/vm.h"

namespace zx::output {

using xbase::Args;
using xbase::Value;

namespace {

// Null when the object keeps no device. The methods below test for it and then draw nothing,
// leaving their result unset or giving a plain 0 or false.
ReportDevice* selfDevice(Args& a) { return deviceOf(a.self()); }


// Accepts a number as the width, raised to at least 1 so that 0 still draws, or an object with
// nWidth and nColor members. These are looked up by name, so the object's class does not matter; a
// missing or non-numeric member leaves the pen's default, and an object's width is taken as it is.
DevicePen penArg(Args& a, int n) {
    DevicePen pen;
    const Value& v = a[n];
    if (v.isNumber()) pen.width = std::max(static_cast<int>(v.int64()), 1);
    if (v.isObject()) {
        const int w = v.object().cls().slotIndex("nWidth");
        if (w >= 0 && v.object().slot(w).isNumber()) pen.width = static_cast<int>(v.object().slot(w).int64());
        const int c = v.object().cls().slotIndex("nColor");
        if (c >= 0 && v.object().slot(c).isNumber()) pen.color = static_cast<std::uint32_t>(v.object().slot(c).int64());
    }
    return pen;
}

// Returned by value, so the caller owns the description. An argument that is not a font object
// gives the Arial default.
DeviceFont fontArg(Args& a, int n) {
    if (auto f = kit::fontDescOfObject(a[n])) return *f;
    return DeviceFont{"Arial", 0, -10};
}

// Say (nRow, nCol, cText, oFont, nWidth, nClrText, nBkMode, nPad, oReport, cSep)
void deviceSay(Args& a) {
    ReportDevice* d = selfDevice(a);
    if (!d) return;
    // A value that is not text is converted to its display form, so numbers and dates can be
    // passed directly.
    const std::string text = a.isText(3) ? std::string(a.text(3)) : common::displayText(a.vm(), a[3]);
    const DeviceFont font = fontArg(a, 4);
    std::string sep = a.isText(10) ? std::string(a.text(10)) : std::string();
    // The settings object gets its separator member the first time.
    xbase::Vm& vm = a.vm();
    // Only a Nil separator is replaced, so one already set by the program stays. A program without
    // an oZx variable is left alone.
    if (xbase::Symbol* zx = vm.symbol("oZx"); vm.memvars().exists(*zx)) {
        const Value settings = vm.memvars().get(*zx);
        if (settings.isObject() && vm.send(settings, "cSep").isNil()) vm.send(settings, "_cSep", {Value("")});
    }
    // When a report is passed, or an object of a class derived from TReport, it decides the
    // separator, starting from the one given in the call.
    if (a[9].isObject() && a[9].object().cls().isKindOf(a.vm().registry().findClass("TReport")))
        sep = ReportEngine(a.vm(), a[9]).separatorFor(sep);
    SayRequest r;
    r.row = intArg(a, 1);
    r.col = intArg(a, 2);
    r.text = text;
    // The request keeps only a pointer to the font, so the local must live until say() returns.
    r.font = &font;
    // A missing width is passed as -1, which keeps it distinct from a given width of 0.
    r.width = a.isNumber(5) ? intArg(a, 5) : -1;
    r.color = static_cast<std::uint32_t>(intArg(a, 6));
    r.bkMode = intArg(a, 7, 1);
    const int pad = intArg(a, 8, 0);
    // Any other number than 1 or 2, and a missing argument, means left.
    r.pad = pad == 1 ? DevicePad::Right : pad == 2 ? DevicePad::Center : DevicePad::Left;
    r.sep = sep;
    d->say(r);
}

// Output that cannot be written is the program's write error.
template <class F>
void written(Args& a, F&& work) {
    // Wraps the three operations that start or finish output. Other exceptions than DeviceError
    // pass through unchanged, and the operating system's code travels with the program's error.
    ReportDevice* d = selfDevice(a);
    if (!d) return;
    try {
        work(*d);
    } catch (const DeviceError& e) {
        a.raiseError(xbase::gen::Write, 2002, e.what(), e.osCode());
    }
}

}  // namespace

// Adds the protocol to a class still being defined, so different device classes can share it. Each
// object keeps its C++ device through pDevice, and the methods reach it by way of selfDevice.
void addDeviceProtocol(xbase::ClassBuilder& cls) {
    cls.data("pDevice")
        .method("hDC", [](Args& a) {
            ReportDevice* d = selfDevice(a);
            // A flag and not a handle: 1 while the device is open, otherwise 0, so scripts can
            // only test it against zero.
            a.ret(Value::integer(d && d->isOpen() ? 1 : 0));
        })
        .method("hDCOut", [](Args& a) {
            ReportDevice* d = selfDevice(a);
            a.ret(Value::integer(d && d->isOpen() ? 1 : 0));
        })
        .method("nHorzRes", [](Args& a) { if (auto* d = selfDevice(a)) a.ret(Value::integer(d->horzRes())); })
        .method("nVertRes", [](Args& a) { if (auto* d = selfDevice(a)) a.ret(Value::integer(d->vertRes())); })
        .method("nLogPixelX", [](Args& a) { if (auto* d = selfDevice(a)) a.ret(Value::integer(d->logPixelX())); })
        .method("nLogPixelY", [](Args& a) { if (auto* d = selfDevice(a)) a.ret(Value::integer(d->logPixelY())); })
        .method("lMeta", [](Args& a) {
            ReportDevice* d = selfDevice(a);
            a.ret(Value(d && d->isMetafile()));
        })
        .method("cDocument", [](Args& a) { if (auto* d = selfDevice(a)) a.ret(Value(d->document())); })
        .method("_cDocument", [](Args& a) {
            if (auto* d = selfDevice(a)) d->setDocument(std::string(a.text(1)));
            // An assignment has a value in the script language, so the assigned one is returned,
            // with or without a device.
            a.ret(a[1]);
        })
        .method("StartPage", [](Args& a) { written(a, [](ReportDevice& d) { d.startPage(); }); })
        .method("EndPage", [](Args& a) { written(a, [](ReportDevice& d) { d.endPage(); }); })
        .method("End", [](Args& a) { written(a, [](ReportDevice& d) { d.end(); }); })
        .method("Say", &deviceSay)
        .method("Line", [](Args& a) {
            if (auto* d = selfDevice(a)) d->line(intArg(a, 1), intArg(a, 2), intArg(a, 3), intArg(a, 4), penArg(a, 5));
        })
        .method("Box", [](Args& a) {
            if (auto* d = selfDevice(a)) d->box(intArg(a, 1), intArg(a, 2), intArg(a, 3), intArg(a, 4), penArg(a, 5));
        })
        .method("SayBitmap", [](Args& a) {
            if (auto* d = selfDevice(a)) d->sayBitmap(intArg(a, 1), intArg(a, 2), a.text(3), intArg(a, 4), intArg(a, 5));
        })
        .method("FillRect", [](Args& a) {
            // FillRect(aRect, oBrush|nColor)
            ReportDevice* d = selfDevice(a);
            // Fewer than four elements draw nothing, since all four are read below, counted from 1
            // as scripts do.
            if (!d || !a.isArray(1) || a[1].array().size() < 4) return;
            auto at = [&](std::size_t i) { return static_cast<int>(a[1].array().at(i).int64()); };
            d->fillRect(at(1), at(2), at(3), at(4), static_cast<std::uint32_t>(intArg(a, 2)));
        })
        .method("GetTextWidth", [](Args& a) {
            if (auto* d = selfDevice(a)) a.ret(Value::integer(d->textWidth(a.text(1), fontArg(a, 2))));
        })
        .method("GetTextHeight", [](Args& a) {
            if (auto* d = selfDevice(a)) a.ret(Value::integer(d->textHeight(a.text(1), fontArg(a, 2))));
        })
        .method("CmtR2Pix", [](Args& a) {
            // CmtR2Pix(@nRow, @nCol): centimetres to device units, in place.
            ReportDevice* d = selfDevice(a);
            if (!d) return;
            // Both results go back into the caller's variables, so they have to be passed by
            // reference. The flag names the axis, false for the row and true for the column, as
            // the two may differ in resolution.
            a.setRef(1, Value::integer(d->cmToPixels(a.num(1), false)));
            a.setRef(2, Value::integer(d->cmToPixels(a.num(2), true)));
        })
        .method("Inch2Pix", [](Args& a) {
            ReportDevice* d = selfDevice(a);
            if (!d) return;
            // Works as CmtR2Pix does, with inches as the unit read from the caller's variables.
            a.setRef(1, Value::integer(d->inchToPixels(a.num(1), false)));
            a.setRef(2, Value::integer(d->inchToPixels(a.num(2), true)));
        })
        .method("SetLandscape", [](Args& a) { if (auto* d = selfDevice(a)) d->setLandscape(); })
        .method("SetPortrait", [](Args& a) { if (auto* d = selfDevice(a)) d->setPortrait(); })
        .method("GetOrientation", [](Args& a) { if (auto* d = selfDevice(a)) a.ret(Value::integer(d->orientation())); });
}

}  // namespace zx::output
