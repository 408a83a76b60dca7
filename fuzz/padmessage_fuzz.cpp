// Feeds any bytes to the pad service's readers of what a page sends, as a text message and as a
// picture message. A GrammarError is the reader's answer; every other outcome is a finding and
// aborts, so libFuzzer keeps the input:
//   - any exception;
//   - words of a GrammarError that are not UTF-8 or run past 160 bytes (they go to the page in
//     the closing message and, cut, as the close's reason);
//   - a request that, written out again with the service's own writers, reads as another;
//   - a picture whose file is not the message's bytes after its 8 of header.

#include "fuzz/fuzzcheck.h"
#include "pad/tracetext.h"
#include "service/protocol.h"

#include <QString>

#include <cstdint>
#include <string>
#include <string_view>

namespace {

using fuzz::finding;
using namespace padservice;

constexpr std::size_t kLongestWhy = 160;

void checkWhy(const GrammarError& error)
{
    if (error.why.size() > kLongestWhy)
        finding("words of " + std::to_string(error.why.size()) + " bytes: " + pad::quoteText(error.why.substr(0, 200)));
    const QByteArray bytes = QByteArray::fromRawData(error.why.data(), qsizetype(error.why.size()));
    if (QString::fromUtf8(bytes).toUtf8() != bytes)
        finding("words that are not UTF-8: " + pad::quoteText(error.why));
}

// A value as the service writes it: the part of a result's answer after "result":.
std::string written(const pad::Value& value)
{
    const std::string answer = resultAnswer(0, value);
    const std::size_t start = answer.find("\"result\":") + 9;
    return answer.substr(start, answer.size() - start - 1);
}

std::string kindWord(pad::InvokeKind kind)
{
    return kind == pad::InvokeKind::Call ? "call" : kind == pad::InvokeKind::Get ? "get" : "put";
}

std::string writtenAgain(const Request& request)
{
    if (const auto* hello = std::get_if<Hello>(&request))
        return "{\"hello\":" + std::to_string(hello->version) + (hello->eventsInTurn ? ",\"events\":\"in-turn\"}" : "}");
    if (const auto* crossing = std::get_if<Crossing>(&request)) {
        std::string text = "{\"req\":" + std::to_string(crossing->req) + ",\"kind\":\"" + kindWord(crossing->kind) +
                           "\",\"id\":" + std::to_string(crossing->id) + ",\"args\":[";
        for (std::size_t i = 0; i < crossing->args.size(); ++i)
            text += (i ? "," : "") + written(crossing->args[i]);
        return text + "]}";
    }
    if (const auto* free = std::get_if<FreePicture>(&request))
        return "{\"req\":" + std::to_string(free->req) + ",\"free\":" + std::to_string(free->handle) + "}";
    if (const auto* pause = std::get_if<PauseNote>(&request))
        return "{\"req\":" + std::to_string(pause->req) + ",\"pause\":" + std::to_string(pause->ms) + "}";
    if (const auto* watch = std::get_if<DisplayWatch>(&request))
        return "{\"req\":" + std::to_string(watch->req) + ",\"display\":\"watch\"}";
    if (const auto* handled = std::get_if<EventHandled>(&request))
        return "{\"req\":" + std::to_string(handled->req) + ",\"handled\":true}";
    return "{\"req\":" + std::to_string(std::get<EndNote>(request).req) + ",\"end\":true}";
}

bool same(const Request& a, const Request& b)
{
    if (a.index() != b.index())
        return false;
    if (const auto* x = std::get_if<Hello>(&a))
        return x->version == std::get<Hello>(b).version && x->eventsInTurn == std::get<Hello>(b).eventsInTurn;
    if (const auto* x = std::get_if<Crossing>(&a)) {
        const auto& y = std::get<Crossing>(b);
        return x->req == y.req && x->kind == y.kind && x->id == y.id && x->args == y.args;
    }
    if (const auto* x = std::get_if<FreePicture>(&a))
        return x->req == std::get<FreePicture>(b).req && x->handle == std::get<FreePicture>(b).handle;
    if (const auto* x = std::get_if<PauseNote>(&a))
        return x->req == std::get<PauseNote>(b).req && x->ms == std::get<PauseNote>(b).ms;
    if (const auto* x = std::get_if<DisplayWatch>(&a))
        return x->req == std::get<DisplayWatch>(b).req;
    if (const auto* x = std::get_if<EventHandled>(&a))
        return x->req == std::get<EventHandled>(b).req;
    return std::get<EndNote>(a).req == std::get<EndNote>(b).req;
}

void checkText(std::string_view message)
{
    const auto read = readText(message);
    if (const auto* error = std::get_if<GrammarError>(&read)) {
        checkWhy(*error);
        return;
    }
    const Request& request = std::get<Request>(read);
    const std::string again = writtenAgain(request);
    const auto back = readText(again);
    if (const auto* error = std::get_if<GrammarError>(&back))
        finding("written out again, the request is refused: " + error->why + " in " + pad::quoteText(again.substr(0, 200)));
    if (!same(std::get<Request>(back), request))
        finding("written out again, the request reads as another: " + pad::quoteText(again.substr(0, 200)));
}

void checkPicture(std::string_view message)
{
    const auto read = readPicture(message);
    if (const auto* error = std::get_if<GrammarError>(&read)) {
        checkWhy(*error);
        return;
    }
    const PictureUpload& upload = std::get<PictureUpload>(read);
    if (message.size() < 8 || upload.file.data() != message.data() + 8 || upload.file.size() != message.size() - 8)
        finding("a picture's file that is not the bytes after its header");
}

void check(std::string_view message)
{
    checkText(message);
    checkPicture(message);
}

} // namespace

const char fuzz::kTargetName[] = "fuzz-padmessage";

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    return fuzz::checkInput(data, size, check);
}
