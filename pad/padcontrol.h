#pragma once

#include "pad/dispatchtarget.h"
#include "pad/padrect.h"

#include <array>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <string>
#include <string_view>

namespace pad {

// The pad's thirteen events by name, each valued by its index in the control's event set (the
// number a DispatchTarget's event sink is given and the trace writes as `event N`).
enum class PadEvent : std::uint8_t {
    Event0, Event1, Event2, Event3, Event4, Event5, Event6, Event7, Event8, Event9,
    KeyTouched,   // a key region was touched
    PenUp,        // the pen came up
    Event12,
};

constexpr int eventIndex(PadEvent event) { return static_cast<int>(event); }

struct EventRow {
    PadEvent event;
    std::string_view name;   // as the virtual pad's type library names it
    long dispid;             // the virtual pad's: never the index, so a host that takes one for the other is found out

    constexpr int index() const { return eventIndex(event); }
};

// The one table of the events, in index order: the contract binds two of them by name, the
// virtual pad's type library lists them all, and the tests read them from here.
inline constexpr std::array<EventRow, 13> kPadEvents = [] {
    using enum PadEvent;
    return std::array<EventRow, 13>{{
        {Event0, "Event0", 1000}, {Event1, "Event1", 1001}, {Event2, "Event2", 1002},
        {Event3, "Event3", 1003}, {Event4, "Event4", 1004}, {Event5, "Event5", 1005},
        {Event6, "Event6", 1006}, {Event7, "Event7", 1007}, {Event8, "Event8", 1008},
        {Event9, "Event9", 1009}, {KeyTouched, "KeyTouched", 1010}, {PenUp, "PenUp", 1011},
        {Event12, "Event12", 1012},
    }};
}();

inline constexpr int kEventCount = static_cast<int>(kPadEvents.size());
inline constexpr int kKeyTouchedEvent = eventIndex(PadEvent::KeyTouched);
inline constexpr int kPenUpEvent = eventIndex(PadEvent::PenUp);

// The row of the event with this index (0 .. kEventCount - 1).
constexpr const EventRow& eventRow(int index) { return kPadEvents[static_cast<std::size_t>(index)]; }
constexpr const EventRow& eventRow(PadEvent event) { return eventRow(eventIndex(event)); }

static_assert([] {
    for (int i = 0; i < kEventCount; ++i) {
        if (eventRow(i).index() != i || eventRow(i).dispid == i)
            return false;
        for (int j = 0; j < i; ++j) {
            if (eventRow(j).name == eventRow(i).name || eventRow(j).dispid == eventRow(i).dispid)
                return false;
        }
    }
    return true;
}(), "the events stand in index order, each with a name and a dispid of its own, never the index");

// The typed facade over a pad: one member per operation and property, each sending its row of
// the contract table (pad/padcontract.h) with the argument types of that row, which the
// compiler checks. The events live in the table above and nowhere else.
class PadControl {
public:
    // DrawBitmap, DrawText and UpdateRegion destinations and modes.
    static constexpr std::int16_t kVisibleDisplay = 0;
    static constexpr std::int16_t kBackgroundStore = 1;
    static constexpr std::int16_t kRegionBlank = 0;
    static constexpr std::int16_t kRegionInvert = 1;
    static constexpr std::int16_t kRegionFromStore = 2;
    static constexpr std::int16_t kBitmapCopy = 2;          // every pixel
    static constexpr std::int16_t kBitmapBlackOnly = 3;     // only the black pixels
    static constexpr std::int16_t kTextOpaque = 2;          // black text on white

    explicit PadControl(DispatchTarget& target);
    // Lets go of the target's events: nothing reaches a facade that is gone.
    ~PadControl();
    PadControl(const PadControl&) = delete;
    PadControl& operator=(const PadControl&) = delete;

    // KeyTouched goes to the first (CheckKeys), PenUp to the second (TidyInk); the other eleven
    // events the program does not bind.
    void bindEvents(std::function<void()> keyTouched, std::function<void()> penUp);
    // From now on no event reaches a handler, and the target drops the pad's events (see
    // DispatchTarget::dropEvents): the program is closing, ending or has failed.
    void stopEvents();

    // Operations by their own names; a property reads with no argument and writes with one.
    void ConfigureDisplay(const std::array<std::int16_t, 7>& values);
    void SetSignatureWindow(std::int16_t flag, PadRect window);
    void SetSignatureBox(PadRect box);
    void DrawText(std::int16_t dest, std::int16_t mode, std::int16_t x, std::int16_t y, const std::string& text);
    void DrawBitmap(std::int16_t dest, std::int16_t mode, PadRect rect, std::int32_t handle);
    void UpdateRegion(std::int16_t mode, PadRect rect);
    void AddKeyRegion(std::int16_t key, std::int16_t flag, PadRect rect);
    // Greater than 0: the key was touched since it was last asked.
    std::int16_t QueryKeyRegion(std::int16_t key);
    // Command109 and Command113: what they do on the pad is not known. They are sent as the
    // original program sends them: 109 (1) on every check-box touch, 113 (3) after Begin and
    // after every pen-up's ink tidy.
    void Command109(std::int16_t value);
    void SetFont(std::int32_t height, std::int32_t width, std::int32_t bold, const std::string& face);
    void Command113(std::int16_t value);
    void ClearInk();
    // Less than 1: nothing signed. Saturates at the 16-bit limits rather than wrapping.
    std::int16_t InkCount();
    std::string SignatureData();
    void SignatureData(std::string data);
    void InputWidth(std::int16_t value);
    void InputHeight(std::int16_t value);
    void InputLeft(std::int16_t value);
    void InputTop(std::int16_t value);
    void InputRight(std::int16_t value);
    void InputBottom(std::int16_t value);
    void PadActive(std::int16_t value);
    void SignatureOption(std::int16_t value);
    void PadMode(std::int16_t value);

private:
    DispatchTarget& m_target;
    std::function<void()> m_keyTouched;
    std::function<void()> m_penUp;
};

} // namespace pad
