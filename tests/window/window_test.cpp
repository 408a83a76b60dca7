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

#include <functional>
#include <optional>
#include <string_view>
#include <utility>

namespace {

struct Control {
    const char* name;
    const char* kind;
    bool shown;
    const char* captionOf = nullptr;   // the box this label names, below it
};

// The operator window's controls: the hidden ones hold the pictures that go to the pad.
const Control kControls[] = {
    {"Label1", "QLabel", true, "cboName"},
    {"Label2", "QLabel", true, "cboNumber"},
    {"Label3", "QLabel", true, "cboInsurance"},
    {"cboName", "QComboBox", true},
    {"cboNumber", "QComboBox", true},
    {"cboInsurance", "QComboBox", true},
    {"Penvox1", "sim::PadView", true},
    {"cmdStart", "QPushButton", true},
    {"PName", "QLabel", false},
    {"PNumbers", "QLabel", false},
    {"Insurance", "QLabel", false},
    {"imgBrenlowLogo", "QLabel", false},
    {"imgVelnor", "QLabel", false},
    {"Image2", "QLabel", false},
};

// The size of the name's value picture, as Begin makes it for the pad.
const QSize kNamePicture(pad::PadScreenLayout::kNameValue.w, pad::PadScreenLayout::kNameValue.h);

template <class W = QWidget>
W* control(const window::frmVelnorDemo& window, const char* name)
{
    return window.findChild<W*>(QString::fromLatin1(name));
}

// Where two pictures of one size differ, as "N pixels within (x, y) w x h"; empty when nowhere.
std::string differences(const QImage& wanted, const QImage& actual)
{
    const QImage a = wanted.convertToFormat(QImage::Format_RGB32);
    const QImage b = actual.convertToFormat(QImage::Format_RGB32);
    int count = 0;
    QRect within;
    for (int y = 0; y < a.height(); ++y)
        for (int x = 0; x < a.width(); ++x)
            if (a.pixel(x, y) != b.pixel(x, y)) {
                ++count;
                within |= QRect(x, y, 1, 1);
            }
    if (count == 0)
        return {};
    return std::to_string(count) + " pixels within (" + std::to_string(within.x()) + ", " + std::to_string(within.y())
           + ") " + std::to_string(within.width()) + " x " + std::to_string(within.height());
}

// The one place the window's exact geometry is pinned: the whole window, shown, with nothing
// focused (a text cursor blinks), pixel for pixel against the picture of it beside this file.
// The picture holds the controls' places and sizes, their texts in this machine's fonts
// (Liberation Sans for "Arial"), and Penvox1 showing the pickup form.
TEST(OperatorWindow, LooksAsItsPicture)
{
    WindowFixture f;
    f.window.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&f.window));
    if (QWidget* focused = QApplication::focusWidget())
        focused->clearFocus();
    const QImage shown = f.window.grab().toImage();

    const QString picture = QFINDTESTDATA("operatorwindow.png");
    const QImage wanted(picture);
    ASSERT_FALSE(wanted.isNull()) << "no picture operatorwindow.png beside the test's source";
    const QString actual = QDir::current().absoluteFilePath(QStringLiteral("operatorwindow.actual.png"));
    ASSERT_EQ(shown.size(), wanted.size()) << "the window as shown is kept in " << actual.toStdString()
                                           << (shown.save(actual) ? "" : " (could not be saved)");
    const std::string differ = differences(wanted, shown);
    EXPECT_EQ(differ, "") << "the window as shown is kept in " << actual.toStdString()
                          << (shown.save(actual) ? "" : " (could not be saved)");
}

