// The boxes and pickers scripts call (MsgInfo, MsgYesNo, MsgGet, cGetFile
// ...), all through the one prompter (kit/prompter.h): real dialogs when
// someone is there, the scripted answers in tests and scripted runs. Any
// value is accepted as a text and shown as it would print.
#include <QFont>
#include <QCursor>
#include <QGuiApplication>

#include "kit/control.h"
#include "kit/graphic_objects.h"
#include "kit/kit_classes.h"
#include "kit/kit_slots.h"
#include "kit/prompter.h"
#include "xbase/array.h"
#include "xbase/date.h"
#include "xbase/number.h"
#include "xbase/object.h"
#include "xbase/registry.h"
#include "xbase/vm.h"

namespace zx::kit {

using xbase::Args;
using xbase::Value;

namespace {

std::string textArg(Args& a, int n) { return displayText(a.vm(), a[n]); }

// The typed text of MsgGet turned into a value of the variable's type.
Value typedValue(xbase::Vm& vm, const Value& old, const std::string& text) {
    // The old value alone decides the type, whatever the typed text looks like.
    switch (old.typeLetter()) {
        case 'N': {
            const auto parsed = xbase::parseNumber(text);
            // Typed decimals win over the old ones: with an old value of two decimals, "3.125"
            // gets three and "3" keeps two. An old value without a width gets 10.
            return Value::number(parsed.value, old.width() > 0 ? old.width() : 10,
                                 parsed.decimals > 0 ? parsed.decimals : old.decimals());
        }
        case 'D':
            // The text is read in the script's current date format, and the epoch settles the
            // century of a two-digit year.
            return Value::date(xbase::parseDate(text, vm.settings().dateFormat, vm.settings().epoch));
        case 'L': {
            // Leading spaces and dots are skipped, so ".T." is judged by its T. A text with
            // nothing else in it counts as false.
            const char c = text.empty() ? 'F' : static_cast<char>(text.find_first_not_of(" .") == std::string::npos
                                                                      ? 'F'
                                                                      : text[text.find_first_not_of(" .")]);
            return Value(c == 'T' || c == 't' || c == 'S' || c == 's' || c == 'Y' || c == 'y');
        }
        case 'C':
        case 'M': {
            // A text keeps its length, as a GET of it would.
            std::string out = text;
            // Only shorter texts are changed: for an old text of 10, "abc" gets 7 spaces, while a
            // text of 12 stays at 12.
            if (!old.text().empty() && out.size() < old.text().size()) out.resize(old.text().size(), ' ');
            return Value(out);
        }
        default: return Value(text);
    }
}

// MsgGet(cTitle, cText, @uVar): the title comes first here, unlike in the other boxes. The result
// tells whether the user answered, and the text itself goes back through the third argument.
void msgGet(Args& a) {
    const std::string title = textArg(a, 1);
    const std::string text = textArg(a, 2);
    const Value old = a[3];
    std::string initial = displayText(a.vm(), old);
    auto answer = prompter(a.vm()).input(text, title, initial);
    // A cancelled box leaves the variable untouched.
    if (!answer) return a.ret(Value(false));
    // When the third argument was not passed by reference, the answer is dropped but the result is
    // still true.
    if (a.isRef(3)) a.setRef(3, typedValue(a.vm(), old, *answer));
    a.ret(Value(true));
}

void msgWait(Args& a) {
    Prompt p;
    p.kind = PromptKind::Wait;
    p.text = textArg(a, 1);
    p.title = textArg(a, 2);
    // Two seconds apply when no number is given; an explicit 0 is passed on as it is.
    p.seconds = a.isNumber(3) ? a.num(3) : 2.0;
    prompter(a.vm()).wait(p, nullptr);
}

void msgRun(Args& a) {
    const Value action = a[3];
    // The block runs inside waitWhile and its value becomes the result of MsgRun. The lambda
    // borrows the arguments and the action by reference, so it must not be kept after this
    // function returns. Without a block no result is set.
    prompter(a.vm()).waitWhile(textArg(a, 1), textArg(a, 2), [&] {
        if (action.isBlock()) a.ret(a.vm().eval(action, {}));
    });
}

// cGetFile(cMask, cTitle, nDefaultMask, cInitialFolder, lSave): the path
// chosen, or "" when nothing was.
void getFile(Args& a) {
    const std::string mask = a.isText(1) ? std::string(a.text(1)) : std::string("*.*|*.*");
    const std::string title = textArg(a, 2);
    const std::string start = a.isText(4) ? std::string(a.text(4)) : std::string();
    // Only an explicit true asks for a file to save; a missing or non-logical argument opens one.
    const bool save = a.isLogical(5) && a.logical(5);
    auto chosen = save ? prompter(a.vm()).saveFile(title, mask, start) : prompter(a.vm()).openFile(title, mask, start);
    a.ret(Value(chosen ? chosen->path : std::string()));
}

void chooseColor(Args& a) {
    // Only the low 24 bits are kept, so -1 starts the picker at 16777215. Anything but a number
    // starts it at 0.
    const std::uint32_t initial = a.isNumber(1) ? static_cast<std::uint32_t>(a.integer(1)) & 0xFFFFFFu : 0u;
    auto chosen = prompter(a.vm()).color(initial);
    // Cancelling returns the starting colour, so a script cannot tell it from choosing that same
    // colour again.
    a.ret(Value(static_cast<double>(chosen ? *chosen : initial)));
}

void chooseFont(Args& a) {
    // An argument that yields no font description starts the picker from the default one.
    const FontDesc initial = fontDescOfObject(a[1]).value_or(FontDesc{});
    auto chosen = prompter(a.vm()).font(initial);
    if (!chosen) return;
    xbase::Class* fontClass = a.vm().registry().findClass("TFONT");
    if (fontClass == nullptr) return;
    Value font(fontClass->instantiate());
    // The font is built by sending New to a fresh instance, as a script would do it. The arguments
    // go by position, so the fixed false and 0 must stay to keep the later ones in place.
    a.ret(a.vm().send(font, "New",
                      {Value(chosen->face), Value(chosen->width), Value(chosen->height), Value(false), Value(chosen->bold),
                       Value(chosen->escapement), Value(0), Value(chosen->effectiveWeight()), Value(chosen->italic),
                       Value(chosen->underline), Value(chosen->strikeOut)}));
}

// MsgSelect(aItems, uDefault, cTitle): the item chosen, NIL when none.
void msgSelect(Args& a) {
    if (!a.isArray(1)) return;
    std::vector<std::string> items;
    int initial = 0;
    const auto& list = a[1].array().items();
    for (std::size_t i = 0; i < list.size(); ++i) {
        items.push_back(displayText(a.vm(), list[i]));
        // The default is compared as displayed text, so its type need not match the item's. Among
        // equal items the last one wins, and without a match the first is preselected.
        if (a.has(2) && displayText(a.vm(), a[2]) == items.back()) initial = static_cast<int>(i);
    }
    // The result is the array's own item, not its displayed text, so a list of numbers gives back
    // a number.
    if (auto index = prompter(a.vm()).choose(textArg(a, 3), items, initial)) a.ret(list[static_cast<std::size_t>(*index)]);
}

}  // namespace

// Binds the script names to the functions above; the short ones are written in place. Those that
// set no result, such as MSGINFO, serve only for showing the box.
void registerBoxFunctions(xbase::Registry& reg) {
    reg.add("MSGINFO", [](Args& a) { prompter(a.vm()).info(textArg(a, 1), textArg(a, 2)); });
    reg.add("MSGSTOP", [](Args& a) { prompter(a.vm()).stop(textArg(a, 1), textArg(a, 2)); });
    reg.add("MSGALERT", [](Args& a) { prompter(a.vm()).alert(textArg(a, 1), textArg(a, 2)); });
    reg.add("MSGYESNO", [](Args& a) { a.ret(Value(prompter(a.vm()).yesNo(textArg(a, 1), textArg(a, 2)))); });
    reg.add("MSGNOYES", [](Args& a) { a.ret(Value(prompter(a.vm()).noYes(textArg(a, 1), textArg(a, 2)))); });
    // .T. for Yes, .F. for No, NIL for Cancel.
    reg.add("MSGYESNOCANCEL", [](Args& a) {
        const Button b = prompter(a.vm()).yesNoCancel(textArg(a, 1), textArg(a, 2));
        if (b != Button::Cancel) a.ret(Value(b == Button::Yes));
    });
    reg.add("MSGRETRYCANCEL", [](Args& a) { a.ret(Value(prompter(a.vm()).retryCancel(textArg(a, 1), textArg(a, 2)))); });
    reg.add("MSGGET", &msgGet);
    reg.add("MSGWAIT", &msgWait);
    reg.add("MSGRUN", &msgRun);
    reg.add("MSGSELECT", &msgSelect);
    reg.add("CGETFILE", &getFile);
    reg.add("CGETDIR", [](Args& a) {
        auto chosen = prompter(a.vm()).folder(textArg(a, 1), a.isText(2) ? a.text(2) : std::string_view());
        // An empty text stands for a cancelled choice, as in cGetFile.
        a.ret(Value(chosen ? *chosen : std::string()));
    });
    reg.add("CHOOSECOLOR", &chooseColor);
    reg.add("CHOOSEFONT", &chooseFont);
}

}  // namespace zx::kit
