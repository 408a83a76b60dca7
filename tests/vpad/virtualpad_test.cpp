// The virtual pad as a host without Qt meets it: created by its ProgID from the registration in
// the tests' prefix (so Qt starts as a plug-in inside this process), called by dispatch id and
// by name with the variants a script sends, its events brought by this thread's message pump,
// its log, and hosted in place in a window of ours.
#include "pad/padcontract.h"
#include "pad/padcontrol.h"
#include "tests/win/doubleharness.h"
#include "vpad/identity.h"
#include "win/comobject.h"
#include "win/oleinplacehost.h"
#include "win/windowclass.h"

#include <gtest/gtest.h>

#include <windows.h>
#undef DrawText
#include <ole2.h>
#include <ocidl.h>
#include <olectl.h>
#include <wrl/client.h>

#include <chrono>
#include <cstdint>
#include <cstdio>
#include <cwchar>
#include <initializer_list>
#include <string>
#include <thread>
#include <utility>
#include <vector>

using Microsoft::WRL::ComPtr;

namespace {

// These ids go to Invoke as plain numbers. The expected log texts further down spell some of them
// out as well (107, 106, 104, 49, 70, 28), so changing one here means changing those strings too.
constexpr DISPID kQueryKeyRegion = 107;
constexpr DISPID kAddKeyRegion = 106;
constexpr DISPID kSetSignatureWindow = 100;
constexpr DISPID kUpdateRegion = 105;
constexpr DISPID kDrawBitmap = 104;
constexpr DISPID kDrawText = 103;
constexpr DISPID kInkCount = 70;
constexpr DISPID kSignatureData = 49;
constexpr DISPID kClearInk = 67;
constexpr DISPID kPadActive = 28;
// A script host reading a value sends both flags, since its syntax does not tell a method from a
// property. The difference matters: InkCount read with DISPATCH_METHOD alone is expected to be
// refused with DISP_E_MEMBERNOTFOUND.
constexpr WORD kRead = DISPATCH_METHOD | DISPATCH_PROPERTYGET;

// IIDFromString wants a terminated string, which a string_view does not promise, hence the copy
// into a wstring. A text that does not parse records a failure, but the function still returns, so
// the caller goes on with whatever the GUID holds.
GUID guidOf(std::wstring_view text)
{
    GUID guid{};
    EXPECT_EQ(IIDFromString(std::wstring(text).c_str(), &guid), S_OK);
    return guid;
}

// A VARIANT the test owns.
struct Variant {
    VARIANT value;
    Variant() { VariantInit(&value); }
    // VariantClear frees a BSTR, but for a VT_BYREF value it leaves the pointed-to data alone. A
    // by-reference Variant therefore owns nothing, and its target has to live as long as it is
    // used.
    ~Variant() { VariantClear(&value); }
    // VariantCopy duplicates a BSTR, so each Variant frees its own. The target is initialised
    // first because VariantCopy clears it before writing. Vectors of Variant rely on this
    // constructor when they grow, since declaring it leaves the type without a move constructor.
    Variant(const Variant& other)
    {
        VariantInit(&value);
        VariantCopy(&value, const_cast<VARIANT*>(&other.value));
    }
    // A memberwise assignment would leak the BSTR held here and leave two Variants freeing the
    // other one. An Outcome cannot be assigned either, because it holds a Variant.
    Variant& operator=(const Variant&) = delete;
};

Variant i2(SHORT number)
{
    Variant v;
    V_VT(&v.value) = VT_I2;
    V_I2(&v.value) = number;
    return v;
}
Variant i4(LONG number)
{
    Variant v;
    V_VT(&v.value) = VT_I4;
    V_I4(&v.value) = number;
    return v;
}
Variant text(const std::wstring& s)
{
    Variant v;
    V_VT(&v.value) = VT_BSTR;
    // The length is passed along, so a null character inside the text survives, and an empty text
    // becomes a BSTR of length zero rather than a null pointer.
    V_BSTR(&v.value) = SysAllocStringLen(s.data(), UINT(s.size()));
    return v;
}

// What one Invoke gave back.
struct Outcome {
    HRESULT hr = E_FAIL;
    Variant result;
    // Starts at a value that no argument index has, so a test can tell "argument 0 is at fault"
    // from "Invoke named no argument". The coercion table checks for ~0u in the second case.
    UINT argErr = ~0u;
    std::wstring description;
    std::wstring source;
    SCODE scode = 0;
};

// Invokes id with the arguments in call order (sent as rgvarg holds them, last first); a put
// names its value DISPID_PROPERTYPUT.
Outcome invoke(IDispatch* pad, DISPID id, WORD flags, std::vector<VARIANT> args)
{
    // The arguments a, b, c become rgvarg[0] = c, rgvarg[1] = b, rgvarg[2] = a. These are bitwise
    // copies: nothing here clears them, and a BSTR among them still belongs to the caller's
    // Variant.
    std::vector<VARIANT> reversed(args.rbegin(), args.rend());
    DISPID put = DISPID_PROPERTYPUT;
    DISPPARAMS params{reversed.data(), nullptr, UINT(reversed.size()), 0};
    // A put carries its new value as a named argument, and Automation requires that name to be
    // DISPID_PROPERTYPUT. Without it the call is refused with DISP_E_PARAMNOTFOUND, which the
    // coercion test checks by building its own DISPPARAMS.
    if (flags & DISPATCH_PROPERTYPUT) {
        params.rgdispidNamedArgs = &put;
        params.cNamedArgs = 1;
    }
    Outcome out;
    EXCEPINFO error{};
    out.hr = pad->Invoke(id, IID_NULL, LOCALE_USER_DEFAULT, flags, &params, &out.result.value, &error, &out.argErr);
    // EXCEPINFO carries the error only with this result code. Its three strings then belong to the
    // caller, so they are copied into the Outcome and freed here; SysFreeString accepts a null
    // one.
    if (out.hr == DISP_E_EXCEPTION) {
        out.description = error.bstrDescription ? error.bstrDescription : L"";
        out.source = error.bstrSource ? error.bstrSource : L"";
        out.scode = error.scode;
        SysFreeString(error.bstrDescription);
        SysFreeString(error.bstrSource);
        SysFreeString(error.bstrHelpFile);
    }
    return out;
}

// The arguments as VARIANTs that stay owned by the Variants.
std::vector<VARIANT> args(std::initializer_list<const Variant*> values)
{
    // The copies share their BSTRs and references with the Variants passed in, so those must
    // outlive the call that uses the vector. Clearing an element of the result would free a string
    // twice.
    std::vector<VARIANT> out;
    for (const Variant* v : values)
        out.push_back(v->value);
    return out;
}

HRESULT call(IDispatch* pad, DISPID id, std::initializer_list<int> numbers)
{
    // Each number goes out as an I2, so it has to fit -32768..32767 to arrive unchanged. An empty
    // list makes a call without arguments, as for ClearInk. Only the HRESULT comes back; a test
    // that needs the error text or argErr uses invoke itself.
    std::vector<Variant> held;
    for (int n : numbers)
        held.push_back(i2(SHORT(n)));
    std::vector<VARIANT> raw;
    for (const Variant& v : held)
        raw.push_back(v.value);
    return invoke(pad, id, DISPATCH_METHOD, raw).hr;
}

HRESULT put(IDispatch* pad, DISPID id, SHORT value)
{
    const Variant v = i2(value);
    return invoke(pad, id, DISPATCH_PROPERTYPUT, args({&v})).hr;
}

std::wstring readText(IDispatch* pad, DISPID id)
{
    const Outcome out = invoke(pad, id, kRead, {});
    EXPECT_EQ(out.hr, S_OK);
    // The length comes from the BSTR and not from a terminator. A result of another type gives
    // "?", which makes the comparison in the test fail instead of reading a string that is not
    // there.
    return V_VT(&out.result.value) == VT_BSTR ? std::wstring(V_BSTR(&out.result.value), SysStringLen(V_BSTR(&out.result.value))) : L"?";
}

int readNumber(IDispatch* pad, DISPID id)
{
    const Outcome out = invoke(pad, id, kRead, {});
    EXPECT_EQ(out.hr, S_OK);
    // Also holds the pad to the declared type: a count returned as an I4 would fail here even if
    // its number were right.
    EXPECT_EQ(V_VT(&out.result.value), VT_I2);
    return V_I2(&out.result.value);
}

ComPtr<IDispatch> createPad()
{
    CLSID clsid{};
    // EXPECT is used because ASSERT cannot leave a function that returns a value. After a failure
    // the caller gets a null pointer, so a test that has to stop there checks the pointer itself.
    // COM must already be initialised on this thread, which the fixture's ole member does.
    EXPECT_EQ(CLSIDFromProgID(std::wstring(vpad::kProgId).c_str(), &clsid), S_OK) << "the virtual pad is not registered";
    ComPtr<IDispatch> pad;
    EXPECT_EQ(CoCreateInstance(clsid, nullptr, CLSCTX_INPROC_SERVER, IID_IDispatch, reinterpret_cast<void**>(pad.GetAddressOf())), S_OK);
    return pad;
}

// The pad's own window among this thread's windows; null when it has none.
HWND padWindow()
{
    return win::findThreadWindow(GetCurrentThreadId(), vpad::kPadWindowClass);
}

POINT clientCentre(HWND window)
{
    RECT client{};
    GetClientRect(window, &client);
    // A client rectangle starts at 0,0, so half of right and bottom is its middle: a 640 x 480
    // client gives 320,240. The display is meant to fill the middle of the window, so a press
    // there is not lost on the bezel.
    return POINT{client.right / 2, client.bottom / 2};
}

void mouse(HWND window, UINT message, POINT at)
{
    // SendMessageW on the thread's own window runs the window procedure before it returns, so the
    // pad has taken the sample by then without a pump. A button-up reports no button held, hence
    // wParam 0.
    SendMessageW(window, message, message == WM_LBUTTONUP ? 0 : MK_LBUTTON, MAKELPARAM(at.x, at.y));
}

// A customer's stroke on the pad window from its centre, dx pixels to the right.
void stroke(HWND window, int dx)
{
    // The pen goes down at the centre, moves one client pixel at a time, and comes up at the last
    // point. With dx = 3 that is a press, three moves and a release at centre + 3; with dx = 0 the
    // loop does not run and the result is a tap.
    const POINT centre = clientCentre(window);
    mouse(window, WM_LBUTTONDOWN, centre);
    for (int x = 1; x <= dx; ++x)
        mouse(window, WM_MOUSEMOVE, POINT{centre.x + x, centre.y});
    mouse(window, WM_LBUTTONUP, POINT{centre.x + dx, centre.y});
}

// Pen input reaches the whole display, which captures ink and is key 0 throughout.
void openForPen(IDispatch* pad)
{
    // A failed ASSERT leaves only this helper, not the test that called it, so the test goes on
    // with a pad that may not be active.
    ASSERT_EQ(call(pad, kSetSignatureWindow, {1, 0, 0, 320, 240}), S_OK);
    ASSERT_EQ(call(pad, kAddKeyRegion, {0, 1, 0, 0, 320, 240}), S_OK);
    ASSERT_EQ(put(pad, kPadActive, 1), S_OK);
}

// An event sink that records the dispids it is called with.
class Sink : public IDispatch {
public:
    // Kept in order of arrival, because the tests compare the whole sequence and not just which
    // events came.
    std::vector<DISPID> received;

