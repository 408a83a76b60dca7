// The crossings as a late-bound host makes them, against the double in both of its ways of
// binding flags (latebinding.h): what it is sent, how the queries' answers are taken, and the
// ink text, which must come back to the control unit for unit.
#include "pad/padcontrol.h"
#include "pad/tracetext.h"
#include "pad/tracingtarget.h"
#include "tests/support/recordingtarget.h"
#include "tests/win/doubleharness.h"
#include "tests/win/penvoxdouble/penvoxdouble.h"
#include "win/comdispatchtarget.h"
#include "win/comvalue.h"

#include <windows.h>
#include <oleauto.h>
#include <wrl/client.h>
#undef DrawText

#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <limits>
#include <optional>
#include <sstream>

using Microsoft::WRL::ComPtr;
using pad::PadControl;
using pad::RefusedCall;
using wintest::takeDoubleLog;

namespace {

using I2 = std::int16_t;
using I4 = std::int32_t;

// The double's way of binding is set before the adapter creates it.
using LateBoundFixture = wintest::AdapterFixture;

// Runs the same six crossings under both declarations and expects one text, so flags that
// satisfied only one declaration would fail in the other pass. The adapter's trace and the
// double's log come from the two sides of the call, and comparing both catches a crossing traced
// one way that arrives another.
TEST(LateBound, AControlDeclaringTheQueriesOtherwiseStillAnswersThem)
{
    // 107 declared a property read with a parameter, 70 a method: DispInvoke binds a call by the
    // declared kind's bit, which method|get holds either way.
    for (const int flags : {0, int(kPenvoxDoubleDeclaredOtherwise)}) {
        SCOPED_TRACE(flags ? "declared otherwise" : "as the contract declares them");
        LateBoundFixture f(flags);
        PenvoxDoubleAnswer(107, VT_I2, 1, nullptr);
        PenvoxDoubleAnswer(70, VT_I2, 42, nullptr);
        PenvoxDoubleAnswer(49, VT_BSTR, 0, L"ink");
        EXPECT_EQ(f.control.QueryKeyRegion(2), 1);
        EXPECT_EQ(f.control.InkCount(), 42);
        EXPECT_EQ(f.control.SignatureData(), "ink");
        // The overload that takes a text is the put, the one without arguments the get; both go to
        // id 49.
        f.control.SignatureData("ink");
        f.control.Command109(1);
        f.control.PadActive(1);
        EXPECT_EQ(f.trace.text, "call 107 I2:2 -> I2:1\nget 70 -> I2:42\nget 49 -> S:\"ink\"\nput 49 S:\"ink\"\n"
                                "call 109 I2:1\nput 28 I2:1\n");
        EXPECT_EQ(takeDoubleLog(), f.trace.text);
    }
}

// Queues an answer for id 109 that the call has no use for, and expects a normal return with no
// "->" part in either text. VT_NULL and VT_ERROR are kinds the queries refuse with an exception,
// so reading the result here could throw.
TEST(LateBound, WhatAControlAnswersToACallWhoseAnswerIsUnusedCannotEndTheProgram)
{
    // This double fills a result wherever one is asked for; none is asked for here.
    const struct {
        const char* name;
        std::function<void()> queue;
    } kAnswers[] = {
        {"a floating-point value", [] { PenvoxDoubleAnswerReal(109, VT_R8, 0.5); }},
        {"VT_NULL", [] { PenvoxDoubleAnswer(109, VT_NULL, 0, nullptr); }},
        {"VT_ERROR", [] { PenvoxDoubleAnswer(109, VT_ERROR, DISP_E_PARAMNOTFOUND, nullptr); }},
        {"a text", [] { PenvoxDoubleAnswer(109, VT_BSTR, 0, L"done"); }},
    };
    for (const auto& answer : kAnswers) {
        SCOPED_TRACE(answer.name);
        LateBoundFixture f(kPenvoxDoubleDeclaredOtherwise);
        answer.queue();
        EXPECT_NO_THROW(f.control.Command109(1));
        EXPECT_EQ(f.trace.text, "call 109 I2:1\n");
        EXPECT_EQ(takeDoubleLog(), "call 109 I2:1\n") << "no result was asked for, so none was given";
    }
}

// Sends one crossing straight to the double, as a host of another kind would.
void invokeRaw(int id, WORD flags, bool resultAsked, std::optional<short> argument)
{
    // The ASSERT macros leave the function at the first failure, which is why it returns void; the
    // caller still compares the log afterwards.
    CLSID clsid;
    ASSERT_HRESULT_SUCCEEDED(CLSIDFromProgID(L"PENVOXLib.Penvox", &clsid));
    ComPtr<IDispatch> control;
    // COM has to be initialised on this thread already. The new instance takes the flags the
    // caller configured just before.
    ASSERT_HRESULT_SUCCEEDED(CoCreateInstance(clsid, nullptr, CLSCTX_INPROC_SERVER, IID_IDispatch,
                                              reinterpret_cast<void**>(control.GetAddressOf())));
    win::Variant arg;
    V_VT(arg.get()) = VT_I2;
    V_I2(arg.get()) = argument.value_or(0);
    DISPID putName = DISPID_PROPERTYPUT;
    DISPPARAMS params{argument ? arg.get() : nullptr, nullptr, argument ? 1u : 0u, 0};
    // A property put must name its one argument DISPID_PROPERTYPUT. params only points at putName,
    // which therefore has to live until Invoke returns.
    if (flags & DISPATCH_PROPERTYPUT) {
        params.rgdispidNamedArgs = &putName;
        params.cNamedArgs = 1;
    }
    win::Variant result;
    // A null result pointer is how a caller says it wants no answer. The same HRESULT is expected
    // for each refusal, so only the log tells which rule refused the call.
    EXPECT_EQ(control->Invoke(id, IID_NULL, LOCALE_USER_DEFAULT, flags, &params, resultAsked ? result.get() : nullptr, nullptr, nullptr),
              DISP_E_MEMBERNOTFOUND);
}

// Sends each row's call past the adapter and compares the double's complaint word for word. The
// number in it is the sum of the flag bits: DISPATCH_METHOD is 1 and DISPATCH_PROPERTYGET is 2, so
// method|get reads as 3. The first and sixth rows make the same call to 107, but under different
// declarations, and so are refused for different reasons.
TEST(LateBound, TheStrictDoubleTakesOnlyALateBoundHostsFormAndLogsTheFlagsOfAnyOther)
{
    const struct {
        const char* name;
        int doubleFlags;
        int id;
        WORD flags;
        bool resultAsked;
        // No value means that no argument is passed, not that a zero is.
        std::optional<short> argument;
        const char* logged;
    } kRefused[] = {
        {"a used answer asked for as a method alone", 0, 107, DISPATCH_METHOD, true, 3,
         "error 107 \"flags 1 (method) with a result asked for: a call whose answer is used goes as method|get, as a late-bound "
         "host makes it\"\n"},
        {"a read as a property get alone", 0, 70, DISPATCH_PROPERTYGET, true, std::nullopt,
         "error 70 \"flags 2 (get) with a result asked for: a read goes as method|get, as a late-bound host makes it\"\n"},
        {"a call that answers nothing, asked for a result", 0, 109, DISPATCH_METHOD, true, 1,
         "error 109 \"flags 1 (method) with a result asked for: a call that answers nothing asks for no result\"\n"},
        {"a call that answers nothing, as method|get", 0, 109, DISPATCH_METHOD | DISPATCH_PROPERTYGET, true, 1,
         "error 109 \"flags 3 (method|get) with a result asked for: a call that answers nothing goes as method alone, with no "
         "result asked for\"\n"},
        {"a read with nowhere to put it", 0, 70, DISPATCH_METHOD | DISPATCH_PROPERTYGET, false, std::nullopt,
         "error 70 \"flags 3 (method|get) with no result asked for: a read asks for its result\"\n"},
        {"declared a property read, called as a method", kPenvoxDoubleDeclaredOtherwise, 107, DISPATCH_METHOD, true, 3,
         "error 107 \"flags 1 (method) with a result asked for: the type library declares this id a property read, and these "
         "flags do not hold its bit\"\n"},
        {"declared a method, read as a property", kPenvoxDoubleDeclaredOtherwise, 70, DISPATCH_PROPERTYGET, true, std::nullopt,
         "error 70 \"flags 2 (get) with a result asked for: the type library declares this id a method, and these flags do not "
         "hold its bit\"\n"},
    };
    for (const auto& row : kRefused) {
        SCOPED_TRACE(row.name);
        wintest::OleFixture ole;
        // The flags apply to the next instance made, so they have to be set before invokeRaw
        // creates it.
        PenvoxDoubleConfigureNext(row.doubleFlags);
        invokeRaw(row.id, row.flags, row.resultAsked, row.argument);
        EXPECT_EQ(takeDoubleLog(), row.logged);
    }
}

// An answer of each kind a control may give, as the queries read it.
struct QueryAnswer {
    const char* name;
    // Takes the id so that one row can be queued for 107 and for 70 alike.
    std::function<void(int id)> queue;
    I2 read;
    bool variantChangeTypeAgrees;   // in range: the system's own conversion to VT_I2 gives the same
};

// Halves go to the even neighbour: 2.5 gives 2, 3.5 gives 4 and -3.5 gives -4. Values outside
// -32768 to 32767 stop at the nearer end, and their rows end in false because the system's
// conversion reports an overflow instead. The text "-1e400" is too large even for a double, so its
// sign alone decides and it reads as -32768.
const QueryAnswer kQueryAnswers[] = {
    {"VT_EMPTY is 0", [](int id) { PenvoxDoubleAnswer(id, VT_EMPTY, 0, nullptr); }, 0, true},
    {"VT_R8 2.5 rounds to even, down", [](int id) { PenvoxDoubleAnswerReal(id, VT_R8, 2.5); }, 2, true},
    {"VT_R8 3.5 rounds to even, up", [](int id) { PenvoxDoubleAnswerReal(id, VT_R8, 3.5); }, 4, true},
    {"VT_R8 -2.5 rounds to even", [](int id) { PenvoxDoubleAnswerReal(id, VT_R8, -2.5); }, -2, true},
    {"VT_R8 0.4999 rounds down", [](int id) { PenvoxDoubleAnswerReal(id, VT_R8, 0.4999); }, 0, true},
    {"VT_R8 0.5001 rounds up", [](int id) { PenvoxDoubleAnswerReal(id, VT_R8, 0.5001); }, 1, true},
    {"VT_R4 1.5 rounds to even", [](int id) { PenvoxDoubleAnswerReal(id, VT_R4, 1.5); }, 2, true},
    {"VT_R4 0.5 rounds to even", [](int id) { PenvoxDoubleAnswerReal(id, VT_R4, 0.5); }, 0, true},
    {"VT_CY 7.5 rounds to even", [](int id) { PenvoxDoubleAnswerReal(id, VT_CY, 7.5); }, 8, true},
    {"VT_DECIMAL -3.5 rounds to even", [](int id) { PenvoxDoubleAnswerReal(id, VT_DECIMAL, -3.5); }, -4, true},
    {"VT_R8 above I2 saturates", [](int id) { PenvoxDoubleAnswerReal(id, VT_R8, 1e10); }, 32767, false},
    {"VT_R8 below I2 saturates", [](int id) { PenvoxDoubleAnswerReal(id, VT_R8, -40000.4); }, -32768, false},
    {"VT_R8 infinity saturates", [](int id) { PenvoxDoubleAnswerReal(id, VT_R8, std::numeric_limits<double>::infinity()); },
     32767, false},
    {"VT_BSTR of a whole number", [](int id) { PenvoxDoubleAnswer(id, VT_BSTR, 0, L"12"); }, 12, true},
    {"VT_BSTR with blanks and a sign", [](int id) { PenvoxDoubleAnswer(id, VT_BSTR, 0, L" -7 "); }, -7, true},
    {"VT_BSTR with a decimal point rounds to even", [](int id) { PenvoxDoubleAnswer(id, VT_BSTR, 0, L"2.5"); }, 2, true},
    {"VT_BSTR with an exponent", [](int id) { PenvoxDoubleAnswer(id, VT_BSTR, 0, L"1e3"); }, 1000, true},
    {"VT_BSTR above I2 saturates", [](int id) { PenvoxDoubleAnswer(id, VT_BSTR, 0, L"40000"); }, 32767, false},
    {"VT_BSTR beyond a double saturates by its sign", [](int id) { PenvoxDoubleAnswer(id, VT_BSTR, 0, L"-1e400"); }, -32768,
     false},
};

// What VariantChangeType makes of the same answer as a VT_I2, in the invariant locale.
std::optional<I2> systemConversion(const QueryAnswer& answer)
{
    // The double's answer as it would arrive: taken from the double itself through a raw read.
    CLSID clsid;
    // A second instance beside the adapter's. The answers are kept by id in state that all
    // instances share, so it can take what is queued below.
    ComPtr<IDispatch> control;
    // A failure gives an empty optional, which equals no expected number, so the caller's
    // comparison fails rather than passing unnoticed.
    if (FAILED(CLSIDFromProgID(L"PENVOXLib.Penvox", &clsid))
        || FAILED(CoCreateInstance(clsid, nullptr, CLSCTX_INPROC_SERVER, IID_IDispatch, reinterpret_cast<void**>(control.GetAddressOf()))))
        return std::nullopt;
    // Id 70 takes no arguments, so an empty DISPPARAMS is enough to read any row's answer back.
    answer.queue(70);
    DISPPARAMS none{nullptr, nullptr, 0, 0};
    win::Variant value, converted;
    std::optional<I2> out;
    // The read goes as method|get with a result pointer, since the double refuses a read in
    // another form. The invariant locale keeps "2.5" two and a half on a machine whose region
    // writes a decimal comma.
    if (SUCCEEDED(control->Invoke(70, IID_NULL, LOCALE_USER_DEFAULT, DISPATCH_METHOD | DISPATCH_PROPERTYGET, &none, value.get(), nullptr,
                                  nullptr))
        && SUCCEEDED(VariantChangeTypeEx(converted.get(), value.get(), LOCALE_INVARIANT, 0, VT_I2)))
        out = V_I2(converted.get());
    // Drops the line the raw read logged, so that the next reader of the log does not find it.
    takeDoubleLog();
    return out;
}

// Puts every row through both queries, one with an argument and one without, because each must
// convert its answer alike. For rows in range the system's own conversion checks the table's
// expected value too.
TEST(LateBound, TheQueriesAnswersAreTakenAsAnIntegerVariableTakesThem)
{
    for (const QueryAnswer& answer : kQueryAnswers) {
        SCOPED_TRACE(answer.name);
        LateBoundFixture f;
        answer.queue(107);
        EXPECT_EQ(f.control.QueryKeyRegion(0), answer.read);
        answer.queue(70);
        EXPECT_EQ(f.control.InkCount(), answer.read);
        if (answer.variantChangeTypeAgrees) {
            EXPECT_EQ(systemConversion(answer), std::optional<I2>(answer.read)) << "VariantChangeType reads it otherwise";
        }
    }
}

// Gives both queries each answer that has no integer reading, and expects a RefusedCall that names
// the query, its id and the type received.
TEST(LateBound, AnAnswerNoIntegerTakesIsRefusedNamingTheCallAndTheType)
{
    // The row with the NUL is queued as four units: 1, 2, NUL and x. A conversion that stopped at
    // the NUL would take it for 12, so the refusal shows that the whole length is read.
    const struct {
        const char* name;
        std::function<void(int id)> queue;
        // Pieces the message must contain, so that its other wording can change freely.
        std::vector<const char*> fragments;
    } kRefused[] = {
        {"a NaN", [](int id) { PenvoxDoubleAnswerReal(id, VT_R8, std::nan("")); }, {"VT_R8", "not a number"}},
        {"a text that is no number", [](int id) { PenvoxDoubleAnswer(id, VT_BSTR, 0, L"yes"); }, {"VT_BSTR", "\"yes\""}},
        {"an empty text", [](int id) { PenvoxDoubleAnswer(id, VT_BSTR, 0, L""); }, {"VT_BSTR", "not a number"}},
        {"a number followed by a NUL and more",
         [](int id) { PenvoxDoubleAnswerUnits(id, L"12\0x", 4); }, {"VT_BSTR", "not a number"}},
        {"VT_NULL", [](int id) { PenvoxDoubleAnswer(id, VT_NULL, 0, nullptr); }, {"VT_NULL", "which an integer does not take"}},
        {"VT_DATE", [](int id) { PenvoxDoubleAnswer(id, VT_DATE, 2, nullptr); }, {"VT_DATE"}},
        {"VT_ERROR", [](int id) { PenvoxDoubleAnswer(id, VT_ERROR, 0, nullptr); }, {"VT_ERROR"}},
    };
    for (const auto& refused : kRefused) {
        SCOPED_TRACE(refused.name);
        LateBoundFixture f;
        // Built anew for each row, since the lambdas hold a reference to that row's control.
        const struct {
            int id;
            const char* name;
            std::function<void()> read;
        } kQueries[] = {{107, "QueryKeyRegion (107)", [&] { f.control.QueryKeyRegion(1); }},
                        {70, "InkCount (70)", [&] { f.control.InkCount(); }}};
        for (const auto& query : kQueries) {
            refused.queue(query.id);
            try {
                query.read();
                // Reached only when read() returned instead of throwing. An exception other than
                // RefusedCall is not caught here and fails the test by itself.
                ADD_FAILURE() << query.name << " took it";
            } catch (const RefusedCall& e) {
                EXPECT_EQ(e.id(), query.id);
                const std::string what = e.what();
                EXPECT_NE(what.find(std::string("the control returned")), std::string::npos) << what;
                EXPECT_NE(what.find(query.name), std::string::npos) << what;
                for (const char* fragment : refused.fragments)
                    EXPECT_NE(what.find(fragment), std::string::npos) << what << "\nlacks: " << fragment;
            }
        }
    }
}

// The first call, with a null buffer, only asks for the length; the second fills a string of that
// size. Counting units keeps embedded NULs, and an empty text gives an empty string.
std::wstring storedSignatureData()
{
    std::wstring units(PenvoxDoubleSignatureData(nullptr, 0), L'\0');
    PenvoxDoubleSignatureData(units.data(), units.size());
    return units;
}

// Reads each text through the adapter, puts the same bytes straight back and compares what the
// double stored with what it gave. Lone surrogates have no UTF-8 form, so a conversion that
// replaced or refused them would break the round trip.
TEST(LateBound, TheInkTextComesBackToTheControlUnitForUnit)
{
    const std::wstring longInk = [] {
        std::wstring ink;
        // Each pass adds one unit. Multiples of 7 add a surrogate and the six between add
        // characters from 0x20 to 0x79, so two surrogates never touch and none forms a pair: i = 1
        // gives 0x21, i = 7 gives 0xD807 and i = 1029 gives 0xDC05.
        for (int i = 0; ink.size() < 100000; ++i)
            ink += i % 7 ? wchar_t(0x20 + i % 90) : wchar_t(0xD800 + i % 0x800);   // lone surrogates among text
        ink.resize(100000);
        return ink;
    }();
    const struct {
        const char* name;
        std::wstring units;
        const char* traced;   // the get's line, where it is short
    } kTexts[] = {
        {"a lone high surrogate", std::wstring(1, wchar_t(0xD800)), "get 49 -> S:\"\\uD800\""},
        {"a lone low surrogate", std::wstring(1, wchar_t(0xDFFF)), "get 49 -> S:\"\\uDFFF\""},
        {"a low before a high is two lone ones", std::wstring{wchar_t(0xDC00), wchar_t(0xDBFF)}, "get 49 -> S:\"\\uDC00\\uDBFF\""},
        {"a high surrogate last, after a pair", std::wstring{L'a', wchar_t(0xD83D), wchar_t(0xDE00), wchar_t(0xD83D)},
         "get 49 -> S:\"a\xF0\x9F\x98\x80\\uD83D\""},
        {"an embedded NUL", std::wstring(L"a\0b", 3), "get 49 -> S:\"a\\x00b\""},
        {"empty", std::wstring(), "get 49 -> S:\"\""},
        {"100,000 characters", longInk, nullptr},
    };
    for (const int doubleFlags : {0, int(kPenvoxDoubleDeclaredOtherwise)}) {
        for (const auto& text : kTexts) {
            SCOPED_TRACE(std::string(text.name) + (doubleFlags ? ", declared otherwise" : ""));
            LateBoundFixture f(doubleFlags);
            PenvoxDoubleAnswerUnits(49, text.units.data(), text.units.size());
            std::string ink;
            EXPECT_NO_THROW(ink = f.control.SignatureData());
            EXPECT_NO_THROW(f.control.SignatureData(ink));
            EXPECT_TRUE(storedSignatureData() == text.units) << "the control got back other units than it gave";
            EXPECT_TRUE(takeDoubleLog() == f.trace.text) << "the double's log is not the trace";   // too long to print

            std::istringstream lines(f.trace.text);
            std::string got, put;
            // The two crossings leave two lines, the get first and the put second.
            std::getline(lines, got);
            std::getline(lines, put);
            if (text.traced) {
                EXPECT_EQ(got, text.traced);
            }
            // The trace reads back to the very bytes that were sent.
            EXPECT_EQ(std::get<pad::CrossingLine>(pad::readTraceLine(put)).args, std::vector<pad::TracedValue>{ink});
        }
    }
}

} // namespace
