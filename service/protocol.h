#pragma once

// The pad service's messages, as docs/pad-service.md gives them: the reader of what a page
// sends, which is outside input and strict (anything the grammar does not allow is an error, so
// a page learns of its mistake at once), and the writers of what the service sends back. Pure:
// no socket, no pad, no clock.

#include "pad/dispatchtarget.h"

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

namespace padservice {

inline constexpr int kProtocolVersion = 1;

// The bounds a connection is held to; the hello tells the page the ones that concern it.
struct Limits {
    std::size_t textBytes = std::size_t(8) << 20;       // a text message
    std::size_t pictureBytes = std::size_t(4) << 20;    // a picture's file, header excluded
    int pictureSide = 2048;                             // a picture's width and height
    int pictures = 64;                                  // new handles a page holds at once
    int messagesPerSecond = 2000;
    int helloSeconds = 10;                              // from the connection to the hello
    int pingSeconds = 15;                               // between the service's pings
    int pongSeconds = 30;                               // from a ping to its pong
    int connections = 16;                               // open at once, handshakes included
    std::size_t headerBytes = std::size_t(16) << 10;    // an HTTP request's line and headers
    int headerSeconds = 10;
};

// Why the service closes a connection: the WebSocket close code, its word in the closing
// message, and the words a person reads.
enum class CloseCode : std::uint16_t {
    Busy = 4001,
    Version = 4002,
    Grammar = 4003,
    TooBig = 4004,
    Flood = 4005,
    Idle = 4006,
    Pictures = 4007,
};
std::string_view closingWord(CloseCode code);   // "busy", "version", ...

struct Closing {
    CloseCode code;
    std::string why;
};

// --- What a page sends ---------------------------------------------------------------------
struct Hello {
    std::int64_t version;   // as the page wrote it; the session decides whether it is spoken
    // "events":"in-turn": the page handles one event at a time and says when it is done, so the
    // next is sent (and traced) only then, as a desktop program's handlers take them.
    bool eventsInTurn = false;
};
struct Crossing {
    std::uint32_t req;
    pad::InvokeKind kind;
    int id;
    pad::Args args;
};
struct FreePicture {
    std::uint32_t req;
    std::int64_t handle;
};
struct PauseNote {
    std::uint32_t req;
    std::int32_t ms;
};
struct EndNote {
    std::uint32_t req;
};
struct DisplayWatch {   // {"req":N,"display":"watch"}
    std::uint32_t req;
};
// {"req":N,"handled":true}: the page is done with the event it was sent last (in turn).
struct EventHandled {
    std::uint32_t req;
};
using Request = std::variant<Hello, Crossing, FreePicture, PauseNote, EndNote, DisplayWatch, EventHandled>;

// A message that breaks the grammar, and why, in words for the closing message. req is the
// request's number where it could be read, so a page can tell which of its requests it was.
struct GrammarError {
    std::string why;
    std::optional<std::uint32_t> req;
};

std::variant<Request, GrammarError> readText(std::string_view message, const Limits& limits = {});

// A binary message: the picture's header read; its file is the bytes after it, not decoded here.
struct PictureUpload {
    std::uint32_t req;
    std::uint32_t handle;      // 0: a new handle
    std::string_view file;     // a view into the message
};
std::variant<PictureUpload, GrammarError> readPicture(std::string_view message, const Limits& limits = {});

// --- What the service sends ----------------------------------------------------------------
struct HelloFacts {
    std::string serviceVersion;   // the program's version
    std::string padKind;          // "simulated", "virtual" or "control"
    std::string progId;           // a control's; empty otherwise
};
std::string helloAnswer(const HelloFacts& facts, const Limits& limits);   // the contract included
std::string resultAnswer(std::uint32_t req, const pad::Result& result);  // {"req":N} or with result
std::string refusedAnswer(std::uint32_t req, std::string_view why);
std::string failedAnswer(std::uint32_t req, std::string_view why);
std::string errorAnswer(std::uint32_t req, std::string_view why);
std::string pictureAnswer(std::uint32_t req, std::int32_t handle, int width, int height);
std::string eventMessage(int index);

// The pad's display as a page paints it: rows top to bottom, each (width + 7) / 8 bytes, the
// leftmost pixel in the highest bit, a set bit black.
struct DisplayPixels {
    int width;
    int height;
    std::string_view rows;
};
std::string displayAnswer(std::uint32_t req, const DisplayPixels& pixels);   // {"req":N,"display":{...}}
std::string displayMessage(const DisplayPixels& pixels);                     // {"display":{...}}, pushed
std::string closingMessage(const Closing& closing);

} // namespace padservice