    HRESULT STDMETHODCALLTYPE QueryInterface(REFIID riid, void** object) override
    {
        // Advise asks a sink for the events interface itself, so that id has to be answered along
        // with IUnknown and IDispatch. All three are the same IDispatch pointer, since a dispatch
        // interface adds no functions of its own.
        if (riid == IID_IUnknown || riid == IID_IDispatch || riid == m_events) {
            *object = static_cast<IDispatch*>(this);
            return S_OK;
        }
        *object = nullptr;
        return E_NOINTERFACE;
    }
    // The counts are fixed because a Sink is an ordinary local variable and must not delete
    // itself. Its lifetime is therefore the test's business: it has to outlast the connection made
    // with it.
    ULONG STDMETHODCALLTYPE AddRef() override { return 2; }
    ULONG STDMETHODCALLTYPE Release() override { return 1; }
    HRESULT STDMETHODCALLTYPE GetTypeInfoCount(UINT* count) override
    {
        *count = 0;
        return S_OK;
    }
    HRESULT STDMETHODCALLTYPE GetTypeInfo(UINT, LCID, ITypeInfo**) override { return E_NOTIMPL; }
    HRESULT STDMETHODCALLTYPE GetIDsOfNames(REFIID, LPOLESTR*, UINT, LCID, DISPID*) override { return E_NOTIMPL; }
    HRESULT STDMETHODCALLTYPE Invoke(DISPID id, REFIID, LCID, WORD, DISPPARAMS*, VARIANT*, EXCEPINFO*, UINT*) override
    {
        // Runs on the test's thread while it pumps messages, so the vector needs no lock.
        received.push_back(id);
        return S_OK;
    }

private:
    const IID m_events = guidOf(vpad::kEventInterfaceId);
};

// The dispid the events interface declares for the event of an index (its function order).
DISPID eventDispid(IDispatch* pad, int index)
{
    // The path runs from the pad to its coclass, from there to the containing type library, and
    // then to the events interface found by its GUID. The function at the index gives its memid.
    // The index and the dispid are different numbers: a tap is logged below as events 10 and 11.
    ComPtr<IProvideClassInfo2> classInfo;
    EXPECT_EQ(pad->QueryInterface(IID_IProvideClassInfo2, reinterpret_cast<void**>(classInfo.GetAddressOf())), S_OK);
    ComPtr<ITypeInfo> coclass;
    ComPtr<ITypeLib> library;
    UINT at = 0;
    ComPtr<ITypeInfo> events;
    EXPECT_EQ(classInfo->GetClassInfo(&coclass), S_OK);
    EXPECT_EQ(coclass->GetContainingTypeLib(&library, &at), S_OK);
    EXPECT_EQ(library->GetTypeInfoOfGuid(guidOf(vpad::kEventInterfaceId), &events), S_OK);
    FUNCDESC* function = nullptr;
    EXPECT_EQ(events->GetFuncDesc(UINT(index), &function), S_OK);
    // Without a function description the answer is -1, which is no event's dispid, so a comparison
    // against received events fails.
    const DISPID dispid = function ? function->memid : -1;
    // The description is memory of the type info that handed it out, and only that type info may
    // release it.
    if (function)
        events->ReleaseFuncDesc(function);
    return dispid;
}

struct Connection {
    ComPtr<IConnectionPoint> point;
    DWORD cookie = 0;
    // Finds the connection point by the events interface's GUID and keeps it for the destructor.
    // Declare a Connection after its Sink: locals go in reverse order, so Unadvise then runs while
    // the sink still exists.
    Connection(IDispatch* pad, Sink& sink)
    {
        ComPtr<IConnectionPointContainer> container;
        EXPECT_EQ(pad->QueryInterface(IID_IConnectionPointContainer, reinterpret_cast<void**>(container.GetAddressOf())), S_OK);
        EXPECT_EQ(container->FindConnectionPoint(guidOf(vpad::kEventInterfaceId), &point), S_OK);
        EXPECT_EQ(point->Advise(&sink, &cookie), S_OK);
    }
    ~Connection() { point->Unadvise(cookie); }
};

std::wstring tempPath(const wchar_t* name)
{
    wchar_t folder[MAX_PATH] = {};
    GetTempPathW(MAX_PATH, folder);
    // GetTempPathW ends its result with a backslash, so the name is appended directly. The name
    // may itself contain a folder, as the test for a log that cannot be opened uses.
    return std::wstring(folder) + name;
}

std::string fileText(const std::wstring& path)
{
    // Sharing for writing lets this open succeed even if a writer still has the file open.
    const HANDLE file = CreateFileW(path.c_str(), GENERIC_READ, FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr, OPEN_EXISTING, 0, nullptr);
    if (file == INVALID_HANDLE_VALUE)
        return "(no file)";
    // One read of at most 65536 bytes; a longer file would be cut there. The bytes are compared as
    // they are, without conversion.
    std::string text(1 << 16, '\0');
    DWORD read = 0;
    ReadFile(file, text.data(), DWORD(text.size()), &read, nullptr);
    CloseHandle(file);
    text.resize(read);
    return text;
}

// A setting of the control's, for one object's creation.
struct Setting {
    std::wstring name;
    Setting(std::wstring_view setting, const std::wstring& value)
        : name(setting)
    {
        // The pad's DLL runs in this process and so sees this environment. The variable has to be
        // set before the pad is created, so the tests declare the Setting ahead of the pad.
        SetEnvironmentVariableW(name.c_str(), value.c_str());
    }
    // Removes the variable instead of restoring an earlier value, so a setting given from outside
    // is gone for the tests that follow.
    ~Setting() { SetEnvironmentVariableW(name.c_str(), nullptr); }
};

struct VirtualPadTest : testing::Test {
    // A fixture member is built before the test body and destroyed after it, so COM is still up
    // when the interface pointers local to a test are released.
    win::OleApartment ole;
};

TEST_F(VirtualPadTest, StartsQtAsAPlugInOfAHostWithoutItAndAgainAfterTheLastRelease)
{
    // Holds only while nothing earlier in the process has loaded Qt6Gui.dll. Keep this test ahead
    // of those that create a pad.
    ASSERT_EQ(GetModuleHandleW(L"Qt6Gui.dll"), nullptr) << "this host has no Qt of its own";
    // The pad is released at the end of each round, so the second one shows that a new pad can
    // draw text after the last one has gone.
    for (int round = 0; round < 2; ++round) {
        ComPtr<IDispatch> pad = createPad();
        ASSERT_TRUE(pad);
        EXPECT_NE(GetModuleHandleW(L"Qt6Gui.dll"), nullptr);
        // Text is drawn with Qt's fonts: the application object stands.
        const Variant line = text(L"Thank you");
        std::vector<Variant> numbers;
        for (int n : {0, 2, 10, 10, 0, 0, 0})
            numbers.push_back(i2(SHORT(n)));
        std::vector<VARIANT> raw;
        for (const Variant& v : numbers)
            raw.push_back(v.value);
        // DrawText takes its seven numbers first and the text last. The raw vector borrows the
        // BSTR from line, which stays alive to the end of the round.
        raw.push_back(line.value);
        EXPECT_EQ(invoke(pad.Get(), kDrawText, DISPATCH_METHOD, raw).hr, S_OK) << "round " << round;
        EXPECT_EQ(readNumber(pad.Get(), kInkCount), 0);
    }
    // Asks COM to unload the servers that say they can go, so the pad's DLL gets the chance to
    // leave while the host keeps running.
    CoFreeUnusedLibraries();
}

TEST_F(VirtualPadTest, NamesEveryMemberOfTheContractByItsId)
{
    ComPtr<IDispatch> pad = createPad();
    for (const pad::ContractRow& row : pad::kPadContract) {
        // The contract's names are narrow and are widened one character at a time, which is enough
        // for plain ASCII. The copy is needed because GetIDsOfNames takes a pointer to writable
        // text.
        std::wstring name(row.name.begin(), row.name.end());
        LPOLESTR names[] = {name.data()};
        DISPID id = 0;
        EXPECT_EQ(pad->GetIDsOfNames(IID_NULL, names, 1, LOCALE_USER_DEFAULT, &id), S_OK) << row.name;
        EXPECT_EQ(id, row.id) << row.name;
    }
    std::wstring unknown = L"NoSuchMember";
    LPOLESTR names[] = {unknown.data()};
    DISPID id = 0;
    EXPECT_EQ(pad->GetIDsOfNames(IID_NULL, names, 1, LOCALE_USER_DEFAULT, &id), DISP_E_UNKNOWNNAME);

    UINT count = 0;
    EXPECT_EQ(pad->GetTypeInfoCount(&count), S_OK);
    EXPECT_EQ(count, 1u);
    ComPtr<IProvideClassInfo2> classInfo;
    ASSERT_EQ(pad.As(&classInfo), S_OK);
    GUID events{};
    // Through this call a host learns which interface its sink must implement, so the answer has
    // to be the same id that Connection looks up.
    EXPECT_EQ(classInfo->GetGUID(GUIDKIND_DEFAULT_SOURCE_DISP_IID, &events), S_OK);
    EXPECT_EQ(events, guidOf(vpad::kEventInterfaceId));
    // With dispids that differ from the indexes, code that sends an index where a dispid belongs
    // cannot pass the event tests by luck.
    for (int index = 0; index < pad::kEventCount; ++index)
        EXPECT_NE(eventDispid(pad.Get(), index), index) << "an event's dispid is never its index";
}

TEST_F(VirtualPadTest, CoercesArgumentsAsTypeLibraryDispatchDoes)
{
    ComPtr<IDispatch> pad = createPad();
    // The by-reference arguments point at key and inner, so both have to stay in scope until the
    // table below has been run.
    SHORT key = 2;
    Variant byRefI2;
    V_VT(&byRefI2.value) = VT_BYREF | VT_I2;
    V_I2REF(&byRefI2.value) = &key;
    Variant inner = i4(3);
    Variant byRefVariant;
    V_VT(&byRefVariant.value) = VT_BYREF | VT_VARIANT;
    V_VARIANTREF(&byRefVariant.value) = &inner.value;
    // Any I4 within an I2's range serves here. The pad is new and no key has been touched, so
    // whichever key is asked for, the answer is 0.
    const Variant four = i4(1);
    const Variant numeric = text(L"2");
    const Variant word = text(L"two");
    // An I2 ends at 32767, so 70000 cannot be converted and must give an overflow rather than a
    // truncated number.
    const Variant big = i4(70000);
    const Variant one = i2(1);
    // VT_ERROR holding DISP_E_PARAMNOTFOUND is Automation's mark for an argument the caller
    // skipped. QueryKeyRegion's key is not optional, so the pad has to refuse it rather than try
    // to convert it.
    Variant missing;
    V_VT(&missing.value) = VT_ERROR;
    V_ERROR(&missing.value) = DISP_E_PARAMNOTFOUND;

    // Each row gives the call and the expected HRESULT and argErr. Invoke counts argErr along
    // rgvarg, which is reversed; the word among five arguments is at index 2 from either end. Rows
    // where no single argument is to blame expect ~0u, meaning argErr was left untouched.
    const struct {
        const char* name;
        DISPID id;
        WORD flags;
        std::vector<VARIANT> args;
        HRESULT hr;
        UINT argErr;
    } rows[] = {
        {"an I4 where an I2 is declared", kQueryKeyRegion, kRead, args({&four}), S_OK, ~0u},
        {"a by-reference I2", kQueryKeyRegion, kRead, args({&byRefI2}), S_OK, ~0u},
        {"a by-reference variant holding an I4", kQueryKeyRegion, kRead, args({&byRefVariant}), S_OK, ~0u},
        {"a numeric text", kQueryKeyRegion, kRead, args({&numeric}), S_OK, ~0u},
        {"an I4 beyond an I2", kQueryKeyRegion, kRead, args({&big}), DISP_E_OVERFLOW, 0},
        {"a word where a number is declared", kUpdateRegion, DISPATCH_METHOD, args({&one, &one, &word, &one, &one}), DISP_E_TYPEMISMATCH, 2},
        {"an argument left out", kQueryKeyRegion, kRead, args({&missing}), DISP_E_PARAMNOTOPTIONAL, 0},
        {"too few arguments", kQueryKeyRegion, kRead, {}, DISP_E_PARAMNOTOPTIONAL, ~0u},
        {"too many arguments", kQueryKeyRegion, kRead, args({&one, &one}), DISP_E_BADPARAMCOUNT, ~0u},
        {"an unknown id", 4242, DISPATCH_METHOD, {}, DISP_E_MEMBERNOTFOUND, ~0u},
        {"a property read as a method alone", kInkCount, DISPATCH_METHOD, {}, DISP_E_MEMBERNOTFOUND, ~0u},
        {"a written property read", kPadActive, kRead, {}, DISP_E_MEMBERNOTFOUND, ~0u},
    };
    for (const auto& row : rows) {
        const Outcome out = invoke(pad.Get(), row.id, row.flags, row.args);
        EXPECT_EQ(out.hr, row.hr) << row.name;
        EXPECT_EQ(out.argErr, row.argErr) << row.name;
        // A successful read must return the declared I2 whatever type the argument came in.
        if (row.hr == S_OK) {
            EXPECT_EQ(V_VT(&out.result.value), VT_I2) << row.name;
            EXPECT_EQ(V_I2(&out.result.value), 0) << row.name;
        }
    }

    // A put without its named value.
    DISPPARAMS unnamed{const_cast<VARIANT*>(&one.value), nullptr, 1, 0};
    // The result, exception and argument index pointers are all null here, so the refusal must not
    // write through any of them.
    EXPECT_EQ(pad->Invoke(kPadActive, IID_NULL, LOCALE_USER_DEFAULT, DISPATCH_PROPERTYPUT, &unnamed, nullptr, nullptr, nullptr),
              DISP_E_PARAMNOTFOUND);
}

TEST_F(VirtualPadTest, RefusesWhatTheDeviceRefusesAsAScriptSeesAnError)
{
    ComPtr<IDispatch> pad = createPad();
    const Variant zero = i2(0);
    const Variant two = i2(2);
    const Variant size = i2(10);
    // A number that is meant to name no bitmap. The expected description quotes it, so the two
    // change together.
    const Variant handle = i4(12345);
    const Outcome noBitmap = invoke(pad.Get(), kDrawBitmap, DISPATCH_METHOD, args({&zero, &two, &zero, &zero, &size, &size, &handle}));
    EXPECT_EQ(noBitmap.hr, DISP_E_EXCEPTION);
    // This code carries Visual Basic's error 5 in its low word, so a script sees an ordinary
    // invalid procedure call and can handle it as one.
    EXPECT_EQ(noBitmap.scode, CTL_E_ILLEGALFUNCTIONCALL);
    EXPECT_EQ(noBitmap.source, vpad::kProgId);
    EXPECT_EQ(noBitmap.description, L"no picture with handle 12345");

    const Variant badKey = i2(7);
    const Variant one = i2(1);
    const Outcome key = invoke(pad.Get(), kAddKeyRegion, DISPATCH_METHOD, args({&badKey, &one, &zero, &zero, &size, &size}));
    EXPECT_EQ(key.hr, DISP_E_EXCEPTION);
    EXPECT_EQ(key.description, L"key 7 is not one of 0..3");

    // The new pad has no ink, and its text is taken first. A refused write must leave the ink as
    // it was, so the same text has to come back afterwards.
    const std::wstring before = readText(pad.Get(), kSignatureData);
    const Variant garbage = text(L"not ink");
    EXPECT_EQ(invoke(pad.Get(), kSignatureData, DISPATCH_PROPERTYPUT, args({&garbage})).hr, DISP_E_EXCEPTION);
    EXPECT_EQ(readText(pad.Get(), kSignatureData), before);
}

TEST_F(VirtualPadTest, BringsEventsOnlyWhenTheHostPumpsAndKeepsTheInk)
{
    ComPtr<IDispatch> pad = createPad();
    // Both sinks are declared before their connections, so they are still there when the
    // connections unadvise.
    Sink first, second;
    Connection one(pad.Get(), first), two(pad.Get(), second);
    openForPen(pad.Get());
    const HWND window = padWindow();
    ASSERT_NE(window, nullptr) << "the pad's window opens at the first crossing";
    EXPECT_TRUE(IsWindowVisible(window));
    // Drains whatever the setup may have posted and then empties both lists, so that only the
    // tap's events are compared below.
    wintest::pumpMessages();
    first.received.clear();
    second.received.clear();

    stroke(window, 0);   // a tap of key 0
    // The mouse messages were handled inside stroke, yet the sinks must have heard nothing. The
    // events wait in the message queue until the host pumps, and then reach every connected sink
    // in the same order.
    EXPECT_TRUE(first.received.empty()) << "no event inside the host's own call";
    wintest::pumpMessages();
    const std::vector<DISPID> tap{eventDispid(pad.Get(), pad::kKeyTouchedEvent), eventDispid(pad.Get(), pad::kPenUpEvent)};
    EXPECT_EQ(first.received, tap);
    EXPECT_EQ(second.received, tap);
    const Variant key0 = i2(0);
    const Outcome touched = invoke(pad.Get(), kQueryKeyRegion, kRead, args({&key0}));
    EXPECT_EQ(V_I2(&touched.result.value), 1);

    // The tap left ink of its own, so it is cleared before the stroke that gets counted.
    ASSERT_EQ(call(pad.Get(), kClearInk, {}), S_OK);
    stroke(window, 8);
    wintest::pumpMessages();
    const int points = readNumber(pad.Get(), kInkCount);
    // No exact count is assumed, because neighbouring client pixels can fall on the same display
    // pixel when the window shows the display enlarged.
    EXPECT_GT(points, 1);
    const std::wstring ink = readText(pad.Get(), kSignatureData);
    // The pad is emptied between reading the text and writing it back, so the count and text that
    // follow can only come from the written value.
    ASSERT_EQ(call(pad.Get(), kClearInk, {}), S_OK);
    EXPECT_EQ(readNumber(pad.Get(), kInkCount), 0);
    const Variant written = text(ink);
    EXPECT_EQ(invoke(pad.Get(), kSignatureData, DISPATCH_PROPERTYPUT, args({&written})).hr, S_OK);
    EXPECT_EQ(readNumber(pad.Get(), kInkCount), points);
    EXPECT_EQ(readText(pad.Get(), kSignatureData), ink);
}

TEST_F(VirtualPadTest, LogsWhatTheHostSentWithItsTypes)
{
    const std::wstring path = tempPath(L"virtualpad-calls.log");
    // A log left by an earlier run would get in the way of the comparison with the whole file.
    DeleteFileW(path.c_str());
    {
        // Declared before the pad, so the pad finds the setting when it is made. The inner block
        // ends before the file is read, and by then the pad has been released.
        const Setting log(vpad::kLogSetting, path);
        ComPtr<IDispatch> pad = createPad();
        Sink sink;
        Connection connection(pad.Get(), sink);
        const Variant three = i4(3);
        invoke(pad.Get(), kQueryKeyRegion, kRead, args({&three}));
        Variant inner = i4(1);
        Variant byRef;
        V_VT(&byRef.value) = VT_BYREF | VT_VARIANT;
        V_VARIANTREF(&byRef.value) = &inner.value;
        // Key 0 covers the whole display, so the tap at the end counts as a key touch as well as a
        // pen-up. No signature window is set, and the two events come all the same.
        ASSERT_EQ(call(pad.Get(), kAddKeyRegion, {0, 1, 0, 0, 320, 240}), S_OK);
        invoke(pad.Get(), kPadActive, DISPATCH_PROPERTYPUT, args({&byRef}));
        const Variant big = i4(70000);
        // The flags are logged as sent, so this line shows METHOD alone where the earlier query
        // shows both. The argument appears with its own type, I4, and the error text counts
        // arguments from 1.
        invoke(pad.Get(), kQueryKeyRegion, DISPATCH_METHOD, args({&big}));
        invoke(pad.Get(), 4242, DISPATCH_METHOD, {});
        // The quotes inside the text must be escaped in the log, or the end of the argument could
        // not be told from the start of the error message.
        const Variant quoted = text(L"say \"hi\"");
        invoke(pad.Get(), kSignatureData, DISPATCH_PROPERTYPUT, args({&quoted}));
        stroke(padWindow(), 0);
        wintest::pumpMessages();
    }
    // The whole file is compared, so an extra line fails as much as a missing one. Finding the
    // connection point and advising the sink are not dispatch calls and leave no line. The events
    // appear under their dispids, key touched before pen up.
    EXPECT_EQ(fileText(path),
              "call 107 [METHOD|PROPERTYGET] I4:3 -> I2:0\n"
              "call 106 [METHOD] I2:0 I2:1 I2:0 I2:0 I2:320 I2:240\n"
              "put 28 [PROPERTYPUT] BYREF|VARIANT:I4:1\n"
              "error 107 [METHOD] I4:70000 \"argument 1 does not convert from I4 to I2 (overflow)\"\n"
              "error 4242 [METHOD] \"no member with dispatch id 4242\"\n"
              "error 49 [PROPERTYPUT] BSTR:\"say \\\"hi\\\"\" \"SignatureData: line 1: the line has no end: the text is cut short\"\n"
              "event 10\n"
              "event 11\n");
    DeleteFileW(path.c_str());
}

TEST_F(VirtualPadTest, TakesItsLogFromTheRegistryWhereTheEnvironmentNamesNone)
{
    const std::wstring fromRegistry = tempPath(L"virtualpad-registry.log");
    const std::wstring fromEnvironment = tempPath(L"virtualpad-environment.log");
    DeleteFileW(fromRegistry.c_str());
    DeleteFileW(fromEnvironment.c_str());
    const std::wstring key(vpad::kSettingsKey);
    const std::wstring name(vpad::kLogSetting);
    // The size is in bytes and includes the terminating null: a path of 30 characters is stored as
    // (30 + 1) * 2 = 62 bytes.
    ASSERT_EQ(RegSetKeyValueW(HKEY_CURRENT_USER, key.c_str(), name.c_str(), REG_SZ, fromRegistry.c_str(),
                              DWORD((fromRegistry.size() + 1) * sizeof(wchar_t))),
              ERROR_SUCCESS);
    {
        // Only the registry names a log at this point, so this pad's one read has to land in the
        // registry's file.
        ComPtr<IDispatch> pad = createPad();
        readNumber(pad.Get(), kInkCount);
    }
    {
        // Now both places name a log, and the environment has to win.
        const Setting log(vpad::kLogSetting, fromEnvironment);
        ComPtr<IDispatch> pad = createPad();
        readNumber(pad.Get(), kInkCount);
    }
    // The value would outlast the process and make later pads log to this file, so the key goes
    // before any result is compared.
    RegDeleteTreeW(HKEY_CURRENT_USER, key.c_str());
    // Exactly one line: a second one would mean that the pad made with the environment setting had
    // written here too.
    EXPECT_EQ(fileText(fromRegistry), "get 70 [METHOD|PROPERTYGET] -> I2:0\n");
    EXPECT_EQ(fileText(fromEnvironment), "get 70 [METHOD|PROPERTYGET] -> I2:0\n");
    DeleteFileW(fromRegistry.c_str());
    DeleteFileW(fromEnvironment.c_str());
}

// Returns the class object without creating a pad, which lets the tests below hold the DLL through
// the class object alone.
ComPtr<IClassFactory> classObject()
{
    CLSID clsid{};
    EXPECT_EQ(CLSIDFromProgID(std::wstring(vpad::kProgId).c_str(), &clsid), S_OK);
    ComPtr<IClassFactory> factory;
    EXPECT_EQ(CoGetClassObject(clsid, CLSCTX_INPROC_SERVER, nullptr, IID_IClassFactory, reinterpret_cast<void**>(factory.GetAddressOf())),
              S_OK);
    return factory;
}

TEST_F(VirtualPadTest, StaysLoadedWhileAClassObjectAnObjectOrALockRemains)
{
    ComPtr<IClassFactory> factory = classObject();
    ASSERT_TRUE(factory);
    // GetModuleHandleW takes no reference on the DLL, so the function pointer is good only while
    // the DLL stays loaded. The class object obtained just before makes sure that it is loaded at
    // this point.
    const auto canUnloadNow = reinterpret_cast<HRESULT(STDAPICALLTYPE*)()>(
        reinterpret_cast<void*>(GetProcAddress(GetModuleHandleW(L"pickup-simulatedpad.dll"), "DllCanUnloadNow")));
    ASSERT_NE(canUnloadNow, nullptr);
    EXPECT_EQ(canUnloadNow(), S_FALSE) << "a client holds the class object";
    ComPtr<IClassFactory> other = classObject();
    factory.Reset();
    EXPECT_EQ(canUnloadNow(), S_FALSE) << "a client holds another class object";
    // An unlock with no lock before it must not eat into what the class object contributes; if it
    // did, the next check would say the DLL may unload while a client still holds an interface.
    EXPECT_EQ(other->LockServer(FALSE), S_OK);
    EXPECT_EQ(canUnloadNow(), S_FALSE) << "an unlock without its lock takes nothing from the class object";
    // With the lock taken and the last class object released, the lock is the only thing left to
    // keep the DLL loaded.
    ASSERT_EQ(other->LockServer(TRUE), S_OK);
    other.Reset();
    EXPECT_EQ(canUnloadNow(), S_FALSE) << "the lock remains";

    factory = classObject();
    {
        ComPtr<IDispatch> pad;
        ASSERT_EQ(factory->CreateInstance(nullptr, IID_IDispatch, reinterpret_cast<void**>(pad.GetAddressOf())), S_OK);
        // Undoes the lock taken through the earlier class object. The lock belongs to the DLL as a
        // whole, so any class object can release it.
        ASSERT_EQ(factory->LockServer(FALSE), S_OK);
        ComPtr<IUnknown> aggregated;
        // A non-null outer object asks for aggregation, which the pad does not support. The
        // refused attempt must leave no count behind, or the final check would never reach S_OK.
        EXPECT_EQ(factory->CreateInstance(factory.Get(), IID_IUnknown, reinterpret_cast<void**>(aggregated.GetAddressOf())),
                  CLASS_E_NOAGGREGATION);
        factory.Reset();
        EXPECT_EQ(canUnloadNow(), S_FALSE) << "the object remains";
        EXPECT_EQ(readNumber(pad.Get(), kInkCount), 0);
    }
    // The pad went with the inner block, and the class objects and the lock were already gone, so
    // nothing holds the DLL now.
    EXPECT_EQ(canUnloadNow(), S_OK);
}

TEST_F(VirtualPadTest, FailsToBeMadeWhenItsLogCannotBeOpened)
{
    // Opening a file does not create the folders in its path, so this log cannot be made. The
    // creation must then fail as a whole and leave the pointer null, instead of giving a pad that
    // drops its log unnoticed.
    const Setting log(vpad::kLogSetting, tempPath(L"no-such-folder\\calls.log"));
    CLSID clsid{};
    ASSERT_EQ(CLSIDFromProgID(std::wstring(vpad::kProgId).c_str(), &clsid), S_OK);
    ComPtr<IDispatch> pad;
    EXPECT_EQ(CoCreateInstance(clsid, nullptr, CLSCTX_INPROC_SERVER, IID_IDispatch, reinterpret_cast<void**>(pad.GetAddressOf())), E_FAIL);
    EXPECT_FALSE(pad);
}

TEST_F(VirtualPadTest, TestClockMakesTheSameInkTextEveryRun)
{
    const Setting clock(vpad::kTestClockSetting, L"1");
    std::wstring texts[2];
    // Each run uses a new pad and draws the same two strokes, of 6 and 3 pixels. The setting is in
    // place before either pad is made.
    for (std::wstring& ink : texts) {
        ComPtr<IDispatch> pad = createPad();
        openForPen(pad.Get());
        stroke(padWindow(), 6);
        Sleep(20);   // real time passes between the samples; the ink's times do not show it
        stroke(padWindow(), 3);
        wintest::pumpMessages();
        ink = readText(pad.Get(), kSignatureData);
    }
    EXPECT_EQ(texts[0], texts[1]);
}

TEST_F(VirtualPadTest, ActivatesInPlaceAndDrawsTheDisplayIntoAHostsContext)
{
    const HWND host = static_cast<HWND>(wintest::createHostWindow());
    {
        // The pad and its site go at the end of this block, before the host window they sit in is
        // destroyed.
        ComPtr<IDispatch> pad = createPad();
        win::OleInPlaceHost hosted(pad.Get(), host, {20, 30, 160, 120});
        ASSERT_TRUE(hosted.isActive());
        const HWND site = static_cast<HWND>(hosted.siteWindow());
        // The view has to be a direct child of the site's window. The same handle is checked after
        // setGeometry, so resizing must move the existing view and not replace it.
        const HWND view = FindWindowExW(site, nullptr, std::wstring(vpad::kInPlaceWindowClass).c_str(), nullptr);
        ASSERT_NE(view, nullptr);
        RECT shown{};
        GetClientRect(view, &shown);
        EXPECT_EQ(shown.right, 160);
        EXPECT_EQ(shown.bottom, 120);
        hosted.setGeometry({20, 30, 200, 150});
        GetClientRect(view, &shown);
        EXPECT_EQ(shown.right, 200);
        const HWND own = padWindow();
        ASSERT_NE(own, nullptr) << "the pad's window opens at in-place activation";
        EXPECT_TRUE(IsWindowVisible(own));

        // A black square, from a host's bitmap, beside an inverted strip.
        const HDC screen = GetDC(nullptr);
        const HBITMAP black = CreateCompatibleBitmap(screen, 20, 20);   // black when made
        ReleaseDC(nullptr, screen);
        const Variant zero = i2(0), two = i2(2), side = i2(20), at = i2(100);
        // Windows keeps GDI handles within 32 significant bits, also in a 64-bit process, so the
        // handle passes through an I4 unharmed.
        const Variant handle = i4(LONG(reinterpret_cast<INT_PTR>(black)));
        EXPECT_EQ(invoke(pad.Get(), kDrawBitmap, DISPATCH_METHOD, args({&zero, &two, &at, &at, &side, &side, &handle})).hr, S_OK);
        // Deleted before anything is drawn back. The square must still appear below, so the pad
        // cannot depend on the host's bitmap after DrawBitmap returns.
        DeleteObject(black);
        // The strip covers x 10..49 and y 10..14. Of the pixels read below, 30,12 lies inside it
        // and 30,20 lies under it; 110,110 lies in the square that covers 100..119 both ways.
        ASSERT_EQ(call(pad.Get(), kUpdateRegion, {1, 10, 10, 40, 5}), S_OK);

        ComPtr<IViewObject2> viewObject;
        ASSERT_EQ(pad.As(&viewObject), S_OK);
        SIZEL extent{};
        EXPECT_EQ(viewObject->GetExtent(DVASPECT_CONTENT, -1, nullptr, &extent), S_OK);
        BITMAPINFO format{};
        // The negative height makes the bitmap top-down, so pixel x,y is at index y * 320 + x.
        format.bmiHeader = {sizeof(BITMAPINFOHEADER), 320, -240, 1, 32, BI_RGB, 0, 0, 0, 0, 0};
        void* bits = nullptr;
        const HDC memory = CreateCompatibleDC(nullptr);
        const HBITMAP target = CreateDIBSection(memory, &format, DIB_RGB_COLORS, &bits, nullptr, 0);
        const HGDIOBJ old = SelectObject(memory, target);
        // The target has the display's own size, so nothing is scaled and single pixels can be
        // compared exactly.
        const RECTL bounds{0, 0, 320, 240};
        EXPECT_EQ(viewObject->Draw(DVASPECT_CONTENT, -1, nullptr, nullptr, nullptr, memory, &bounds, nullptr, nullptr, 0), S_OK);
        // GDI may batch its drawing; the bits are only sure to be complete after the flush.
        GdiFlush();
        // The top byte of a 32-bit BI_RGB pixel carries no colour and its value is not defined, so
        // it is masked off.
        const auto pixel = [bits](int x, int y) { return static_cast<const std::uint32_t*>(bits)[y * 320 + x] & 0xffffffu; };
        EXPECT_EQ(pixel(110, 110), 0x000000u) << "the host's bitmap";
        EXPECT_EQ(pixel(30, 12), 0x000000u) << "the inverted strip";
        EXPECT_EQ(pixel(30, 20), 0xffffffu);
        EXPECT_EQ(pixel(200, 200), 0xffffffu);
        // A bitmap cannot be deleted while it is selected into a device context, so the old one
        // goes back first.
        SelectObject(memory, old);
        DeleteObject(target);
        DeleteDC(memory);

        hosted.close();
        EXPECT_FALSE(IsWindow(view));
        EXPECT_EQ(padWindow(), nullptr) << "the pad's window goes with its host's";
        // The pad itself is still referenced and has to answer. Elsewhere a first call opens the
        // pad's window; here it must not, because the host has closed the control.
        EXPECT_EQ(call(pad.Get(), kClearInk, {}), S_OK);
        EXPECT_EQ(padWindow(), nullptr) << "a call while the host closes opens none";
    }
    DestroyWindow(host);
}

// A host's site that, called back while the pad goes, takes a reference to the pad and drops it
// again, as a host that looks at its control once more would.
class TouchingSite final : public win::ComObject<TouchingSite, IOleClientSite, IOleInPlaceSite> {
public:
    explicit TouchingSite(HWND window) : m_window(window) {}

