#pragma once

// The virtual pad's type library, as IDL text made from the contract table
// (pad/padcontract.h), so the contract keeps one home: every row a member of the control's
// dispinterface under its own name, with the row's id as its dispatch id and the row's kinds
// (a method, or a property read, written or both) and types; and the control's thirteen events
// as its default source, each with a dispid of our own. widl compiles the text into the library
// the control embeds. Standard library only: it runs on the build machine.

#include <string>
#include <string_view>

namespace vpad {

// The dispid of the event with this index: ours, never the index itself, so a host that takes
// one for the other is found out at once.
constexpr long eventDispid(int index) { return 1000 + index; }

// The event's name in the library.
std::string_view eventName(int index);

// The whole IDL file.
std::string typeLibrarySource();

} // namespace vpad
