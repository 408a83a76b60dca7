#include "pad/blackpixels.h"
#include "pad/padscreenlayout.h"
#include "pad/qtgeometry.h"
#include "sim/padview.h"
#include "tests/window/windowfixture.h"
#include "sim/padwindow.h"
#include "window/padassembly.h"
#include "window/pickupdemo.h"

#include <QApplication>
#include <QComboBox>
#include <QDir>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QTemporaryDir>
#include <QTest>

#include <stdexcept>

#include <gtest/gtest.h>

namespace {

struct Control {
    const char* name;
    const char* kind;
    QRect twips;   // left, top, width, height
    bool shown;
};

// The operator window's controls as the layout in twips gives them (15 twips to the pixel).
const Control kControls[] = {
    {"Label1", "QLabel", {240, 120, 1695, 255}, true},
    {"Label2", "QLabel", {3240, 120, 1455, 255}, true},
    {"Label3", "QLabel", {5640, 120, 1935, 255}, true},
    {"cboName", "QComboBox", {240, 360, 1935, 330}, true},
    {"cboNumber", "QComboBox", {3240, 360, 1335, 330}, true},
    {"cboInsurance", "QComboBox", {5640, 360, 1935, 330}, true},
    {"Penvox1", "sim::PadView", {240, 840, 4095, 2415}, true},
    {"cmdStart", "QPushButton", {4560, 1800, 3015, 375}, true},
    {"PName", "QLabel", {5160, 2280, 1695, 255}, false},
    {"PNumbers", "QLabel", {5160, 2640, 975, 255}, false},
    {"Insurance", "QLabel", {5160, 3000, 1260, 255}, false},
    {"imgBrenlowLogo", "QLabel", {5400, 960, 1605, 480}, false},
    {"imgVelnor", "QLabel", {240, 3840, 4800, 3600}, false},
    {"Image2", "QLabel", {6600, 3120, 210, 195}, false},
};

// The size of the name's value picture, as Begin makes it for the pad.
const QSize kNamePicture(pad::PadScreenLayout::kNameValue.w, pad::PadScreenLayout::kNameValue.h);

QRect inPixels(QRect twips)
{
    return {twips.x() / 15, twips.y() / 15, twips.width() / 15, twips.height() / 15};
}

template <class W = QWidget>
W* control(frmVelnorDemo& window, const char* name)
{
    return window.findChild<W*>(QString::fromLatin1(name));
}

TEST(OperatorWindow, LaysOutEveryControlAtItsPlace)
{
    WindowFixture f;
    f.window.show();
    for (const Control& row : kControls) {
        SCOPED_TRACE(row.name);
        QWidget* w = control(f.window, row.name);
        ASSERT_NE(w, nullptr);
        EXPECT_STREQ(w->metaObject()->className(), row.kind);
        EXPECT_EQ(w->geometry(), inPixels(row.twips));
        EXPECT_EQ(w->isVisible(), row.shown);
    }
}

TEST(OperatorWindow, IsAFixedWindowWithItsCaptionAndFonts)
{
    WindowFixture f;
    EXPECT_EQ(f.window.windowTitle(), "Brenlow Velnor Demo");
    EXPECT_EQ(f.window.size(), QSize(510, 245));
    EXPECT_EQ(f.window.minimumSize(), f.window.maximumSize());
    const Qt::WindowFlags flags = f.window.windowFlags();
    EXPECT_FALSE(flags & Qt::WindowMinimizeButtonHint);
    EXPECT_FALSE(flags & Qt::WindowMaximizeButtonHint);
    EXPECT_TRUE(flags & Qt::WindowCloseButtonHint);
    EXPECT_TRUE(flags & Qt::WindowTitleHint);

    for (const char* name : {"Label1", "Label2", "Label3", "cmdStart"}) {
        SCOPED_TRACE(name);
        const QFont font = control(f.window, name)->font();
        EXPECT_EQ(font.family(), "Arial");
        EXPECT_EQ(font.pixelSize(), 13);
        EXPECT_TRUE(font.bold());
    }
    for (const char* name : {"cboName", "cboNumber", "cboInsurance", "PName", "PNumbers", "Insurance"}) {
        SCOPED_TRACE(name);
        const QFont font = control(f.window, name)->font();
        EXPECT_EQ(font.pixelSize(), 11);
        EXPECT_TRUE(font.bold());
    }
    EXPECT_EQ(control<QLabel>(f.window, "Label1")->text(), "Customer Name");
    EXPECT_EQ(control<QLabel>(f.window, "Label2")->text(), "Prescription #");
    EXPECT_EQ(control<QLabel>(f.window, "Label3")->text(), "Insurance Provider");
    EXPECT_EQ(f.window.cmdStart->text(), "B E G I N    D E M O");
}

QStringList entries(const QComboBox* box)
{
    QStringList out;
    for (int i = 0; i < box->count(); ++i)
        out << box->itemText(i);
    return out;
}

TEST(OperatorWindow, BoxesOfferTheirListsAndStartOnTheFirstEntry)
{
    WindowFixture f;
    EXPECT_EQ(entries(f.window.cboName),
              QStringList({"John Doe", "Jane Doe", "Carl Ostby", "Mira Kessel", "Dan Pellor", "Livia Marchand"}));
    EXPECT_EQ(entries(f.window.cboNumber),
              QStringList({"123456789", "112233445", "998877665", "987654321", "555555555", "110011001"}));
    EXPECT_EQ(entries(f.window.cboInsurance), QStringList({"XYZ Insurance", "CBA Group", "ZZZ Insurance"}));
    EXPECT_EQ(f.window.cboName->currentText(), "John Doe");
    EXPECT_EQ(f.window.cboNumber->currentText(), "123456789");
    EXPECT_EQ(f.window.cboInsurance->currentText(), "XYZ Insurance");
    for (QComboBox* box : {f.window.cboName, f.window.cboNumber, f.window.cboInsurance})
        EXPECT_TRUE(box->isEditable());
}

TEST(OperatorWindow, TypedTextIsUsedExactlyAsTyped)
{
    WindowFixture f;
    f.window.show();
    QApplication::setActiveWindow(&f.window);
    QLineEdit* edit = f.window.cboName->lineEdit();
    edit->setFocus();
    edit->selectAll();
    QTest::keyClicks(edit, "Ca");   // a prefix of "Carl Ostby": no inline completion
    QTest::keyClick(edit, Qt::Key_Return);
    EXPECT_EQ(f.window.cboName->currentText(), "Ca");
    EXPECT_EQ(f.window.cboName->count(), 6);   // Return added nothing

    f.window.cboInsurance->lineEdit()->selectAll();
    QTest::keyClicks(f.window.cboInsurance->lineEdit(), "Acme Health");
    QTest::mouseClick(f.window.cmdStart, Qt::LeftButton);
    EXPECT_TRUE(f.failures.empty());
    EXPECT_EQ(f.window.demo().strName, "Ca");
    EXPECT_EQ(f.window.demo().strInsurance, "Acme Health");
    EXPECT_EQ(f.window.demo().strNumber, "123456789");
    EXPECT_EQ(f.window.cboInsurance->count(), 3);
    EXPECT_TRUE(f.device.padActive());
}

// Past the line edit's default limit of 32,767 characters, all the way to the summary's line.
TEST(OperatorWindow, LongTypedTextReachesTheSummaryWhole)
{
    WindowFixture f;
    f.window.show();
    const std::string name = std::string(40'000, 'W') + "end";
    f.window.cboName->setEditText(QString::fromStdString(name));
    EXPECT_EQ(f.window.cboName->currentText().size(), qsizetype(name.size()));
    QTest::mouseClick(f.window.cmdStart, Qt::LeftButton);

    const pad::PadRect box = pad::PadScreenLayout::kSignatureBox;
    const QPoint from(box.x + 20, box.centreY());
    f.view->pen(sim::PadView::PenPhase::Down, from);
    f.view->pen(sim::PadView::PenPhase::Move, from + QPoint(30, 5));
    f.view->pen(sim::PadView::PenPhase::Up, from + QPoint(60, 0));
    const QPoint ok = pad::centreOf(pad::PadScreenLayout::kKeyRects[pad::PadScreenLayout::kKeyOk]);
    f.view->pen(sim::PadView::PenPhase::Down, ok);
    f.view->pen(sim::PadView::PenPhase::Up, ok);

    EXPECT_TRUE(f.failures.empty());
    EXPECT_TRUE(f.platform.ended());
    EXPECT_EQ(f.window.demo().strName, name);
    EXPECT_NE(f.trace.text.find("S:\"Name: " + name + "\"\n"), std::string::npos) << "the summary's name line, whole";
}

TEST(OperatorWindow, HiddenControlsStayHiddenAfterBegin)
{
    WindowFixture f;
    f.window.show();
    QTest::mouseClick(f.window.cmdStart, Qt::LeftButton);
    for (const Control& row : kControls) {
        SCOPED_TRACE(row.name);
        EXPECT_EQ(control(f.window, row.name)->isVisible(), row.shown);
    }
    // The canvases hold the pictures the pad received.
    EXPECT_EQ(f.window.PName->pixmap().size(), kNamePicture);
}

constexpr const char* kReleasePad =
    "put 28 I2:1\n"
    "call 105 I2:0 I2:0 I2:0 I2:320 I2:240\n"
    "put 60 I2:1\n"
    "put 28 I2:0\n";

TEST(OperatorWindow, ClosingBeforeBeginReleasesThePadTwice)
{
    WindowFixture f;
    f.window.show();
    f.trace.take();   // start-up
    f.window.close();
    EXPECT_EQ(f.trace.text, std::string(kReleasePad) + kReleasePad);
    EXPECT_FALSE(f.device.padActive());
    EXPECT_EQ(f.device.padMode(), 1);
}

TEST(OperatorWindow, LoadRunsBeforeTheWindowIsShown)
{
    WindowFixture f;
    EXPECT_FALSE(f.window.isVisible());
    EXPECT_NE(f.trace.text.find("put 60 I2:2\n"), std::string::npos);   // the last start-up step
}

struct Awkward {
    const char* name;
    QString text;
};

// Odd values still make a clear result: a cut image and the text unchanged in the demo state.
TEST(OperatorWindow, AwkwardTypedValuesReachThePadWithoutHarm)
{
    const Awkward rows[] = {
        {"10,000 characters", QString(10000, QChar('W'))},
        {"control characters", QString::fromUtf8("a\tb\x01" "c\x7f" "d")},
        {"right-to-left", QString::fromUtf8("\u05e9\u05dc\u05d5\u05dd \u0645\u0631\u062d\u0628\u0627")},
        {"CJK", QString::fromUtf8("\u5c71\u7530\u592a\u90ce")},
    };
    for (const Awkward& row : rows) {
        SCOPED_TRACE(row.name);
        WindowFixture f;
        f.window.show();
        f.window.cboName->setEditText(row.text);
        QTest::mouseClick(f.window.cmdStart, Qt::LeftButton);
        EXPECT_TRUE(f.failures.empty());
        EXPECT_EQ(QString::fromStdString(f.window.demo().strName), row.text);
        const QImage name = f.pictures.find(pad::PictureTable::kPName)->convertToFormat(QImage::Format_RGB32);
        EXPECT_EQ(name.size(), kNamePicture);
        bool inked = false;
        for (int y = 0; y < name.height(); ++y)
            for (int x = 0; x < name.width(); ++x)
                inked = inked || pad::isBlack(name.pixel(x, y));
        EXPECT_TRUE(inked);
    }
}

// The program as pickup-demo assembles it: the simulated pad's view stands as Penvox1, and the
// window shows the program's icon at every size the desktop may ask for.
TEST(PickupDemo, AssemblesTheWindowOnTheSimulatedPadWithTheProgramIcon)
{
    window::PickupDemo demo;
    frmVelnorDemo& window = demo.window();
    EXPECT_NE(qobject_cast<sim::PadView*>(window.Penvox1), nullptr);
    EXPECT_EQ(window.Penvox1->parentWidget(), &window);
    EXPECT_EQ(QGuiApplication::desktopFileName(), "org.velnor.PickupDemo");
    const QList<QSize> sizes = window.windowIcon().availableSizes();
    for (const int side : {16, 32, 48, 64, 128, 256})
        EXPECT_TRUE(sizes.contains(QSize(side, side))) << side;
    EXPECT_EQ(window.windowIcon().pixmap(QSize(16, 16)).size(), QSize(16, 16));
}

// The pad's window opens with the program, and a close only hides it until the next Begin.
TEST(PickupDemo, ThePadWindowComesBackAtBeginAfterAClose)
{
    QTemporaryDir folder;   // Begin writes the value images into the working directory
    ASSERT_TRUE(folder.isValid());
    const QString before = QDir::currentPath();
    ASSERT_TRUE(QDir::setCurrent(folder.path()));

    {
        window::PickupDemo demo;
        demo.show();
        sim::PadWindow& pad = demo.padWindow();
        ASSERT_TRUE(QTest::qWaitForWindowExposed(&demo.window()));
        // It opens right after the operator window's first paint.
        ASSERT_TRUE(QTest::qWaitFor([&] { return pad.isVisible(); }));
        ASSERT_TRUE(QTest::qWaitForWindowExposed(&pad));
        EXPECT_EQ(pad.windowTitle(), "Velnor signature pad (simulated)");

        pad.close();
        EXPECT_FALSE(pad.isVisible());
        EXPECT_TRUE(demo.window().isVisible()) << "the program goes on without the pad's window";
        QTest::mouseClick(demo.window().cmdStart, Qt::LeftButton);
        EXPECT_TRUE(pad.isVisible());
        EXPECT_EQ(demo.window().demo().strName, "John Doe") << "Begin ran as well";
    }
    QDir::setCurrent(before);
}

// The assembly as pickup-replay uses it: the simulated pad on an injected clock, no window for
// the customer, Load sent through the line the caller puts in front of the pad.
TEST(PadAssembly, PutsAHeadlessSimulatedPadBehindTheCallersLine)
{
    QTemporaryDir folder;
    ASSERT_TRUE(folder.isValid());
    testsupport::TraceText trace;
    std::vector<std::string> failures;
    std::int64_t now = 0;
    window::PadAssembly assembly({.choice = window::PadChoice::Simulated, .clock = [&now] { return now; },
                                  .customerWindow = false,
                                  .onFailure = [&failures](const std::string& m) { failures.push_back(m); }});
    ASSERT_NE(assembly.device(), nullptr);
    EXPECT_EQ(&assembly.pad(), static_cast<const pad::DispatchTarget*>(assembly.device()));
    EXPECT_EQ(assembly.view(), nullptr) << "Penvox1 is built with the window";

    pad::TracingTarget line(assembly.pad(), trace.sink());
    testsupport::RecordingPlatform platform(trace.sink(), folder.path().toStdString());
    assembly.assemble(line, platform);
    ASSERT_NE(assembly.view(), nullptr);
    EXPECT_EQ(assembly.window().Penvox1, assembly.view());
    EXPECT_EQ(assembly.padWindow(), nullptr);
    EXPECT_EQ(trace.text.rfind("call 99 I2:0 I2:320 I2:240 ", 0), 0u) << "Load went through the line: " << trace.text;
    EXPECT_THROW(assembly.assemble(line, platform), std::logic_error);

    assembly.destroyWindow();
    EXPECT_EQ(assembly.view(), nullptr);
    EXPECT_TRUE(failures.empty());
}

// Asked for the registered control where none is registered, the assembly says so and does not
// fall back to the simulated pad.
TEST(PadAssembly, RefusesARegisteredControlThatIsNotThere)
{
    if (window::PadAssembly::registeredControlsExist())
        GTEST_SKIP() << "this system can have one registered";
    try {
        window::PadAssembly assembly({.choice = window::PadChoice::Registered, .clock = {}, .customerWindow = false,
                                      .onFailure = [](const std::string&) {}});
        ADD_FAILURE() << "assembled without a control";
    } catch (const std::runtime_error& error) {
        EXPECT_STREQ(error.what(), "no pad control \"PENVOXLib.Penvox\" is registered");
    }
}

} // namespace
