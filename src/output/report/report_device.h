// What the report engine asks of a page device: pages, text, rules, boxes,
// pictures, filled bands, text measures and the page's resolution.
//
// Positions and sizes are device units: pixels on paper devices, characters
// and lines on the text device (one unit per inch there). Devices that
// cannot do something (a picture on a text page) accept it and do nothing.
// A device that cannot write its output throws DeviceError: the report then
// ends and its caller sees the error.
#pragma once

#include <cstdint>
#include <memory>
#include <stdexcept>
#include <string>
#include <string_view>

#include "kit/font_desc.h"
#include "xbase/object.h"
#include "xbase/value.h"

namespace zx::output {

using DeviceFont = kit::FontDesc;

struct DevicePen {
    int width = 1;              // device units
    std::uint32_t color = 0;    // Windows colour number
    bool operator==(const DevicePen&) const = default;
};

// How a device places a text in its field.
enum class DevicePad : int { Left = 0, Right = 1, Center = 2 };

// Whether a text to write is data (converted for the device) or already in
// the device's own characters (the rules and grid of a text page).
enum class TextKind : std::uint8_t { Data, DeviceChars };

struct SayRequest {
    int row = 0;
    int col = 0;
    std::string_view text;     // Windows-1252
    int fontIndex = 0;         // index into the report's fonts (0-based), -1 none
    const DeviceFont* font = nullptr;
    int width = -1;            // -1: the text's own length / width
    std::uint32_t color = 0;
    int bkMode = 1;            // 1 transparent, 2 opaque
    DevicePad pad = DevicePad::Left;
    std::string_view sep;      // appended after the field by text devices
    TextKind kind = TextKind::Data;
};

class DeviceError : public std::runtime_error {
public:
    DeviceError(std::string message, int osCode) : std::runtime_error(std::move(message)), osCode_(osCode) {}
    int osCode() const noexcept { return osCode_; }

private:
    int osCode_;
};

class ReportDevice {
public:
    virtual ~ReportDevice() = default;

    // False when the device could not be opened (no printer, a file that
    // cannot be created): a report refuses it.
    virtual bool isOpen() const = 0;
    // Text pages: one character per unit; rules and grid are characters.
    virtual bool isTextPage() const { return false; }
    // Pages kept to be shown afterwards (the preview).
    virtual bool isMetafile() const { return false; }

    virtual void startPage() = 0;
    virtual void endPage() = 0;
    virtual void end() = 0;

    virtual void say(const SayRequest& request) = 0;
    virtual void line(int top, int left, int bottom, int right, const DevicePen& pen) = 0;
    virtual void box(int top, int left, int bottom, int right, const DevicePen& pen) = 0;
    virtual void sayBitmap(int row, int col, std::string_view file, int width, int height) = 0;
    virtual void fillRect(int top, int left, int bottom, int right, std::uint32_t color) = 0;

    virtual int textWidth(std::string_view text, const DeviceFont& font) = 0;
    virtual int textHeight(std::string_view text, const DeviceFont& font) = 0;

    virtual int horzRes() const = 0;
    virtual int vertRes() const = 0;
    virtual int logPixelX() const = 0;
    virtual int logPixelY() const = 0;
    // 1 portrait, 2 landscape.
    virtual int orientation() const = 0;
    virtual void setLandscape() = 0;
    virtual void setPortrait() = 0;
    // Text pages take the report's width; others ignore it.
    virtual void setWidth(int /*columns*/) {}

    // Centimetres and inches to device units, across (x) or down.
    int cmToPixels(double cm, bool across) const {
        return static_cast<int>((across ? logPixelX() : logPixelY()) * cm / 2.54);
    }
    int inchToPixels(double inches, bool across) const {
        return static_cast<int>((across ? logPixelX() : logPixelY()) * inches);
    }

    const std::string& document() const { return document_; }
    void setDocument(std::string name) { document_ = std::move(name); }

private:
    std::string document_;
};

// A device kept by a script-facing device object (in its pDevice member).
class DeviceHandle : public xbase::Handle {
public:
    explicit DeviceHandle(std::unique_ptr<ReportDevice> device) : device_(std::move(device)) {}
    std::string_view typeName() const noexcept override { return "REPORTDEVICE"; }
    ReportDevice* device() const noexcept { return device_.get(); }

private:
    std::unique_ptr<ReportDevice> device_;
};

// The device an object keeps (TRFile, the kit's printer, a test device);
// null for anything else.
ReportDevice* deviceOf(const xbase::Value& deviceObject);
// Gives `object` (of a class with addDeviceProtocol) the device.
void attachDevice(xbase::Object& object, std::unique_ptr<ReportDevice> device);
// The messages of the device protocol answered by the object's C++ device:
// the member pDevice, hDC (1 open, 0 not), nHorzRes, nVertRes, nLogPixelX,
// nLogPixelY, lMeta, cDocument, hDCOut, StartPage, EndPage, End, Say, Line,
// Box, SayBitmap, FillRect, GetTextWidth, GetTextHeight, CmtR2Pix, Inch2Pix,
// SetLandscape, SetPortrait and GetOrientation. Device classes (the text
// file, the kit's printer, test devices) declare these and add their own.
void addDeviceProtocol(xbase::ClassBuilder& cls);

}  // namespace zx::output
