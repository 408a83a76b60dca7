#pragma once

// The virtual pad's two views of the device, as native windows of its own (so they work on any
// Qt platform the host runs, offscreen included, and in a host without Qt): the pad's own
// window, the customer's side of the counter, crisp at a whole scale; and the view that stands
// in the host's rectangle while the control is active in place, reduced and averaged as
// Penvox1 is. Both are a pen: the mouse, or touch as the system turns it into mouse messages,
// in one mapping (sim/padgeometry.h), with the device's one pen shared between them. Both
// repaint synchronously on every change of the display, so a host's blocking pause still
// shows the pad's screen. Everything runs on the thread that made them.

#include "sim/padgeometry.h"

#include <windows.h>

#include <functional>

namespace sim {
class SimulatedPad;
}
namespace win {
class WindowClass;
}

namespace vpad {

// Called right before each pen sample reaches the device: the test clock steps there.
using BeforePenSample = std::function<void()>;

class PadWindow {
public:
    static constexpr const wchar_t* kTitle = L"Velnor signature pad (simulated)";

    // Made hidden; owner (may be null) is the host window it stands beside.
    PadWindow(sim::SimulatedPad& pad, BeforePenSample beforeSample, HWND owner);
    ~PadWindow();
    PadWindow(const PadWindow&) = delete;
    PadWindow& operator=(const PadWindow&) = delete;

    // Shows it, sized and placed as a customer-facing display (on another monitor than the
    // owner's when there is one, else beside the owner) the first time, where it was after.
    // Closing it only hides it.
    void show();
    bool visible() const;
    HWND handle() const { return m_window; }

private:
    static LRESULT CALLBACK procedure(HWND window, UINT message, WPARAM wParam, LPARAM lParam);
    // Registered while a window of it lives.
    static win::WindowClass& windowClass();
    struct State;
    State* m_state;
    HWND m_window = nullptr;
};

class InPlaceView {
public:
    // A child of parent, at rect in its client pixels.
    InPlaceView(sim::SimulatedPad& pad, BeforePenSample beforeSample, HWND parent, const RECT& rect);
    ~InPlaceView();
    InPlaceView(const InPlaceView&) = delete;
    InPlaceView& operator=(const InPlaceView&) = delete;

    void move(const RECT& rect);
    HWND handle() const { return m_window; }

private:
    static LRESULT CALLBACK procedure(HWND window, UINT message, WPARAM wParam, LPARAM lParam);
    // Registered while a window of it lives.
    static win::WindowClass& windowClass();
    struct State;
    State* m_state;
    HWND m_window = nullptr;
};

// Draws the display into bounds of a device context as the in-place view shows it (for a host
// that draws the control itself: IViewObject::Draw).
void drawDisplay(HDC dc, const RECT& bounds, const sim::SimulatedPad& pad);

} // namespace vpad