    // A counted reference would keep the pad alive, and the deactivation that its going brings
    // about would not happen.
    IUnknown* touched = nullptr;   // the pad, not held
    int deactivations = 0;

    // IOleClientSite
    HRESULT STDMETHODCALLTYPE SaveObject() override { return E_NOTIMPL; }
    HRESULT STDMETHODCALLTYPE GetMoniker(DWORD, DWORD, IMoniker** moniker) override
    {
        *moniker = nullptr;
        return E_NOTIMPL;
    }
    HRESULT STDMETHODCALLTYPE GetContainer(IOleContainer** container) override
    {
        *container = nullptr;
        return E_NOINTERFACE;
    }
    HRESULT STDMETHODCALLTYPE ShowObject() override { return S_OK; }
    HRESULT STDMETHODCALLTYPE OnShowWindow(BOOL) override { return S_OK; }
    HRESULT STDMETHODCALLTYPE RequestNewObjectLayout() override { return E_NOTIMPL; }

    // IOleInPlaceSite
    HRESULT STDMETHODCALLTYPE GetWindow(HWND* window) override
    {
        *window = m_window;
        return S_OK;
    }
    HRESULT STDMETHODCALLTYPE ContextSensitiveHelp(BOOL) override { return E_NOTIMPL; }
    HRESULT STDMETHODCALLTYPE CanInPlaceActivate() override { return S_OK; }
    HRESULT STDMETHODCALLTYPE OnInPlaceActivate() override { return S_OK; }
    HRESULT STDMETHODCALLTYPE OnUIActivate() override { return S_OK; }
    HRESULT STDMETHODCALLTYPE GetWindowContext(IOleInPlaceFrame** frame, IOleInPlaceUIWindow** document, LPRECT position, LPRECT clip,
                                               LPOLEINPLACEFRAMEINFO) override
    {
        *frame = nullptr;
        *document = nullptr;
        *position = *clip = RECT{0, 0, 160, 120};
        // There is no frame or document window to offer, so both are null while the call still
        // succeeds. The rectangle is the one the test passes to DoVerb.
        return S_OK;
    }
    HRESULT STDMETHODCALLTYPE Scroll(SIZE) override { return E_NOTIMPL; }
    HRESULT STDMETHODCALLTYPE OnUIDeactivate(BOOL) override { return S_OK; }
    HRESULT STDMETHODCALLTYPE OnInPlaceDeactivate() override
    {
        ++deactivations;
        // This runs while the pad is on its way out, after its last reference was dropped. The
        // count goes up and back down to nothing, and the pad must not take that second drop as a
        // reason to destroy itself again.
        if (touched) {
            touched->AddRef();
            touched->Release();
        }
        return S_OK;
    }
    HRESULT STDMETHODCALLTYPE DiscardUndoState() override { return S_OK; }
    HRESULT STDMETHODCALLTYPE DeactivateAndUndo() override { return S_OK; }
    HRESULT STDMETHODCALLTYPE OnPosRectChange(LPCRECT) override { return S_OK; }

private:
    friend ComObject;
    // The destructor is private and the base class is a friend, so the site can only end through
    // its reference count and cannot be made as a local variable.
    ~TouchingSite() = default;

