// Feeds any text to the scenario reader. A ScenarioError is the reader's answer; every other
// outcome is a finding and aborts, so libFuzzer keeps the input:
//   - any other exception, or a second reading of the same text that answers otherwise;
//   - an error whose line lies outside the text, or whose message does not name that line;
//   - a scenario that breaks what the reader promises: at least one line, line numbers
//     strictly increasing within the text, pen points on the display, strokes of two or more
//     points, snapshot names of [A-Za-z0-9_-]+, pumps of 1 ms to a minute, nothing after close;
//   - a scenario that the registered pad refuses other than at its first pen action or
//     snapshot, or takes with one;
//   - a scenario that, written out again with the trace's quoting, reads as other actions.

#include "fuzz/fuzzcheck.h"
#include "pad/padscreenlayout.h"
#include "pad/tracetext.h"
#include "replay/scenario.h"

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <exception>
#include <string>
#include <string_view>
#include <tuple>

using namespace replay;

namespace {

using fuzz::finding;

bool sameLines(const Scenario& a, const Scenario& b)
{
    return std::equal(a.lines.begin(), a.lines.end(), b.lines.begin(), b.lines.end(),
                      [](const ScenarioLine& x, const ScenarioLine& y) { return x.number == y.number && x.action == y.action; });
}

bool sameActions(const Scenario& a, const Scenario& b)
{
    return std::equal(a.lines.begin(), a.lines.end(), b.lines.begin(), b.lines.end(),
                      [](const ScenarioLine& x, const ScenarioLine& y) { return x.action == y.action; });
}

void checkPoint(const PenPoint& p)
{
    if (p.x < 0 || p.x >= pad::PadScreenLayout::kDisplayWidth || p.y < 0 || p.y >= pad::PadScreenLayout::kDisplayHeight)
        finding("a pen point off the display: " + std::to_string(p.x) + "," + std::to_string(p.y));
}

std::string point(const PenPoint& p)
{
    return std::to_string(p.x) + "," + std::to_string(p.y);
}

// One action as a scenario line, every value quoted.
std::string format(const Action& action)
{
    struct Writer {
        std::string operator()(const BeginAction& begin) const
        {
            std::string out = "begin";
            if (begin.name)
                out += " name=" + pad::quoteText(*begin.name);
            if (begin.number)
                out += " number=" + pad::quoteText(*begin.number);
            if (begin.insurance)
                out += " insurance=" + pad::quoteText(*begin.insurance);
            return out;
        }
        std::string operator()(const TapAction& tap) const { return "tap " + std::to_string(tap.at.x) + " " + std::to_string(tap.at.y); }
        std::string operator()(const StrokeAction& stroke) const
        {
            std::string out = "stroke";
            for (const PenPoint& p : stroke.points)
                out += " " + point(p);
            return out;
        }
        std::string operator()(const SnapshotAction& snapshot) const { return "snapshot " + snapshot.name; }
        std::string operator()(const PumpAction& pump) const { return "pump " + std::to_string(pump.milliseconds); }
        std::string operator()(const CloseAction&) const { return "close"; }
    };
    return std::visit(Writer{}, action);
}

void check(std::string_view text)
{
    // The reader numbers the lines between newlines from 1; a last line may lack its newline.
    const int lineCount = int(std::count(text.begin(), text.end(), '\n')) + 1;

    Scenario scenario;
    try {
        scenario = parseScenario(text);
    } catch (const ScenarioError& error) {
        if (error.line() < 0 || error.line() > lineCount)
            finding("an error on line " + std::to_string(error.line()) + " of " + std::to_string(lineCount) + ": " + error.what());
        const std::string prefix = "line " + std::to_string(error.line()) + ": ";
        if (error.line() > 0 && std::string_view(error.what()).substr(0, prefix.size()) != prefix)
            finding("an error that does not name its line " + std::to_string(error.line()) + ": " + error.what());
        try {
            parseScenario(text);
            finding("a second reading took what the first refused");
        } catch (const ScenarioError& again) {
            if (again.line() != error.line() || std::string_view(again.what()) != error.what())
                finding(std::string("a second reading refused otherwise: ") + again.what() + " after " + error.what());
        }
        return;
    }

    if (!sameLines(parseScenario(text), scenario))
        finding("a second reading gave another scenario");
    if (scenario.lines.empty())
        finding("a scenario with no line");
    int previous = 0;
    for (std::size_t i = 0; i < scenario.lines.size(); ++i) {
        const ScenarioLine& line = scenario.lines[i];
        if (line.number <= previous || line.number > lineCount)
            finding("line number " + std::to_string(line.number) + " after " + std::to_string(previous) + " in a text of "
                    + std::to_string(lineCount) + " lines");
        previous = line.number;
        if (const auto* tap = std::get_if<TapAction>(&line.action)) {
            checkPoint(tap->at);
        } else if (const auto* stroke = std::get_if<StrokeAction>(&line.action)) {
            if (stroke->points.size() < 2)
                finding("a stroke of fewer than two points");
            for (const PenPoint& p : stroke->points)
                checkPoint(p);
        } else if (const auto* snapshot = std::get_if<SnapshotAction>(&line.action)) {
            const bool named = !snapshot->name.empty()
                && std::all_of(snapshot->name.begin(), snapshot->name.end(), [](char c) {
                       return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '_' || c == '-';
                   });
            if (!named)
                finding("a snapshot named \"" + snapshot->name + "\"");
        } else if (const auto* pump = std::get_if<PumpAction>(&line.action)) {
            if (pump->milliseconds < 1 || pump->milliseconds > kMaxPumpMilliseconds)
                finding("a pump of " + std::to_string(pump->milliseconds) + " ms");
        } else if (std::holds_alternative<CloseAction>(line.action) && i + 1 != scenario.lines.size()) {
            finding("an action after close");
        }
    }

    // The first line each registered pad refuses: a real control any pen action or snapshot, the
    // virtual pad a snapshot alone.
    const auto firstRefusedOn = [&scenario](bool takesPen) {
        for (const ScenarioLine& line : scenario.lines) {
            const Action& a = line.action;
            const bool pen = std::holds_alternative<TapAction>(a) || std::holds_alternative<StrokeAction>(a);
            if ((pen && !takesPen) || std::holds_alternative<SnapshotAction>(a))
                return line.number;
        }
        return 0;
    };
    try {
        checkScenarioFor(scenario, ReplayPad::Simulated);
    } catch (const ScenarioError& error) {
        finding("the simulated pad refused line " + std::to_string(error.line()));
    }
    for (const auto& [pad, named, takesPen] : {std::tuple(ReplayPad::RegisteredControl, "registered", false),
                                               std::tuple(ReplayPad::VirtualPad, "virtual", true)}) {
        const int firstRefused = firstRefusedOn(takesPen);
        try {
            checkScenarioFor(scenario, pad);
            if (firstRefused)
                finding(std::string("the ") + named + " pad took line " + std::to_string(firstRefused));
        } catch (const ScenarioError& error) {
            if (error.line() != firstRefused)
                finding(std::string("the ") + named + " pad refused line " + std::to_string(error.line()) + ", not "
                        + std::to_string(firstRefused));
        }
    }

    std::string written;
    for (const ScenarioLine& line : scenario.lines)
        written += format(line.action) + "\n";
    try {
        if (!sameActions(parseScenario(written), scenario))
            finding("written out again, the scenario reads as other actions:\n" + written);
    } catch (const ScenarioError& error) {
        finding(std::string("written out again, the scenario is refused: ") + error.what() + "\n" + written);
    }
}

} // namespace

const char fuzz::kTargetName[] = "fuzz-scenario";

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    return fuzz::checkInput(data, size, check);
}
