#pragma once

namespace win {

// OLE initialised on this thread as a single-threaded apartment, for as long as it lives: what
// a control, its events and its in-place window need. The real pad's assembly
// (window/realpad_win.cpp) holds one for as long as the control lives, beside the initialisation
// Qt's Windows platform makes on the GUI thread (OLE counts them); the adapter's tests and the
// timing program, which have no Qt, hold one of their own. Throws std::runtime_error when the
// thread is already in another apartment.
class OleApartment {
public:
    OleApartment();
    ~OleApartment();
    OleApartment(const OleApartment&) = delete;
    OleApartment& operator=(const OleApartment&) = delete;
};

} // namespace win
