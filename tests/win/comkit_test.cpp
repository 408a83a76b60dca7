// The COM kit every object here stands on: one QueryInterface table, one count with its
// final-release guard, the owners of VARIANT and BSTR, and the message window.
#include "win/comobject.h"
#include "win/comvalue.h"
#include "win/messagewindow.h"
#include "win/olecontrolbase.h"
#include "win/windowclass.h"

#include <gtest/gtest.h>

#include <vector>

namespace {

// {6b7c1b4e-3a0d-4f52-9e61-2c8d0f4a7b19}: an IID the object learns when it runs.
constexpr GUID kRuntimeIid{0x6b7c1b4e, 0x3a0d, 0x4f52, {0x9e, 0x61, 0x2c, 0x8d, 0x0f, 0x4a, 0x7b, 0x19}};

int g_deleted = 0;

class Probe final : public win::ComObject<Probe, IConnectionPointContainer, IProvideClassInfo2> {
public:
    // What the destructor does with a reference to itself, as a host called back from it would.
    bool touchedWhileGoing = false;

    HRESULT STDMETHODCALLTYPE EnumConnectionPoints(IEnumConnectionPoints**) override { return E_NOTIMPL; }
    HRESULT STDMETHODCALLTYPE FindConnectionPoint(REFIID, IConnectionPoint**) override { return E_NOTIMPL; }
    HRESULT STDMETHODCALLTYPE GetClassInfo(ITypeInfo**) override { return E_NOTIMPL; }
    HRESULT STDMETHODCALLTYPE GetGUID(DWORD, GUID*) override { return E_NOTIMPL; }

    void* queryExtra(REFIID riid) { return riid == kRuntimeIid ? static_cast<IProvideClassInfo2*>(this) : nullptr; }

private:
    friend ComObject;
    ~Probe()
    {
        if (touchedWhileGoing) {
            IUnknown* self = unknown();
            self->AddRef();
            self->Release();
        }
        ++g_deleted;
    }
};

// An object that lists an implementation base in place of its interface.
class PlacedProbe final : public win::ComObject<PlacedProbe, win::OleInPlaceObjectBase> {
public:
    HRESULT STDMETHODCALLTYPE GetWindow(HWND*) override { return E_NOTIMPL; }
    HRESULT STDMETHODCALLTYPE InPlaceDeactivate() override { return S_OK; }
    HRESULT STDMETHODCALLTYPE SetObjectRects(LPCRECT, LPCRECT) override { return S_OK; }

private:
    friend ComObject;
    ~PlacedProbe() = default;
};

ULONG countOf(IUnknown* object)
{
    object->AddRef();
    return object->Release();
}

TEST(ComKit, QueryInterfaceAnswersFromTheTableWithOneIdentity)
{
    const auto probe = win::makeComObject<Probe>();
    EXPECT_EQ(countOf(probe->unknown()), 1u);   // the creator's reference, no more

    const struct {
        const char* name;
        const IID* iid;
        void* expected;
    } rows[] = {
        {"IUnknown", &IID_IUnknown, probe->unknown()},
        {"the first interface", &IID_IConnectionPointContainer, static_cast<IConnectionPointContainer*>(probe.Get())},
        {"the second", &IID_IProvideClassInfo2, static_cast<IProvideClassInfo2*>(probe.Get())},
        {"what the second extends", &IID_IProvideClassInfo, static_cast<IProvideClassInfo2*>(probe.Get())},
        {"one the object adds when it runs", &kRuntimeIid, static_cast<IProvideClassInfo2*>(probe.Get())},
        {"one it does not offer", &IID_IDispatch, nullptr},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.name);
        void* answered = reinterpret_cast<void*>(1);
        const HRESULT hr = probe->QueryInterface(*row.iid, &answered);
        EXPECT_EQ(answered, row.expected);
        EXPECT_EQ(hr, row.expected ? S_OK : E_NOINTERFACE);
        if (answered)
            static_cast<IUnknown*>(answered)->Release();
    }
    EXPECT_EQ(probe->QueryInterface(IID_IUnknown, nullptr), E_POINTER);
    EXPECT_EQ(countOf(probe->unknown()), 1u);
}

