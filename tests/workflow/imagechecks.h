#pragma once

#include "pad/blackpixels.h"

#include <QImage>
#include <QRect>

#include <filesystem>
#include <fstream>
#include <iterator>
#include <set>
#include <string>

namespace workflowtest {

inline bool isWhite(const QImage& image) { return pad::blackBounds(image).isNull(); }

inline bool onlyBlackAndWhite(const QImage& image)
{
    for (int y = 0; y < image.height(); ++y)
        for (int x = 0; x < image.width(); ++x) {
            const QRgb p = image.pixel(x, y) & 0xffffff;
            if (p != 0 && p != 0xffffff)
                return false;
        }
    return true;
}

inline bool samePixels(const QImage& a, const QImage& b)
{
    return a.convertToFormat(QImage::Format_RGB32) == b.convertToFormat(QImage::Format_RGB32);
}

inline std::string fileBytes(const std::filesystem::path& file)
{
    std::ifstream in(file, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

// Names in a folder, directories included: a stray temporary file shows here.
inline std::set<std::string> entries(const std::filesystem::path& folder)
{
    std::set<std::string> names;
    for (const auto& entry : std::filesystem::directory_iterator(folder))
        names.insert(entry.path().filename().string());
    return names;
}

} // namespace workflowtest
