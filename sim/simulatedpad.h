#pragma once

// The simulated pad: a device model behind the same dispatch seam the real pad control speaks
// (pad::DispatchTarget), and PadView, the widget that shows it.
//
// Data flow: the workflow's PadControl calls invoke(id, kind, args); the model draws into its
// two one-bit displays (the visible display and the background store, 320 x 240, white = 1),
// keeps key regions, ink and settings, and tells its one display observer (the view) which
// rectangle of the visible display changed. Pen input arrives in display pixels through
// penDown / penMove / penUp (the view maps mouse, touch and tablet input to them; replay and
// tests call the view's pen entry); a pen up raises events 10 and 11 through the DispatchTarget
// event sink. invoke() never raises an event, so a handler that calls the pad is never
// re-entered. Everything runs on one thread.

#include "pad/dispatchtarget.h"
#include "pad/padcontract.h"
#include "pad/picturetable.h"
#include "sim/deviceprofile.h"
#include "sim/ink.h"
#include "sim/onebitsurface.h"
#include "sim/padfont.h"

#include <QImage>
#include <QPoint>
#include <QRect>

#include <array>
#include <cstdint>
#include <functional>
#include <map>
#include <optional>
#include <string>
#include <tuple>
#include <unordered_map>
#include <utility>
#include <vector>

namespace sim {

class SimulatedPad : public pad::DispatchTarget {
public:
    using Clock = std::function<std::int64_t()>;   // milliseconds, injected

    // The pictures stay the caller's and are read by handle at each DrawBitmap.
    SimulatedPad(const pad::PictureTable& pictures, Clock clock);
    SimulatedPad(const SimulatedPad&) = delete;
    SimulatedPad& operator=(const SimulatedPad&) = delete;

    // Answers every operation of the contract table (pad/padcontract.h). Refuses
    // (pad::RefusedCall) a wrong kind, a wrong number or type of arguments, an unknown id, a
    // destination or mode the device lacks, a handle naming no picture, SetFont sizes beyond
    // DeviceProfile::kMaxFontPixels, a key number outside 0..3 to AddKeyRegion, and
    // SignatureData text that does not parse. Never refuses a rectangle: it is clipped to the
    // display.
    pad::Result invoke(int id, pad::InvokeKind kind, const pad::Args& args) override;

    // Pen input in display pixels; points off the display are clamped to its edge, as a
    // digitiser reports a pen at its border. pressure 0..1 (clamped). Does nothing while
    // PadActive is 0. A down while the pen is down counts as a move; a move or up while it is
    // up is ignored.
    void penDown(QPoint at, double pressure = 1.0);
    void penMove(QPoint at, double pressure = 1.0);
    void penUp(QPoint at, double pressure = 1.0);

    const QImage& display() const { return m_display.image(); }
    const QImage& backgroundStore() const { return m_store.image(); }

    // Every observer is called synchronously after every change of the visible display, with
    // the changed rectangle (never empty), in the order they were added. The returned token
    // removes it; no observer may be removed from inside a notification.
    using DisplayObserver = std::function<void(const QRect&)>;
    int addDisplayObserver(DisplayObserver observer);
    void removeDisplayObserver(int token);

    // The device has one pen, whatever shows it: the first view to put it down holds it until
    // it comes up, and meanwhile the pen input of any other holder is to be ignored. A holder
    // is any address that names a source of input (a view). claimPen is true when the pen was
    // free or is this holder's already.
    bool claimPen(const void* holder);
    void releasePen(const void* holder);
    bool penHeldBy(const void* holder) const { return m_penHolder == holder; }

    bool padActive() const { return m_padActive != 0; }
    std::int16_t padMode() const { return m_padMode; }
    int inkPointCount() const { return int(m_ink.points.size()); }
    const Ink& ink() const { return m_ink; }
    bool penIsDown() const { return m_penDown; }
    const PadFont& font() const;   // the font SetFont chose
    // The stored settings, one line each ("PadMode 2"), in the order first written.
    const std::vector<std::string>& deviceLog() const { return m_deviceLog; }

private:
    struct KeyRegion {
        QRect rect;
        bool latched = false;
    };
    struct ReducedPicture {
        qint64 cacheKey = 0;
        QImage oneBit;
    };

    pad::Result dispatch(const pad::ContractRow& row, pad::InvokeKind kind, const pad::Args& args);
    void drawText(int id, const pad::Args& args);
    void drawBitmap(int id, const pad::Args& args);
    void updateRegion(int id, const pad::Args& args);
    void addKeyRegion(int id, const pad::Args& args);
    pad::Result queryKeyRegion(const pad::Args& args);
    void setFont(int id, const pad::Args& args);
    void writeSignatureData(const std::string& text);
    void store(std::string_view name, const pad::Args& args);

    OneBitSurface& destination(int id, std::int16_t dest);
    const QImage& oneBitPicture(int id, std::int32_t handle);
    void displayChanged(const QRect& rect) const;

    void penSample(QPoint at, double pressure);
    void endStroke() { m_strokeOpen = false; }
    std::uint16_t keysAt(QPoint at) const;

    const pad::PictureTable& m_pictures;
    Clock m_clock;
    OneBitSurface m_display;
    OneBitSurface m_store;
    std::vector<std::pair<int, DisplayObserver>> m_observers;
    int m_nextObserver = 0;
    const void* m_penHolder = nullptr;

    std::array<std::optional<KeyRegion>, DeviceProfile::kKeyCount> m_keys;
    using FontKey = std::tuple<int, int, bool, std::string>;   // height, width, bold, face
    FontKey m_fontKey;
    mutable const PadFont* m_font = nullptr;   // resolved from m_fontKey on first use
    mutable std::map<FontKey, PadFont> m_fonts;
    std::unordered_map<std::int32_t, ReducedPicture> m_reduced;
    QImage m_textScratch;   // grey rendering of text, display-sized, reused

    std::int16_t m_padActive = 0;
    std::int16_t m_padMode = 0;
    QRect m_signatureBox;                   // ink is drawn only here (on the display)
    std::optional<QRect> m_signatureWindow; // ink is captured only here
    std::vector<std::string> m_deviceLog;
    std::vector<std::string> m_deviceLogNames;

    Ink m_ink;
    bool m_penDown = false;
    std::uint16_t m_keysAtDown = 0;   // bit k: the pen went down inside key k
    bool m_strokeOpen = false;        // the next ink point continues the last stroke
    QPoint m_lastInk;
    std::int64_t m_strokeStart = 0;
};

} // namespace sim
