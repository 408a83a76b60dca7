#pragma once

namespace win {

// OLE initialised on this thread as a single-threaded apartment, for as long as it lives: what
// a control, its events and its in-place window need. Qt's Windows platform does the same on
// the GUI thread; the tests and the timing program, which have no Qt, use this. Throws
// std::runtime_error when the thread is already in another apartment.
class OleApartment {
public:
    OleApartment();
    ~OleApartment();
    OleApartment(const OleApartment&) = delete;
    OleApartment& operator=(const OleApartment&) = delete;
};

} // namespace win
