// The reader of list definitions as the program and its scripts share it
// (INIGETLBX, GETLBX, LBXGETLINES, LBXRELEASE), how a list finds its file
// and what it does when the file is missing (BUILDLBX from the stored-files
// table among the fallbacks).
//
// Definitions are code (conditions, blocks, expressions): they are read
// only from the installation's folders, the stored-files table or the
// component package, never from a path outside the installation.
#pragma once

#include <string>
#include <string_view>
#include <utility>
#include <variant>
#include <vector>

#include "grid/list_definition.h"
#include "xbase/value.h"

namespace zx::xbase {
class Registry;
class Vm;
}  // namespace zx::xbase

namespace zx::grid {

// The fallback list shipped with the program.
inline constexpr std::string_view kMissingListFile = "FORMS\\LBXNOEXISTE.LBX";

// What the reader keeps for one running program.
struct ListReaderState {
    // The current definition: its text until the first key is asked, then
    // its lines.
    std::string text;
    ListDefinition parsed;
    bool isParsed = false;
    // The record of loaded definitions {file name, text or lines}.
    struct Loaded {
        std::string file;
        xbase::Value content;
    };
    std::vector<Loaded> loaded;

    const ListDefinition& current();
};
ListReaderState& listReader(xbase::Vm& vm);

// INIGETLBX: makes the text current; with a file name, records it unless
// that name is already recorded.
void setCurrentDefinition(xbase::Vm& vm, std::string_view text, std::string_view file = {});

// Where a list's file is, from the name a caller gives: ".lbx" added when
// it has no ".", the list folder (oZx:cPathLbx) in front when it names no
// folder. Empty when the name would leave the installation's folder.
std::string listFilePath(xbase::Vm& vm, std::string_view name);

// BUILDLBX: the file rebuilt from its ZXFILES row; whether the text was
// not empty.
bool buildListFile(xbase::Vm& vm, std::string_view file);

struct LoadedList {
    std::string file;  // the file the text came from
    std::string text;
};
// Finds and reads a list definition with every fallback (source copy, the
// vendor's server, the shipped fallback, the stored-files table), makes it
// current and records it.
LoadedList loadListDefinition(xbase::Vm& vm, std::string_view name);

// The list folder (oZx:cPathLbx, "FORMS\" when unset), ending in "\".
std::string listFolder(xbase::Vm& vm);

void registerListReader(xbase::Registry& reg);

}  // namespace zx::grid
