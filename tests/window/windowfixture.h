#pragma once

#include "frmvelnordemo.h"
#include "picturetable.h"
#include "recordingplatform.h"
#include "recordingtarget.h"
#include "simulatedpad.h"
#include "tracingtarget.h"

#include <QTemporaryDir>

#include <cstdint>
#include <string>
#include <vector>

// The operator window on a simulated pad, its crossings traced, its value images in a fresh
// folder, failures collected instead of ending the test.
struct WindowFixture {
    QTemporaryDir folder;
    testsupport::TraceText trace;
    pad::PictureTable pictures;
    std::int64_t now = 0;
    sim::SimulatedPad device{pictures, [this] { return now; }};
    pad::TracingTarget line{device, trace.sink()};
    testsupport::RecordingPlatform platform{trace.sink(), folder.path().toStdString()};
    std::vector<std::string> failures;
    frmVelnorDemo window{device, line, pictures, platform, [this](const std::string& m) { failures.push_back(m); }};
};
