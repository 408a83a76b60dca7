#pragma once

// The audit's report: DIR/index.html, one page with every record of the log, its signature
// picture (a PNG beside the page) and the chain's verdict, readable offline with nothing but a
// browser. The pictures are written first, the page last, each put in place whole, so the page
// never names a picture that is not there.

#include "pickuplog/pickuplog.h"

#include <cstdint>
#include <filesystem>
#include <string>
#include <vector>

namespace logtool {

struct ReportWritten {
    std::int64_t records = 0;
    std::int64_t pictures = 0;
};

ReportWritten writeReport(const pickuplog::PickupLog& log, const std::filesystem::path& dir);

// The record's large picture; empty where its ink is not the simulated pad's format.
std::vector<unsigned char> largePicture(const pickuplog::PickupRecord& record);

// "signature-7.png"
std::string pictureName(std::int64_t number);

} // namespace logtool
