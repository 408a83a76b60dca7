#pragma once

#include "pad/dispatchtarget.h"
#include "pad/padrect.h"

#include <array>
#include <cstdint>
#include <functional>
#include <string>

namespace pad {

// The typed facade over a pad: one member per operation and property, each sending its row of
// the contract table (pad/padcontract.h) with the argument types of that row, which the
// compiler checks. The event indices live here and nowhere else.
class PadControl {
public:
    // Events, by index in the control's event set of 13.
    static constexpr int kEventCount = 13;
    static constexpr int kKeyTouchedEvent = 10;   // a key region was touched: CheckKeys
    static constexpr int kPenUpEvent = 11;        // the pen came up: TidyInk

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

    // Events 10 and 11 go to these; the other eleven the program does not bind.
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