    HWND m_window;
};

// A sink whose release, once armed, takes a reference to the pad and drops it again.
class TouchingSink final : public Sink {
public:
    IUnknown* touched = nullptr;   // the pad, not held
    int touches = 0;

    ULONG STDMETHODCALLTYPE Release() override
    {
        // The exchange disarms the sink before it touches the pad, so a release that comes back in
        // during the touch finds null and stops. Releases made before the test arms it, such as
        // any during Advise, are not counted.
        if (IUnknown* pad = std::exchange(touched, nullptr)) {
            ++touches;
            pad->AddRef();
            pad->Release();
        }
        return 1;
    }
};

TEST_F(VirtualPadTest, GoesOnceWhenItsHostTakesAndDropsAReferenceAsItGoes)
{
    const HWND host = static_cast<HWND>(wintest::createHostWindow());
    // The site and the sink live outside the inner block, so they are there to be called while the
    // pad goes and to be read afterwards.
    const auto site = win::makeComObject<TouchingSite>(host);
    TouchingSink sink;
    {
        ComPtr<IDispatch> pad = createPad();
        ComPtr<IOleObject> object;
        ASSERT_EQ(pad.As(&object), S_OK);
        ASSERT_EQ(object->SetClientSite(site.Get()), S_OK);
        const RECT rect{0, 0, 160, 120};
        ASSERT_EQ(object->DoVerb(OLEIVERB_INPLACEACTIVATE, nullptr, site.Get(), 0, host, &rect), S_OK);
        ComPtr<IConnectionPointContainer> container;
        ASSERT_EQ(pad.As(&container), S_OK);
        ComPtr<IConnectionPoint> point;
        ASSERT_EQ(container->FindConnectionPoint(guidOf(vpad::kEventInterfaceId), &point), S_OK);
        DWORD cookie = 0;
        ASSERT_EQ(point->Advise(&sink, &cookie), S_OK);   // left connected: the pad's going releases the sink
        // The other interface pointers are dropped first, so pad is the test's only remaining
        // reference when both callbacks are armed. Leaving the block then releases it, which
        // starts the pad's going.
        point.Reset();
        container.Reset();
        object.Reset();
        site->touched = sink.touched = pad.Get();
    }
    // One deactivation and one touch show that both callbacks ran during the teardown, and that it
    // did not run twice.
    EXPECT_EQ(site->deactivations, 1);
    EXPECT_EQ(sink.touches, 1);
    EXPECT_EQ(padWindow(), nullptr) << "the pad's window went with the pad";

    // Gone once: the DLL counts a new pad as the only one.
    ComPtr<IClassFactory> factory = classObject();
    const auto canUnloadNow = reinterpret_cast<HRESULT(STDAPICALLTYPE*)()>(
        reinterpret_cast<void*>(GetProcAddress(GetModuleHandleW(L"pickup-simulatedpad.dll"), "DllCanUnloadNow")));
    ASSERT_NE(canUnloadNow, nullptr);
    ComPtr<IDispatch> next;
    ASSERT_EQ(factory->CreateInstance(nullptr, IID_IDispatch, reinterpret_cast<void**>(next.GetAddressOf())), S_OK);
    // The class object alone would keep the DLL loaded, so it goes before the question is asked.
    // Had the first pad been counted out twice, the count would stand at -1, the new pad would
    // bring it to 0, and the answer here would wrongly be S_OK.
    factory.Reset();
    EXPECT_EQ(canUnloadNow(), S_FALSE) << "a pad remains";
    next.Reset();
    EXPECT_EQ(canUnloadNow(), S_OK);
    DestroyWindow(host);
}

TEST_F(VirtualPadTest, RefusesToBeMadeOnASecondThreadAndSaysWhy)
{
    ComPtr<IDispatch> first = createPad();   // the control's thread is this one
    // Both start at the opposite of what is expected, so a thread that never reached the creation
    // could not pass.
    HRESULT made = S_OK;
    bool anObject = true;
    std::wstring source, description;
    std::thread second([&] {
        win::OleApartment apartment;   // a single-threaded apartment of its own, as the registration allows
        CLSID clsid{};
        CLSIDFromProgID(std::wstring(vpad::kProgId).c_str(), &clsid);
        ComPtr<IDispatch> pad;
        made = CoCreateInstance(clsid, nullptr, CLSCTX_INPROC_SERVER, IID_IDispatch, reinterpret_cast<void**>(pad.GetAddressOf()));
        anObject = pad != nullptr;
        ComPtr<IErrorInfo> error;
        // The error object is kept per thread, so it has to be fetched here and not after the
        // join.
        if (GetErrorInfo(0, &error) == S_OK && error) {
            BSTR text = nullptr;
            if (SUCCEEDED(error->GetSource(&text)) && text)
                source = text;
            SysFreeString(text);
            // Set back to null so that a failing GetDescription cannot lead to freeing the source
            // string a second time.
            text = nullptr;
            if (SUCCEEDED(error->GetDescription(&text)) && text)
                description = text;
            SysFreeString(text);
        }
    });
    // The join also makes the thread's writes visible here, so the shared variables need no lock.
    // This thread pumps nothing while it waits, so the refusal has to be reached without a call
    // into its apartment.
    second.join();
    EXPECT_EQ(made, RPC_E_WRONG_THREAD);
    EXPECT_FALSE(anObject);
    EXPECT_EQ(source, vpad::kProgId);
    EXPECT_NE(description.find(L"on one thread"), std::wstring::npos) << std::string(description.begin(), description.end());
    EXPECT_EQ(readNumber(first.Get(), kInkCount), 0) << "the first pad goes on";
}

TEST_F(VirtualPadTest, AnswersNamesWithoutTheirArraysWithEPointer)
{
    ComPtr<IDispatch> pad = createPad();
    std::wstring name = L"InkCount";
    LPOLESTR names[] = {name.data()};
    // The array exists but its single entry is null, a different case from passing no array at
    // all.
    LPOLESTR noName[] = {nullptr};
    DISPID id = 0;
    const struct {
        const char* name;
        LPOLESTR* names;
        DISPID* ids;
    } rows[] = {
        {"no names", nullptr, &id},
        {"no ids", names, nullptr},
        {"a null name", noName, &id},
    };
    for (const auto& row : rows)
        EXPECT_EQ(pad->GetIDsOfNames(IID_NULL, row.names, 1, LOCALE_USER_DEFAULT, row.ids), E_POINTER) << row.name;
    // The same arrays in a proper call give the right id, so the refusals above were due to the
    // null pointers alone.
    EXPECT_EQ(pad->GetIDsOfNames(IID_NULL, names, 1, LOCALE_USER_DEFAULT, &id), S_OK);
    EXPECT_EQ(id, kInkCount);
}

// A monochrome bitmap, black when made: 1 bit a pixel, so even a large one is made at once.
struct BlackBitmap {
    HBITMAP handle;
    BlackBitmap(int width, int height) : handle(CreateBitmap(width, height, 1, 1, nullptr)) {}
    ~BlackBitmap() { DeleteObject(handle); }
    // A copy would delete the same handle a second time.
    BlackBitmap(const BlackBitmap&) = delete;
    BlackBitmap& operator=(const BlackBitmap&) = delete;
};

TEST_F(VirtualPadTest, RefusesABitmapPastItsBoundAsTheDeviceRefusesACall)
{
    const std::wstring path = tempPath(L"virtualpad-bitmaps.log");
    DeleteFileW(path.c_str());
    const Setting log(vpad::kLogSetting, path);
    ComPtr<IDispatch> pad = createPad();
    const Variant zero = i2(0), two = i2(2), side = i2(20);
    // 4096 x 4096 is 16777216 pixels, exactly the bound, and must be taken. One more row makes
    // 16781312 and must be refused. The pair pins the limit to the last row.
    const struct {
        const char* name;
        int width;
        int height;
        HRESULT hr;
        const wchar_t* description;
    } rows[] = {
        {"the most pixels the pad takes", 4096, 4096, S_OK, L""},
        {"one row more", 4096, 4097, DISP_E_EXCEPTION, L"the bitmap is 4096 x 4097 pixels, more than the 16777216 (4096 x 4096) the pad takes"},
    };
    // The expected log is built up as the loop runs, because the bitmap handles in it are known
    // only once the bitmaps exist.
    std::string logged;
    for (const auto& row : rows) {
        const BlackBitmap bitmap(row.width, row.height);
        ASSERT_NE(bitmap.handle, nullptr) << row.name;
        const Variant handle = i4(LONG(reinterpret_cast<INT_PTR>(bitmap.handle)));
        const auto started = std::chrono::steady_clock::now();
        const Outcome out = invoke(pad.Get(), kDrawBitmap, DISPATCH_METHOD, args({&zero, &two, &zero, &zero, &side, &side, &handle}));
        const double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - started).count();
        // The time is printed for the reader and not checked, so a slow machine does not fail the
        // test.
        std::printf("%s (%d x %d): %.3f s\n", row.name, row.width, row.height, seconds);
        EXPECT_EQ(out.hr, row.hr) << row.name;
        EXPECT_EQ(out.description, row.description) << row.name;
        if (row.hr == DISP_E_EXCEPTION) {
            EXPECT_EQ(out.scode, CTL_E_ILLEGALFUNCTIONCALL) << row.name;
            // The description is narrowed character by character, which holds because it is plain
            // ASCII. It has to appear in the log word for word as the caller received it.
            logged += "error 104 [METHOD] I2:0 I2:2 I2:0 I2:0 I2:20 I2:20 I4:" + std::to_string(LONG(reinterpret_cast<INT_PTR>(bitmap.handle)))
                      + " \"" + std::string(row.description, row.description + std::wcslen(row.description)) + "\"\n";
        } else {
            logged += "call 104 [METHOD] I2:0 I2:2 I2:0 I2:0 I2:20 I2:20 I4:" + std::to_string(LONG(reinterpret_cast<INT_PTR>(bitmap.handle)))
                      + "\n";
        }
    }
    // Released before the log is read, so the comparison sees everything the pad wrote in its
    // lifetime.
    pad.Reset();
    EXPECT_EQ(fileText(path), logged);
    DeleteFileW(path.c_str());
}

} // namespace