// What holds however the window is laid out: every control of its kind; the shown ones inside
// the window; no two on each other, but for a caption's last row, which lies on the box it names
// as on the form (below its text, under the box); the hidden ones hidden while the window shows.
TEST(OperatorWindow, ControlsLieApartInsideTheWindowAndTheHiddenOnesStayHidden)
{
    WindowFixture f;
    f.window.show();
    ASSERT_TRUE(f.window.isVisible());
    const QRect inside(QPoint(0, 0), f.window.size());
    for (std::size_t i = 0; i < std::size(kControls); ++i) {
        const Control& row = kControls[i];
        SCOPED_TRACE(row.name);
        const QWidget* w = control(f.window, row.name);
        ASSERT_NE(w, nullptr);
        EXPECT_STREQ(w->metaObject()->className(), row.kind);
        EXPECT_EQ(w->isVisible(), row.shown);
        if (row.shown) {
            EXPECT_TRUE(inside.contains(w->geometry())) << "lies outside the window";
        }
        for (std::size_t j = i + 1; j < std::size(kControls); ++j) {
            const QWidget* other = control(f.window, kControls[j].name);
            ASSERT_NE(other, nullptr);
            if (row.captionOf && std::string_view(row.captionOf) == kControls[j].name) {
                EXPECT_EQ(w->x(), other->x()) << "does not start where its box does";
                EXPECT_LT(w->y(), other->y()) << "is not above its box";
                EXPECT_LE((w->geometry() & other->geometry()).height(), 1) << "lies on its box";
            } else {
                EXPECT_FALSE(w->geometry().intersects(other->geometry())) << "lies on " << kControls[j].name;
            }
        }
    }
}

// The hidden holders are large enough for what they hold: each canvas for its value picture, each
// image control exactly its picture.
TEST(OperatorWindow, HiddenHoldersFitTheirPictures)
{
    WindowFixture f;
    for (const char* name : {"PName", "PNumbers", "Insurance"}) {
        SCOPED_TRACE(name);
        const QLabel* canvas = control<QLabel>(f.window, name);
        ASSERT_NE(canvas, nullptr);
        const QSize held = canvas->pixmap().size();
        EXPECT_FALSE(held.isEmpty());
        EXPECT_TRUE(QRect(QPoint(0, 0), canvas->size()).contains(QRect(QPoint(0, 0), held)));
    }
    const std::pair<const char*, std::int32_t> images[] = {
        {"imgBrenlowLogo", pad::PictureTable::kLogoImage},
        {"imgVelnor", pad::PictureTable::kBackgroundScreen},
        {"Image2", pad::PictureTable::kXMark},
    };
    for (const auto& [name, handle] : images) {
        SCOPED_TRACE(name);
        const QLabel* image = control<QLabel>(f.window, name);
        ASSERT_NE(image, nullptr);
        EXPECT_EQ(image->size(), f.pictures.find(handle)->size());
        EXPECT_EQ(image->pixmap().size(), image->size());
    }
}

