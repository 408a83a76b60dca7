#pragma once

// Penvox1 on Windows: the pad control placed in the window, as a form places an ActiveX
// control. OleInPlaceHost is a minimal OLE site of our own (IOleClientSite, IOleInPlaceSite, a
// stub in-place frame, ambient properties with UserMode true): it makes a child window of the
// given parent at the given geometry and activates the control in place in it, filling it.
// The control is active when the constructor returns, so the window's Load can call it at once.
// It is deactivated and closed by close(), by the destructor, or when the parent window is
// destroyed (the window closing), whichever comes first. Every call of the host into the control
// is a win::ControlCall (win/controlcall.h), so the adapter holds what the control raises
// inside one; a control that asks for another rectangle keeps the one it was given, told again
// once no call into it is on the stack, never from inside its own request.
//
// A control that offers no IOleObject is used without hosting: no window is made and
// isHosted() is false; it is still called through dispatch().
//
// Geometry is in the parent's client pixels. Everything runs on the thread that made the host,
// a single-threaded COM apartment (the window's). No <windows.h> here.

#include <memory>
#include <string>

struct IUnknown;
struct IDispatch;

namespace win {

class OleInPlaceHost {
public:
    struct Geometry {
        int x = 0;
        int y = 0;
        int width = 0;
        int height = 0;
    };

    // Creates the control registered under progId (UTF-8) in-process and hosts it. parentWindow
    // is an HWND. Throws std::runtime_error naming the ProgID, or saying why activation failed.
    OleInPlaceHost(const std::string& progId, void* parentWindow, Geometry geometry);
    // Hosts a control created elsewhere; takes a reference of its own.
    OleInPlaceHost(IUnknown* control, void* parentWindow, Geometry geometry);
    ~OleInPlaceHost();

    OleInPlaceHost(const OleInPlaceHost&) = delete;
    OleInPlaceHost& operator=(const OleInPlaceHost&) = delete;

    // The control's IDispatch, for the adapter (which takes its own reference). It stays valid
    // after close(), until the host goes.
    IDispatch* dispatch() const;
    bool isHosted() const;
    bool isActive() const;
    // The child window the control is active in (an HWND), null when unhosted or closed.
    void* siteWindow() const;

    // Moves and sizes the site window and tells the control its new rectangle.
    void setGeometry(Geometry geometry);
    // Deactivates the control, closes it and lets go of its site; nothing more is drawn.
    // Calling it again does nothing.
    void close();

private:
    class Impl;
    std::unique_ptr<Impl> m_impl;
};

} // namespace win
