// The operator window as a screen reader and the keyboard meet it, on the offscreen platform.
#include "pad/padscreenlayout.h"
#include "pad/qtgeometry.h"
#include "sim/padview.h"
#include "tests/window/accessibletree.h"
#include "tests/window/windowfixture.h"

#include <QAccessible>
#include <QApplication>
#include <QComboBox>
#include <QLabel>
#include <QPushButton>
#include <QTest>

#include <gtest/gtest.h>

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
        {"Penvox1", QAccessible::Client, "Signature pad", false},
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
              "Client \"Brenlow Velnor Demo\"\n"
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
              "    EditableText \"\"\n"
              "  ComboBox \"123456789\" labelled by \"Prescription #\"\n"
              "    List \"\" (not shown)\n"
              "      ListItem \"123456789\"\n"
              "      ListItem \"112233445\"\n"
              "      ListItem \"998877665\"\n"
              "      ListItem \"987654321\"\n"
              "      ListItem \"555555555\"\n"
              "      ListItem \"110011001\"\n"
              "    EditableText \"\"\n"
              "  ComboBox \"XYZ Insurance\" labelled by \"Insurance Provider\"\n"
              "    List \"\" (not shown)\n"
              "      ListItem \"XYZ Insurance\"\n"
              "      ListItem \"CBA Group\"\n"
              "      ListItem \"ZZZ Insurance\"\n"
              "    EditableText \"\"\n"
              "  Client \"Signature pad\" [Pickup form | No values yet | Easy-Off Caps: not ticked | "
              "Decline Counseling: not ticked | Not signed]\n"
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
    WindowFixture f;
    f.window.show();
    QWidget* penvox1 = f.view;
    std::vector<QString> heard;
    QString treeAtSummary;
    QObject::connect(&f.window, &window::frmVelnorDemo::padDescribed, &f.window, [&](const QString& text) {
        heard.push_back(text);
        if (text.startsWith(QStringLiteral("Prescription Number:")))
            treeAtSummary = accessibleTree(accessibleOf(&f.window));
    });
    const QString beforeBegin = descriptionOf(penvox1);
    EXPECT_EQ(beforeBegin.toStdString(),
              "Pickup form\nNo values yet\nEasy-Off Caps: not ticked\nDecline Counseling: not ticked\nNot signed");

    f.window.cboName()->setEditText(QStringLiteral("Mira Kessel"));
    f.window.cboNumber()->setCurrentIndex(2);
    f.window.cboInsurance()->setCurrentIndex(1);
    f.window.cmdStart()->click();
    const std::string values = "Pickup form\nPrescription Number: 998877665\nName: Mira Kessel\nInsurance Provider: CBA Group\n";
    EXPECT_EQ(descriptionOf(penvox1).toStdString(),
              values + "Easy-Off Caps: not ticked\nDecline Counseling: not ticked\nNot signed");

    tapKey(*f.view, PadScreenLayout::kKeyDeclineCounseling);
    sign(*f.view);
    EXPECT_EQ(descriptionOf(penvox1).toStdString(), values + "Easy-Off Caps: not ticked\nDecline Counseling: ticked\nSigned");

    tapKey(*f.view, PadScreenLayout::kKeyOk);
    const char* summary = "Prescription Number: 998877665\nName: Mira Kessel\nInsurance Provider: CBA Group\n"
                          "You have requested child-proof caps.\nYou have declined counseling.\n"
                          "Brenlow Velnor logo\nThank You For Signing!";
    const std::vector<std::string> expected = {
        values + "Easy-Off Caps: not ticked\nDecline Counseling: not ticked\nNot signed",
        values + "Easy-Off Caps: not ticked\nDecline Counseling: ticked\nNot signed",
        values + "Easy-Off Caps: not ticked\nDecline Counseling: ticked\nSigned",
        summary,
        "Blank",
    };
    std::vector<std::string> got;
    for (const QString& text : heard)
        got.push_back(text.toStdString());
    EXPECT_EQ(got, expected);
    EXPECT_EQ(descriptionOf(penvox1).toStdString(), "Blank");
    ASSERT_FALSE(treeAtSummary.isEmpty());
    EXPECT_TRUE(treeAtSummary.contains(
        QStringLiteral("Client \"Signature pad\" [Prescription Number: 998877665 | Name: Mira Kessel | "
                       "Insurance Provider: CBA Group | You have requested child-proof caps. | "
                       "You have declined counseling. | Brenlow Velnor logo | Thank You For Signing!]")))
        << treeAtSummary.toStdString();
    // For the record, as a screen reader would receive it at the summary.
    std::printf("%s", qPrintable(treeAtSummary));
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
