#pragma once

// The side channel of the pad control double: plain C functions that the DLL exports beside
// its COM entry points, for the tests to script what the contract's dispatch ids cannot (the
// control's own answers and failures, when events fire) and to read what it received. Nothing
// here is reachable through IDispatch, so the double still refuses every id outside the
// contract. No C++ types cross (the DLL and each test have a C runtime of their own), and no
// <windows.h> is needed: handles are void*, HRESULTs long, VARTYPEs unsigned short.

#include <cstddef>

extern "C" {

// The next instance created lacks what the flags say; later ones are whole again.
enum {
    kPenvoxDoubleNoClassInfo = 1,    // no IProvideClassInfo(2): events found by connection point
    kPenvoxDoubleNoTypeInfo = 2,     // no type information at all (implies no class info)
    kPenvoxDoubleNoOleObject = 4,    // no IOleObject or IOleInPlaceObject: not hostable
    // The class needs a licence: its factory refuses CreateInstance with CLASS_E_NOTLICENSED
    // (the flags stay for the next try) and creates through IClassFactory2 with the key that
    // RequestLicKey gives, or, with NoLicenceKey as well, gives no key.
    kPenvoxDoubleLicensed = 8,
    kPenvoxDoubleNoLicenceKey = 16,
    // Its default source is not the event dispinterface but a custom interface of the same 13
    // events, or a dual one (shapes.h); it never fires them.
    kPenvoxDoubleCustomEvents = 32,
    kPenvoxDoubleDualEvents = 64,
    // Its default source is a dispinterface of 16 events: the usual 13 first, then 3 more.
    kPenvoxDoubleMoreEvents = 128,
    // Its type library declares QueryKeyRegion a property read with a parameter and InkCount a
    // method, and it takes Invoke's flags as DispInvoke does (latebinding.h): any that hold the
    // declared kind's bit, a result filled wherever one is asked for.
    kPenvoxDoubleDeclaredOtherwise = 256,
    // It wants another rectangle than the one it is given: from inside every SetObjectRects it
    // asks its site for one 10 pixels wider and higher (IOleInPlaceSite::OnPosRectChange), as a
    // control that sizes itself may. It asks no more once 16 SetObjectRects run inside each
    // other, so a host that answers inside the request ends instead of overflowing its stack.
    kPenvoxDoubleAsksForRectangle = 512,
};
void PenvoxDoubleConfigureNext(int flags);

// Every crossing received and every event fired since the last clear, in the trace grammar, one
// line each ending in a newline. A crossing is logged by the kind its Invoke flags bound it to,
// and taken only in a late-bound host's form (latebinding.h): `call 99` came as DISPATCH_METHOD
// with no result asked for, `call 107` and `get 70` as DISPATCH_METHOD | DISPATCH_PROPERTYGET
// with one, `put` as DISPATCH_PROPERTYPUT; any other flags are an error line that names them.
// Texts are logged as their WTF-8, a lone surrogate as the trace's \uD800. Copies at most capacity - 1 bytes and a NUL; returns the whole
// log's size, so a call with capacity 0 asks for it.
std::size_t PenvoxDoubleReadLog(char* buffer, std::size_t capacity);
void PenvoxDoubleClearLog();
// Forgets the log, everything scripted and the bitmaps seen: a fresh start for the next test.
void PenvoxDoubleReset();

// Queues the control's answer to the next valid crossing of id: a value of VARTYPE vartype
// made from number, or from text for VT_BSTR (a null text gives a null BSTR).
void PenvoxDoubleAnswer(int id, unsigned short vartype, long long number, const wchar_t* text);
// The same, for a floating-point answer: VT_R4, VT_R8, VT_CY or VT_DECIMAL of value.
void PenvoxDoubleAnswerReal(int id, unsigned short vartype, double value);
// The same, for a VT_BSTR of exactly these UTF-16 units (lone surrogates and NULs included).
void PenvoxDoubleAnswerUnits(int id, const wchar_t* units, std::size_t count);
// The units the last SignatureData put stored; copies at most capacity of them and returns
// how many there are.
std::size_t PenvoxDoubleSignatureData(wchar_t* buffer, std::size_t capacity);
// The next valid crossing of id fails with hr. For DISP_E_EXCEPTION, description and scode
// fill the EXCEPINFO (either may be null or 0); argErr (an index into rgvarg, ~0u for none) is
// written where the caller asked for it.
void PenvoxDoubleFailNext(int id, long hr, const wchar_t* description, long scode, unsigned argErr);
// The next valid crossing of id fires the event with this index (0..12) before it returns;
// queued for one id, they fire in the order queued.
void PenvoxDoubleRaiseDuringNext(int id, int eventIndex);
// Posts the event with this index, or a raw dispid, to the thread's message queue: it fires when
// the queue is pumped. A dispid outside the event set is fired as it is and not logged.
void PenvoxDoublePostEvent(int eventIndex);
void PenvoxDoublePostDispid(long dispid);
// From now on (until a reset), every instance's in-place deactivation and its IOleObject::Close
// each fire the event with this index, in the order given, as a control may while it closes.
void PenvoxDoubleRaiseWhileClosing(int eventIndex);
// The same for every instance's DoVerb, SetExtent and SetObjectRects, as a control may raise
// while it is activated, sized and placed.
void PenvoxDoubleRaiseWhilePlaced(int eventIndex);
// Nonzero while the double is inside a call into an event sink.
int PenvoxDoubleIsRaising();

// What it read back of the n-th bitmap it was given (0 first): the handle as it came (an I4),
// its size and the hash of its pixels (pixelhash.h). Returns 0 when there is no n-th.
int PenvoxDoubleBitmapCount();
int PenvoxDoubleBitmap(int n, long* handle, int* width, int* height, unsigned long long* pixelHash);
// The n-th bitmap's bits per pixel, and whether it is a device-dependent bitmap (not a DIB
// section). Returns 0 when there is no n-th.
int PenvoxDoubleBitmapFormat(int n, int* bitsPerPixel, int* deviceDependent);

struct PenvoxDoubleHosting {
    int hasClientSite;     // a client site is set
    int active;            // in-place active now
    int userMode;          // the ambient UserMode read at activation: 1, 0, or -1 unread
    void* parent;          // the window the site gave it to activate in
    void* window;          // its own window while active
    int x, y, width, height;   // its window's rectangle in the parent's client pixels
    int activations;
    int deactivations;
    int placements;        // SetObjectRects received
    int deepestPlacement;  // the most SetObjectRects that ran inside each other
};
// The hosting state of the latest instance.
void PenvoxDoubleHostingState(PenvoxDoubleHosting* state);

// Instances alive, and event sinks connected over all of them.
int PenvoxDoubleInstances();
int PenvoxDoubleSinks();

}
