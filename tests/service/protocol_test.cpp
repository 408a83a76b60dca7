#include "service/protocol.h"

#include "pad/padcontract.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>

#include <gtest/gtest.h>

#include <limits>

using namespace padservice;
using pad::InvokeKind;

namespace {

Request readOk(std::string_view text)
{
    auto read = readText(text);
    if (const auto* error = std::get_if<GrammarError>(&read)) {
        ADD_FAILURE() << "refused: " << error->why;
        return Hello{-1};
    }
    return std::get<Request>(read);
}

GrammarError readBad(std::string_view text, const Limits& limits = {})
{
    auto read = readText(text, limits);
    if (const auto* error = std::get_if<GrammarError>(&read))
        return *error;
    ADD_FAILURE() << "read: " << text;
    return {};
}

TEST(Protocol, ReadsEachRequest)
{
    EXPECT_EQ(std::get<Hello>(readOk(R"({"hello":1})")).version, 1);
    EXPECT_EQ(std::get<Hello>(readOk(" {\"hello\" : -7}\r\n")).version, -7);   // the session judges versions

    const auto call = std::get<Crossing>(readOk(
        R"({"args":[{"I2":-32768},{"I4":2147483647},{"S":"a\"b\\c\/\n\t\u00e9\ud83d\ude00"},{"I2":32767},{"I4":-2147483648}],"id":103,"kind":"call","req":4294967295})"));
    EXPECT_EQ(call.req, 4294967295u);
    EXPECT_EQ(call.kind, InvokeKind::Call);
    EXPECT_EQ(call.id, 103);
    const pad::Args args{std::int16_t(-32768), std::int32_t(2147483647), std::string("a\"b\\c/\n\t\xC3\xA9\xF0\x9F\x98\x80"),
                         std::int16_t(32767), std::int32_t(-2147483648)};
    EXPECT_EQ(call.args, args);

    const auto get = std::get<Crossing>(readOk(R"({"req":0,"kind":"get","id":-5})"));
    EXPECT_EQ(get.kind, InvokeKind::Get);
    EXPECT_EQ(get.id, -5);   // any id: the pad decides whether it knows it
    EXPECT_TRUE(get.args.empty());
    const auto put = std::get<Crossing>(readOk(R"({"req":1,"kind":"put","id":49,"args":[]})"));
    EXPECT_EQ(put.kind, InvokeKind::Put);

    EXPECT_EQ(std::get<FreePicture>(readOk(R"({"req":2,"free":9})")).handle, 9);
    EXPECT_EQ(std::get<PauseNote>(readOk(R"({"req":3,"pause":2147483647})")).ms, 2147483647);
    EXPECT_EQ(std::get<EndNote>(readOk(R"({"end":true,"req":4})")).req, 4u);
    EXPECT_EQ(std::get<DisplayWatch>(readOk(R"({"display":"watch","req":5})")).req, 5u);
    EXPECT_EQ(std::get<EventHandled>(readOk(R"({"handled":true,"req":6})")).req, 6u);
    EXPECT_FALSE(std::get<Hello>(readOk(R"({"hello":1})")).eventsInTurn);
    EXPECT_TRUE(std::get<Hello>(readOk(R"({"events":"in-turn","hello":1})")).eventsInTurn);
}

TEST(Protocol, KeepsALoneSurrogateAsItsWtf8Bytes)
{
    // A control's text may carry one; the page sends back what it read.
    const auto put = std::get<Crossing>(readOk(R"({"req":1,"kind":"put","id":49,"args":[{"S":"\ud800x\udfff\uDBFF\u0041"}]})"));
    EXPECT_EQ(std::get<std::string>(put.args.at(0)), "\xED\xA0\x80x\xED\xBF\xBF\xED\xAF\xBF" "A");
    EXPECT_EQ(resultAnswer(1, pad::Value(std::string("\xED\xA0\x80x\xED\xBF\xBF"))),
              R"({"req":1,"result":{"S":"\ud800x\udfff"}})");
}

struct BadCase {
    const char* name;
    std::string text;
    const char* why;
    std::optional<std::uint32_t> req;
};

std::ostream& operator<<(std::ostream& out, const BadCase& c)
{
    return out << c.name;
}