TEST(ComKit, AnImplementationBaseAnswersForTheInterfaceItNamesAndWhatThatExtends)
{
    const auto probe = win::makeComObject<PlacedProbe>();
    for (const IID* iid : {&IID_IOleInPlaceObject, &IID_IOleWindow}) {
        IUnknown* answered = nullptr;
        EXPECT_EQ(probe->QueryInterface(*iid, reinterpret_cast<void**>(&answered)), S_OK);
        EXPECT_EQ(answered, static_cast<IOleInPlaceObject*>(probe.Get()));
        if (answered)
            answered->Release();
    }
}

TEST(ComKit, ADestructorThatTakesAndDropsAReferenceDeletesOnce)
{
    g_deleted = 0;
    Probe* probe = win::makeComObject<Probe>().Detach();
    probe->touchedWhileGoing = true;
    EXPECT_EQ(probe->Release(), 0u);
    EXPECT_EQ(g_deleted, 1);
}

TEST(ComKit, AdoptTakesTheReferenceItIsGiven)
{
    Probe* raw = win::makeComObject<Probe>().Detach();
    raw->AddRef();
    {
        const Microsoft::WRL::ComPtr<Probe> adopted = win::adopt(raw);
        EXPECT_EQ(countOf(raw->unknown()), 2u);
    }
    EXPECT_EQ(countOf(raw->unknown()), 1u);
    raw->Release();
}

TEST(ComKit, AVariantMovesItsValueAndABstrKeepsEveryUnit)
{
    win::Variant first;
    V_VT(first.get()) = VT_BSTR;
    V_BSTR(first.get()) = win::Bstr(std::wstring_view(L"a\0b", 3)).release();
    win::Variant second(std::move(first));
    EXPECT_EQ(first.type(), VT_EMPTY);
    ASSERT_EQ(second.type(), VT_BSTR);
    EXPECT_EQ(win::bstrView(V_BSTR(second.get())), std::wstring_view(L"a\0b", 3));

    win::Bstr text(L"pen");
    win::Bstr moved = std::move(text);
    EXPECT_EQ(text.get(), nullptr);
    EXPECT_EQ(moved.view(), L"pen");
    EXPECT_EQ(win::Bstr().view(), L"");
}

bool classRegistered()
{
    WNDCLASSEXW info{};
    info.cbSize = sizeof info;
    return GetClassInfoExW(win::WindowClass::module(), L"PickupMessageWindow", &info) != 0;
}

// Until a marker arrives: the messages posted before it have been handled.
void pumpUntil(HWND window, UINT marker)
{
    PostMessageW(window, marker, 0, 0);
    MSG message;
    while (GetMessageW(&message, nullptr, 0, 0) > 0) {
        DispatchMessageW(&message);
        if (message.hwnd == window && message.message == marker)
            return;
    }
}

TEST(ComKit, AMessageWindowHandsItsPostedMessagesOnInOrderAndItsClassGoesWithTheLast)
{
    std::vector<WPARAM> seen;
    {
        win::MessageWindow first([&seen](UINT message, WPARAM wParam, LPARAM) {
            if (message == WM_APP + 1)
                seen.push_back(wParam);
        });
        win::MessageWindow second([](UINT, WPARAM, LPARAM) { throw std::runtime_error("never leaves the procedure"); });
        EXPECT_TRUE(first.post(WM_APP + 1, 7));
        EXPECT_TRUE(second.post(WM_APP + 1));
        EXPECT_TRUE(first.post(WM_APP + 1, 8));
        pumpUntil(first.handle(), WM_APP + 2);
        EXPECT_TRUE(classRegistered());
    }
    EXPECT_EQ(seen, (std::vector<WPARAM>{7, 8}));
    EXPECT_FALSE(classRegistered());
}

} // namespace
