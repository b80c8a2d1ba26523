// The registry of live windows, the default window and the main window.
//
// Every window linked to its widget takes a slot in one list: the first
// slot holding 0, else a new one at the end. Unlinking puts 0 back into the
// slot, so the list holds window objects and zeros and never shrinks
// (scripts get the list itself from GETALLWIN). Each link also gives the
// window a new handle (its hWnd): handles are never reused, so a handle
// kept after its window was destroyed finds nothing.
//
// The default window is the one controls and dialogs created without a
// parent attach to. Destroying it clears the default.
//
// Each running program (each VM) has its own registry, in the VM's extension
// slot: two VMs in one process never see each other's windows. When the VM
// ends, its windows are destroyed with the registry. All of this lives on
// the main thread, as every window does.
#pragma once

#include <cstdint>

#include <vector>

#include "xbase/value.h"

namespace zx::xbase {
class Vm;
}

namespace zx::kit {

class Window;

// Links a window: takes a slot and answers its new handle.
int linkWindow(Window& window);
// Unlinks it: its slot holds 0 again; clears the default and main window
// when they were this one.
void unlinkWindow(Window& window);

// The linked window with this handle, or null.
Window* windowOfHandle(xbase::Vm& vm, int handle);
// The registry list (window objects and zeros).
xbase::Value windowList(xbase::Vm& vm);
int windowSlotCount(xbase::Vm& vm);

// Every kit object with a C++ side (windows, controls, timers) keeps it
// here from its creation until it is destroyed.
void addPeer(const xbase::Object& object, Window& peer);
void removePeer(const xbase::Object& object);
Window* peerOf(const xbase::Object& object);
Window* peerOf(const xbase::Value& value);
std::vector<Window*> livePeers(xbase::Vm& vm);
// How many peers were made so far: a list of peers read earlier is whole
// while this has not changed.
std::uint64_t peersMade(xbase::Vm& vm);

xbase::Value defaultWindow(xbase::Vm& vm);
// The object of the program's window that is the application's active
// window; NIL when the active window is none of the program's.
xbase::Value activeWindowObject(xbase::Vm& vm);
void setDefaultWindow(xbase::Vm& vm, const xbase::Value& window);
// The application's main window (the first top-level window activated).
Window* mainWindow(xbase::Vm& vm);
void setMainWindow(xbase::Vm& vm, Window* window);

// Destroys every live window, top-level ones first, and forgets the
// registry (tests between cases; the program at exit).
void destroyAllWindows(xbase::Vm& vm);

}  // namespace zx::kit
