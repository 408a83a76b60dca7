// Every crossing through the adapter into the COM double, which checks the contract strictly
// and logs what it received: the double's log must equal TracingTarget's trace of the same
// calls, line for line, but for DrawBitmap's handle, which is the native bitmap.
#include "pad/padcontrol.h"
#include "pad/tracingtarget.h"
#include "tests/support/recordingtarget.h"
#include "tests/win/doubleharness.h"
#include "tests/win/malformedutf8.h"
#include "tests/win/penvoxdouble/penvoxdouble.h"
#include "win/comdispatchtarget.h"

#include <windows.h>
#include <oleauto.h>
#undef DrawText

#include <gtest/gtest.h>

#include <functional>
#include <thread>

using pad::InvokeKind;
using pad::PadControl;
using pad::PadRect;
using pad::RefusedCall;
using wintest::takeDoubleLog;

namespace {

using I2 = std::int16_t;
using I4 = std::int32_t;

using wintest::AdapterFixture;

// Runs send and expects a RefusedCall naming id whose message holds every fragment.
void expectRefused(const std::function<void()>& send, int id, std::initializer_list<const char*> fragments)
{
    try {
        send();
        ADD_FAILURE() << "not refused";
    } catch (const RefusedCall& refusal) {
        EXPECT_EQ(refusal.id(), id) << refusal.what();
        for (const char* fragment : fragments)
            EXPECT_NE(std::string(refusal.what()).find(fragment), std::string::npos) << refusal.what() << "\nlacks: " << fragment;
    }
}

// One pass of calls gives both texts: they are traced into f.trace on their way to the adapter,
// and the double logs them at the far end. An argument dropped, reordered or sent in another type
// therefore shows as a differing line.
TEST(Adapter, EveryOperationCrossesAsTraced)
{
    AdapterFixture f;
    PadControl& p = f.control;
    p.ConfigureDisplay({0, 320, 240, 180, 120, 2050, 1520});
    p.SetSignatureWindow(1, PadRect{12, 176, 318, 55});
    p.SetSignatureBox(PadRect{3, 178, 309, 51});
    // The quote, backslash, newline and tab would upset a line-by-line comparison if the trace and
    // the double wrote them differently, so this text also holds the two to one way of escaping.
    p.DrawText(0, 2, 10, 110, "Say \"hi\"\\\n\t");
    for (const auto& [handle, picture] : f.bitmaps.pictures())
        p.DrawBitmap(1, 2, PadRect{0, 0, I2(picture.width), I2(picture.height)}, handle);
    p.UpdateRegion(1, PadRect{32, 153, 37, 15});
    p.AddKeyRegion(2, 1, PadRect{30, 155, 40, 20});
    p.QueryKeyRegion(3);
    p.Command109(1);
    p.SetFont(16, 10, 1, "Arial");
    p.Command113(3);
    p.ClearInk();
    p.InkCount();
    p.SignatureData("1 2 3");
    EXPECT_EQ(p.SignatureData(), "1 2 3");
    p.InputWidth(2100);
    p.InputHeight(1600);
    p.InputLeft(500);
    p.InputTop(500);
    p.InputRight(2600);
    p.InputBottom(2100);
    p.PadActive(1);
    p.SignatureOption(5);
    p.PadMode(2);

    // The trace keeps the table's handles; the double saw the native ones.
    EXPECT_NE(f.trace.text.find("call 104 I2:1 I2:2 I2:0 I2:0 I2:320 I2:240 I4:1\n"), std::string::npos);
    EXPECT_EQ(takeDoubleLog(), f.bitmaps.withNativeHandles(f.trace.text));
}

TEST(Adapter, BitmapsArriveAsTheNativePicturesTheHookGave)
{
    AdapterFixture f;
    for (const auto& [handle, picture] : f.bitmaps.pictures())
        f.control.DrawBitmap(0, 3, PadRect{0, 0, I2(picture.width), I2(picture.height)}, handle);

    // Stops here on a wrong count, since the loop below reads the double's records by index. Both
    // loops walk the same unchanged container, so the n-th picture sent is compared with the n-th
    // one received.
    ASSERT_EQ(PenvoxDoubleBitmapCount(), int(f.bitmaps.pictures().size()));
    int n = 0;
    for (const auto& [handle, picture] : f.bitmaps.pictures()) {
        SCOPED_TRACE("picture " + std::to_string(handle));
        long native = 0;
        int width = 0, height = 0;
        unsigned long long hash = 0;
        ASSERT_TRUE(PenvoxDoubleBitmap(n++, &native, &width, &height, &hash));
        // A long is 32 bits on Windows, also in a 64-bit build; GDI handles have no more
        // significant bits than that, so the cast keeps the whole handle.
        EXPECT_EQ(native, long(reinterpret_cast<std::intptr_t>(picture.native)));
        EXPECT_EQ(width, picture.width);
        EXPECT_EQ(height, picture.height);
        // The hash was taken from the pixels when the bitmap was made, so equality shows that the
        // picture itself could be read at the far end, not just that a matching number arrived.
        EXPECT_EQ(hash, picture.pixelHash);
    }
}

TEST(Adapter, BitmapsThatCannotBeSentAreRefused)
{
    wintest::OleFixture ole;
    // A live GDI handle of the wrong kind: it is not null, so the adapter passes it on and the
    // refusal comes from the control.
    const HBRUSH notABitmap = CreateSolidBrush(RGB(0, 0, 0));
    win::ComDispatchTarget adapter(
        wintest::kProgId,
        [&](I4 handle) -> void* {
            // Three ways for a hook to fail: 7 throws, 8 gives the brush, and another handle such
            // as 9 gives null. The thrown text must survive inside the RefusedCall, next to the
            // handle that was asked for.
            if (handle == 7)
                throw std::runtime_error("the picture file is gone");
            return handle == 8 ? static_cast<void*>(notABitmap) : nullptr;
        },
        ole.onFailure());
    PadControl control(adapter);
    expectRefused([&] { control.DrawBitmap(0, 2, PadRect{0, 0, 10, 10}, 9); }, 104, {"no picture with handle 9"});
    expectRefused([&] { control.DrawBitmap(0, 2, PadRect{0, 0, 10, 10}, 7); }, 104, {"handle 7", "the picture file is gone"});
    EXPECT_EQ(takeDoubleLog(), "") << "nothing is sent for a picture that is not there";
    // The control's own refusal, with its own description.
    expectRefused([&] { control.DrawBitmap(0, 2, PadRect{0, 0, 10, 10}, 8); }, 104, {"argument 7 is not a bitmap handle"});
    DeleteObject(notABitmap);
}

TEST(Adapter, TextsCrossWhole)
{
    // The ink unit is 18 bytes of UTF-8 but 17 UTF-16 units; 3983 of them pass 70 * 1024, giving
    // 71694 bytes and 67711 units, both beyond what a 16-bit length can hold. The four-byte
    // character needs a surrogate pair. The last text passes its length of 3, because a
    // std::string built from the bare literal would stop at the NUL.
    const struct {
        const char* name;
        std::string text;
    } kTexts[] = {
        {"empty (an empty BSTR: the double refuses a null one)", ""},
        {"70 kB", [] {
             std::string ink;
             while (ink.size() < 70 * 1024)
                 ink += "120,200,0.75,35;\xC3\xA9";
             return ink;
         }()},
        {"outside the BMP", "Thank you \xF0\x9F\x98\x80 \xE2\x9C\x93"},
        {"an embedded NUL", std::string("a\0b", 3)},
    };
    for (const auto& text : kTexts) {
        SCOPED_TRACE(text.name);
        AdapterFixture f;
        f.control.DrawText(0, 2, 10, 110, text.text);
        f.control.SetFont(16, 10, 0, text.text);
        f.control.SignatureData(text.text);
        EXPECT_EQ(f.control.SignatureData(), text.text);
        EXPECT_EQ(takeDoubleLog(), f.trace.text);
    }
}

TEST(Adapter, MalformedUtf8IsRefusedWithNothingSent)
{
    for (const MalformedUtf8& text : kMalformedUtf8) {
        SCOPED_TRACE(text.name);
        AdapterFixture f;
        // Positions are those of the contract, not of the C++ parameters: DrawText is given five
        // values but its text travels as the eighth argument, and SetFont's as the seventh.
        expectRefused([&] { f.control.DrawText(0, 2, 10, 110, text.bytes); }, 103, {"argument 8", "not valid UTF-8"});
        expectRefused([&] { f.control.SetFont(16, 10, 0, text.bytes); }, 111, {"argument 7", "not valid UTF-8"});
        expectRefused([&] { f.control.SignatureData(text.bytes); }, 49, {"argument 1", "not valid UTF-8"});
        EXPECT_EQ(takeDoubleLog(), "");
    }
}

TEST(Adapter, ValuesBackAreConvertedAndSaturated)
{
    // The numbers are chosen so that a plain cast would give something else: 70000 cut to 16 bits
    // is 4464, 65535 is -1, and the byte 200 read as signed is -56. As an I4, 4000000000 would
    // turn into -294967296 and then saturate at the wrong end. VT_BOOL gives -1 because that is
    // VARIANT_TRUE.
    const struct {
        const char* name;
        VARTYPE type;
        long long number;
        I2 read;
    } kAnswers[] = {
        {"VT_I2", VT_I2, 1, 1},
        {"VT_I4 above the I2 range saturates", VT_I4, 70000, 32767},
        {"VT_I4 below the I2 range saturates", VT_I4, -70000, -32768},
        {"VT_BOOL true reads -1", VT_BOOL, 1, -1},
        {"VT_UI1", VT_UI1, 200, 200},
        {"VT_UI2 above the I2 range saturates", VT_UI2, 65535, 32767},
        {"VT_UI4 above the I4 range stays positive", VT_UI4, 4000000000LL, 32767},
        {"VT_I1 keeps its sign", VT_I1, -5, -5},
        {"VT_INT", VT_INT, -3, -3},
        {"VT_UINT", VT_UINT, 7, 7},
    };
    for (const auto& answer : kAnswers) {
        SCOPED_TRACE(answer.name);
        AdapterFixture f;
        PenvoxDoubleAnswer(107, answer.type, answer.number, nullptr);
        EXPECT_EQ(f.control.QueryKeyRegion(0), answer.read);
        PenvoxDoubleAnswer(70, answer.type, answer.number, nullptr);
        EXPECT_EQ(f.control.InkCount(), answer.read);
    }

    AdapterFixture f;
    PenvoxDoubleAnswer(107, VT_I4, 5, nullptr);
    // Asked directly, the adapter hands back the I4 it was given; such a value is narrowed to I2
    // above it, in PadControl.
    EXPECT_EQ(f.adapter.invoke(107, InvokeKind::Call, {I2{0}}), pad::Result(pad::Value{I4{5}})) << "the type as it came";
    PenvoxDoubleAnswer(107, VT_EMPTY, 0, nullptr);
    EXPECT_EQ(f.adapter.invoke(107, InvokeKind::Call, {I2{0}}), pad::Result(pad::Value{I4{0}})) << "VT_EMPTY is 0, as an integer variable takes it";
    PenvoxDoubleAnswer(49, VT_BSTR, 0, nullptr);
    EXPECT_EQ(f.control.SignatureData(), "") << "a null BSTR is the empty text";
}

TEST(Adapter, ValuesOfOtherTypesAreRefusedNamingTheType)
{
    // The number scripted with each type is 1, which would fit an I2, so it is the type alone that
    // gets the answer refused.
    const struct {
        VARTYPE type;
        const char* name;
    } kRefused[] = {{VT_DATE, "VT_DATE"}, {VT_I8, "VT_I8"}, {VT_NULL, "VT_NULL"}, {VT_ERROR, "VT_ERROR"}};
    for (const auto& refused : kRefused) {
        SCOPED_TRACE(refused.name);
        AdapterFixture f;
        PenvoxDoubleAnswer(107, refused.type, 1, nullptr);
        expectRefused([&] { f.control.QueryKeyRegion(0); }, 107, {"returned", refused.name});
        PenvoxDoubleAnswer(70, refused.type, 1, nullptr);
        expectRefused([&] { f.control.InkCount(); }, 70, {"returned", refused.name});
    }
}

TEST(Adapter, FailedInvokesNameTheIdTheReasonAndThePosition)
{
    // The seven values ConfigureDisplay sends as id 99, in a form the double accepts. The rows for
    // 99 below spoil one thing each: the last value is dropped, or the third keeps its 240 but
    // becomes an I4.
    const pad::Args sevenShorts{I2{0}, I2{320}, I2{240}, I2{180}, I2{120}, I2{2050}, I2{1520}};
    pad::Args thirdIsI4 = sevenShorts;
    thirdIsI4[2] = I4{240};
    pad::Args textAsShort{I2{0}, I2{2}, I2{10}, I2{110}, I2{0}, I2{0}, I2{0}, I2{5}};
    // COM holds the arguments in reverse and reports a bad one by its index in that reversed
    // array, so the position has to be turned back: with four arguments, index 2 is argument 4 - 2
    // = 2, and of seven the third lies at index 4. The scripts give ~0u where no argument is to
    // blame. For DISP_E_EXCEPTION the reason is the description when there is one, otherwise the
    // code.
    const struct {
        const char* name;
        std::function<void()> script;
        int id;
        InvokeKind kind;
        pad::Args args;
        std::vector<const char*> fragments;
    } kFailures[] = {
        {"an unknown id", [] {}, 200, InvokeKind::Call, {}, {"Member not found", "0x80020003"}},
        {"a kind the id does not have", [] {}, 70, InvokeKind::Put, {I2{1}}, {"Member not found"}},
        {"too few arguments", [] {}, 99, InvokeKind::Call, pad::Args(sevenShorts.begin(), sevenShorts.end() - 1),
         {"Invalid number of parameters", "0x8002000e"}},
        {"a wrong type, by position in the contract's order", [] {}, 99, InvokeKind::Call, thirdIsI4,
         {"argument 3 has a type the control does not take", "Type mismatch"}},
        {"a wrong type in the last place", [] {}, 103, InvokeKind::Call, textAsShort, {"argument 8 has a type"}},
        {"a missing argument the control names",
         [] { PenvoxDoubleFailNext(101, DISP_E_PARAMNOTFOUND, nullptr, 0, 2); }, 101, InvokeKind::Call,
         {I2{3}, I2{178}, I2{309}, I2{51}}, {"argument 2 is missing", "Parameter not found"}},
        {"the control's own description",
         [] { PenvoxDoubleFailNext(109, DISP_E_EXCEPTION, L"the pad is not connected (\u00e9)", 0, ~0u); }, 109,
         InvokeKind::Call, {I2{1}}, {"the pad is not connected (\xC3\xA9)"}},
        {"an exception with a code and no description",
         [] { PenvoxDoubleFailNext(109, DISP_E_EXCEPTION, nullptr, E_ACCESSDENIED, ~0u); }, 109, InvokeKind::Call,
         {I2{1}}, {"0x80070005"}},
        {"a plain failure", [] { PenvoxDoubleFailNext(28, E_OUTOFMEMORY, nullptr, 0, ~0u); }, 28, InvokeKind::Put,
         {I2{1}}, {"0x8007000e"}},
    };
    for (const auto& failure : kFailures) {
        SCOPED_TRACE(failure.name);
        AdapterFixture f;
        failure.script();
        try {
            // Goes in below PadControl, whose typed methods could not produce a missing argument
            // or one of the wrong type.
            f.traced.invoke(failure.id, failure.kind, failure.args);
            ADD_FAILURE() << "not refused";
        } catch (const RefusedCall& refusal) {
            EXPECT_EQ(refusal.id(), failure.id);
            for (const char* fragment : failure.fragments)
                EXPECT_NE(std::string(refusal.why()).find(fragment), std::string::npos) << refusal.why() << "\nlacks: " << fragment;
            EXPECT_EQ(f.trace.text, pad::formatRefusal(failure.id, refusal.why()) + "\n");
        }
    }
}

TEST(Adapter, AnUnregisteredProgIdGivesOneErrorNamingIt)
{
    wintest::OleFixture ole;
    const struct {
        const char* name;
        std::string progId;
        const char* fragment;
    } kProgIds[] = {
        {"not registered", "PENVOXLib.NoSuchPad", "no such ProgID is registered"},
        {"empty", "", "a ProgID is a non-empty name"},
        {"not UTF-8", "PENVOXLib.\xC0\xAF", "not valid UTF-8"},
    };
    for (const auto& progId : kProgIds) {
        SCOPED_TRACE(progId.name);
        try {
            win::ComDispatchTarget adapter(progId.progId, ole.bitmaps.hook(), ole.onFailure());
            ADD_FAILURE() << "created";
        } catch (const std::runtime_error& e) {
            const std::string what = e.what();
            // The name is quoted back byte for byte, even when it is empty or malformed.
            EXPECT_NE(what.find("\"" + progId.progId + "\""), std::string::npos) << what;
            EXPECT_NE(what.find(progId.fragment), std::string::npos) << what;
        }
    }
}

TEST(Adapter, StaysInItsApartment)
{
    AdapterFixture f;
    std::string refusal;
    std::string creation;
    // The new thread does not own the adapter and has entered no COM apartment, so both attempts
    // must fail there. Each exception is caught inside the thread, since one escaping it would
    // call std::terminate, and the strings are checked only after join.
    std::thread other([&] {
        try {
            f.adapter.invoke(109, InvokeKind::Call, {I2{1}});
        } catch (const RefusedCall& e) {
            refusal = e.what();
        }
        try {
            win::ComDispatchTarget elsewhere(wintest::kProgId, f.bitmaps.hook(), f.onFailure());
        } catch (const std::runtime_error& e) {
            creation = e.what();
        }
    });
    other.join();
    EXPECT_NE(refusal.find("another thread"), std::string::npos) << refusal;
    EXPECT_NE(creation.find("single-threaded COM apartment"), std::string::npos) << creation;
    EXPECT_EQ(takeDoubleLog(), "");
}

TEST(Adapter, LetsGoOfTheControlAndItsSink)
{
    {
        // The counts of 1 show that the double does count, so the zeros after the block mean a
        // real release when the fixture is destroyed.
        AdapterFixture f;
        EXPECT_EQ(PenvoxDoubleInstances(), 1);
        EXPECT_EQ(PenvoxDoubleSinks(), 1);
    }
    EXPECT_EQ(PenvoxDoubleInstances(), 0);
    EXPECT_EQ(PenvoxDoubleSinks(), 0);
}

} // namespace
