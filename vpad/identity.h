#pragma once

// Who the virtual pad is: the simulated pad as an in-process automation control of its own,
// never the pad maker's. Its class, type library and interfaces have these identifiers; its
// members are the contract's (pad/padcontract.h) under their own names and ids, its events the
// contract's thirteen under dispids of its own. The programs that treat it differently know it
// by its CLSID, not its name. Standard library only: the type library's generator, which runs on
// the build machine, includes it too.

#include <string_view>

namespace vpad {

inline constexpr std::wstring_view kProgId = L"PickupDemo.SimulatedPad";
inline constexpr std::wstring_view kVersionedProgId = L"PickupDemo.SimulatedPad.1";
inline constexpr std::wstring_view kDescription = L"Velnor signature pad (simulated)";

// In the registry's form, braces included.
inline constexpr std::wstring_view kClsid = L"{369D1FDC-28A8-49BD-834B-14EC7DA981DC}";
inline constexpr std::wstring_view kTypeLibraryId = L"{E713FFD6-C4DD-4206-829F-1DBCDC00B098}";
inline constexpr std::wstring_view kDispatchInterfaceId = L"{6E31916B-154A-4553-86D3-352045CD5853}";
inline constexpr std::wstring_view kEventInterfaceId = L"{FFBDAA1F-9ABF-4E68-9EE9-03673318205A}";
inline constexpr int kTypeLibraryMajor = 1;
inline constexpr int kTypeLibraryMinor = 0;
// The type library's two dispinterfaces by name: the members', and the events' (the source).
inline constexpr std::wstring_view kDispatchInterfaceName = L"_DSimulatedPad";
inline constexpr std::wstring_view kEventInterfaceName = L"_DSimulatedPadEvents";

// The pad's own window, the customer's side, by its window class: a host that plays a customer
// (pickup-replay) finds it among its thread's windows and sends it the system's mouse messages.
inline constexpr std::wstring_view kPadWindowClass = L"PickupDemoSimulatedPadWindow";
// The window that stands in the host's rectangle while the control is active in place.
inline constexpr std::wstring_view kInPlaceWindowClass = L"PickupDemoSimulatedPadView";

// What an integrator switches on, in the environment or as values of the same names under
// HKEY_CURRENT_USER\Software\PickupDemo\SimulatedPad (the environment wins):
// a log file of every call received and every event raised, and the test clock (each pen
// sample 5 ms after the last), for runs whose ink text is the same every time.
inline constexpr std::wstring_view kSettingsKey = L"Software\\PickupDemo\\SimulatedPad";
inline constexpr std::wstring_view kLogSetting = L"PICKUPDEMO_SIMULATEDPAD_LOG";
inline constexpr std::wstring_view kTestClockSetting = L"PICKUPDEMO_SIMULATEDPAD_TESTCLOCK";

} // namespace vpad
