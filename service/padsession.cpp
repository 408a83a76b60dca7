#include "service/padsession.h"

#include "pad/padcontract.h"
#include "pad/padcontrol.h"
#include "pad/padscreenlayout.h"
#include "pad/tracetext.h"

#include <QBuffer>
#include <QByteArray>
#include <QImage>
#include <QImageReader>
#include <QPainter>
#include <QTimer>

#include <algorithm>
#include <cstdio>
#include <deque>
#include <memory>
#include <set>
#include <utility>

namespace padservice {

namespace {

using pad::InvokeKind;
using pad::Operation;
using pad::PadControl;
using pad::PadScreenLayout;
using pad::PictureTable;
using I2 = std::int16_t;
using I4 = std::int32_t;

// The operator window's release of the pad, which its close sends twice.
constexpr I2 kPadOn = 1;
constexpr I2 kPadOff = 0;
constexpr I2 kReleasedPadMode = 1;
constexpr int kReleases = 2;

// The picture file's bytes come after the request's number and the handle.
constexpr std::size_t kPictureHeader = 8;

bool isValuePicture(std::uint32_t handle)
{
    return handle == std::uint32_t(PictureTable::kPNumbers) || handle == std::uint32_t(PictureTable::kPName) ||
           handle == std::uint32_t(PictureTable::kInsurance);
}

QImage whitePage()
{
    QImage page(PadScreenLayout::kDisplayWidth, PadScreenLayout::kDisplayHeight, QImage::Format_RGB32);
    page.fill(Qt::white);
    return page;
}

// A picture's format from its first bytes: the two the protocol takes, and no plug-in's guess.
const char* formatOf(std::string_view file)
{
    if (file.size() >= 2 && file.substr(0, 2) == "BM")
        return "bmp";
    if (file.size() >= 8 && file.substr(0, 8) == std::string_view("\x89PNG\r\n\x1a\n", 8))
        return "png";
    return nullptr;
}

// No page waits for the handover's answers: what failed in it is the service's to tell.
void handBackFailed(const std::exception& error)
{
    std::fprintf(stderr, "pickup-padservice: handing the pad back: %s\n", error.what());
    std::fflush(stderr);
}

// Transparent pixels are white on a pad, whichever pad draws the picture.
QImage overWhite(QImage picture)
{
    if (!picture.hasAlphaChannel())
        return picture;
    QImage flat(picture.size(), QImage::Format_RGB32);
    flat.fill(Qt::white);
    QPainter painter(&flat);
    painter.drawImage(0, 0, picture);
    painter.end();
    return flat;
}

// The display as a page paints it (protocol.h): a set bit black, whatever the image's own
// colour table says, and nothing in a last byte's bits past the width.
std::string blackBitRows(const QImage& display)
{
    const QImage mono = display.format() == QImage::Format_Mono
                            ? display
                            : display.convertToFormat(QImage::Format_Mono, Qt::ThresholdDither);
    const bool zeroIsBlack = mono.colorCount() > 0 && qGray(mono.color(0)) < 128;
    const std::size_t rowBytes = std::size_t(mono.width() + 7) / 8;
    const int spare = mono.width() % 8;
    const auto lastMask = static_cast<unsigned char>(spare ? 0xFF << (8 - spare) : 0xFF);
    std::string rows(rowBytes * std::size_t(mono.height()), '\0');
    for (int y = 0; y < mono.height(); ++y) {
        const uchar* line = mono.constScanLine(y);
        char* out = rows.data() + rowBytes * std::size_t(y);
        for (std::size_t i = 0; i < rowBytes; ++i) {
            auto bits = static_cast<unsigned char>(zeroIsBlack ? ~line[i] : line[i]);
            if (i + 1 == rowBytes)
                bits &= lastMask;
            out[i] = char(bits);
        }
    }
    return rows;
}

// --- The broker's state --------------------------------------------------------------------

struct Live;

// The broker's state, which each session reaches (PadBroker::State only holds it).
struct Broker {
    PadHost& host;
    pad::DispatchTarget& line;
    Limits limits;
    HelloFacts facts;
    std::function<void(const std::string&)> note;
    I4 whitePage = 0;

    std::set<Live*> pages;         // every open session, so the broker's end reaches them
    Live* holder = nullptr;
    std::vector<int> heldEvents;   // raised while the holder's message is being answered
    bool handingBack = false;      // a control that runs the message loop inside a call may let a page in meanwhile

