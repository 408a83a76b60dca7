#pragma once

// The virtual pad's type library, as IDL text made from the contract table
// (pad/padcontract.h), so the contract keeps one home: every row a member of the control's
// dispinterface under its own name, with the row's id as its dispatch id and the row's kinds
// (a method, or a property read, written or both) and types; and the control's thirteen events
// of the events table (pad/padcontrol.h) as its default source, each under its name and
// dispid. widl compiles the text into the library the control embeds. Standard library only:
// it runs on the build machine.

#include <string>

namespace vpad {

// The whole IDL file.
std::string typeLibrarySource();

} // namespace vpad
