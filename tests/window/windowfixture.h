#pragma once

#include "pad/picturetable.h"
#include "pad/tracingtarget.h"
#include "sim/padview.h"
#include "sim/simulatedpad.h"
#include "tests/support/recordingplatform.h"
#include "tests/support/recordingtarget.h"
#include "window/frmvelnordemo.h"

#include <QTemporaryDir>

#include <cstdint>
#include <string>
#include <vector>

// The operator window on a simulated pad, its crossings traced, its value images in a fresh
// folder, failures collected instead of ending the test; on the recording platform unless a
// test needs another (one made like it, from the trace's sink and the folder).
template <class Platform = testsupport::RecordingPlatform>
struct BasicWindowFixture {
    QTemporaryDir folder;
    testsupport::TraceText trace;
    pad::PictureTable pictures;
    std::int64_t now = 0;
    sim::SimulatedPad device{pictures, [this] { return now; }};
    pad::TracingTarget line{device, trace.sink()};
    Platform platform{trace.sink(), folder.path().toStdString()};
    std::vector<std::string> failures;
    sim::PadView* view = new sim::PadView(device);   // the window's Penvox1, which owns it
    window::frmVelnorDemo window{line, view, pictures, platform, [this](const std::string& m) { failures.push_back(m); }};
};

using WindowFixture = BasicWindowFixture<>;