class RefusesGrammar : public ::testing::TestWithParam<BadCase> {};

TEST_P(RefusesGrammar, SayingWhy)
{
    const GrammarError error = readBad(GetParam().text);
    EXPECT_EQ(error.why, GetParam().why);
    EXPECT_EQ(error.req, GetParam().req);
}

INSTANTIATE_TEST_SUITE_P(
    Protocol, RefusesGrammar,
    ::testing::Values(
        BadCase{"Empty", "", "not JSON: a value missing at byte 0", {}},
        BadCase{"NotAnObject", "[1]", "a message is one JSON object, not an array", {}},
        BadCase{"TrailingComma", R"({"hello":1,})", "not JSON: expected a field's name at byte 11", {}},
        BadCase{"MoreAfterTheEnd", R"({"hello":1}{})", "not JSON: more after the message's end at byte 11", {}},
        BadCase{"BareWord", R"({"hello":tru})", "not JSON: an unknown word at byte 9", {}},
        BadCase{"LeadingZero", R"({"hello":01})", "not JSON: expected '}' at byte 10", {}},
        BadCase{"FieldTwice", R"({"req":1,"req":2,"end":true})", "the field \"req\" is given twice", {}},
        BadCase{"TooDeep", R"({"req":1,"kind":"call","id":1,"args":[[[[[[[[1]]]]]]]]})", "not JSON: nested too deeply at byte 44", {}},
        BadCase{"NotUtf8", "{\"req\":1,\"kind\":\"put\",\"id\":49,\"args\":[{\"S\":\"\xC3\x28\"}]}",
                "not JSON: a text that is not UTF-8 at byte 44", {}},
        BadCase{"EncodedSurrogate", "{\"req\":1,\"kind\":\"put\",\"id\":49,\"args\":[{\"S\":\"\xED\xA0\x80\"}]}",
                "not JSON: a text that is not UTF-8 at byte 44", {}},
        BadCase{"RawControlCharacter", "{\"req\":1,\"kind\":\"put\",\"id\":49,\"args\":[{\"S\":\"a\nb\"}]}",
                "not JSON: a control character in a text (it must be escaped) at byte 45", {}},
        BadCase{"UnknownEscape", R"({"hello":"\x"})", "not JSON: an unknown escape at byte 11", {}},
        BadCase{"EscapeCutShort", R"({"hello":"\u12"})", "not JSON: a \\u escape with a character that is no hex digit at byte 15", {}},
        BadCase{"HelloNotWhole", R"({"hello":1.0})", "hello must be a whole number (-9223372036854775808 .. 9223372036854775807), not 1.0", {}},
        BadCase{"HelloWithMore", R"({"hello":1,"req":1})", "unknown field \"req\" in the hello", {}},
        BadCase{"HelloEventsOtherwise", R"({"hello":1,"events":"all"})", "events must be \"in-turn\", not \"all\"", {}},
        BadCase{"HandledNotTrue", R"({"req":5,"handled":1})", "handled must be true, not a number", 5},
        BadCase{"NoReq", R"({"kind":"call","id":67})", "a request needs its number, req", {}},
        BadCase{"ReqNegative", R"({"req":-1,"end":true})", "req is out of range (0 .. 4294967295)", {}},
        BadCase{"ReqTooLarge", R"({"req":4294967296,"end":true})", "req is out of range (0 .. 4294967295)", {}},
        BadCase{"ReqHuge", R"({"req":99999999999999999999999,"end":true})", "req is out of range (0 .. 4294967295)", {}},
        BadCase{"ReqExponent", R"({"req":1e2,"end":true})", "req must be a whole number (0 .. 4294967295), not 1e2", {}},
        BadCase{"ReqText", R"({"req":"1","end":true})", "req must be a whole number (0 .. 4294967295), not a text", {}},
        BadCase{"NothingAsked", R"({"req":5})", "a request needs kind, free, pause, end, display or handled", 5},
        BadCase{"UnknownField", R"({"req":5,"kind":"call","id":67,"arg":[]})", "unknown field \"arg\" in a crossing", 5},
        BadCase{"TwoRequestsInOne", R"({"req":5,"pause":1,"end":true})", "unknown field \"end\" in a pause", 5},
        BadCase{"UnknownKind", R"({"req":5,"kind":"invoke","id":67})", "kind must be \"call\", \"get\" or \"put\", not \"invoke\"", 5},
        BadCase{"NoId", R"({"req":5,"kind":"call"})", "a crossing needs its id", 5},
        BadCase{"IdTooLarge", R"({"req":5,"kind":"call","id":2147483648})", "id is out of range (-2147483648 .. 2147483647)", 5},
        BadCase{"ArgsNotArray", R"({"req":5,"kind":"call","id":67,"args":{}})", "args must be an array, not an object", 5},
        BadCase{"NineArgs", R"({"req":5,"kind":"call","id":67,"args":[{"I2":0},{"I2":0},{"I2":0},{"I2":0},{"I2":0},{"I2":0},{"I2":0},{"I2":0},{"I2":0}]})",
                "args holds 9 values; at most 8", 5},
        BadCase{"BareArgument", R"({"req":5,"kind":"call","id":67,"args":[3]})",
                R"(argument 1: an argument is one of {"I2":n}, {"I4":n} or {"S":"text"})", 5},
        BadCase{"TwoTypes", R"({"req":5,"kind":"call","id":67,"args":[{"I2":1,"I4":1}]})",
                R"(argument 1: an argument is one of {"I2":n}, {"I4":n} or {"S":"text"})", 5},
        BadCase{"UnknownType", R"({"req":5,"kind":"call","id":67,"args":[{"I2":1},{"I8":1}]})",
                R"(argument 2: an argument is one of {"I2":n}, {"I4":n} or {"S":"text"}, not "I8")", 5},
        BadCase{"I2TooLarge", R"({"req":5,"kind":"call","id":67,"args":[{"I2":32768}]})",
                "argument 1's I2 is out of range (-32768 .. 32767)", 5},
        BadCase{"I4TooSmall", R"({"req":5,"kind":"call","id":67,"args":[{"I4":-2147483649}]})",
                "argument 1's I4 is out of range (-2147483648 .. 2147483647)", 5},
        BadCase{"SNotText", R"({"req":5,"kind":"put","id":49,"args":[{"S":null}]})", "argument 1's S must be a text, not null", 5},
        BadCase{"PauseNegative", R"({"req":5,"pause":-1})", "pause is out of range (0 .. 2147483647)", 5},
        BadCase{"EndFalse", R"({"req":5,"end":false})", "end must be true, not false", 5},
        BadCase{"DisplayOtherWord", R"({"req":5,"display":"stop"})", "display must be \"watch\", not \"stop\"", 5},
        BadCase{"DisplayNotText", R"({"req":5,"display":true})", "display must be \"watch\", not true or false", 5},
        BadCase{"DisplayWithMore", R"({"req":5,"display":"watch","free":9})", "unknown field \"display\" in a free", 5},
        BadCase{"DisplayUnknownField", R"({"req":5,"display":"watch","every":1})", "unknown field \"every\" in a display request", 5},
        BadCase{"LongFieldNameShownCut", R"({"req":5,"kind":"get","id":1,")" + std::string(100, 'z') + R"(":1})",
                "unknown field \"zzzzzzzzzzzzzzzzzzzzzzzzzzzzzzzzzzzzzzzz\"... in a crossing", 5}),
    [](const ::testing::TestParamInfo<BadCase>& info) { return std::string(info.param.name); });

