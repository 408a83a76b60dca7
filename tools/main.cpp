// asset-generator OUTPUT_FOLDER: draws the three images the pad program carries and the
// program's icon, and writes them into OUTPUT_FOLDER (the build's generate-assets target passes
// assets/). The same program with the same fonts writes the same images, which the asset tests
// hold it to.
#include "tools/brandmark.h"
#include "tools/fittedtext.h"
#include "tools/outputfiles.h"
#include "tools/pickupform.h"
#include "tools/iconartwork.h"

#include "pad/bitmapcodec.h"

#include <QDir>
#include <QFileInfo>
#include <QFontInfo>
#include <QGuiApplication>

#include <exception>
#include <iostream>
#include <stdexcept>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace {

constexpr const char* kUsage =
    "usage: asset-generator OUTPUT_FOLDER\n"
    "Draws background.bmp, xmark.bmp and logo.bmp, and the program's icon as\n"
    "  icons/hicolor/SIZExSIZE/apps/org.velnor.PickupDemo.png\n"
    "    (SIZE 16, 22, 24, 32, 48, 64, 128 and 256)\n"
    "  icons/hicolor/scalable/apps/org.velnor.PickupDemo.svg\n"
    "  pickup-demo.ico (16, 20, 24, 32, 40, 48, 64 and 256, for the Windows programs)\n"
    "and writes them into OUTPUT_FOLDER, making the icon folders and replacing files of\n"
    "those names. A file that cannot be written leaves every old one as it was; once all\n"
    "are written they replace the old ones in turn, and a replace that fails stops there.\n";

// The form's bounds hold only for these metrics: another face would fail the fit, or worse,
// fit with different glyphs.
void requireLiberationSans()
{
    for (const bool bold : {false, true}) {
        const QFontInfo info(assetgen::formFont(11, bold));
        if (info.family() != QStringLiteral("Liberation Sans") || info.bold() != bold)
            throw std::runtime_error(std::string("\"Arial\"") + (bold ? " bold" : "") + " resolves to \""
                                     + info.family().toStdString() + (info.bold() ? " bold" : "")
                                     + "\", not Liberation Sans: is fonts-liberation2 installed?");
    }
}

} // namespace

int main(int argc, char** argv)
{
    const std::string_view argument = argc == 2 ? argv[1] : "";
    if (argument == "--help" || argument == "-h") {
        std::cout << kUsage;
        return 0;
    }
    if (argc != 2 || argument.empty() || argument.front() == '-') {
        std::cerr << kUsage;
        return 2;
    }

    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    QGuiApplication app(argc, argv);

    try {
        const QString folder = QString::fromLocal8Bit(argv[1]);
        if (!QFileInfo(folder).isDir())
            throw std::runtime_error("no such folder: " + folder.toStdString());
        requireLiberationSans();

        // Everything is drawn and checked before the first file is touched.
        const QDir out(folder);
        std::vector<assetgen::OutputFile> files{
            {out.filePath(QStringLiteral("background.bmp")), pad::encodeOneBitBitmap(assetgen::drawPickupForm())},
            {out.filePath(QStringLiteral("xmark.bmp")), pad::encodeOneBitBitmap(assetgen::drawXMark())},
            {out.filePath(QStringLiteral("logo.bmp")), pad::encodeRgbBitmap(assetgen::drawLogoImage())},
        };
        for (assetgen::OutputFile& icon : assetgen::programIconFiles(out))
            files.push_back(std::move(icon));
        assetgen::writeFilesReplacing(files);
    } catch (const std::exception& error) {
        std::cerr << "asset-generator: " << error.what() << '\n';
        return 1;
    }
    return 0;
}
