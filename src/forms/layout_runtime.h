// Reading, caching, applying and saving form layouts on a program's windows
// (the format: forms/layout_file.h).
//
// A program keeps the layouts it read (LOADFILEEDT) until one is saved or
// fetched again. Applying a layout (PUTCONTROLS) finds, for each control of
// a window, the line of the same class and id; a control without one keeps
// the place its script gave it. Saving (SAVEDLG) writes the window and its
// controls under a temporary name and renames it into place.
//
// Class names are the kit's (TSAY, TGET, TCOMBOBOX, TFOLDER ...), as the
// files of the Windows program hold them. A FONT line's description becomes
// a TFont object and through it a Qt font (face, pixel height, weight,
// italic, underline, strike-out).
#pragma once

#include <cstddef>
#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "forms/layout_file.h"
#include "xbase/value.h"

namespace zx::xbase {
class Vm;
}
namespace zx::kit {
class Window;
}

namespace zx::forms {

// The layouts one program read: file name (upper case) -> lines as the
// scripts see them, and the help file named in the layout.
class LayoutCache {
public:
    struct Entry {
        xbase::Value lines;  // array of arrays
        std::string helpFile;
    };
    const Entry* find(std::string_view file) const;
    void put(std::string_view file, Entry entry);
    void clear() { entries_.clear(); }
    std::size_t size() const { return entries_.size(); }
    // What applying layouts noted (damaged lines skipped), oldest first.
    std::vector<std::string>& traces() { return traces_; }

private:
    std::map<std::string, Entry, std::less<>> entries_;
    std::vector<std::string> traces_;
};

LayoutCache& layoutCache(xbase::Vm& vm);

// The lines as scripts see them: one array of texts per line, fields 2 to 10
// of window and control lines as numbers.
xbase::Value layoutArray(const std::vector<LayoutLine>& lines);
// A copy of such an array (each line copied).
xbase::Value copyLayoutArray(const xbase::Value& lines);

// LOADFILEEDT: the layout's lines (read once, then from the cache); also
// oZx:aPutControls (a copy), oZx:cHelpRtf and the form's cFileRtf. A file
// that is missing gives an empty list. In component-package mode a layout
// that is no plain file is read from the package.
xbase::Value loadLayoutFile(xbase::Vm& vm, std::string_view file, const xbase::Value& form);

// A dialog built in code laid out by a layout file: its controls numbered
// (AUTOID), the file read and applied with its fonts; the width and height
// of its window line. Nothing when the file gives no layout.
struct LaidOutSize {
    int width = 0;
    int height = 0;
};
std::optional<LaidOutSize> layOutDialog(xbase::Vm& vm, const xbase::Value& dialog, std::string_view file);

// PUTCONTROLS: applies oZx:aPutControls to the window's controls.
void putControls(xbase::Vm& vm, kit::Window& window, bool fonts, bool resize, const xbase::Value& form);

// AUTOID: numbers the window's controls per class (5, 10, 15 ... plus the
// base), keeping ids from 10000 to 10100 as given; folder pages are
// numbered with the page number times 100 as base.
void autoId(xbase::Vm& vm, kit::Window& window, int base, std::string_view suffix, bool ownColor);

// SAVEDLG: writes the window's layout into the file when the form is in
// design mode; false only when there is no window (or the file could not be
// written).
bool saveLayout(xbase::Vm& vm, kit::Window* window, bool topLevel, std::string_view file, bool mdi,
                std::string_view table, bool force, const xbase::Value& form);

// The design changes of a window: set by every design action, cleared when
// the layout is saved or restored.
bool designChanged(const kit::Window& window);
void setDesignChanged(kit::Window& window, bool changed);

// A combo box's height with its list open (the height its layout line
// holds); other controls answer their height.
int comboDropHeight(const kit::Window& w);
void setComboDropHeight(kit::Window& w, int height);

// A font object from a description (OFONT); NIL when the text describes none.
xbase::Value fontObject(xbase::Vm& vm, std::string_view description);
// A font object's description (CFONT); empty for anything else.
std::string fontText(xbase::Vm& vm, const xbase::Value& font);

// The own-colour flag of a window or control (lClrPaneZx).
bool ownColor(const kit::Window& w);
void setOwnColor(kit::Window& w, bool on);
// The upper-case class name the layout lines carry.
std::string layoutClassName(const kit::Window& w);
// A folder's pages (empty for other controls).
std::vector<kit::Window*> folderPages(const kit::Window& w);

}  // namespace zx::forms
