// Penvox1 hosted in place: a window of the test stands for frmVelnorDemo, the double for the
// control. Geometry is Penvox1's: 240, 840, 4095 x 2415 twips at 15 twips a pixel.
#include "pad/padcontrol.h"
#include "tests/win/doubleharness.h"
#include "tests/win/penvoxdouble/penvoxdouble.h"
#include "win/comdispatchtarget.h"
#include "win/oleinplacehost.h"

#include <windows.h>
#undef DrawText
#include <ole2.h>
#include <wrl/client.h>

#include <gtest/gtest.h>

using win::OleInPlaceHost;
using wintest::takeDoubleLog;

namespace {

// These tests look at the in-place host from two sides: the real window tree, reached through the
// site window's handle, and the double's own record of how it was hosted, read with hostingState.
// HostFixture supplies OLE and the parent window, and the host is declared after it, so the host
// is destroyed first, while both still exist. A test that closes the control must save the site's
// and the control's window handles beforehand, since the host gives null for its site afterwards.
const OleInPlaceHost::Geometry kPenvox1{16, 56, 273, 161};

// A top-level window (never shown) holding the control, as the operator window does.
struct HostFixture : wintest::OleFixture {
    HWND window = nullptr;

    // The OleFixture base is built first, so OLE is running before the window is made. If no
    // window can be had, createHostWindow throws and the test body does not run.
    HostFixture()
        : window(static_cast<HWND>(wintest::createHostWindow()))
    {
    }
    ~HostFixture()
    {
        // One test destroys the window itself, so it may be gone already.
        if (IsWindow(window))
            DestroyWindow(window);
        // Drains what the test left in the thread's queue while OLE is still up, so that it is not
        // delivered during the next test.
        wintest::pumpMessages();
    }