    Broker(PadHost& host, pad::DispatchTarget& line, const Limits& limits, HelloFacts facts,
           std::function<void(const std::string&)> note)
        : host(host)
        , line(line)
        , limits(limits)
        , facts(std::move(facts))
        , note(std::move(note))
    {
    }

    void event(int index);
    void traceEvent(int index);
    void deliver(int index);
    void displayChanged();
    void sendHeldEvents();
    void handBack(Live& page);
};

// A session's life, shared by the session and by each of its own calls in progress, so a
// server that drops the session from inside one of the page's callbacks leaves nothing dangling.
struct Live {
    Broker* broker;
    PadBroker::Page page;
    bool greeted = false;
    bool closed = false;     // the service closed it, or it went: nothing more is read or sent
    bool left = false;       // the pad, if it held it, is handed back
    bool working = false;    // one of its messages is being answered
    bool leaveAfterWork = false;
    bool watching = false;     // it asked for the display: a change is pushed to it
    bool displayDirty = false; // changed since it was last sent
    bool pushSoon = false;     // a push is due at the event loop's next turn
    bool eventsInTurn = false; // it handles one event at a time and says when it is done
    bool eventOut = false;     // (in turn) an event was sent that it has not said it handled
    std::deque<int> turnQueue; // (in turn) raised meanwhile, sent one at a time
    std::weak_ptr<Live> self;  // what that turn reaches it through, if it is still there
    std::deque<std::pair<bool, std::string>> waiting;   // binary?, message: arrived while working
    std::vector<I4> handles;                            // its new pictures, in the order made

    Live(Broker& broker, PadBroker::Page page)
        : broker(&broker)
        , page(std::move(page))
    {
        broker.pages.insert(this);
    }
    ~Live()
    {
        if (broker)
            broker->pages.erase(this);
    }

    bool holds() const { return broker && broker->holder == this; }