TEST(Protocol, RefusesAMessageOfMoreValuesThanAnyRequestHas)
{
    // Megabytes of tiny values would otherwise be read into a hundred times their size.
    std::string many = R"({"req":1,"kind":"call","id":1,"args":[0)";
    for (int i = 0; i < 1000; ++i)
        many += ",0";
    const GrammarError error = readBad(many + "]}");
    EXPECT_TRUE(error.why.starts_with("not JSON: more than 256 values in one message at byte ")) << error.why;
}

TEST(Protocol, RefusesATextOverItsBound)
{
    Limits limits;
    limits.textBytes = 11;
    EXPECT_EQ(std::get<Hello>(std::get<Request>(readText(R"({"hello":1})", limits))).version, 1);
    EXPECT_EQ(readBad(R"({"hello":1} )", limits).why, "a text message of 12 bytes; at most 11");
}

TEST(Protocol, ReadsAPicturesHeaderLittleEndian)
{
    const std::string message("\x01\x02\x03\x84" "\x05\x00\x00\x00" "BMfile", 14);
    const auto upload = std::get<PictureUpload>(readPicture(message));
    EXPECT_EQ(upload.req, 0x84030201u);
    EXPECT_EQ(upload.handle, 5u);
    EXPECT_EQ(upload.file, "BMfile");

    EXPECT_EQ(std::get<GrammarError>(readPicture(std::string(7, '\0'))).why,
              "a picture message of 7 bytes: it starts with 4 bytes of req and 4 of the handle");
    Limits limits;
    limits.pictureBytes = 5;
    const auto over = std::get<GrammarError>(readPicture(message, limits));
    EXPECT_EQ(over.why, "a picture of 6 bytes; at most 5");
    EXPECT_EQ(over.req, 0x84030201u);
}

