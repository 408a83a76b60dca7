#pragma once

// The pad across the pages that come and go: which page holds it, what each page's messages do
// to it, and the handover when the holder goes. Knows no socket: the server hands it each
// message and gets back, through the page's two callbacks, what to send and when to close.
// Everything runs on the one thread the pad lives on.

#include "service/padhost.h"
#include "service/protocol.h"

#include <functional>
#include <memory>
#include <string>
#include <string_view>

namespace padservice {

class PageSession;

class PadBroker {
public:
    struct Page {
        std::function<void(const std::string& text)> send;   // a text message to the page
        // Close the connection with this code and words; the server calls PageSession::gone()
        // once it is closed (and may call it at once).
        std::function<void(const Closing& closing)> close;
        // The page is one of the service's own (its origin is the service's): only those are
        // shown the pad's display, which holds the customer's values and signature.
        bool ownOrigin = false;
    };

    // line: the pad as the broker speaks to it, host.target() or a decorator in front of it (the
    // trace); the broker takes its events and watches the host's display. note writes a page's notes (pause MS, end) to the
    // trace, where there is one. Adds the service's white picture (handle 7) to host.pictures().
    PadBroker(PadHost& host, pad::DispatchTarget& line, const Limits& limits, HelloFacts facts,
              std::function<void(const std::string& line)> note = {});
    ~PadBroker();
    PadBroker(const PadBroker&) = delete;
    PadBroker& operator=(const PadBroker&) = delete;

    // A connection whose handshake the server accepted. The session lives until the caller
    // drops it; dropping it without gone() counts as gone().
    std::unique_ptr<PageSession> open(Page page);

    bool held() const;

private:
    friend class PageSession;
    struct State;
    std::unique_ptr<State> m_state;
};

class PageSession {
public:
    ~PageSession();
    void text(std::string_view message);
    void binary(std::string_view message);
    // The connection went, for any reason: if this page held the pad, it is handed back now.
    void gone();
    bool greeted() const;   // the hello was answered (the idle timer stops)

private:
    friend class PadBroker;
    struct State;
    explicit PageSession(std::unique_ptr<State> state);
    std::unique_ptr<State> m_state;
};

} // namespace padservice
