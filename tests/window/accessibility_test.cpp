// The operator window as a screen reader and the keyboard meet it, on the offscreen platform.
#include "pad/padscreenlayout.h"
#include "pad/qtgeometry.h"
#include "pad/tracingtarget.h"
#include "sim/padview.h"
#include "sim/padwindow.h"
#include "sim/simulatedpad.h"
#include "tests/support/recordingplatform.h"
#include "tests/support/recordingtarget.h"
#include "tests/window/accessibletree.h"
#include "tests/window/windowfixture.h"
#include "window/padassembly.h"

#include <QAccessible>
#include <QApplication>
#include <QComboBox>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QTemporaryDir>
#include <QTest>

#include <gtest/gtest.h>

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

namespace {

using pad::PadScreenLayout;
using sim::PadView;

QAccessibleInterface* accessibleOf(QWidget* widget)
{
    QAccessibleInterface* node = QAccessible::queryAccessibleInterface(widget);
    EXPECT_NE(node, nullptr) << widget->objectName().toStdString();
    return node;
}

QString descriptionOf(QWidget* widget)
{
    return accessibleOf(widget)->text(QAccessible::Description);
}

void tap(PadView& view, QPoint at)
{
    view.pen(PadView::PenPhase::Down, at);
    view.pen(PadView::PenPhase::Up, at);
}

void tapKey(PadView& view, int key)
{
    tap(view, pad::centreOf(PadScreenLayout::kKeyRects[std::size_t(key)]));
}

// Many ink points across the signature box, one pen-up.
void sign(PadView& view)
{
    view.pen(PadView::PenPhase::Down, {30, 200});
    for (int x = 32; x <= 200; x += 2)
        view.pen(PadView::PenPhase::Move, {x, 200 + (x / 10) % 7});
    view.pen(PadView::PenPhase::Up, {202, 204});
}

// A stroke across the top of the display, where no ink is captured and no key lies.
void strokeOutsideTheSignatureWindow(PadView& view)
{
    view.pen(PadView::PenPhase::Down, {120, 40});
    for (int x = 124; x <= 200; x += 4)
        view.pen(PadView::PenPhase::Move, {x, 42});
    view.pen(PadView::PenPhase::Up, {204, 40});
}

// The program as pickup-demo puts it together on the simulated pad, with the customer's window:
// Penvox1 reads the pad's ink text as the program does. Its crossings are traced.
struct AssembledPad {
    QTemporaryDir folder;
    testsupport::TraceText trace;
    std::vector<std::string> failures;
    std::int64_t now = 0;
    window::PadAssembly pad{{window::PadChoice::Simulated, {}, [this] { return now; }, true,
                             [this](const std::string& message) { failures.push_back(message); }}};
    pad::TracingTarget line{pad.pad(), trace.sink()};
    testsupport::RecordingPlatform platform{trace.sink(), folder.path().toStdString()};

