// A page device with a fixed resolution and fixed font metrics for the
// report tests: 600 pixels per inch on an A4 page (4960 x 7016 pixels
// upright), every character half as wide as its font is high. It keeps
// what it was asked to draw.
#pragma once

#include <cstdlib>
#include <string>
#include <vector>

#include "output/report/report_device.h"
#include "xbase/object.h"
#include "xbase/registry.h"

namespace zx::output::test {

// Stands in for a printer: drawing calls are appended to a list, page calls and landscape turns
// move counters, and measurements come from plain arithmetic that a test can repeat by hand.
// Recorded calls carry the current pagesStarted as their page, so the first page is 1 and anything
// drawn before startPage would show 0. Scripts create the device through TFixedDevice, and
// fixedDeviceOf leads from the script object back to this class so that a test can read the
// records.
class FixedDevice : public ReportDevice {
public:
    struct Call {
        std::string kind;  // "say", "line", "box", "fill", "bitmap"
        int page = 0;
        // For a "say", bottom and right stay 0 and the extent is in width; the other kinds use all
        // four edges.
        int row = 0, col = 0, bottom = 0, right = 0;
        std::string text;
        int width = 0;
        DevicePad pad = DevicePad::Left;
        int bkMode = 1;
    };

    // Stays true even after end(); the ended flag is what shows the closing.
    bool isOpen() const override { return true; }
    bool isMetafile() const override { return metafile; }
    bool metafile = false;
    void startPage() override { ++pagesStarted; }
    void endPage() override { ++pagesEnded; }
    void end() override { ended = true; }
    void say(const SayRequest& r) override {
        // The values follow the declaration order of Call, so its fields cannot be reordered
        // alone. Text and separator are stored joined, and findSay has to match both.
        calls.push_back({"say", pagesStarted, r.row, r.col, 0, 0, std::string(r.text) + std::string(r.sep),
                         r.width, r.pad, r.bkMode});
    }
    void line(int top, int left, int bottom, int right, const DevicePen&) override {
        calls.push_back({"line", pagesStarted, top, left, bottom, right, {}});
    }
    void box(int top, int left, int bottom, int right, const DevicePen&) override {
        calls.push_back({"box", pagesStarted, top, left, bottom, right, {}});
    }
    void sayBitmap(int row, int col, std::string_view file, int width, int height) override {
        // Turns a size into edges: row 100 with height 50 gives bottom 150.
        calls.push_back({"bitmap", pagesStarted, row, col, row + height, col + width, std::string(file)});
    }
    void fillRect(int top, int left, int bottom, int right, std::uint32_t) override {
        calls.push_back({"fill", pagesStarted, top, left, bottom, right, {}});
    }
    // A font height may be negative, so its absolute value is used: 83 or -83 gives 41. The
    // minimum of 1 keeps tiny fonts from measuring zero.
    static int charWidth(const DeviceFont& f) { return std::max(std::abs(f.height) / 2, 1); }
    int textWidth(std::string_view text, const DeviceFont& f) override {
        // Counts bytes, which equals characters in a single-byte code page.
        return static_cast<int>(text.size()) * charWidth(f);
    }
    int textHeight(std::string_view, const DeviceFont& f) override { return std::max(std::abs(f.height), 1); }
    int horzRes() const override { return orientation_ == 1 ? 4960 : 7016; }
    int vertRes() const override { return orientation_ == 1 ? 7016 : 4960; }
    int logPixelX() const override { return 600; }
    int logPixelY() const override { return 600; }
    int orientation() const override { return orientation_; }
    void setLandscape() override {
        orientation_ = 2;
        // Counts calls, not changes, so a repeated turn shows up in the tests.
        ++landscapeTurns;
    }
    void setPortrait() override { orientation_ = 1; }

    // The texts written, in order.
    std::vector<std::string> texts() const {
        std::vector<std::string> out;
        for (const Call& c : calls)
            if (c.kind == "say") out.push_back(c.text);
        return out;
    }
    // Returns the first exact match or nullptr. The pointer goes into calls, and further drawing
    // may move that storage.
    const Call* findSay(std::string_view text) const {
        for (const Call& c : calls)
            if (c.kind == "say" && c.text == text) return &c;
        return nullptr;
    }

    std::vector<Call> calls;
    int pagesStarted = 0;
    int pagesEnded = 0;
    int landscapeTurns = 0;
    bool ended = false;

private:
    // 1 is upright, 2 is landscape; the two resolutions swap with it.
    int orientation_ = 1;
};

// TFixedDevice():New() for scripts.
inline void defineFixedDeviceClass(xbase::Registry& reg) {
    auto c = reg.defineClass("TFixedDevice");
    addDeviceProtocol(c);
    // New(lMeta): a device that keeps its pages for a preview.
    c.method("New", [](xbase::Args& a) {
        auto device = std::make_unique<FixedDevice>();
        // Without an argument the device is not a metafile.
        device->metafile = a.logical(1, false);
        attachDevice(a.object(), std::move(device));
        a.ret(a.self());
    });
}

// Gives nullptr when the object's device is of another class. The script object keeps ownership.
inline FixedDevice* fixedDeviceOf(const xbase::Value& object) { return dynamic_cast<FixedDevice*>(deviceOf(object)); }

}  // namespace zx::output::test