// Tab goes from box to box in reading order, then to Begin, and round again.
TEST(OperatorWindow, TabGoesThroughTheBoxesThenBegin)
{
    WindowFixture f;
    f.window.show();
    QApplication::setActiveWindow(&f.window);
    ASSERT_TRUE(QTest::qWaitForWindowActive(&f.window));
    f.window.cboName()->setFocus(Qt::OtherFocusReason);
    const std::vector<const char*> order = {"cboNumber", "cboInsurance", "cmdStart", "cboName"};
    for (const char* next : order) {
        SCOPED_TRACE(next);
        QTest::keyClick(QApplication::focusWidget(), Qt::Key_Tab);
        EXPECT_EQ(QApplication::focusWidget(), control(f.window, next));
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
    EXPECT_EQ(f.window.cmdStart()->text(), "B E G I N    D E M O");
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
    EXPECT_EQ(entries(f.window.cboName()),
              QStringList({"John Doe", "Jane Doe", "Carl Ostby", "Mira Kessel", "Dan Pellor", "Livia Marchand"}));
    EXPECT_EQ(entries(f.window.cboNumber()),
              QStringList({"123456789", "112233445", "998877665", "987654321", "555555555", "110011001"}));
    EXPECT_EQ(entries(f.window.cboInsurance()), QStringList({"XYZ Insurance", "CBA Group", "ZZZ Insurance"}));
    EXPECT_EQ(f.window.cboName()->currentText(), "John Doe");
    EXPECT_EQ(f.window.cboNumber()->currentText(), "123456789");
    EXPECT_EQ(f.window.cboInsurance()->currentText(), "XYZ Insurance");
    for (QComboBox* box : {f.window.cboName(), f.window.cboNumber(), f.window.cboInsurance()})
        EXPECT_TRUE(box->isEditable());
}

TEST(OperatorWindow, TypedTextIsUsedExactlyAsTyped)
{
    WindowFixture f;
    f.window.show();
    QApplication::setActiveWindow(&f.window);
    QLineEdit* edit = f.window.cboName()->lineEdit();
    edit->setFocus();
    edit->selectAll();
    QTest::keyClicks(edit, "Ca");   // a prefix of "Carl Ostby": no inline completion
    QTest::keyClick(edit, Qt::Key_Return);
    EXPECT_EQ(f.window.cboName()->currentText(), "Ca");
    EXPECT_EQ(f.window.cboName()->count(), 6);   // Return added nothing

    f.window.cboInsurance()->lineEdit()->selectAll();
    QTest::keyClicks(f.window.cboInsurance()->lineEdit(), "Acme Health");
    QTest::mouseClick(f.window.cmdStart(), Qt::LeftButton);
    EXPECT_TRUE(f.failures.empty());
    EXPECT_EQ(f.window.demo().strName(), "Ca");
    EXPECT_EQ(f.window.demo().strInsurance(), "Acme Health");
    EXPECT_EQ(f.window.demo().strNumber(), "123456789");
    EXPECT_EQ(f.window.cboInsurance()->count(), 3);
    EXPECT_TRUE(f.device.padActive());
}

// Past the line edit's default limit of 32,767 characters, all the way to the summary's line.
TEST(OperatorWindow, LongTypedTextReachesTheSummaryWhole)
{
    WindowFixture f;
    f.window.show();
    const std::string name = std::string(40'000, 'W') + "end";
    f.window.cboName()->setEditText(QString::fromStdString(name));
    EXPECT_EQ(f.window.cboName()->currentText().size(), qsizetype(name.size()));
    QTest::mouseClick(f.window.cmdStart(), Qt::LeftButton);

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
    EXPECT_EQ(f.window.demo().strName(), name);
    EXPECT_NE(f.trace.text.find("S:\"Name: " + name + "\"\n"), std::string::npos) << "the summary's name line, whole";
}

TEST(OperatorWindow, HiddenControlsStayHiddenAfterBegin)
{
    WindowFixture f;
    f.window.show();
    QTest::mouseClick(f.window.cmdStart(), Qt::LeftButton);
    for (const Control& row : kControls) {
        SCOPED_TRACE(row.name);
        EXPECT_EQ(control(f.window, row.name)->isVisible(), row.shown);
    }
    // The canvases hold the pictures the pad received.
    const QLabel* name = control<QLabel>(f.window, "PName");
    ASSERT_NE(name, nullptr);
    EXPECT_EQ(name->pixmap().size(), kNamePicture);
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

// Runs once, at the first Show event of the widget it watches, before the widget sees it.
class AtFirstShow : public QObject {
public:
    explicit AtFirstShow(std::function<void()> then)
        : m_then(std::move(then))
    {
    }

protected:
    bool eventFilter(QObject* watched, QEvent* event) override
    {
        if (event->type() == QEvent::Show && m_then)
            std::exchange(m_then, {})();
        return QObject::eventFilter(watched, event);
    }

private:
    std::function<void()> m_then;
};

TEST(OperatorWindow, LoadRunsBeforeTheWindowIsShown)
{
    WindowFixture f;
    std::optional<std::string> atShow;
    AtFirstShow watch([&] { atShow = f.trace.text; });
    f.window.installEventFilter(&watch);
    f.window.show();
    EXPECT_TRUE(f.window.isVisible());
    ASSERT_TRUE(atShow.has_value()) << "the window was shown without a Show event";
    EXPECT_NE(atShow->find("put 60 I2:2\n"), std::string::npos);   // the last start-up step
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
        f.window.cboName()->setEditText(row.text);
        QTest::mouseClick(f.window.cmdStart(), Qt::LeftButton);
        EXPECT_TRUE(f.failures.empty());
        EXPECT_EQ(QString::fromStdString(f.window.demo().strName()), row.text);
        const QImage name = f.pictures.find(pad::PictureTable::kPName)->convertToFormat(QImage::Format_RGB32);
        EXPECT_EQ(name.size(), kNamePicture);
        bool inked = false;
        for (int y = 0; y < name.height(); ++y)
            for (int x = 0; x < name.width(); ++x)
                inked = inked || pad::isBlack(name.pixel(x, y));
        EXPECT_TRUE(inked);
    }
}

// The program as pickup-demo assembles it: the simulated pad's view stands as Penvox1, and once
// the window has been drawn, it and the pad's window show the program's icon at every size the
// desktop may ask for.
TEST(PickupDemo, AssemblesTheWindowOnTheSimulatedPadWithTheProgramIcon)
{
    window::PickupDemo demo;
    window::frmVelnorDemo& window = demo.window();
    const QWidget* penvox1 = control(window, "Penvox1");
    EXPECT_NE(qobject_cast<const sim::PadView*>(penvox1), nullptr);
    ASSERT_NE(penvox1, nullptr);
    EXPECT_EQ(penvox1->parentWidget(), &window);
    EXPECT_EQ(QGuiApplication::desktopFileName(), "org.velnor.PickupDemo");

    demo.show();
    ASSERT_TRUE(QTest::qWaitFor([&] { return demo.padWindow().isVisible(); }));
    for (const QWidget* shown : {static_cast<const QWidget*>(&window), static_cast<const QWidget*>(&demo.padWindow())}) {
        SCOPED_TRACE(shown->objectName().toStdString());
        const QList<QSize> sizes = shown->windowIcon().availableSizes();
        for (const int side : {16, 32, 48, 64, 128, 256})
            EXPECT_TRUE(sizes.contains(QSize(side, side))) << side;
        EXPECT_EQ(shown->windowIcon().pixmap(QSize(16, 16)).size(), QSize(16, 16));
    }
}

// Puts the working folder back, however the test leaves.
class WorkingFolderGuard {
public:
    WorkingFolderGuard() = default;
    WorkingFolderGuard(const WorkingFolderGuard&) = delete;
    WorkingFolderGuard& operator=(const WorkingFolderGuard&) = delete;
    ~WorkingFolderGuard() { QDir::setCurrent(m_before); }

private:
    QString m_before = QDir::currentPath();
};

// The pad's window opens with the program, and a close only hides it until the next Begin.
TEST(PickupDemo, ThePadWindowComesBackAtBeginAfterAClose)
{
    QTemporaryDir folder;   // Begin writes the value images into the working directory
    ASSERT_TRUE(folder.isValid());
    const WorkingFolderGuard restore;   // before the folder goes, after the program has
    ASSERT_TRUE(QDir::setCurrent(folder.path()));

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
    QTest::mouseClick(demo.window().cmdStart(), Qt::LeftButton);
    EXPECT_TRUE(pad.isVisible());
    EXPECT_EQ(demo.window().demo().strName(), "John Doe") << "Begin ran as well";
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
    EXPECT_EQ(control(assembly.window(), "Penvox1"), static_cast<QWidget*>(assembly.view()));
    EXPECT_EQ(assembly.padWindow(), nullptr);
    EXPECT_EQ(trace.text.rfind("call 99 I2:0 I2:320 I2:240 ", 0), 0u) << "Load went through the line: " << trace.text;
    EXPECT_THROW(assembly.assemble(line, platform), std::logic_error);

    assembly.destroyWindow();
    EXPECT_EQ(assembly.view(), nullptr);
    EXPECT_TRUE(failures.empty());
}

// Asked for the registered control where none is registered, the assembly says so, naming the
// ProgID it looked for (the pad maker's unless given), and does not fall back to the simulated pad.
TEST(PadAssembly, RefusesARegisteredControlThatIsNotThere)
{
    if (window::PadAssembly::registeredControlsExist())
        GTEST_SKIP() << "this system can have one registered";
    for (const std::string progId : {"", "PickupDemo.SimulatedPad"}) {
        SCOPED_TRACE(progId);
        try {
            window::PadAssembly assembly({.choice = window::PadChoice::Registered, .progId = progId, .clock = {},
                                          .customerWindow = false, .onFailure = [](const std::string&) {}});
            ADD_FAILURE() << "assembled without a control";
        } catch (const std::runtime_error& error) {
            const std::string named = progId.empty() ? "PENVOXLib.Penvox" : progId;
            EXPECT_EQ(error.what(), "no pad control \"" + named + "\" is registered");
        }
    }
}

} // namespace
