#include "replay/scenario.h"

#include "files/fileerror.h"
#include "files/regularfile.h"
#include "pad/padscreenlayout.h"
#include "pad/tracetext.h"
#include "pad/wholenumber.h"

#include <algorithm>
#include <charconv>
#include <cstdint>
#include <iterator>
#include <optional>

namespace replay {

namespace {

// Scenario files are small, hand-written text; a larger file is a mistake, not a scenario.
constexpr std::size_t kMaxScenarioBytes = 16 * 1024 * 1024;

// Text from the file goes into messages in the trace's quoting, so no control byte of it
// reaches the terminal.
std::string quoted(std::string_view text)
{
    return pad::quoteText(text);
}

// Shared by the check before reading and the one before parsing, so both word the fault alike.
std::string tooLarge()
{
    return "scenario is larger than " + std::to_string(kMaxScenarioBytes) + " bytes";
}

// A cursor over one line: m_rest is the part not yet read, and each method that reads cuts its
// front off. Words come back as views into the scenario's text, so they must not outlive it;
// whatever goes into an action is copied or converted first.
class LineReader {
public:
    LineReader(std::string_view line, int number)
        : m_rest(line)
        , m_number(number)
    {
    }

    // The checks in this file count on this not returning: the code after a failed check uses the
    // value as good, with no else branch.
    [[noreturn]] void fail(const std::string& what) const { throw ScenarioError(m_number, what); }

    void skipBlanks()
    {
        while (!m_rest.empty() && (m_rest.front() == ' ' || m_rest.front() == '\t'))
            m_rest.remove_prefix(1);
        // Dropping the rest makes a comment look like the end of the line, so callers need no case
        // for it. A # inside quotes does not get here, as value() hands quoted text over whole.
        if (!m_rest.empty() && m_rest.front() == '#')
            m_rest = {};
    }

    bool atEnd()
    {
        skipBlanks();
        return m_rest.empty();
    }

    // A bare word: up to a blank, a quote, '=' (when asked) or a comment.
    std::string_view word(bool stopAtEquals = false)
    {
        // The character that stops the word stays unread for the caller. An empty result means the
        // line ended or a stopper came first, and each caller has to handle that.
        skipBlanks();
        std::size_t n = 0;
        while (n < m_rest.size()) {
            const char c = m_rest[n];
            if (c == ' ' || c == '\t' || c == '"' || c == '#' || (stopAtEquals && c == '='))
                break;
            ++n;
        }
        const std::string_view w = m_rest.substr(0, n);
        m_rest.remove_prefix(n);
        return w;
    }

    bool take(char c)
    {
        if (!m_rest.empty() && m_rest.front() == c) {
            m_rest.remove_prefix(1);
            return true;
        }
        return false;
    }

    // A value right here: a bare word or a quoted text with the trace's escapes.
    std::string value()
    {
        // Blanks are deliberately not skipped before looking, as word() would do. The bare word
        // may itself hold '=': number=a=b gives the value a=b.
        if (m_rest.empty() || m_rest.front() != '"') {
            // A bare value starts right after '=': "name= number=5" is a missing name, not "number=5".
            const bool here = !m_rest.empty() && m_rest.front() != ' ' && m_rest.front() != '\t';
            const std::string_view w = here ? word() : std::string_view{};
            if (w.empty())
                fail("expected a value");
            return std::string(w);
        }
        std::string out;
        try {
            out = pad::readQuotedText(m_rest);
        } catch (const pad::TraceTextError& e) {
            fail(e.what());
        }
        // Without this, name="a"number=5 would pass as two values run together.
        if (!m_rest.empty() && m_rest.front() != ' ' && m_rest.front() != '\t' && m_rest.front() != '#')
            fail("expected a blank after the quoted value");
        return out;
    }

    int coordinate(std::string_view text, int limit, const char* axis) const
    {
        const std::optional<int> v = pad::wholeNumber<int>(text);
        if (!v)
            fail(std::string("expected a whole number for ") + axis + ", got " + quoted(text));
        // The limit is a size, so the last valid pixel is one less: a limit of 100 admits 0 to 99.
        if (*v < 0 || *v >= limit)
            fail(std::string(axis) + " " + std::string(text) + " is off the display (0.." + std::to_string(limit - 1) + ")");
        return *v;
    }

