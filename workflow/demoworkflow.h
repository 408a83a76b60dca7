#pragma once

// The pickup demo's workflow. The window owns one DemoWorkflow and calls its handlers on its
// own events: Load at start-up, Begin on the operator's button, ReleasePad when it closes; the
// pad's events 10 (CheckKeys) and 11 (TidyInk) arrive through PadControl. Every handler drives
// the pad only through PadControl, with coordinates from PadScreenLayout and pictures from the
// PictureTable, and reaches time, files and exit only through Platform.
//
// Begin renders the three values as ValueImages, writes each to its BMP file in the platform's
// folder, reads it back and puts the picture read under the value's fixed handle; the pad then
// draws it from the table. A signed OK ends the program through Platform; from then on every
// handler returns at once.
//
// Alongside, it keeps a PadDescription of what it put on the pad, published as each screen settles.
// What it says of the ink is what the program can know without asking the pad anything more: the
// ink it cleared, InkCount at OK, and, where its creator knows how to read this pad's ink text
// (an InkTextReader), the text TidyInk reads at every pen-up; elsewhere that text is opaque.
//
// A signed OK hands the pickup, with the ink text it reads anyway, to the creator's
// SignatureKeeper (where it gave one) before anything of the summary reaches the pad: the
// thank-you is shown only for a pickup kept. A keeper that throws leaves no summary.
//
// Flags are 16-bit integers: -1 true, 0 false. A file that cannot be written or read throws
// files::FileError; a refused pad call throws pad::RefusedCall. Neither is caught here.

#include "pad/padcontrol.h"
#include "pad/padrect.h"
#include "pad/picturetable.h"
#include "workflow/paddescription.h"
#include "workflow/platform.h"
#include "workflow/signedpickup.h"

#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <string_view>

namespace workflow {

// Whether a pad's ink text (SignatureData, as read) holds ink: true or false where the text says,
// nothing where it cannot tell. Given by whoever knows which pad it is; reads, never calls the pad.
using InkTextReader = std::function<std::optional<bool>(std::string_view inkText)>;

class DemoWorkflow {
public:
    static constexpr std::int16_t kTrue = -1;
    static constexpr std::int16_t kFalse = 0;

    // Without readInk, the pad's ink text is opaque: what is known of the ink comes from the
    // clears and from InkCount alone. Without keep, a signed pickup is kept nowhere.
    DemoWorkflow(pad::PadControl& pad, pad::PictureTable& pictures, Platform& platform, InkTextReader readInk = {},
                 SignatureKeeper keep = {});

    // Start-up: resets the demo flags, configures the pad, defines the four touch keys, stores
    // the pickup form on the pad and shows it.
    void Load();

    // The operator's Begin: the three texts as the combo boxes show them (UTF-8), in this order.
    // Each is drawn on a white image, written to its file, read back and shown in the form;
    // then the pad is switched on for signing.
    void Begin(const std::string& number, const std::string& name, const std::string& insurance);

    // Pad event 10: the check boxes, Clear, and OK (the signing prompt or the summary and end).
    void CheckKeys();

    // Pad event 11: re-applies the captured ink and carries out a pending clear.
    void TidyInk();

    // Hands the pad back: blank, mode 1, off.
    void ReleasePad();

    // What the pad shows now, in words; the listener hears each change (see PadDescription).
    const std::string& padDescription() const { return m_description.text(); }
    void onPadDescription(PadDescription::Listener listener) { m_description.setListener(std::move(listener)); }

    // True once the program's end was asked for.
    bool ended() const { return m_ended; }

    // The demo state, changed by the handlers alone. The flags hold kTrue or kFalse; the three
    // values are those of the last Begin, empty before the first.
    std::int16_t bEasyOffCaps() const { return m_state.bEasyOffCaps; }
    std::int16_t bDeclineCounseling() const { return m_state.bDeclineCounseling; }
    std::int16_t bClearPending() const { return m_state.bClearPending; }
    const std::string& strNumber() const { return m_state.strNumber; }
    const std::string& strName() const { return m_state.strName; }
    const std::string& strInsurance() const { return m_state.strInsurance; }

private:
    struct State {
        std::int16_t bEasyOffCaps = kFalse;
        std::int16_t bDeclineCounseling = kFalse;
        std::int16_t bClearPending = kFalse;
        std::string strNumber;
        std::string strName;
        std::string strInsurance;
    };

    void toggleBox(std::int16_t& flag, const pad::PadRect& mark, PadDescription::Box box);
    void pause(int milliseconds);
    void clearSignature();
    void confirm();
    void promptToSign();
    void showSummary();
    void drawValues(std::int16_t height);

    pad::PadControl& m_pad;
    pad::PictureTable& m_pictures;
    Platform& m_platform;
    InkTextReader m_readInk;
    SignatureKeeper m_keep;
    State m_state;
    PadDescription m_description;
    bool m_ended = false;
};

} // namespace workflow
