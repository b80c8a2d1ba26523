// TRFile (the text page device) and TTxtFile (a line file) under their
// script names.
#include <memory>

#include "output/report/skin_args.h"
#include "output/report/line_file.h"
#include "output/report/report_classes.h"
#include "output/report/report_device.h"
#include "output/report/text_page_device.h"
#include "platform/path.h"
#include "xbase/args.h"
#include "xbase/array.h"
#include "xbase/registry.h"
#include "xbase/vm.h"

namespace zx::output {

using xbase::Args;
using xbase::Array;
using xbase::Value;

namespace {

// Null when the object carries no device or one of another kind. The handlers that use it test for
// that, so a message to such an object has no effect on any page.
TextPageDevice* page(Args& a) { return dynamic_cast<TextPageDevice*>(deviceOf(a.self())); }

void textDeviceNew(Args& a) {
    const std::string name = a.isText(1) ? std::string(a.text(1)) : std::string();
    // An empty or non-text name skips resolvePath and leaves the path empty.
    std::filesystem::path file = name.empty() ? std::filesystem::path() : platform::resolvePath(name);
    // Ownership of the device passes to the script object here; the handlers reach it again
    // through page().
    attachDevice(a.object(), std::make_unique<TextPageDevice>(file));
    a.ret(a.self());
}

void defineTextDevice(xbase::Registry& reg) {
    auto f = reg.defineClass("TRFile");
    // The messages shared by the report devices go in first, then the ones that only a text page
    // answers.
    addDeviceProtocol(f);
    f.method("New", &textDeviceNew)
        .method("lPrint", [](Args& a) { if (auto* p = page(a)) a.ret(Value(p->printControls())); })
        .method("_lPrint", [](Args& a) {
            if (auto* p = page(a)) p->setPrintControls(a.logical(1, true));
            // The setters answer the value they were given even when there is no text page, so an
            // assignment inside an expression still yields its right-hand side.
            a.ret(a[1]);
        })
        .method("cPrnComp", [](Args& a) { if (auto* p = page(a)) a.ret(Value(p->condensed)); })
        .method("_cPrnComp", [](Args& a) {
            // endPage puts this text in front of a page that has a row wider than the page width.
            if (auto* p = page(a)) p->condensed = std::string(a.text(1));
            a.ret(a[1]);
        })
        .method("nWidth", [](Args& a) { if (auto* p = page(a)) a.ret(Value(p->horzRes())); })
        .method("_nWidth", [](Args& a) {
            // A value that is not a number gives 80, the width a new device starts with. The rows
            // already on the page stay.
            if (auto* p = page(a)) p->setWidth(intArg(a, 1, 80));
            a.ret(a[1]);
        })
        .method("nHeight", [](Args& a) { if (auto* p = page(a)) a.ret(Value(p->vertRes())); })
        .method("_nHeight", [](Args& a) {
            // Changing the height rebuilds the rows, so text already placed on the page is lost;
            // set it before the first CharSay.
            if (auto* p = page(a)) p->setHeight(intArg(a, 1, 64));
            a.ret(a[1]);
        })
        .method("aRows", [](Args& a) {
            auto* p = page(a);
            if (!p) return;
            // The script gets a new array built from the rows, so changing its elements does not
            // alter the page.
            std::vector<Value> rows;
            for (const std::string& r : p->rows()) rows.emplace_back(r);
            a.ret(Value(Array::of(std::move(rows))));
        })
        .method("nHorzSize", [](Args& a) { if (auto* p = page(a)) a.ret(Value(25.4 * p->horzRes())); })
        .method("nVertSize", [](Args& a) { if (auto* p = page(a)) a.ret(Value(25.4 * p->vertRes())); })
        .method("CharSay", [](Args& a) {
            auto* p = page(a);
            if (!p || !a.isText(3)) return;
            // Only row, column and text are set; the other fields keep the defaults of SayRequest.
            // Rows count from 0 and columns from 1, because say() adds one to the row while
            // placeOnRow subtracts one from the column.
            SayRequest r;
            r.row = intArg(a, 1);
            r.col = intArg(a, 2);
            r.text = a.text(3);
            p->say(r);
        })
        .method("CharWidth", [](Args& a) { a.ret(Value(1)); })
        .method("CharHeight", [](Args& a) { a.ret(Value(1)); })
        .method("GetPhySize", [](Args& a) {
            if (auto* p = page(a)) a.ret(Value(Array::of({Value(p->horzRes()), Value(p->vertRes())})));
        })
        .method("SetHeight", [](Args& a) { if (auto* p = page(a)) p->setHeight(intArg(a, 1, 64)); })
        .method("SetSize", [](Args& a) {
            // A missing size falls back to the present one, yet the page is cleared in either case
            // because setSize goes through setHeight.
            if (auto* p = page(a)) p->setSize(intArg(a, 1, p->horzRes()), intArg(a, 2, p->vertRes()));
        });
    // These messages are registered by name alone, with no handler of their own here.
    for (const char* ignored : {"SetPos", "SetPixelMode", "SetTwipsMode", "SetLoInchMode", "SetHiInchMode",
                                "SetLoMetricMode", "SetHiMetricMode", "SetIsotropicMode", "SetAnisotropicMode",
                                "SetWindowExt", "SetViewPortExt", "SetCopies", "Setup", "Rebuild", "Font", "Inch2Pix"})
        f.virtualMethod(ignored);
}

}  // namespace

void defineTextFileClasses(xbase::Registry& reg) {
    defineTextDevice(reg);
    defineLineFileClass(reg);
}

}  // namespace zx::output