    // A child window's rectangle in its parent's client pixels.
    static RECT placeOf(HWND child)
    {
        RECT r;
        GetWindowRect(child, &r);
        // GetWindowRect answers in screen pixels. The rectangle is converted as two points, hence
        // the 2: with the parent's client area at screen 100, 100, a child at 116, 156 comes out
        // at 16, 56.
        MapWindowPoints(HWND_DESKTOP, GetParent(child), reinterpret_cast<POINT*>(&r), 2);
        return r;
    }
};

// A snapshot: it does not follow later changes, so ask again after each step that may alter the
// hosting.
PenvoxDoubleHosting hostingState()
{
    PenvoxDoubleHosting state{};
    PenvoxDoubleHostingState(&state);
    return state;
}

// Takes handles saved before the close. Exactly one deactivation is expected, so a control that
// was never deactivated fails here, and so does one deactivated twice.
void expectDeactivated(HWND site, HWND controlWindow)
{
    const PenvoxDoubleHosting state = hostingState();
    EXPECT_EQ(state.active, 0);
    EXPECT_EQ(state.deactivations, 1);
    EXPECT_EQ(state.hasClientSite, 0) << "the site is let go";
    EXPECT_FALSE(IsWindow(controlWindow));
    EXPECT_FALSE(IsWindow(site));
}

TEST(Hosting, ActivatesInPlaceAtPenvox1sGeometry)
{
    HostFixture f;
    OleInPlaceHost host(wintest::kProgId, f.window, kPenvox1);
    ASSERT_TRUE(host.isHosted());
    EXPECT_TRUE(host.isActive());

    const auto site = static_cast<HWND>(host.siteWindow());
    ASSERT_TRUE(IsWindow(site));
    EXPECT_EQ(GetParent(site), f.window);
    const RECT place = HostFixture::placeOf(site);
    EXPECT_EQ(place.left, kPenvox1.x);
    EXPECT_EQ(place.top, kPenvox1.y);
    EXPECT_EQ(place.right - place.left, kPenvox1.width);
    EXPECT_EQ(place.bottom - place.top, kPenvox1.height);

    const PenvoxDoubleHosting state = hostingState();
    EXPECT_EQ(state.hasClientSite, 1);
    EXPECT_EQ(state.active, 1);
    EXPECT_EQ(state.activations, 1);
    EXPECT_EQ(state.userMode, 1) << "the control runs, no form is being designed";
    EXPECT_EQ(state.parent, site);
    const auto controlWindow = static_cast<HWND>(state.window);
    ASSERT_TRUE(IsWindow(controlWindow));
    EXPECT_EQ(GetParent(controlWindow), site);
    // Measured within the site, not the operator window, so the control starts at 0, 0 and its
    // right and bottom edges equal the width and height: it fills the site.
    const RECT inside = HostFixture::placeOf(controlWindow);
    EXPECT_EQ(inside.left, 0);
    EXPECT_EQ(inside.top, 0);
    EXPECT_EQ(inside.right, kPenvox1.width);
    EXPECT_EQ(inside.bottom, kPenvox1.height);
}

TEST(Hosting, TheActiveControlIsDrivenThroughTheAdapter)
{
    HostFixture f;
    OleInPlaceHost host(wintest::kProgId, f.window, kPenvox1);
    ASSERT_TRUE(host.isActive()) << "active before Load's first call";
    // The adapter is given the hosted control's own dispatch. Made from the ProgID, it would
    // create a second instance and drive that one instead.
    win::ComDispatchTarget adapter(host.dispatch(), f.bitmaps.hook(), f.onFailure());
    pad::PadControl control(adapter);
    int keyTouched = 0;
    control.bindEvents([&] { ++keyTouched; }, [] {});
    control.Command109(1);
    PenvoxDoublePostEvent(pad::kKeyTouchedEvent);
    wintest::pumpMessages();
    EXPECT_EQ(keyTouched, 1);
    EXPECT_EQ(takeDoubleLog(), "call 109 I2:1\nevent 10\n");
}

TEST(Hosting, DeactivatesOnCloseOnce)
{
    HostFixture f;
    OleInPlaceHost host(wintest::kProgId, f.window, kPenvox1);
    const auto site = static_cast<HWND>(host.siteWindow());
    const auto controlWindow = static_cast<HWND>(hostingState().window);
    host.close();
    expectDeactivated(site, controlWindow);
    EXPECT_FALSE(host.isActive());
    EXPECT_EQ(host.siteWindow(), nullptr);
    // A second close must do nothing, so the count stays at 1.
    host.close();
    EXPECT_EQ(hostingState().deactivations, 1);
}

TEST(Hosting, DeactivatesWhenTheWindowCloses)
{
    HostFixture f;
    OleInPlaceHost host(wintest::kProgId, f.window, kPenvox1);
    const auto site = static_cast<HWND>(host.siteWindow());
    const auto controlWindow = static_cast<HWND>(hostingState().window);
    // Nobody calls close here: the host has to notice that its parent is being destroyed. Its own
    // destructor runs later, on a control already closed.
    DestroyWindow(f.window);
    expectDeactivated(site, controlWindow);
    EXPECT_FALSE(host.isActive());
}

TEST(Hosting, DeactivatesWhenTheHostGoes)
{
    HostFixture f;
    HWND site = nullptr;
    HWND controlWindow = nullptr;
    {
        OleInPlaceHost host(wintest::kProgId, f.window, kPenvox1);
        site = static_cast<HWND>(host.siteWindow());
        controlWindow = static_cast<HWND>(hostingState().window);
    }
    // The parent window still exists at this point, so the site's disappearance is the host's
    // doing and not a result of its parent going.
    expectDeactivated(site, controlWindow);
    EXPECT_EQ(PenvoxDoubleInstances(), 0);
}

TEST(Hosting, FollowsANewGeometry)
{
    HostFixture f;
    OleInPlaceHost host(wintest::kProgId, f.window, kPenvox1);
    host.setGeometry({20, 60, 200, 100});
    const RECT place = HostFixture::placeOf(static_cast<HWND>(host.siteWindow()));
    EXPECT_EQ(place.left, 20);
    EXPECT_EQ(place.top, 60);
    EXPECT_EQ(place.right - place.left, 200);
    EXPECT_EQ(place.bottom - place.top, 100);
    // The window tree shows that the site moved; the double's record shows that the control was
    // told its new size too.
    const PenvoxDoubleHosting state = hostingState();
    EXPECT_EQ(state.width, 200);
    EXPECT_EQ(state.height, 100);
}

// A control that asks for another rectangle from inside SetObjectRects keeps Penvox1's: it is
// never called again from inside its own request, so it is placed once, not once for every
// time it asks (the double stops asking 16 deep).
TEST(Hosting, AControlThatAsksForAnotherRectangleKeepsPenvox1sAndIsPlacedOnce)
{
    struct Row {
        const char* name;
        void (*ask)(OleInPlaceHost& host);
        // The rectangle that must stand at the end, which is not the one the control asks for.
        OleInPlaceHost::Geometry kept;
    };
    const Row rows[] = {
        {"the window gives it a new geometry", [](OleInPlaceHost& host) { host.setGeometry({20, 60, 200, 100}); },
         {20, 60, 200, 100}},
        {"it asks on its own, from the message loop",
         [](OleInPlaceHost& host) {
             Microsoft::WRL::ComPtr<IOleObject> object;
             Microsoft::WRL::ComPtr<IOleClientSite> client;
             Microsoft::WRL::ComPtr<IOleInPlaceSite> site;
             // Follows the control's own way back to its host, from its object to the client site
             // and on to the in-place site. A failed ASSERT leaves only this lambda, so the checks
             // after row.ask still run.
             ASSERT_HRESULT_SUCCEEDED(host.dispatch()->QueryInterface(IID_IOleObject, reinterpret_cast<void**>(object.GetAddressOf())));
             ASSERT_HRESULT_SUCCEEDED(object->GetClientSite(&client));
             ASSERT_HRESULT_SUCCEEDED(client.As(&site));
             const RECT wanted{0, 0, 400, 300};
             EXPECT_HRESULT_SUCCEEDED(site->OnPosRectChange(&wanted));
             // Still 0 even though the control is already active, so activation does not count as
             // a placement; the single one expected comes when the queue is pumped.
             EXPECT_EQ(hostingState().placements, 0) << "answered inside the control's request";
             wintest::pumpMessages();
         },
         kPenvox1},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        HostFixture f;
        // Has to precede the host, whose constructor creates the instance that the flag is meant
        // for.
        PenvoxDoubleConfigureNext(kPenvoxDoubleAsksForRectangle);
        OleInPlaceHost host(wintest::kProgId, f.window, kPenvox1);
        row.ask(host);
        const PenvoxDoubleHosting state = hostingState();
        EXPECT_EQ(state.placements, 1);
        EXPECT_EQ(state.deepestPlacement, 1) << "placed again from inside its placing";
        EXPECT_EQ(state.width, row.kept.width);
        EXPECT_EQ(state.height, row.kept.height);
        const RECT place = HostFixture::placeOf(static_cast<HWND>(host.siteWindow()));
        EXPECT_EQ(place.right - place.left, row.kept.width);
        EXPECT_EQ(place.bottom - place.top, row.kept.height);
    }
}

TEST(Hosting, AControlWithoutIOleObjectIsUsedUnhosted)
{
    HostFixture f;
    PenvoxDoubleConfigureNext(kPenvoxDoubleNoOleObject);
    OleInPlaceHost host(wintest::kProgId, f.window, kPenvox1);
    // Without IOleObject there is nothing to activate, yet the host still creates the control and
    // hands out its dispatch, which the adapter uses below.
    EXPECT_FALSE(host.isHosted());
    EXPECT_EQ(host.siteWindow(), nullptr);
    EXPECT_EQ(GetWindow(f.window, GW_CHILD), nullptr) << "no window made for it";
    win::ComDispatchTarget adapter(host.dispatch(), f.bitmaps.hook(), f.onFailure());
    adapter.invoke(109, pad::InvokeKind::Call, {std::int16_t{1}});
    EXPECT_EQ(takeDoubleLog(), "call 109 I2:1\n");
}

TEST(Hosting, AnUnregisteredProgIdGivesOneErrorNamingIt)
{
    HostFixture f;
    try {
        OleInPlaceHost host("PENVOXLib.NoSuchPad", f.window, kPenvox1);
        // Needed because a host made by mistake would be destroyed at the end of the try block,
        // before the check for a child window.
        ADD_FAILURE() << "hosted";
    } catch (const std::runtime_error& e) {
        EXPECT_NE(std::string(e.what()).find("\"PENVOXLib.NoSuchPad\": no such ProgID is registered"), std::string::npos) << e.what();
    }
    // The failed constructor must leave no site window behind in the parent.
    EXPECT_EQ(GetWindow(f.window, GW_CHILD), nullptr);
}

} // namespace
