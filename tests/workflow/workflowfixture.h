#pragma once

#include "pad/padcontrol.h"
#include "pad/padscreenlayout.h"
#include "pad/picturetable.h"
#include "pad/tracingtarget.h"
#include "tests/support/recordingplatform.h"
#include "tests/support/recordingtarget.h"
#include "workflow/demoworkflow.h"

#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <filesystem>
#include <ostream>
#include <string>
#include <utility>
#include <vector>

namespace workflowtest {

// The three demo flags, as the workflow reads them out.
struct Flags {
    std::int16_t easyOffCaps;
    std::int16_t declineCounseling;
    std::int16_t clearPending;
    friend bool operator==(const Flags&, const Flags&) = default;
};

inline void PrintTo(const Flags& flags, std::ostream* os)
{
    *os << "{" << flags.easyOffCaps << ", " << flags.declineCounseling << ", " << flags.clearPending << "}";
}

// One demo on the scripted pad, wired as the window wires it, with its value images in a fresh
// temporary folder. Pad crossings, events, pauses and the end all land in one trace.
struct Fixture {
    QTemporaryDir dir;
    testsupport::ScriptedTarget device;
    testsupport::TraceText trace;
    pad::TracingTarget traced{device, trace.sink()};
    pad::PadControl control{traced};
    pad::PictureTable pictures;
    testsupport::RecordingPlatform platform{trace.sink(), folder()};
    workflow::DemoWorkflow demo{control, pictures, platform};

    // keep: the workflow's SignatureKeeper, none by default.
    explicit Fixture(workflow::SignatureKeeper keep = {})
        : demo{control, pictures, platform, {}, std::move(keep)}
    {
        control.bindEvents([this] { demo.CheckKeys(); }, [this] { demo.TidyInk(); });
    }

    std::filesystem::path folder() const { return dir.path().toStdString(); }

    // The pad reports these keys touched, then raises event 10.
    void touch(const std::vector<int>& keys)
    {
        int last = -1;
        for (int key : keys)
            last = std::max(last, key);
        for (int key = 0; key <= last; ++key) {
            const bool touched = std::find(keys.begin(), keys.end(), key) != keys.end();
            device.answer(107, std::int16_t(touched ? 1 : 0));
        }
        device.raise(10);
    }

    Flags flags() const { return {demo.bEasyOffCaps(), demo.bDeclineCounseling(), demo.bClearPending()}; }

    // The customer's way from the flags of a fresh demo (all false) to these: one event in which
    // the key of each flag to be true reports a touch, Clear for the pending clear. The trace
    // starts afresh afterwards.
    void setFlags(const Flags& wanted)
    {
        using pad::PadScreenLayout;
        std::vector<int> keys;
        if (wanted.easyOffCaps == workflow::DemoWorkflow::kTrue)
            keys.push_back(PadScreenLayout::kKeyEasyOffCaps);
        if (wanted.declineCounseling == workflow::DemoWorkflow::kTrue)
            keys.push_back(PadScreenLayout::kKeyDeclineCounseling);
        if (wanted.clearPending == workflow::DemoWorkflow::kTrue)
            keys.push_back(PadScreenLayout::kKeyClear);
        if (!keys.empty())
            touch(keys);
        trace.take();
        EXPECT_EQ(flags(), wanted) << "the keys did not set the flags asked for";
    }

    // Begin with these values; the trace starts afresh afterwards.
    void begin(const std::string& number, const std::string& name, const std::string& insurance)
    {
        demo.Begin(number, name, insurance);
        trace.take();
    }
};

// The four key queries of an event in which only OK reports a touch, and the OK flash that follows.
inline constexpr const char* kOkTouched =
    "event 10\n"
    "call 107 I2:0 -> I2:0\n"
    "call 107 I2:1 -> I2:0\n"
    "call 107 I2:2 -> I2:0\n"
    "call 107 I2:3 -> I2:1\n"
    "call 105 I2:1 I2:250 I2:153 I2:34 I2:15\n"
    "pause 500\n"
    "call 105 I2:1 I2:250 I2:153 I2:34 I2:15\n"
    "call 105 I2:0 I2:0 I2:0 I2:320 I2:240\n";

} // namespace workflowtest