    AssembledPad()
    {
        pad.assemble(line, platform);
        pad.window().show();
        pad.padWindow()->show();
    }
    // The window talks to the pad through the trace and the platform, which go before the
    // assembly does: it goes first.
    ~AssembledPad() { pad.destroyWindow(); }
    PadView& view() { return *pad.view(); }
    int ink() const { return pad.device()->inkPointCount(); }
};

struct Named {
    const char* control;
    QAccessible::Role role;
    const char* name;
    bool byLabel;   // named by its caption label
};

QString labelOf(QAccessibleInterface* node)
{
    const auto labels = node->relations(QAccessible::Label);
    return labels.size() == 1 ? labels.front().first->text(QAccessible::Name) : QString();
}

TEST(Accessibility, EveryControlTheOperatorUsesHasItsName)
{
    WindowFixture f;
    f.window.show();
    const Named named[] = {
        {"cboName", QAccessible::ComboBox, "Customer Name", true},
        {"cboNumber", QAccessible::ComboBox, "Prescription #", true},
        {"cboInsurance", QAccessible::ComboBox, "Insurance Provider", true},
        {"cmdStart", QAccessible::Button, "Begin demo", false},
        {"Penvox1", QAccessible::Notification, "Signature pad", false},
    };
    for (const Named& n : named) {
        SCOPED_TRACE(n.control);
        auto* widget = f.window.findChild<QWidget*>(n.control);
        ASSERT_NE(widget, nullptr);
        QAccessibleInterface* node = accessibleOf(widget);
        EXPECT_EQ(node->role(), n.role);
        if (!n.byLabel) {
            EXPECT_EQ(node->text(QAccessible::Name).toStdString(), n.name);
            continue;
        }
        // A box's caption is its label: AT-SPI says it as the box's name through that relation
        // (Qt gives the box's text as the name there); UI Automation takes it as the name.
        EXPECT_EQ(labelOf(node).toStdString(), n.name);
#ifdef Q_OS_WIN
        EXPECT_EQ(node->text(QAccessible::Name).toStdString(), n.name);
#endif
    }
    // What has the focus while the operator types is the box's text field: named by the caption too.
    for (QComboBox* box : {f.window.cboName(), f.window.cboNumber(), f.window.cboInsurance()}) {
        SCOPED_TRACE(box->objectName().toStdString());
        QAccessibleInterface* field = accessibleOf(box->lineEdit());
        EXPECT_EQ(field->role(), QAccessible::EditableText);
        EXPECT_EQ(field->text(QAccessible::Name), labelOf(accessibleOf(box)));
    }
    // The window is a window (a frame to AT-SPI), named by its title.
    EXPECT_EQ(accessibleOf(&f.window)->role(), QAccessible::Window);
    EXPECT_EQ(accessibleOf(&f.window)->text(QAccessible::Name).toStdString(), "Brenlow Velnor Demo");
    // The names come from the captions as they stand: no mnemonic, no shortcut, Begin's text kept.
    const std::pair<const char*, const char*> captions[] = {
        {"Label1", "Customer Name"}, {"Label2", "Prescription #"}, {"Label3", "Insurance Provider"}};
    for (const auto& [label, caption] : captions)
        EXPECT_EQ(f.window.findChild<QLabel*>(label)->text().toStdString(), caption);
    EXPECT_EQ(f.window.cmdStart()->text().toStdString(), "B E G I N    D E M O");
    EXPECT_TRUE(f.window.cmdStart()->shortcut().isEmpty());
    EXPECT_FALSE(f.window.cmdStart()->isDefault());
    EXPECT_FALSE(f.window.cmdStart()->autoDefault());
}

// The tree AT-SPI receives before Begin: each box speaks its text, labelled by its caption; the
// hidden holders are there, not shown. (UI Automation names the boxes by their captions instead.)
TEST(Accessibility, TheWindowsTreeBeforeBegin)
{
#ifdef Q_OS_WIN
    GTEST_SKIP() << "the boxes' names are their captions here; the tree below is AT-SPI's";
#endif
    WindowFixture f;
    f.window.show();
    EXPECT_EQ(accessibleTree(accessibleOf(&f.window)).toStdString(),
              "Window \"Brenlow Velnor Demo\"\n"
              "  StaticText \"Customer Name\"\n"
              "  StaticText \"Prescription #\"\n"
              "  StaticText \"Insurance Provider\"\n"
              "  ComboBox \"John Doe\" labelled by \"Customer Name\"\n"
              "    List \"\" (not shown)\n"
              "      ListItem \"John Doe\"\n"
              "      ListItem \"Jane Doe\"\n"
              "      ListItem \"Carl Ostby\"\n"
              "      ListItem \"Mira Kessel\"\n"
              "      ListItem \"Dan Pellor\"\n"
              "      ListItem \"Livia Marchand\"\n"
              "    EditableText \"Customer Name\"\n"
              "  ComboBox \"123456789\" labelled by \"Prescription #\"\n"
              "    List \"\" (not shown)\n"
              "      ListItem \"123456789\"\n"
              "      ListItem \"112233445\"\n"
              "      ListItem \"998877665\"\n"
              "      ListItem \"987654321\"\n"
              "      ListItem \"555555555\"\n"
              "      ListItem \"110011001\"\n"
              "    EditableText \"Prescription #\"\n"
              "  ComboBox \"XYZ Insurance\" labelled by \"Insurance Provider\"\n"
              "    List \"\" (not shown)\n"
              "      ListItem \"XYZ Insurance\"\n"
              "      ListItem \"CBA Group\"\n"
              "      ListItem \"ZZZ Insurance\"\n"
              "    EditableText \"Insurance Provider\"\n"
              "  Notification \"Signature pad\" [Pickup form | Prescription Number: | Name: | Insurance Provider: | "
              "Brenlow PHARMACY logo | Easy-Off Caps: not ticked | Decline Counseling: not ticked | "
              "This certifies that I have read the insurance disclaimer | "
              "and agree to all the terms stated.  Please sign below: | Clear key | OK key | Signature box: Not signed]\n"
              "  Button \"Begin demo\"\n"
              "  Graphic \"\" (not shown)\n"
              "  Graphic \"\" (not shown)\n"
              "  Graphic \"\" (not shown)\n"
              "  Graphic \"\" (not shown)\n"
              "  Graphic \"\" (not shown)\n"
              "  Graphic \"\" (not shown)\n");
}

// What Penvox1 says along a pickup: from what the program sent the pad, never an ink point.
TEST(Accessibility, ThePadsDescriptionFollowsThePickup)
{
    AssembledPad f;
    QWidget* penvox1 = f.pad.view();
    std::vector<QString> heard;
    QString treeAtSummary;
    QObject::connect(&f.pad.window(), &window::frmVelnorDemo::padDescribed, &f.pad.window(), [&](const QString& text) {
        heard.push_back(text);
        if (text.startsWith(QStringLiteral("Prescription Number:")))
            treeAtSummary = accessibleTree(accessibleOf(&f.pad.window()));
    });
    const std::string filled = "Pickup form\nPrescription Number: 998877665\nName: Mira Kessel\nInsurance Provider: CBA Group\n"
                               "Brenlow PHARMACY logo\n";
    const std::string footer = "This certifies that I have read the insurance disclaimer\n"
                               "and agree to all the terms stated.  Please sign below:\nClear key\nOK key\n";
    EXPECT_EQ(descriptionOf(penvox1).toStdString(),
              "Pickup form\nPrescription Number:\nName:\nInsurance Provider:\nBrenlow PHARMACY logo\n"
              "Easy-Off Caps: not ticked\nDecline Counseling: not ticked\n"
                  + footer + "Signature box: Not signed");

    f.pad.window().cboName()->setEditText(QStringLiteral("Mira Kessel"));
    f.pad.window().cboNumber()->setCurrentIndex(2);
    f.pad.window().cboInsurance()->setCurrentIndex(1);
    f.pad.window().cmdStart()->click();
    tapKey(f.view(), PadScreenLayout::kKeyDeclineCounseling);
    sign(f.view());
    tapKey(f.view(), PadScreenLayout::kKeyOk);
    const char* summary = "Prescription Number: 998877665\nName: Mira Kessel\nInsurance Provider: CBA Group\n"
                          "You have requested child-proof caps.\nYou have declined counseling.\n"
                          "Brenlow PHARMACY logo\nThank You For Signing!";
    const std::vector<std::string> expected = {
        filled + "Easy-Off Caps: not ticked\nDecline Counseling: not ticked\n" + footer + "Signature box: Not signed",
        filled + "Easy-Off Caps: not ticked\nDecline Counseling: ticked\n" + footer + "Signature box: Not signed",
        filled + "Easy-Off Caps: not ticked\nDecline Counseling: ticked\n" + footer + "Signature box: Signed",
        summary,
        "Blank",
    };
    std::vector<std::string> got;
    for (const QString& text : heard)
        got.push_back(text.toStdString());
    EXPECT_EQ(got, expected);
    EXPECT_EQ(descriptionOf(penvox1).toStdString(), "Blank");
    EXPECT_EQ(f.failures, std::vector<std::string>{});
    ASSERT_FALSE(treeAtSummary.isEmpty());
    EXPECT_TRUE(treeAtSummary.contains(
        QStringLiteral("Notification \"Signature pad\" [Prescription Number: 998877665 | Name: Mira Kessel | "
                       "Insurance Provider: CBA Group | You have requested child-proof caps. | "
                       "You have declined counseling. | Brenlow PHARMACY logo | Thank You For Signing!]")))
        << treeAtSummary.toStdString();
    // For the record, as a screen reader would receive it at the summary.
    std::printf("%s", qPrintable(treeAtSummary));
}

// What the description says of the signature along a pickup on the simulated pad, whose ink text
// the program reads at each pen-up: at every text heard, "Signed" exactly when the pad holds
// ink and "Not signed" exactly when it holds none, and InkCount asked at OK alone, as before.
TEST(Accessibility, TheSignatureIsSaidAsThePadHoldsIt)
{
    struct Row {
        const char* step;
        std::function<void(PadView&)> act;
        std::vector<std::string> said;   // the signature line of each form heard, or the screen's first line
        bool countsInk;                  // InkCount crossed
    };
    const Row rows[] = {
        {"a tap on a check box", [](PadView& v) { tapKey(v, PadScreenLayout::kKeyEasyOffCaps); },
         {"Signature box: Not signed"}, false},
        {"a stroke outside the signature window", strokeOutsideTheSignatureWindow, {}, false},
        {"a stroke in the box", sign, {"Signature box: Signed"}, false},
        {"Clear", [](PadView& v) { tapKey(v, PadScreenLayout::kKeyClear); }, {"Signature box: Not signed"}, false},
        {"OK without ink", [](PadView& v) { tapKey(v, PadScreenLayout::kKeyOk); },
         {"Please Sign Before Continuing...", "Signature box: Not signed"}, true},
        {"a stroke again", sign, {"Signature box: Signed"}, false},
        {"OK with ink", [](PadView& v) { tapKey(v, PadScreenLayout::kKeyOk); },
         {"Prescription Number: 123456789", "Blank"}, true},
    };
    AssembledPad f;
    std::vector<std::string> said;
    QObject::connect(&f.pad.window(), &window::frmVelnorDemo::padDescribed, &f.pad.window(), [&](const QString& text) {
        const std::string words = text.toStdString();
        if (!words.starts_with("Pickup form")) {
            said.push_back(words.substr(0, words.find('\n')));
            return;
        }
        const std::string signature = words.substr(words.rfind('\n') + 1);
        said.push_back(signature);
        if (signature == "Signature box: Signed")
            EXPECT_GT(f.ink(), 0) << "said signed with no ink on the pad";
        else
            EXPECT_EQ(f.ink(), 0) << "said \"" << signature << "\" with ink on the pad";
    });
    f.pad.window().cmdStart()->click();
    f.trace.take();
    for (const Row& row : rows) {
        SCOPED_TRACE(row.step);
        said.clear();
        row.act(f.view());
        EXPECT_EQ(said, row.said);
        EXPECT_EQ(f.trace.take().find("get 70 ") != std::string::npos, row.countsInk);
    }
    EXPECT_EQ(f.platform.ends, 1);
    EXPECT_EQ(f.failures, std::vector<std::string>{});
}

// The pad's own window is a window (a frame to AT-SPI) named by its title. It and the view in it
// stay quiet: Penvox1 alone speaks for the pad (the AT-SPI check counts what each object says).
TEST(Accessibility, ThePadsOwnWindowIsAWindowNamedByItsTitle)
{
    AssembledPad f;
    QAccessibleInterface* windowNode = accessibleOf(f.pad.padWindow());
    EXPECT_EQ(windowNode->role(), QAccessible::Window);
    EXPECT_EQ(windowNode->text(QAccessible::Name).toStdString(), sim::PadWindow::kTitle);
    f.pad.window().cmdStart()->click();
    sign(f.view());
    EXPECT_TRUE(descriptionOf(&f.pad.window()).isEmpty());
    EXPECT_TRUE(descriptionOf(f.pad.padWindow()).isEmpty());
    EXPECT_TRUE(descriptionOf(&f.pad.padWindow()->view()).isEmpty());
    EXPECT_TRUE(descriptionOf(f.pad.view()).endsWith(QStringLiteral("Signature box: Signed")));
}

// Tab and Backtab go round the boxes and Begin in the window's order and never land on the pad;
// Space on Begin begins.
TEST(Accessibility, TheKeyboardReachesTheOperatorsControlsAlone)
{
    WindowFixture f;
    f.window.show();
    QApplication::setActiveWindow(&f.window);
    ASSERT_TRUE(QTest::qWaitForWindowActive(&f.window));
    EXPECT_EQ(f.view->focusPolicy(), Qt::NoFocus);

    const char* order[] = {"cboName", "cboNumber", "cboInsurance", "cmdStart"};
    QWidget* step = f.window.cboName();
    for (std::size_t i = 1; i <= std::size(order); ++i) {
        step = step->nextInFocusChain();
        while (step->focusPolicy() == Qt::NoFocus || !step->isVisibleTo(&f.window) || step->focusProxy())
            step = step->nextInFocusChain();
        EXPECT_EQ(step->objectName().toStdString(), order[i % std::size(order)]);
    }

    f.window.cmdStart()->setFocus(Qt::TabFocusReason);
    QTest::keyClick(QApplication::focusWidget(), Qt::Key_Backtab);
    EXPECT_EQ(QApplication::focusWidget(), f.window.cboInsurance());
    QTest::keyClick(QApplication::focusWidget(), Qt::Key_Tab);
    ASSERT_EQ(QApplication::focusWidget(), f.window.cmdStart());

    f.trace.take();
    QTest::keyClick(f.window.cmdStart(), Qt::Key_Space);
    EXPECT_EQ(f.device.padActive(), true) << "Space did not press Begin";
    // Return is no Begin: the window has no default button.
    f.trace.take();
    f.window.cboName()->setFocus(Qt::TabFocusReason);
    QTest::keyClick(QApplication::focusWidget(), Qt::Key_Return);
    EXPECT_EQ(f.trace.take(), "");
}

} // namespace