    void receive(bool binary, std::string_view message);
    void handle(bool binary, std::string_view message);
    void text(std::string_view message);
    void picture(std::string_view message);
    void crossing(const Crossing& crossing);
    void freePicture(const FreePicture& request);
    void watchDisplay(const DisplayWatch& request);
    void eventHandled(const EventHandled& request);
    void displayChanged();
    void pushDisplay();
    void send(const std::string& message);
    void closeWith(CloseCode code, std::string why);
    void leave();
};

// An event's line stands in the trace where the page is handed the event, as a desktop program's
// stands where its handler takes it; where no page holds the pad, where the pad raised it.
void Broker::event(int index)
{
    if (!holder) {
        traceEvent(index);
        return;
    }
    if (holder->working) {
        heldEvents.push_back(index);
        return;
    }
    deliver(index);
}

void Broker::traceEvent(int index)
{
    if (note)
        note(pad::formatEvent(index));
}

// A page that takes events in turn is sent the next only once it has said the last is handled.
void Broker::deliver(int index)
{
    if (holder->eventsInTurn && holder->eventOut) {
        holder->turnQueue.push_back(index);
        return;
    }
    traceEvent(index);
    holder->eventOut = holder->eventsInTurn;
    holder->send(eventMessage(index));
}

void Broker::displayChanged()
{
    if (holder && holder->watching)
        holder->displayChanged();
}

void Broker::sendHeldEvents()
{
    std::vector<int> events;
    events.swap(heldEvents);
    for (const int index : events) {
        if (!holder || holder->closed)
            return;
        deliver(index);
    }
}

// As the operator window's close hands the pad back, then the store overwritten with white,
// since it still holds the last form with the customer's values in it.
void Broker::handBack(Live& page)
{
    holder = nullptr;
    heldEvents.clear();
    handingBack = true;

    const auto cross = [this](Operation operation, InvokeKind kind, pad::Args args) {
        try {
            line.invoke(pad::dispatchId(operation), kind, args);
        } catch (const std::exception& error) {
            handBackFailed(error);   // the next crossings still go: each leaves less of the customer on the pad
        }
    };
    const pad::PadRect whole = PadScreenLayout::kWholeDisplay;
    for (int i = 0; i < kReleases; ++i) {
        cross(Operation::PadActive, InvokeKind::Put, {kPadOn});
        cross(Operation::UpdateRegion, InvokeKind::Call, {PadControl::kRegionBlank, whole.x, whole.y, whole.w, whole.h});
        cross(Operation::PadMode, InvokeKind::Put, {kReleasedPadMode});
        cross(Operation::PadActive, InvokeKind::Put, {kPadOff});
    }
    cross(Operation::ClearInk, InvokeKind::Call, {});
    cross(Operation::DrawBitmap, InvokeKind::Call,
          {PadControl::kBackgroundStore, PadControl::kBitmapCopy, whole.x, whole.y, whole.w, whole.h, whitePage});
    // A key the last customer touched and no page asked about stays latched on a control, which
    // nothing powers on: the next page's first look at the keys would take it for its customer's.
    // A latch reads once.
    for (I2 key = 0; key < PadScreenLayout::kKeyCount; ++key)
        cross(Operation::QueryKeyRegion, InvokeKind::Call, {key});

    PictureTable& pictures = host.pictures();
    for (const I4 handle : page.handles)
        pictures.remove(handle);
    page.handles.clear();
    pictures.resetValuePictures();
    try {
        host.powerOn();
    } catch (const std::exception& error) {
        handBackFailed(error);
    }
    handingBack = false;
}

// --- A page's messages ---------------------------------------------------------------------

void Live::receive(bool binary, std::string_view message)
{
    if (closed || !broker)
        return;
    if (working) {
        // A pad that runs the message loop inside a call (a control) may let the next message in
        // before this one is answered: it waits its turn, so answers keep the requests' order.
        waiting.emplace_back(binary, std::string(message));
        return;
    }
    working = true;
    handle(binary, message);
    while (!waiting.empty() && !closed) {
        const auto [nextBinary, next] = std::move(waiting.front());
        waiting.pop_front();
        handle(nextBinary, next);
    }
    waiting.clear();
    working = false;
    if (broker && holds())
        broker->sendHeldEvents();
    if (leaveAfterWork)
        leave();
}

void Live::handle(bool binary, std::string_view message)
{
    if (binary)
        picture(message);
    else
        text(message);
    if (broker && holds())
        broker->sendHeldEvents();
}

void Live::send(const std::string& message)
{
    if (!closed && page.send)
        page.send(message);
}

// The server says why in the closing message, as it does for the closes of its own, then
// closes; the pad is handed back at once, not when the page's browser answers the close.
void Live::closeWith(CloseCode code, std::string why)
{
    if (closed)
        return;
    closed = true;
    if (page.close)
        page.close(Closing{code, std::move(why)});
    leave();
}

void Live::leave()
{
    closed = true;
    if (left || !broker)
        return;
    if (working) {
        leaveAfterWork = true;   // the pad is handed back once the call in progress has returned
        return;
    }
    left = true;
    if (holds())
        broker->handBack(*this);
}

void Live::text(std::string_view message)
{
    const Limits& limits = broker->limits;
    if (message.size() > limits.textBytes) {
        closeWith(CloseCode::TooBig, "a text message of " + std::to_string(message.size()) + " bytes; at most " +
                                         std::to_string(limits.textBytes));
        return;
    }
    auto read = readText(message, limits);
    if (auto* error = std::get_if<GrammarError>(&read)) {
        closeWith(CloseCode::Grammar, error->req ? "req " + std::to_string(*error->req) + ": " + error->why : error->why);
        return;
    }
    Request& request = std::get<Request>(read);
    if (const auto* hello = std::get_if<Hello>(&request)) {
        if (greeted) {
            closeWith(CloseCode::Grammar, "the hello comes once");
            return;
        }
        if (hello->version != kProtocolVersion) {
            closeWith(CloseCode::Version, "this service speaks version " + std::to_string(kProtocolVersion) +
                                              " of the protocol, not " + std::to_string(hello->version));
            return;
        }
        if (broker->holder || broker->handingBack) {
            closeWith(CloseCode::Busy, "another page holds the pad");
            return;
        }
        broker->holder = this;
        greeted = true;
        eventsInTurn = hello->eventsInTurn;
        send(helloAnswer(broker->facts, limits));
        return;
    }
    if (!greeted) {
        closeWith(CloseCode::Grammar, "a request before the hello");
        return;
    }
    if (auto* crossingRequest = std::get_if<Crossing>(&request)) {
        crossing(*crossingRequest);
    } else if (const auto* freeRequest = std::get_if<FreePicture>(&request)) {
        freePicture(*freeRequest);
    } else if (const auto* pause = std::get_if<PauseNote>(&request)) {
        if (broker->note)
            broker->note(pad::formatPause(pause->ms));
        send(resultAnswer(pause->req, std::nullopt));
    } else if (const auto* end = std::get_if<EndNote>(&request)) {
        if (broker->note)
            broker->note(pad::formatEnd());
        send(resultAnswer(end->req, std::nullopt));
    } else if (const auto* watch = std::get_if<DisplayWatch>(&request)) {
        watchDisplay(*watch);
    } else if (const auto* handled = std::get_if<EventHandled>(&request)) {
        eventHandled(*handled);
    }
}

// The page is done with the event it was sent: the next one raised meanwhile goes now, after
// this answer (and after whatever this turn still sends).
void Live::eventHandled(const EventHandled& request)
{
    if (!eventsInTurn || !eventOut) {
        send(errorAnswer(request.req, eventsInTurn ? "no event was sent that is not handled yet"
                                                   : "this page takes its events as they come: its hello asked for no turns"));
        return;
    }
    eventOut = false;
    send(resultAnswer(request.req, std::nullopt));
    if (!turnQueue.empty()) {
        // Ahead of any raised while this message was answered, which came after it.
        broker->heldEvents.insert(broker->heldEvents.begin(), turnQueue.front());
        turnQueue.pop_front();
    }
}

// Only the service's own pages see the display: it shows the customer's values and signature,
// which a page of another origin has no need to read back.
void Live::watchDisplay(const DisplayWatch& request)
{
    if (!page.ownOrigin) {
        send(errorAnswer(request.req, "the pad's display is shown to the service's own pages only, not to another origin's"));
        return;
    }
    const QImage* display = broker->host.display();
    if (!display) {
        send(errorAnswer(request.req, "the display of this pad (" + broker->host.kind() +
                                          ") cannot be read: the control draws it itself"));
        return;
    }
    watching = true;
    displayDirty = false;
    const std::string rows = blackBitRows(*display);
    send(displayAnswer(request.req, DisplayPixels{display->width(), display->height(), rows}));
}

// Changes come a line or a sample at a time: they are sent as one, at the loop's next turn.
void Live::displayChanged()
{
    displayDirty = true;
    if (pushSoon)
        return;
    pushSoon = true;
    QTimer::singleShot(0, [weak = self] {
        if (const std::shared_ptr<Live> live = weak.lock())
            live->pushDisplay();
    });
}

void Live::pushDisplay()
{
    pushSoon = false;
    if (!displayDirty || closed || !broker || !holds())
        return;
    displayDirty = false;
    const QImage* display = broker->host.display();
    if (!display)
        return;
    const std::string rows = blackBitRows(*display);
    send(displayMessage(DisplayPixels{display->width(), display->height(), rows}));
}

void Live::crossing(const Crossing& request)
{
    std::string answer;
    try {
        answer = resultAnswer(request.req, broker->line.invoke(request.id, request.kind, request.args));
    } catch (const pad::RefusedCall& refusal) {
        answer = refusedAnswer(request.req, refusal.why());
    } catch (const std::exception& failure) {
        answer = failedAnswer(request.req, failure.what());
    }
    send(answer);
}

void Live::freePicture(const FreePicture& request)
{
    const auto found = std::find(handles.begin(), handles.end(), request.handle);
    if (found == handles.end()) {
        send(errorAnswer(request.req, "this page holds no picture with handle " + std::to_string(request.handle)));
        return;
    }
    broker->host.pictures().remove(*found);
    handles.erase(found);
    send(resultAnswer(request.req, std::nullopt));
}

void Live::picture(std::string_view message)
{
    const Limits& limits = broker->limits;
    if (!greeted) {
        closeWith(CloseCode::Grammar, "a picture before the hello");
        return;
    }
    if (message.size() >= kPictureHeader && message.size() - kPictureHeader > limits.pictureBytes) {
        closeWith(CloseCode::TooBig, "a picture of " + std::to_string(message.size() - kPictureHeader) +
                                         " bytes; at most " + std::to_string(limits.pictureBytes));
        return;
    }
    auto read = readPicture(message, limits);
    if (auto* error = std::get_if<GrammarError>(&read)) {
        closeWith(CloseCode::Grammar, error->why);
        return;
    }
    const PictureUpload& upload = std::get<PictureUpload>(read);
    if (upload.handle != 0 && !isValuePicture(upload.handle)) {
        send(errorAnswer(upload.req, "picture " + std::to_string(upload.handle) +
                                         " cannot be given: 0 asks for a new handle, 4, 5 and 6 replace a value picture"));
        return;
    }
    if (upload.handle == 0 && handles.size() >= std::size_t(std::max(0, limits.pictures))) {
        closeWith(CloseCode::Pictures, "more than " + std::to_string(limits.pictures) + " new pictures held");
        return;
    }
    const char* format = formatOf(upload.file);
    if (!format) {
        send(errorAnswer(upload.req, "the picture is neither BMP nor PNG"));
        return;
    }
    // The bytes stay where they are: the reader looks at the message itself.
    const QByteArray bytes = QByteArray::fromRawData(upload.file.data(), qsizetype(upload.file.size()));
    QBuffer buffer;
    buffer.setData(bytes);
    buffer.open(QIODevice::ReadOnly);
    QImageReader reader(&buffer, format);
    reader.setAutoTransform(false);
    const QSize side = reader.size();
    if (side.isValid() && (side.width() > limits.pictureSide || side.height() > limits.pictureSide)) {
        closeWith(CloseCode::TooBig, "a picture of " + std::to_string(side.width()) + " x " +
                                         std::to_string(side.height()) + " pixels; at most " +
                                         std::to_string(limits.pictureSide) + " a side");
        return;
    }
    QImage image = side.isValid() ? reader.read() : QImage();
    if (image.isNull()) {
        const QString why = reader.errorString();
        send(errorAnswer(upload.req, std::string("the ") + (format[0] == 'b' ? "BMP" : "PNG") +
                                         " picture does not decode" + (why.isEmpty() ? "" : ": " + why.toStdString())));
        return;
    }
    if (image.width() > limits.pictureSide || image.height() > limits.pictureSide) {
        closeWith(CloseCode::TooBig, "a picture of " + std::to_string(image.width()) + " x " +
                                         std::to_string(image.height()) + " pixels; at most " +
                                         std::to_string(limits.pictureSide) + " a side");
        return;
    }
    image = overWhite(std::move(image));
    const int width = image.width();
    const int height = image.height();
    PictureTable& pictures = broker->host.pictures();
    I4 handle = I4(upload.handle);
    if (handle == 0) {
        handle = pictures.add(std::move(image));
        handles.push_back(handle);
    } else {
        pictures.replace(handle, std::move(image));
    }
    send(pictureAnswer(upload.req, handle, width, height));
}

} // namespace

// --- The public faces ----------------------------------------------------------------------

struct PadBroker::State {
    Broker broker;
};

PadBroker::PadBroker(PadHost& host, pad::DispatchTarget& line, const Limits& limits, HelloFacts facts,
                     std::function<void(const std::string& line)> note)
    : m_state(new State{Broker(host, line, limits, std::move(facts), std::move(note))})
{
    Broker* broker = &m_state->broker;
    broker->whitePage = host.pictures().add(whitePage());
    line.setEventSink([broker](int index) { broker->event(index); });
    host.watchDisplay([broker] { broker->displayChanged(); });
}

PadBroker::~PadBroker()
{
    m_state->broker.line.setEventSink({});
    m_state->broker.host.watchDisplay({});
    for (Live* page : m_state->broker.pages) {
        page->broker = nullptr;
        page->closed = true;
    }
}

bool PadBroker::held() const
{
    return m_state->broker.holder != nullptr || m_state->broker.handingBack;
}

struct PageSession::State {
    std::shared_ptr<Live> live;
};

std::unique_ptr<PageSession> PadBroker::open(Page page)
{
    auto state = std::make_unique<PageSession::State>();
    state->live = std::make_shared<Live>(m_state->broker, std::move(page));
    state->live->self = state->live;
    return std::unique_ptr<PageSession>(new PageSession(std::move(state)));
}

PageSession::PageSession(std::unique_ptr<State> state)
    : m_state(std::move(state))
{
}

PageSession::~PageSession()
{
    gone();
}

void PageSession::text(std::string_view message)
{
    const std::shared_ptr<Live> live = m_state->live;
    live->receive(false, message);
}

void PageSession::binary(std::string_view message)
{
    const std::shared_ptr<Live> live = m_state->live;
    live->receive(true, message);
}

void PageSession::gone()
{
    const std::shared_ptr<Live> live = m_state->live;
    live->leave();
}

bool PageSession::greeted() const
{
    return m_state->live->greeted;
}

} // namespace padservice
