#include "tests/service/brokerfixture.h"

#include "pad/blackpixels.h"
#include "pad/padscreenlayout.h"

#include <QColor>
#include <QCoreApplication>
#include <QImage>

#include <gtest/gtest.h>

using padservice::CloseCode;
using padservice::Limits;
using padservice::PageSession;
using pad::PictureTable;
using servicetest::Broker;
using servicetest::encoded;
using servicetest::kHello;
using servicetest::PageRecord;
using servicetest::pictureMessage;

namespace {

// The handover's crossings, as the operator window's close sends them, then the white store.
constexpr const char* kHandover =
    "put 28 I2:1\n"
    "call 105 I2:0 I2:0 I2:0 I2:320 I2:240\n"
    "put 60 I2:1\n"
    "put 28 I2:0\n"
    "put 28 I2:1\n"
    "call 105 I2:0 I2:0 I2:0 I2:320 I2:240\n"
    "put 60 I2:1\n"
    "put 28 I2:0\n"
    "call 67\n"
    "call 104 I2:1 I2:2 I2:0 I2:0 I2:320 I2:240 I4:7\n"
    "call 107 I2:0 -> I2:0\ncall 107 I2:1 -> I2:0\ncall 107 I2:2 -> I2:0\ncall 107 I2:3 -> I2:0\n";

int blackPixels(const QImage& image)
{
    int count = 0;
    for (int y = 0; y < image.height(); ++y) {
        for (int x = 0; x < image.width(); ++x)
            count += pad::isBlack(image.pixel(x, y)) ? 1 : 0;
    }
    return count;
}

bool allWhite(const QImage& image)
{
    for (int y = 0; y < image.height(); ++y) {
        for (int x = 0; x < image.width(); ++x) {
            if (image.pixelColor(x, y) != QColor(Qt::white))
                return false;
        }
    }
    return true;
}

// The holder's session, greeted, with the hello's answer taken.
std::unique_ptr<PageSession> holder(Broker& b, PageRecord& record, bool ownOrigin = false,
                                    std::string_view hello = kHello)
{
    auto page = b.open(record, ownOrigin);
    page->text(hello);
    EXPECT_EQ(record.sent.size(), 1u);
    EXPECT_TRUE(record.sent.front().starts_with(R"({"hello":1,"service":"pickup-padservice","version":"0.1","pad":"simulated",)"));
    record.sent.clear();
    return page;
}

TEST(Broker, CrossingsGoToThePadAsTheyAreAndComeBackTypedOrInThePadsWords)
{
    Broker b;
    PageRecord record;
    auto page = holder(b, record);
    EXPECT_TRUE(page->greeted());
    EXPECT_TRUE(b.broker.held());

    page->text(R"({"req":1,"kind":"put","id":28,"args":[{"I2":1}]})");
    page->text(R"({"req":2,"kind":"call","id":106,"args":[{"I2":0},{"I2":1},{"I2":10},{"I2":10},{"I2":20},{"I2":20}]})");
    page->text(R"({"req":3,"kind":"call","id":107,"args":[{"I2":0}]})");
    page->text(R"({"req":4,"kind":"get","id":70})");
    page->text(R"({"req":5,"kind":"call","id":104,"args":[{"I2":0},{"I2":2},{"I2":0},{"I2":0},{"I2":9},{"I2":9},{"I4":9}]})");
    page->text(R"({"req":6,"kind":"call","id":107,"args":[{"S":"0"}]})");
    page->text(R"({"req":4294967295,"kind":"get","id":12345})");
    page->text(R"({"req":8,"kind":"get","id":49})");
    EXPECT_EQ(record.take(),
              "{\"req\":1}\n"
              "{\"req\":2}\n"
              "{\"req\":3,\"result\":{\"I2\":0}}\n"
              "{\"req\":4,\"result\":{\"I2\":0}}\n"
              "{\"req\":5,\"refused\":\"no picture with handle 9\"}\n"
              "{\"req\":6,\"refused\":\"argument 1 must be I2, got S\"}\n"
              "{\"req\":4294967295,\"refused\":\"unknown id 12345\"}\n"
              "{\"req\":8,\"result\":{\"S\":\"velnor-ink 1\\nink 0 0\\n\"}}\n");
    EXPECT_FALSE(record.closed);
    EXPECT_EQ(b.trace.take(),
              "put 28 I2:1\n"
              "call 106 I2:0 I2:1 I2:10 I2:10 I2:20 I2:20\n"
              "call 107 I2:0 -> I2:0\n"
              "get 70 -> I2:0\n"
              "error 104 \"no picture with handle 9\"\n"
              "error 107 \"argument 1 must be I2, got S\"\n"
              "error 12345 \"unknown id 12345\"\n"
              "get 49 -> S:\"velnor-ink 1\\nink 0 0\\n\"\n");
}

TEST(Broker, APadThatFailsOtherwiseIsAnsweredFailedAndTheConnectionStays)
{
    Broker b;
    PageRecord record;
    auto page = holder(b, record);
    b.host.line().failNext();
    page->text(R"({"req":1,"kind":"call","id":67})");
    page->text(R"({"req":2,"kind":"call","id":67})");
    EXPECT_EQ(record.take(), "{\"req\":1,\"failed\":\"the control failed\"}\n{\"req\":2}\n");
    EXPECT_FALSE(record.closed);
}

TEST(Broker, ASecondPageIsBusyUntilTheHolderGoes)
{
    Broker b;
    PageRecord first;
    auto holding = holder(b, first);

    PageRecord second;
    auto busy = b.open(second);
    busy->text(kHello);
    EXPECT_EQ(second.take(), "{\"closing\":\"busy\",\"why\":\"another page holds the pad\"}\n");
    ASSERT_TRUE(second.closed);
    EXPECT_EQ(second.closed->code, CloseCode::Busy);
    EXPECT_EQ(second.closed->why, "another page holds the pad");
    EXPECT_FALSE(busy->greeted());
    busy->text(R"({"req":1,"kind":"call","id":67})");   // after its close: nothing reaches the pad
    busy.reset();
    EXPECT_TRUE(second.sent.empty());
    EXPECT_EQ(b.trace.take(), "");
    EXPECT_TRUE(b.broker.held());

    holding->gone();
    EXPECT_FALSE(b.broker.held());
    EXPECT_EQ(b.trace.take(), kHandover);
    holding.reset();   // gone twice hands nothing back twice
    EXPECT_EQ(b.trace.take(), "");

    PageRecord third;
    auto next = holder(b, third);
    EXPECT_TRUE(b.broker.held());
}

TEST(Broker, TheHolderGoingLeavesABlankPadWithNoInkAndNothingOfItsPictures)
{
    Broker b;
    PageRecord record;
    auto page = holder(b, record);

    // A form in the store with a customer's value, shown, a key, ink.
    QImage value(105, 13, QImage::Format_RGB32);
    value.fill(Qt::black);
    page->binary(pictureMessage(1, PictureTable::kPName, encoded(value, "PNG")));
    page->binary(pictureMessage(2, 0, encoded(value, "BMP")));
    page->text(R"({"req":3,"kind":"call","id":104,"args":[{"I2":1},{"I2":2},{"I2":0},{"I2":0},{"I2":105},{"I2":13},{"I4":5}]})");
    page->text(R"({"req":4,"kind":"call","id":105,"args":[{"I2":2},{"I2":0},{"I2":0},{"I2":320},{"I2":240}]})");
    page->text(R"({"req":5,"kind":"call","id":106,"args":[{"I2":0},{"I2":1},{"I2":0},{"I2":0},{"I2":320},{"I2":240}]})");
    page->text(R"({"req":6,"kind":"call","id":100,"args":[{"I2":1},{"I2":0},{"I2":0},{"I2":320},{"I2":240}]})");
    page->text(R"({"req":7,"kind":"put","id":28,"args":[{"I2":1}]})");
    b.host.pen(padservice::PadHost::PenPhase::Down, {30, 30});
    b.host.pen(padservice::PadHost::PenPhase::Move, {40, 40});
    b.host.pen(padservice::PadHost::PenPhase::Up, {50, 50});
    EXPECT_EQ(record.take(),
              "{\"req\":1,\"handle\":5,\"width\":105,\"height\":13}\n"
              "{\"req\":2,\"handle\":8,\"width\":105,\"height\":13}\n"
              "{\"req\":3}\n{\"req\":4}\n{\"req\":5}\n{\"req\":6}\n{\"req\":7}\n"
              "{\"event\":10}\n{\"event\":11}\n");
    ASSERT_GT(b.host.device().inkPointCount(), 0);
    ASSERT_GT(blackPixels(b.host.device().display()), 0);
    ASSERT_GT(blackPixels(b.host.device().backgroundStore()), 0);
    const int powerOns = b.host.powerOns;
    b.trace.take();

    page.reset();   // dropped without gone(): the page went all the same
    // Key 0, touched by the stroke and never asked about, is drained in the handover.
    std::string drained = kHandover;
    drained.replace(drained.find("call 107 I2:0 -> I2:0"), 21, "call 107 I2:0 -> I2:1");
    EXPECT_EQ(b.trace.take(), drained);
    EXPECT_FALSE(b.broker.held());
    EXPECT_EQ(b.host.powerOns, powerOns + 1);
    EXPECT_EQ(b.host.pictures().find(8), nullptr);
    ASSERT_NE(b.host.pictures().find(7), nullptr);   // the white page stays
    for (const std::int32_t handle : {PictureTable::kPNumbers, PictureTable::kPName, PictureTable::kInsurance})
        EXPECT_TRUE(allWhite(*b.host.pictures().find(handle))) << handle;

    // The next page reads a blank pad with no ink and no key of the last one.
    PageRecord next;
    auto later = holder(b, next);
    later->text(R"({"req":1,"kind":"get","id":70})");
    later->text(R"({"req":2,"kind":"call","id":107,"args":[{"I2":0}]})");
    EXPECT_EQ(next.take(), "{\"req\":1,\"result\":{\"I2\":0}}\n{\"req\":2,\"result\":{\"I2\":0}}\n");
    EXPECT_EQ(blackPixels(b.host.device().display()), 0);
    EXPECT_EQ(blackPixels(b.host.device().backgroundStore()), 0);
}

TEST(Broker, AnEventRaisedWhileARequestIsAnsweredFollowsTheAnswer)
{
    Broker b;
    PageRecord record;
    auto page = holder(b, record);
    b.host.line().raiseInsideNext(11);
    page->text(R"({"req":1,"kind":"get","id":70})");
    b.host.line().raise(10);   // outside any request: at once
    EXPECT_EQ(record.take(), "{\"req\":1,\"result\":{\"I2\":0}}\n{\"event\":11}\n{\"event\":10}\n");
    // An event's line stands where the page is handed it.
    EXPECT_EQ(b.trace.take(), "get 70 -> I2:0\nevent 11\nevent 10\n");
}

// A pen-up on a key raises 10 and 11 at once; a page that takes them in turn handles 10 (its
// crossings traced after it) before it is sent 11, as a desktop program's handlers take them.
TEST(Broker, APageTakingEventsInTurnIsSentTheNextOnceItSaysTheLastIsHandled)
{
    Broker b;
    PageRecord record;
    auto page = holder(b, record, false, R"({"hello":1,"events":"in-turn"})");
    b.host.line().raise(10);
    b.host.line().raise(11);
    EXPECT_EQ(record.take(), "{\"event\":10}\n");
    page->text(R"({"req":1,"kind":"call","id":107,"args":[{"I2":3}]})");
    page->text(R"({"req":2,"handled":true})");
    EXPECT_EQ(record.take(), "{\"req\":1,\"result\":{\"I2\":0}}\n{\"req\":2}\n{\"event\":11}\n");
    page->text(R"({"req":3,"handled":true})");
    page->text(R"({"req":4,"handled":true})");
    EXPECT_EQ(record.take(), "{\"req\":3}\n{\"req\":4,\"error\":\"no event was sent that is not handled yet\"}\n");
    EXPECT_EQ(b.trace.take(), "event 10\ncall 107 I2:3 -> I2:0\nevent 11\n");

    // A page that asked for no turns is told so, and its events come as they are raised.
    PageRecord other;
    page.reset();
    b.trace.take();
    auto plain = holder(b, other);
    plain->text(R"({"req":1,"handled":true})");
    EXPECT_EQ(other.take(),
              "{\"req\":1,\"error\":\"this page takes its events as they come: its hello asked for no turns\"}\n");
}

TEST(Broker, AMessageLetInDuringACrossingIsAnsweredAfterIt)
{
    Broker b;
    PageRecord record;
    auto page = holder(b, record);
    b.host.line().insideNext([&] { page->text(R"({"req":2,"kind":"get","id":70})"); });
    page->text(R"({"req":1,"kind":"call","id":107,"args":[{"I2":0}]})");
    EXPECT_EQ(record.take(), "{\"req\":1,\"result\":{\"I2\":0}}\n{\"req\":2,\"result\":{\"I2\":0}}\n");
    EXPECT_EQ(b.trace.take(), "call 107 I2:0 -> I2:0\nget 70 -> I2:0\n");
}

TEST(Broker, APageLetInDuringTheHandoverIsBusy)
{
    Broker b;
    PageRecord first;
    auto leaving = holder(b, first);
    PageRecord second;
    std::unique_ptr<PageSession> early;
    b.host.line().insideNext([&] {
        early = b.open(second);
        early->text(kHello);
    });
    leaving.reset();
    ASSERT_TRUE(second.closed);
    EXPECT_EQ(second.closed->code, CloseCode::Busy);
    EXPECT_EQ(b.trace.take(), kHandover);
    EXPECT_FALSE(b.broker.held());
}

TEST(Broker, EventsWithNoHolderReachNoPage)
{
    Broker b;
    PageRecord waiting;
    auto page = b.open(waiting);   // connected, no hello yet
    b.host.line().raise(11);
    EXPECT_TRUE(waiting.sent.empty());
    EXPECT_EQ(b.trace.take(), "event 11\n");
}

TEST(Broker, NotesGoToTheTraceAndAreAnswered)
{
    Broker b;
    PageRecord record;
    auto page = holder(b, record);
    page->text(R"({"req":1,"pause":400})");
    page->text(R"({"req":2,"end":true})");
    EXPECT_EQ(record.take(), "{\"req\":1}\n{\"req\":2}\n");
    EXPECT_EQ(b.trace.take(), "pause 400\nend\n");
}

struct ClosingCase {
    const char* name;
    bool greet;
    std::vector<std::string> messages;   // text, or binary where it starts with "\x01BIN"
    CloseCode code;
    const char* why;
};

std::ostream& operator<<(std::ostream& out, const ClosingCase& c)
{
    return out << c.name;
}

class Closes : public ::testing::TestWithParam<ClosingCase> {};

std::string binary(std::string payload)
{
    return "\x01" "BIN" + payload;
}

QByteArray pngOf(int width, int height)
{
    QImage image(width, height, QImage::Format_Mono);
    image.fill(1);
    return encoded(image, "PNG");
}

QByteArray bmpOf(int width, int height)
{
    QImage image(width, height, QImage::Format_Mono);
    image.fill(1);
    return encoded(image, "BMP");
}

TEST_P(Closes, WithItsCodeAndWordsAndHandsThePadBack)
{
    const ClosingCase& c = GetParam();
    Limits limits;
    limits.textBytes = 1000;
    limits.pictureBytes = 5000;
    limits.pictures = 2;
    Broker b(limits);
    PageRecord record;
    auto page = c.greet ? holder(b, record) : b.open(record);
    b.trace.take();
    for (const std::string& message : c.messages) {
        if (message.starts_with("\x01" "BIN"))
            page->binary(std::string_view(message).substr(4));
        else
            page->text(message);
    }
    ASSERT_TRUE(record.closed);
    EXPECT_EQ(record.closed->code, c.code);
    EXPECT_EQ(record.closed->why, c.why);
    ASSERT_FALSE(record.sent.empty());
    EXPECT_EQ(record.sent.back(), padservice::closingMessage(*record.closed));   // the server's, and nothing after
    EXPECT_FALSE(b.broker.held());
    EXPECT_EQ(b.trace.take(), c.greet ? kHandover : "");
    // Nothing after the close is read.
    const std::size_t sent = record.sent.size();
    page->text(R"({"req":99,"kind":"get","id":70})");
    EXPECT_EQ(record.sent.size(), sent);
}

INSTANTIATE_TEST_SUITE_P(
    Broker, Closes,
    ::testing::Values(
        ClosingCase{"RequestBeforeHello", false, {R"({"req":1,"kind":"get","id":70})"}, CloseCode::Grammar,
                    "a request before the hello"},
        ClosingCase{"PictureBeforeHello", false, {binary(pictureMessage(1, 0, pngOf(2, 2)))},
                    CloseCode::Grammar, "a picture before the hello"},
        ClosingCase{"OtherVersion", false, {R"({"hello":2})"}, CloseCode::Version,
                    "this service speaks version 1 of the protocol, not 2"},
        ClosingCase{"NotJson", true, {"{\"req\":1,"}, CloseCode::Grammar, "not JSON: expected a field's name at byte 9"},
        ClosingCase{"GrammarNamesTheRequest", true, {R"({"req":7,"kind":"get","id":70,"x":1})"}, CloseCode::Grammar,
                    "req 7: unknown field \"x\" in a crossing"},
        ClosingCase{"SecondHello", true, {kHello}, CloseCode::Grammar, "the hello comes once"},
        ClosingCase{"TextOverItsBound", true, {std::string(1001, ' ')}, CloseCode::TooBig,
                    "a text message of 1001 bytes; at most 1000"},
        ClosingCase{"PictureOverItsBytes", true, {binary(pictureMessage(1, 0, QByteArray(5001, 'x')))},
                    CloseCode::TooBig, "a picture of 5001 bytes; at most 5000"},
        ClosingCase{"PictureOverItsSide", true, {binary(pictureMessage(1, 0, pngOf(2049, 1)))}, CloseCode::TooBig,
                    "a picture of 2049 x 1 pixels; at most 2048 a side"},
        ClosingCase{"BitmapOverItsSide", true, {binary(pictureMessage(1, 0, bmpOf(2049, 1)))}, CloseCode::TooBig,
                    "a picture of 2049 x 1 pixels; at most 2048 a side"},
        ClosingCase{"PictureHeaderCutShort", true, {binary(std::string("\x01\x00\x00", 3))}, CloseCode::Grammar,
                    "a picture message of 3 bytes: it starts with 4 bytes of req and 4 of the handle"},
        ClosingCase{"MorePicturesThanItMayHold", true,
                    {binary(pictureMessage(1, 0, pngOf(1, 1))), binary(pictureMessage(2, 0, pngOf(1, 1))),
                     binary(pictureMessage(3, 0, pngOf(1, 1)))},
                    CloseCode::Pictures, "more than 2 new pictures held"}),
    [](const ::testing::TestParamInfo<ClosingCase>& info) { return std::string(info.param.name); });

TEST(Broker, PicturesAreAddedDrawnReplacedAndFreed)
{
    Broker b;
    PageRecord record;
    auto page = holder(b, record);

    QImage black(16, 8, QImage::Format_RGB32);
    black.fill(Qt::black);
    QImage clear(4, 4, QImage::Format_ARGB32);
    clear.fill(Qt::transparent);
    page->binary(pictureMessage(1, 0, encoded(black, "PNG")));
    page->binary(pictureMessage(2, 0, encoded(clear, "PNG")));
    page->text(R"({"req":3,"kind":"call","id":104,"args":[{"I2":0},{"I2":2},{"I2":0},{"I2":0},{"I2":16},{"I2":8},{"I4":8}]})");
    EXPECT_EQ(record.take(),
              "{\"req\":1,\"handle\":8,\"width\":16,\"height\":8}\n"
              "{\"req\":2,\"handle\":9,\"width\":4,\"height\":4}\n"
              "{\"req\":3}\n");
    EXPECT_EQ(blackPixels(b.host.device().display()), 16 * 8);   // the pad found the added picture
    EXPECT_TRUE(allWhite(*b.host.pictures().find(9)));             // transparency is white on a pad

    page->text(R"({"req":4,"free":8})");
    page->text(R"({"req":5,"free":8})");
    page->text(R"({"req":6,"free":7})");
    page->text(R"({"req":7,"kind":"call","id":104,"args":[{"I2":0},{"I2":2},{"I2":0},{"I2":0},{"I2":16},{"I2":8},{"I4":8}]})");
    page->binary(pictureMessage(8, 0, encoded(black, "BMP")));   // the lowest free handle again
    EXPECT_EQ(record.take(),
              "{\"req\":4}\n"
              "{\"req\":5,\"error\":\"this page holds no picture with handle 8\"}\n"
              "{\"req\":6,\"error\":\"this page holds no picture with handle 7\"}\n"
              "{\"req\":7,\"refused\":\"no picture with handle 8\"}\n"
              "{\"req\":8,\"handle\":8,\"width\":16,\"height\":8}\n");

    for (const std::uint32_t handle : {1u, 2u, 3u, 7u, 9u, 10u}) {
        page->binary(pictureMessage(20, handle, encoded(black, "PNG")));
        EXPECT_EQ(record.take(), "{\"req\":20,\"error\":\"picture " + std::to_string(handle) +
                                     " cannot be given: 0 asks for a new handle, 4, 5 and 6 replace a value picture\"}\n");
    }
    page->binary(pictureMessage(21, PictureTable::kInsurance, encoded(black, "BMP")));
    EXPECT_EQ(record.take(), "{\"req\":21,\"handle\":6,\"width\":16,\"height\":8}\n");
    EXPECT_EQ(b.host.pictures().find(PictureTable::kInsurance)->size(), QSize(16, 8));
    EXPECT_FALSE(record.closed);
}

TEST(Broker, AFileThatIsNoPictureIsAnsweredWithAnErrorAndTheConnectionStays)
{
    Broker b;
    PageRecord record;
    auto page = holder(b, record);
    QByteArray png = pngOf(8, 8);
    QByteArray truncated = png.left(png.size() - 20);
    QByteArray gif("GIF89a\x01\x00\x01\x00", 10);
    page->binary(pictureMessage(1, 0, gif));
    page->binary(pictureMessage(2, 0, QByteArray()));
    page->binary(pictureMessage(3, 0, QByteArray("BM\x00\x00", 4)));
    page->binary(pictureMessage(4, 0, truncated));
    const std::vector<std::string> sent = record.sent;
    ASSERT_EQ(sent.size(), 4u);
    EXPECT_EQ(sent[0], R"({"req":1,"error":"the picture is neither BMP nor PNG"})");
    EXPECT_EQ(sent[1], R"({"req":2,"error":"the picture is neither BMP nor PNG"})");
    EXPECT_TRUE(sent[2].starts_with(R"({"req":3,"error":"the BMP picture does not decode)")) << sent[2];
    EXPECT_TRUE(sent[3].starts_with(R"({"req":4,"error":"the PNG picture does not decode)")) << sent[3];
    EXPECT_FALSE(record.closed);
    EXPECT_EQ(b.host.pictures().find(8), nullptr);
}

TEST(Broker, AServerThatDropsTheSessionInsideItsCloseLeavesNothingDangling)
{
    Broker b;
    PageRecord record;
    std::unique_ptr<PageSession> page;
    page = b.broker.open({[&record](const std::string& text) { record.sent.push_back(text); },
                          [&record, &page](const padservice::Closing& closing) {
                              record.closed = closing;
                              page.reset();
                          }});
    PageSession* raw = page.get();
    raw->text(kHello);
    raw->text("not json");
    EXPECT_EQ(page, nullptr);
    ASSERT_TRUE(record.closed);
    EXPECT_EQ(record.closed->code, CloseCode::Grammar);
    EXPECT_FALSE(b.broker.held());
    EXPECT_TRUE(b.trace.take().ends_with(kHandover));
}

// --- The display, to the service's own pages -------------------------------------------------

// The display's rows as a page reads them, pixel by pixel: a set bit black, leftmost highest.
std::string rowsOf(const QImage& display)
{
    const int rowBytes = (display.width() + 7) / 8;
    std::string rows(std::size_t(rowBytes * display.height()), '\0');
    for (int y = 0; y < display.height(); ++y) {
        for (int x = 0; x < display.width(); ++x) {
            if (pad::isBlack(display.pixel(x, y)))
                rows[std::size_t(y * rowBytes + x / 8)] |= char(0x80 >> (x % 8));
        }
    }
    return rows;
}

std::string displayNow(Broker& b)
{
    const QImage& display = b.host.device().display();
    return padservice::displayMessage({display.width(), display.height(), rowsOf(display)});
}

// Turns of the event loop until the page has been sent something, at most 100.
bool sentSoon(PageRecord& record)
{
    for (int turn = 0; turn < 100 && record.sent.empty(); ++turn)
        QCoreApplication::processEvents();
    return !record.sent.empty();
}

void someTurns()
{
    for (int turn = 0; turn < 10; ++turn)
        QCoreApplication::processEvents();
}

// Inverts x, y, w, h of the display.
std::string invert(int req, int x, int y, int w, int h)
{
    return R"({"req":)" + std::to_string(req) + R"(,"kind":"call","id":105,"args":[{"I2":1},{"I2":)" + std::to_string(x) +
           R"(},{"I2":)" + std::to_string(y) + R"(},{"I2":)" + std::to_string(w) + R"(},{"I2":)" + std::to_string(h) + "}]}";
}

TEST(Broker, TheServicesOwnPageWatchesTheDisplayOnePushATurnAndNothingOfItInTheTrace)
{
    Broker b;
    PageRecord record;
    auto page = holder(b, record, true);
    page->text(invert(1, 0, 239, 320, 1));   // before the watch: the answer shows it
    record.take();
    page->text(R"({"req":2,"display":"watch"})");
    const std::string answered = displayNow(b);
    EXPECT_EQ(record.take(), R"({"req":2,)" + answered.substr(1) + "\n");
    EXPECT_NE(answered.find(R"("width":320,"height":240,"rows":")"), std::string::npos);

    // Two changes in one turn are one push, after the answers, showing both.
    page->text(invert(3, 0, 0, 8, 2));
    page->text(invert(4, 0, 0, 4, 1));
    EXPECT_EQ(record.take(), "{\"req\":3}\n{\"req\":4}\n");
    ASSERT_TRUE(sentSoon(record)) << "no display pushed after the changes";
    const std::string rows = rowsOf(b.host.device().display());
    EXPECT_EQ(rows.substr(0, 1), "\x0f");
    EXPECT_EQ(rows.substr(40, 1), "\xff");
    EXPECT_EQ(record.take(), displayNow(b) + "\n");
    someTurns();
    EXPECT_TRUE(record.sent.empty()) << "pushed again with no change";

    // A crossing that changes nothing pushes nothing.
    page->text(R"({"req":5,"kind":"get","id":70})");
    someTurns();
    EXPECT_EQ(record.take(), "{\"req\":5,\"result\":{\"I2\":0}}\n");
    EXPECT_EQ(b.trace.take(), "call 105 I2:1 I2:0 I2:239 I2:320 I2:1\ncall 105 I2:1 I2:0 I2:0 I2:8 I2:2\n"
                              "call 105 I2:1 I2:0 I2:0 I2:4 I2:1\nget 70 -> I2:0\n");
}

struct RefusedCase {
    const char* name;
    bool ownOrigin;
    bool readsDisplay;
    const char* why;
};

class DisplayRefused : public ::testing::TestWithParam<RefusedCase> {};

TEST_P(DisplayRefused, WithAnErrorTheConnectionStaysAndNothingIsPushed)
{
    Broker b;
    b.host.readsDisplay = GetParam().readsDisplay;
    PageRecord record;
    auto page = holder(b, record, GetParam().ownOrigin);
    page->text(R"({"req":1,"display":"watch"})");
    page->text(invert(2, 0, 0, 8, 8));
    someTurns();
    EXPECT_EQ(record.take(), R"({"req":1,"error":")" + std::string(GetParam().why) + "\"}\n{\"req\":2}\n");
    EXPECT_FALSE(record.closed);
    EXPECT_TRUE(b.broker.held());
}

INSTANTIATE_TEST_SUITE_P(
    Broker, DisplayRefused,
    ::testing::Values(RefusedCase{"ToAnotherOrigin", false, true,
                                  "the pad's display is shown to the service's own pages only, not to another origin's"},
                      RefusedCase{"WhereThePadCannotShowIt", true, false,
                                  "the display of this pad (simulated) cannot be read: the control draws it itself"}),
    [](const ::testing::TestParamInfo<RefusedCase>& info) { return std::string(info.param.name); });

TEST(Broker, TheWatchGoesWithThePageAndTheNextPageIsPushedNothingUnasked)
{
    Broker b;
    PageRecord first;
    auto page = holder(b, first, true);
    page->text(R"({"req":1,"display":"watch"})");
    page->text(invert(2, 0, 0, 8, 8));
    first.take();
    page.reset();   // a push was due: the page has gone before it
    someTurns();
    EXPECT_TRUE(first.sent.empty());

    PageRecord next;
    auto later = holder(b, next, true);
    later->text(invert(1, 0, 0, 8, 8));
    someTurns();
    EXPECT_EQ(next.take(), "{\"req\":1}\n");
}

} // namespace