    PenPoint point(std::string_view x, std::string_view y) const
    {
        // The range check comes before the narrowing to 16 bits, so a large number is reported and
        // not wrapped. Braces evaluate left to right, so a fault in x is reported before one in y.
        return {std::int16_t(coordinate(x, pad::PadScreenLayout::kDisplayWidth, "x")),
                std::int16_t(coordinate(y, pad::PadScreenLayout::kDisplayHeight, "y"))};
    }

    int number() const { return m_number; }

private:
    std::string_view m_rest;
    int m_number;
};

BeginAction parseBegin(LineReader& in)
{
    // A bare "begin" is valid and leaves all three values unset, which differs from a value that
    // was given.
    BeginAction begin;
    while (!in.atEnd()) {
        const std::string_view key = in.word(true);
        if (!in.take('='))
            in.fail("expected name=, number= or insurance=, got " + quoted(key));
        // Pointing at the field lets the three keys share one check for duplicates and one store.
        // In "begin name=a name=b" the second name finds its slot filled and fails.
        std::optional<std::string>* slot = key == "name" ? &begin.name
            : key == "number"                            ? &begin.number
            : key == "insurance"                         ? &begin.insurance
                                                         : nullptr;
        if (!slot)
            in.fail("unknown begin value " + quoted(key) + " (name, number or insurance)");
        if (slot->has_value())
            in.fail(std::string(key) + " given twice");
        *slot = in.value();
    }
    return begin;
}

// The keys a tap may name, tapped at the centre of the key's region.
struct NamedKey {
    std::string_view name;
    std::int16_t key;
};
// Both the lookup and the list in the error messages are built from this table, so a key added
// here is accepted and named at once.
constexpr NamedKey kNamedKeys[] = {
    {"ok", pad::PadScreenLayout::kKeyOk},
    {"clear", pad::PadScreenLayout::kKeyClear},
    {"easy-off-caps", pad::PadScreenLayout::kKeyEasyOffCaps},
    {"decline-counseling", pad::PadScreenLayout::kKeyDeclineCounseling},
};

std::string keyNames()
{
    std::string out;
    constexpr std::size_t count = std::size(kNamedKeys);
    for (std::size_t i = 0; i < count; ++i) {
        // Commas between names and "or" before the last: "ok, clear, easy-off-caps or
        // decline-counseling".
        out += i == 0 ? "" : i + 1 == count ? " or " : ", ";
        out += kNamedKeys[i].name;
    }
    return out;
}

std::optional<PenPoint> keyCentre(std::string_view name)
{
    for (const NamedKey& named : kNamedKeys) {
        if (named.name == name) {
            // The key value is used as an index with no bounds check, so each key in the table
            // must have its rectangle in kKeyRects.
            const pad::PadRect& r = pad::PadScreenLayout::kKeyRects[static_cast<std::size_t>(named.key)];
            return PenPoint{std::int16_t(r.centreX()), std::int16_t(r.centreY())};
        }
    }
    return std::nullopt;
}

// The key is resolved here, so a tap is always a point and the runner needs no key table.
TapAction parseTap(LineReader& in)
{
    // The first word is tried as a key name before it is taken as x. Reading y before testing x
    // lets the checks below tell a missing argument from a misspelt key: "tap 17" lacks y, while
    // "tap okay" names an unknown key.
    const std::string_view x = in.word();
    if (const std::optional<PenPoint> centre = keyCentre(x)) {
        if (!in.atEnd())
            in.fail("tap " + std::string(x) + " takes nothing more");
        return {*centre};
    }
    const std::string_view y = in.word();
    if (x.empty())
        in.fail("tap needs x and y, or a key: " + keyNames());
    // One word that cannot start a number is a key name gone wrong, not a missing y.
    const bool numeric = (x.front() >= '0' && x.front() <= '9') || x.front() == '-' || x.front() == '+';
    if (y.empty() && !numeric)
        in.fail("unknown key " + quoted(x) + " (" + keyNames() + ")");
    if (y.empty())
        in.fail("tap needs x and y");
    const PenPoint at = in.point(x, y);
    if (!in.atEnd())
        in.fail("tap takes only x and y");
    return {at};
}

StrokeAction parseStroke(LineReader& in)
{
    StrokeAction stroke;
    while (!in.atEnd()) {
        // A pair is a single word, so a blank after the comma breaks it into two words. The split
        // is at the first comma, and anything beyond it belongs to y.
        const std::string_view pair = in.word();
        const std::size_t comma = pair.find(',');
        if (comma == std::string_view::npos)
            in.fail("expected x,y, got " + quoted(pair));
        stroke.points.push_back(in.point(pair.substr(0, comma), pair.substr(comma + 1)));
    }
    if (stroke.points.size() < 2)
        in.fail("stroke needs at least two points");
    // Held for the whole run, with every other stroke: not at its growth's doubled size.
    stroke.points.shrink_to_fit();
    return stroke;
}

// pause-N in any case: on a file system that ignores case, PAUSE-1.png is pause-1.png.
bool isPauseFrameName(std::string_view name)
{
    constexpr std::string_view prefix = "pause-";
    // A bare "pause-" has no number and so cannot clash with a frame. Past this check at least one
    // character follows the prefix, which all_of needs, since it is true for an empty range.
    if (name.size() <= prefix.size())
        return false;
    const auto lower = [](char c) { return c >= 'A' && c <= 'Z' ? char(c - 'A' + 'a') : c; };
    for (std::size_t i = 0; i < prefix.size(); ++i) {
        if (lower(name[i]) != prefix[i])
            return false;
    }
    return std::all_of(name.begin() + std::ptrdiff_t(prefix.size()), name.end(), [](char c) { return c >= '0' && c <= '9'; });
}

SnapshotAction parseSnapshot(LineReader& in)
{
    const std::string_view name = in.word();
    if (name.empty())
        in.fail("snapshot needs a name");
    // The name becomes part of a file name, so this list also keeps out path separators and dots.
    for (const char c : name) {
        const bool ok = (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '_' || c == '-';
        if (!ok)
            in.fail("snapshot name " + quoted(name) + " may hold only letters, digits, _ and -");
    }
    if (isPauseFrameName(name))
        in.fail("snapshot name " + quoted(name) + " is a pause frame's (pause-N.png): it would overwrite that frame");
    if (!in.atEnd())
        in.fail("snapshot takes one name");
    return {std::string(name)};
}

PumpAction parsePump(LineReader& in)
{
    const std::string_view text = in.word();
    const std::string range = "pump takes milliseconds, 1 to " + std::to_string(kMaxPumpMilliseconds);
    if (text.empty())
        in.fail(range);
    int milliseconds = 0;
    // from_chars stops at the first character that is no part of the number and leaves
    // milliseconds at 0 on overflow. So "5x" ends early and is no whole number, while 99999999999
    // is read to its end and gets the range message, as does -5.
    const auto [end, ec] = std::from_chars(text.data(), text.data() + text.size(), milliseconds);
    // A whole number too large for an int is a number still, only out of range.
    if (end != text.data() + text.size() || (ec != std::errc() && ec != std::errc::result_out_of_range))
        in.fail("expected a whole number of milliseconds, got " + quoted(text));
    if (ec != std::errc() || milliseconds < 1 || milliseconds > kMaxPumpMilliseconds)
        in.fail(range + ", not " + std::string(text));
    if (!in.atEnd())
        in.fail("pump takes one number");
    return {milliseconds};
}

} // namespace

ScenarioError::ScenarioError(int line, const std::string& what)
    : std::runtime_error(line > 0 ? "line " + std::to_string(line) + ": " + what : what)
    , m_line(line)
{
}

bool Scenario::hasSnapshots() const
{
    for (const ScenarioLine& line : lines) {
        if (std::holds_alternative<SnapshotAction>(line.action))
            return true;
    }
    return false;
}

Scenario parseScenario(std::string_view text)
{
    // Repeated here because text can also come straight from a caller, without loadScenario's
    // limit.
    if (text.size() > kMaxScenarioBytes)
        throw ScenarioError(0, tooLarge());
    // An editor's byte-order mark says only that the text is UTF-8, which it is anyway.
    constexpr std::string_view byteOrderMark = "\xEF\xBB\xBF";
    if (text.substr(0, byteOrderMark.size()) == byteOrderMark)
        text.remove_prefix(byteOrderMark.size());
    if (const std::size_t nul = text.find('\0'); nul != std::string_view::npos) {
        const int line = 1 + int(std::count(text.begin(), text.begin() + std::ptrdiff_t(nul), '\n'));
        throw ScenarioError(line, "scenario is not text (a NUL byte)");
    }

    Scenario scenario;
    int number = 0;
    int closedAt = 0;
    // Testing number lets empty text through once, so it reaches the "no action" error below. A
    // newline at the very end starts no further line.
    while (!text.empty() || number == 0) {
        ++number;
        const std::size_t newline = text.find('\n');
        std::string_view line = text.substr(0, newline);
        text = newline == std::string_view::npos ? std::string_view{} : text.substr(newline + 1);
        // Files with CR LF line ends leave the CR on the line, where it would stick to the last
        // word.
        if (!line.empty() && line.back() == '\r')
            line.remove_suffix(1);

        LineReader in(line, number);
        if (in.atEnd()) {
            if (text.empty())
                break;
            continue;
        }
        // Blank and comment lines were skipped above, so they may still follow close. Zero can
        // mean "not closed yet" because lines count from 1.
        if (closedAt)
            in.fail("nothing may follow close (line " + std::to_string(closedAt) + ")");
        const std::string_view verb = in.word();
        Action action;
        if (verb == "begin") {
            action = parseBegin(in);
        } else if (verb == "tap") {
            action = parseTap(in);
        } else if (verb == "stroke") {
            action = parseStroke(in);
        } else if (verb == "snapshot") {
            action = parseSnapshot(in);
        } else if (verb == "pump") {
            action = parsePump(in);
        } else if (verb == "close") {
            if (!in.atEnd())
                in.fail("close takes nothing");
            action = CloseAction{};
            closedAt = number;
        } else {
            in.fail("unknown action " + quoted(verb) + " (begin, tap, stroke, snapshot, pump or close)");
        }
        // The number kept is the line in the file, blank and comment lines included, so later
        // errors point at the right place.
        scenario.lines.push_back({number, std::move(action)});
    }
    if (scenario.lines.empty())
        throw ScenarioError(0, "scenario holds no action");
    return scenario;
}

// Kept apart from parsing, so one parsed scenario can be checked again once the kind of pad is
// known. Begin, pump and close pass on every pad.
void checkScenarioFor(const Scenario& scenario, ReplayPad pad)
{
    if (pad == ReplayPad::Simulated)
        return;
    for (const ScenarioLine& line : scenario.lines) {
        const bool penAction = std::holds_alternative<TapAction>(line.action) || std::holds_alternative<StrokeAction>(line.action);
        if (penAction && pad == ReplayPad::RegisteredControl)
            throw ScenarioError(line.number, "the registered pad takes no pen actions: a real pad's pen is the customer's");
        if (std::holds_alternative<SnapshotAction>(line.action)) {
            throw ScenarioError(line.number, pad == ReplayPad::VirtualPad
                                                 ? "the virtual pad takes no snapshots: a control's display is not read back"
                                                 : "the registered pad takes no snapshots: a real pad's display cannot be read back");
        }
    }
}

Scenario loadScenario(const std::string& path)
{
    std::string text;
    try {
        text = files::readRegularFile(path, kMaxScenarioBytes);
    } catch (const files::FileError& error) {
        switch (error.cause()) {
        case files::FileError::Cause::NotRegular:
            throw ScenarioError(0, "not a regular file (" + error.reason() + ")");
        case files::FileError::Cause::TooLarge:
            throw ScenarioError(0, tooLarge());
        case files::FileError::Cause::System:
            break;
        }
        // The qualified name matters: path is a std::string, so a plain call could also find
        // std::quoted where <iomanip> is included, and prefer it.
        throw ScenarioError(0, "cannot read scenario " + replay::quoted(path) + ": " + error.reason());
    }
    return parseScenario(text);
}

} // namespace replay