QJsonObject parsed(const std::string& text)
{
    QJsonParseError error;
    const QJsonDocument document = QJsonDocument::fromJson(QByteArray::fromStdString(text), &error);
    EXPECT_EQ(error.error, QJsonParseError::NoError) << text;
    return document.object();
}

TEST(Protocol, TheHelloAnswerCarriesTheContractRowByRow)
{
    const std::string answer = helloAnswer({"0.1", "simulated", ""}, Limits{});
    EXPECT_TRUE(answer.starts_with(
        R"({"hello":1,"service":"pickup-padservice","version":"0.1","pad":"simulated","display":[320,240],"contract":[)"));
    EXPECT_NE(answer.find(R"({"name":"DrawText","id":103,"kinds":["call"],"args":["I2","I2","I2","I2","I2","I2","I2","S"]})"),
              std::string::npos);
    EXPECT_TRUE(answer.ends_with(R"(],"limits":{"textBytes":8388608,"pictureBytes":4194304,"pictureSide":2048,)"
                                 R"("pictures":64,"messagesPerSecond":2000,"helloSeconds":10}})"));

    const QJsonObject hello = parsed(answer);
    EXPECT_FALSE(hello.contains("progId"));
    const QJsonArray contract = hello["contract"].toArray();
    ASSERT_EQ(contract.size(), qsizetype(pad::kPadContract.size()));
    for (std::size_t i = 0; i < pad::kPadContract.size(); ++i) {
        const pad::ContractRow& row = pad::kPadContract[i];
        const QJsonObject entry = contract[qsizetype(i)].toObject();
        SCOPED_TRACE(std::string(row.name));
        EXPECT_EQ(entry["name"].toString().toStdString(), row.name);
        EXPECT_EQ(entry["id"].toInt(), row.id);
        EXPECT_EQ(qsizetype(entry["args"].toArray().size()), qsizetype(row.arguments.size()));
        EXPECT_EQ(entry.contains("answer"), row.answer.has_value());
    }
    const QJsonObject drawBitmap = contract[4].toObject();
    EXPECT_EQ(drawBitmap["picture"].toInt(-1), 6);
    EXPECT_EQ(drawBitmap["args"].toArray()[6].toString(), "I4");
    const QJsonObject signature = contract[13].toObject();
    EXPECT_EQ(signature["kinds"].toArray(), QJsonArray({"get", "put"}));
    EXPECT_EQ(signature["answer"].toString(), "S");
    EXPECT_EQ(contract[12].toObject()["kinds"].toArray(), QJsonArray({"get"}));
    EXPECT_EQ(contract[12].toObject()["args"].toArray(), QJsonArray());

    const QJsonObject control = parsed(helloAnswer({"0.1", "control", "Maker.Pad.1"}, Limits{}));
    EXPECT_EQ(control["pad"].toString(), "control");
    EXPECT_EQ(control["progId"].toString(), "Maker.Pad.1");
}

TEST(Protocol, WritesEveryAnswerAsTheDocumentSays)
{
    EXPECT_EQ(resultAnswer(7, pad::Value(std::int16_t(1))), R"({"req":7,"result":{"I2":1}})");
    EXPECT_EQ(resultAnswer(8, std::nullopt), R"({"req":8})");
    EXPECT_EQ(resultAnswer(9, pad::Value(std::int32_t(-2147483647 - 1))), R"({"req":9,"result":{"I4":-2147483648}})");
    EXPECT_EQ(refusedAnswer(10, "no picture with handle 9"), R"({"req":10,"refused":"no picture with handle 9"})");
    EXPECT_EQ(failedAnswer(11, "Call failed"), R"({"req":11,"failed":"Call failed"})");
    EXPECT_EQ(errorAnswer(12, "no"), R"({"req":12,"error":"no"})");
    EXPECT_EQ(pictureAnswer(13, 8, 105, 13), R"({"req":13,"handle":8,"width":105,"height":13})");
    EXPECT_EQ(eventMessage(10), R"({"event":10})");
    EXPECT_EQ(closingMessage({CloseCode::Busy, "another page holds the pad"}),
              R"({"closing":"busy","why":"another page holds the pad"})");
    const std::pair<CloseCode, const char*> words[] = {
        {CloseCode::Busy, "busy"},       {CloseCode::Version, "version"}, {CloseCode::Grammar, "grammar"},
        {CloseCode::TooBig, "too-big"},  {CloseCode::Flood, "flood"},     {CloseCode::Idle, "idle"},
        {CloseCode::Pictures, "pictures"},
    };
    for (const auto& [code, word] : words)
        EXPECT_EQ(closingWord(code), word);
}

// The rows in base64 at each length's remainder (none, one or two bytes over a group of three),
// every byte value included, read back as a page's atob reads them.
TEST(Protocol, TheDisplayGoesAsItsRowsInBase64)
{
    std::string all;
    for (int b = 0; b < 256; ++b)
        all += char(b);
    for (const std::size_t length : {0u, 1u, 2u, 3u, 4u, 256u}) {
        const std::string_view rows = std::string_view(all).substr(0, length);
        const QJsonObject answer = parsed(displayAnswer(3, DisplayPixels{8, int(length), rows}));
        EXPECT_EQ(answer.value("req").toInt(), 3);
        const QJsonObject display = answer.value("display").toObject();
        EXPECT_EQ(display.value("width").toInt(), 8);
        EXPECT_EQ(display.value("height").toInt(), int(length));
        const QByteArray read = QByteArray::fromBase64(display.value("rows").toString().toLatin1(),
                                                       QByteArray::AbortOnBase64DecodingErrors);
        EXPECT_EQ(read.toStdString(), std::string(rows)) << length;
        EXPECT_EQ(display.value("rows").toString().size() % 4, 0) << length;
    }
    EXPECT_EQ(displayMessage(DisplayPixels{16, 1, "\xff\x01"}), R"({"display":{"width":16,"height":1,"rows":"/wE="}})");
    EXPECT_EQ(displayAnswer(9, DisplayPixels{8, 3, "abc"}), R"({"req":9,"display":{"width":8,"height":3,"rows":"YWJj"}})");
}

TEST(Protocol, ATextWrittenOutReadsBackByteForByte)
{
    std::string every;
    for (int byte = 1; byte < 0x80; ++byte)
        every += char(byte);
    every += std::string("\0", 1) + "\xC3\xA9\xE2\x82\xAC\xF0\x9F\x98\x80\xED\xA0\x80" "x" "\xED\xB0\x80";
    const std::string answer = resultAnswer(1, pad::Value(every));
    const QJsonObject object = parsed(answer);   // well-formed for another reader too
    EXPECT_EQ(object["result"].toObject()["S"].toString().size(), qsizetype(0x80 + 7));

    const std::string text = answer.substr(answer.find("{\"S\":"), answer.size() - answer.find("{\"S\":") - 1);
    const auto back = std::get<Crossing>(readOk(R"({"req":1,"kind":"put","id":49,"args":[)" + text + "]}"));
    EXPECT_EQ(std::get<std::string>(back.args.at(0)), every);

    // A byte that is no UTF-8 and no surrogate cannot go out as it is.
    EXPECT_EQ(resultAnswer(2, pad::Value(std::string("a\xFF" "b"))), R"({"req":2,"result":{"S":"a\ufffdb"}})");
}

} // namespace
