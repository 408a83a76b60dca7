#include "sim/simulatedpad.h"

#include "pad/padcontract.h"
#include "pad/padcontrol.h"
#include "sim/onebitreduction.h"
#include "sim/signaturedata.h"
#include "sim/visibletext.h"

#include <QFontMetrics>
#include <QPainter>

#include <algorithm>
#include <cmath>
#include <iterator>
#include <limits>
#include <string_view>

namespace sim {

using pad::ArgType;
using pad::ContractRow;
using pad::InvokeKind;
using pad::Operation;
using pad::PadControl;
using pad::RefusedCall;
using I2 = std::int16_t;
using I4 = std::int32_t;

namespace {

// The settings the device keeps in its log.
constexpr Operation kLoggedSettings[] = {
    Operation::ConfigureDisplay, Operation::SetSignatureWindow, Operation::SetSignatureBox,
    Operation::Command109,       Operation::Command113,         Operation::InputWidth,
    Operation::InputHeight,      Operation::InputLeft,          Operation::InputTop,
    Operation::InputRight,       Operation::InputBottom,        Operation::SignatureOption,
    Operation::PadMode,
};

// Asked by invoke once the operation has succeeded. An operation listed here must take
// whole-number arguments: store reads whatever is not an I2 as an I4, and std::get would throw on
// a string.
bool keptInLog(Operation operation)
{
    return std::find(std::begin(kLoggedSettings), std::end(kLoggedSettings), operation) != std::end(kLoggedSettings);
}

std::string_view kindWord(InvokeKind kind)
{
    return kind == InvokeKind::Call ? "called" : kind == InvokeKind::Get ? "read" : "written";
}

// Throws unless the row takes this kind of access, and says what the row does take. A row that can
// be read and written, when called, is refused with "is read or written, not called".
void checkKind(const ContractRow& row, InvokeKind kind)
{
    if (row.takes(kind))
        return;
    const bool called = row.takes(InvokeKind::Call);
    const bool read = row.takes(InvokeKind::Get);
    const bool written = row.takes(InvokeKind::Put);
    std::string expected = called ? "called" : read && written ? "read or written" : read ? "read" : "written";
    throw RefusedCall(row.id, std::string(row.name) + " is " + expected + ", not " + std::string(kindWord(kind)));
}

// Reads the type off the variant's active member, so the answer is I2, I4 or S and never a
// contract type that travels as one of these.
ArgType typeOf(const pad::Value& value)
{
    return std::holds_alternative<I2>(value) ? ArgType::I2 : std::holds_alternative<I4>(value) ? ArgType::I4 : ArgType::S;
}

// A bitmap handle is an I4 here as everywhere on the seam.
std::string typeName(ArgType type)
{
    const ArgType travels = pad::travelsAs(type);
    return travels == ArgType::I2 ? "I2" : travels == ArgType::I4 ? "I4" : "S";
}

// Compares the count before the types, which keeps types[i] in range in the loop. Positions in the
// message count from 1: a wrong second value is reported as "argument 2".
void checkArgs(int id, const pad::ArgTypes& types, const pad::Args& args)
{
    if (args.size() != types.size()) {
        const std::string expected = types.empty() ? "no arguments"
                                     : types.size() == 1 ? "1 argument"
                                                         : std::to_string(types.size()) + " arguments";
        throw RefusedCall(id, "expects " + expected + ", got " + std::to_string(args.size()));
    }
    for (std::size_t i = 0; i < args.size(); ++i) {
        // The declared type goes through travelsAs first, because typeOf cannot return a bitmap
        // handle type and a direct comparison would refuse every handle.
        if (typeOf(args[i]) != pad::travelsAs(types[i])) {
            throw RefusedCall(id, "argument " + std::to_string(i + 1) + " must be " + typeName(types[i]) + ", got "
                                      + typeName(typeOf(args[i])));
        }
    }
}

// No conversion takes place: an I4 holding 5 is not accepted as an I2, and std::get throws
// std::bad_variant_access. The callers rely on checkArgs having run.
I2 i2(const pad::Args& args, std::size_t i) { return std::get<I2>(args[i]); }
I4 i4(const pad::Args& args, std::size_t i) { return std::get<I4>(args[i]); }

// Scales 0..1 to 0..kPressureLevels, rounding to the nearest level. Both ends are settled before
// the multiplication, so the cast cannot overflow. The first test is negated because every
// comparison with NaN is false, and a plain "<= 0" would let NaN through to lround.
std::uint16_t pressureLevel(double pressure)
{
    if (!(pressure > 0.0))   // also NaN
        return 0;
    if (pressure >= 1.0)
        return DeviceProfile::kPressureLevels;
    return static_cast<std::uint16_t>(std::lround(pressure * DeviceProfile::kPressureLevels));
}

// The last valid pixel is one less than the size: on the 320 by 240 display (400, -5) becomes
// (319, 0).
QPoint clampToDisplay(QPoint at)
{
    return {std::clamp(at.x(), 0, DeviceProfile::kWidth - 1), std::clamp(at.y(), 0, DeviceProfile::kHeight - 1)};
}

} // namespace

// Holds the picture table by reference, so the table must outlive the pad. The power-on font is
// set as a key alone and is resolved at its first use. An empty clock is allowed, and sample times
// are then 0.
SimulatedPad::SimulatedPad(const pad::PictureTable& pictures, Clock clock)
    : m_pictures(pictures)
    , m_clock(std::move(clock))
    , m_display(DeviceProfile::kWidth, DeviceProfile::kHeight)
    , m_store(DeviceProfile::kWidth, DeviceProfile::kHeight)
    , m_fontKey(DeviceProfile::kPowerOnFontHeight, DeviceProfile::kPowerOnFontWidth, false,
                std::string(DeviceProfile::kPowerOnFontFace))
    , m_textScratch(DeviceProfile::kWidth, DeviceProfile::kHeight, QImage::Format_Grayscale8)
{
}

pad::Result SimulatedPad::invoke(int id, InvokeKind kind, const pad::Args& args)
{
    const ContractRow* row = pad::findContractRow(id);
    if (!row)
        throw RefusedCall(id, "unknown id " + std::to_string(id));
    checkKind(*row, kind);
    checkArgs(id, row->argumentsOf(kind), args);
    pad::Result result = dispatch(*row, kind, args);
    // Reached only when neither the checks nor dispatch threw, so a refused call leaves the log as
    // it was.
    if (keptInLog(row->operation))
        store(row->name, args);
    return result;
}

pad::Result SimulatedPad::dispatch(const ContractRow& row, InvokeKind kind, const pad::Args& args)
{
    const int id = row.id;
    switch (row.operation) {
    case Operation::ConfigureDisplay:
    case Operation::Command109:
    case Operation::Command113:
    case Operation::InputWidth:
    case Operation::InputHeight:
    case Operation::InputLeft:
    case Operation::InputTop:
    case Operation::InputRight:
    case Operation::InputBottom:
    case Operation::SignatureOption:
        break;   // kept in the log, and nothing more
    case Operation::SetSignatureWindow: {
        // The window may reach past the display, which clips it.
        const QRect window = m_display.clip(i2(args, 1), i2(args, 2), i2(args, 3), i2(args, 4));
        const bool captures = i2(args, 0) == DeviceProfile::kCaptureFlag && !window.isEmpty();
        m_signatureWindow = captures ? std::optional<QRect>(window) : std::nullopt;
        endStroke();
        break;
    }
    case Operation::SetSignatureBox:
        m_signatureBox = m_display.clip(i2(args, 0), i2(args, 1), i2(args, 2), i2(args, 3));
        break;
    case Operation::DrawText:
        drawText(id, args);
        break;
    case Operation::DrawBitmap:
        drawBitmap(id, args);
        break;
    case Operation::UpdateRegion:
        updateRegion(id, args);
        break;
    case Operation::AddKeyRegion:
        addKeyRegion(id, args);
        break;
    case Operation::QueryKeyRegion:
        return queryKeyRegion(args);
    case Operation::SetFont:
        setFont(id, args);
        break;
    case Operation::ClearInk:
        // Its storage stays: the ink written back next (TidyInk's, at every pen-up) is read into it.
        m_ink.clear();
        endStroke();
        break;
    case Operation::InkCount:
        return pad::Value{static_cast<I2>(std::min<std::size_t>(m_ink.points.size(), std::numeric_limits<I2>::max()))};
    case Operation::SignatureData:
        if (kind == InvokeKind::Get)
            return pad::Value{SignatureData::write(m_ink)};
        writeSignatureData(std::get<std::string>(args[0]));
        break;
    case Operation::PadActive:
        m_padActive = i2(args, 0);
        if (!m_padActive) {
            // Switched off mid-stroke: that stroke is over, and no pen up will come for it.
            m_penDown = false;
            endStroke();
        }
        break;
    case Operation::PadMode:
        m_padMode = i2(args, 0);
        break;
    }
    // No default: the compiler names an operation the switch leaves out. Those above that
    // answer have returned.
    return std::nullopt;
}

// Keeps one line for each setting, at the place where it was first written. "PadMode 1" followed
// later by "PadMode 2" leaves a single line, "PadMode 2", in the old position.
void SimulatedPad::store(std::string_view name, const pad::Args& args)
{
    std::string line(name);
    for (const pad::Value& value : args) {
        line += ' ';
        line += std::to_string(std::holds_alternative<I2>(value) ? int(std::get<I2>(value)) : int(std::get<I4>(value)));
    }
    const auto known = std::find(m_deviceLogNames.begin(), m_deviceLogNames.end(), name);
    if (known != m_deviceLogNames.end()) {
        // The names and the lines are parallel vectors, so an index found in one must be valid in
        // the other; both grow together in the branch below.
        m_deviceLog[std::size_t(known - m_deviceLogNames.begin())] = std::move(line);
    } else {
        m_deviceLogNames.emplace_back(name);
        m_deviceLog.push_back(std::move(line));
    }
}

// Returns the pad's own surface, not a copy. The drawing methods compare its address with
// m_display to decide whether observers must be told.
OneBitSurface& SimulatedPad::destination(int id, I2 dest)
{
    if (dest == PadControl::kVisibleDisplay)
        return m_display;
    if (dest == PadControl::kBackgroundStore)
        return m_store;
    throw RefusedCall(id, "destination " + std::to_string(dest) + " is not 0 (display) or 1 (background store)");
}

// An empty rectangle is dropped here, so callers may pass on whatever their clipping left. The
// loop walks m_observers itself, so an observer must not add or remove entries while it is being
// called.
void SimulatedPad::displayChanged(const QRect& rect) const
{
    if (rect.isEmpty())
        return;
    for (const auto& [token, observer] : m_observers)
        observer(rect);
}

int SimulatedPad::addDisplayObserver(DisplayObserver observer)
{
    m_observers.emplace_back(m_nextObserver, std::move(observer));
    // Tokens count up from 0 and are not reused after a removal, so 0 is a valid token and an old
    // one cannot remove a newer observer.
    return m_nextObserver++;
}

void SimulatedPad::removeDisplayObserver(int token)
{
    std::erase_if(m_observers, [token](const auto& entry) { return entry.first == token; });
}

// Claims are not counted: a holder may claim repeatedly and a single release frees the pen.
// penDown, penMove and penUp do not look at the holder, so the sources of input must ask before
// they call them.
bool SimulatedPad::claimPen(const void* holder)
{
    if (m_penHolder && m_penHolder != holder)
        return false;
    m_penHolder = holder;
    return true;
}

void SimulatedPad::releasePen(const void* holder)
{
    // A release by anyone but the current holder changes nothing, so a view may release without
    // knowing whether its claim succeeded.
    if (m_penHolder == holder)
        m_penHolder = nullptr;
}

void SimulatedPad::drawText(int id, const pad::Args& args)
{
    OneBitSurface& surface = destination(id, i2(args, 0));
    const I2 mode = i2(args, 1);
    if (mode != PadControl::kTextOpaque && mode != PadControl::kBitmapBlackOnly)
        throw RefusedCall(id, "text mode " + std::to_string(mode) + " is not 2 (black on white) or 3 (black only)");
    const int x = i2(args, 2);
    const int y = i2(args, 3);
    const std::string& utf8 = std::get<std::string>(args[7]);

    const PadFont& current = font();
    const QFontMetrics metrics(current.font, &m_textScratch);
    // Only what can reach the surface is shaped and drawn: a line runs on past the display's
    // edge without bound, and laying out all of it costs microseconds a character. The margin
    // keeps the glyphs near the cut, and any overhang, well beyond the edge.
    const int margin = 2 * (current.cellHeight + metrics.maxWidth());
    const QString text = visiblePart(QString::fromUtf8(utf8.data(), qsizetype(utf8.size())), metrics,
                                     surface.bounds().right() + 1 - x + margin);
    const QRect cell(x, y, metrics.horizontalAdvance(text), current.cellHeight);
    // Glyphs may overhang their cell a little; draw them whole, but blank only the cell.
    const QRect glyphs = metrics.boundingRect(text).translated(x, y + current.ascent);
    const QRect area = (cell | glyphs).intersected(surface.bounds());
    if (area.isEmpty())
        return;

    m_textScratch.fill(255);
    {
        QPainter painter(&m_textScratch);
        painter.setClipRect(area);
        painter.setFont(current.font);
        painter.setPen(Qt::black);
        painter.drawText(QPoint(x, y + current.ascent), text);
    }
    surface.takeGrey(m_textScratch, area, mode == PadControl::kTextOpaque ? cell : QRect());
    if (&surface == &m_display)
        displayChanged(area);
}

// Keeps one reduction per handle and redoes it when the picture's cache key changes. The returned
// reference is into the cache, so a later call for the same handle may replace the image behind
// it.
const QImage& SimulatedPad::oneBitPicture(int id, I4 handle)
{
    // Looked up before the cache is touched, because m_reduced[handle] would otherwise add an
    // entry for a handle that names no picture.
    const QImage* picture = m_pictures.find(handle);
    if (!picture)
        throw RefusedCall(id, "no picture with handle " + std::to_string(handle));
    // The value pictures are replaced in place under the same handle; a replaced or changed
    // picture has a new cache key, so a stale reduction is never used.
    ReducedPicture& reduced = m_reduced[handle];
    if (reduced.oneBit.isNull() || reduced.cacheKey != picture->cacheKey()) {
        reduced.oneBit = reduceToOneBit(*picture);
        reduced.cacheKey = picture->cacheKey();
    }
    return reduced.oneBit;
}

void SimulatedPad::drawBitmap(int id, const pad::Args& args)
{
    OneBitSurface& surface = destination(id, i2(args, 0));
    const I2 mode = i2(args, 1);
    if (mode != PadControl::kBitmapCopy && mode != PadControl::kBitmapBlackOnly)
        throw RefusedCall(id, "bitmap mode " + std::to_string(mode) + " is not 2 (copy) or 3 (black only)");
    const QImage& picture = oneBitPicture(id, i4(args, 6));
    // Negative sizes become 0, so a width of -5 is passed on as 0. The rectangle that comes back
    // is what the observers are told.
    const QRect changed = surface.drawPicture(picture, QPoint(i2(args, 2), i2(args, 3)),
                                              QSize(std::max<int>(0, i2(args, 4)), std::max<int>(0, i2(args, 5))),
                                              mode == PadControl::kBitmapBlackOnly);
    if (&surface == &m_display)
        displayChanged(changed);
}

// Changes the visible display in every mode; the store is only read. An unknown mode throws before
// anything is drawn or announced.
void SimulatedPad::updateRegion(int id, const pad::Args& args)
{
    const I2 mode = i2(args, 0);
    const QRect rect = m_display.clip(i2(args, 1), i2(args, 2), i2(args, 3), i2(args, 4));
    switch (mode) {
    case PadControl::kRegionBlank:
        m_display.fill(rect, true);
        break;
    case PadControl::kRegionInvert:
        m_display.invert(rect);
        break;
    case PadControl::kRegionFromStore:
        m_display.copyFrom(m_store, rect);
        break;
    default:
        throw RefusedCall(id, "region mode " + std::to_string(mode) + " is not 0 (blank), 1 (invert) or 2 (from the store)");
    }
    displayChanged(rect);
}

void SimulatedPad::addKeyRegion(int id, const pad::Args& args)
{
    const I2 key = i2(args, 0);
    if (key < 0 || key >= DeviceProfile::kKeyCount) {
        throw RefusedCall(id, "key " + std::to_string(key) + " is not one of 0.." + std::to_string(DeviceProfile::kKeyCount - 1));
    }
    // A region may lie partly or wholly off the display; the pen simply never reaches there.
    // The flag (always 1) names the one kind of region this device has. Redefining a key
    // forgets a touch not yet read.
    const int w = i2(args, 4);
    const int h = i2(args, 5);
    // A width or height of 0 or less is stored as an empty QRect, which contains no point. The raw
    // numbers would not do, since QRect::contains swaps the edges of a rectangle with negative
    // size and could still match.
    m_keys[std::size_t(key)] = KeyRegion{w > 0 && h > 0 ? QRect(i2(args, 2), i2(args, 3), w, h) : QRect(), false};
}

// Reading a touch clears it: after one touch of key 2, the first query returns 1 and the second 0.
// Unlike addKeyRegion, a key out of range or not defined is answered with 0, not refused.
pad::Result SimulatedPad::queryKeyRegion(const pad::Args& args)
{
    const I2 key = i2(args, 0);
    I2 touched = 0;
    if (key >= 0 && key < DeviceProfile::kKeyCount && m_keys[std::size_t(key)]) {
        bool& latched = m_keys[std::size_t(key)]->latched;
        touched = latched ? 1 : 0;
        latched = false;
    }
    return pad::Value{touched};
}

void SimulatedPad::setFont(int id, const pad::Args& args)
{
    const I4 height = i4(args, 0);
    const I4 width = i4(args, 1);
    const bool bold = i4(args, 2) != 0;
    const std::string& face = std::get<std::string>(args[6]);
    constexpr I4 limit = DeviceProfile::kMaxFontPixels;
    // Both sizes are checked before m_fontKey changes, so a refused call keeps the current font.
    // The limits themselves are allowed, and only the height may be negative.
    if (height < -limit || height > limit) {
        throw RefusedCall(id, "font height " + std::to_string(height) + " is outside " + std::to_string(-limit) + ".."
                                  + std::to_string(limit));
    }
    if (width < 0 || width > limit)
        throw RefusedCall(id, "font width " + std::to_string(width) + " is outside 0.." + std::to_string(limit));

    m_fontKey = std::make_tuple(int(height), int(width), bold, face);
    // Without this reset font() would go on returning the font resolved for the previous key.
    m_font = nullptr;
}

// Matching a font to a cell size takes a dozen font engines; it is done when text is first
// drawn in it, not when it is chosen, so power-on and SetFont stay cheap.
const PadFont& SimulatedPad::font() const
{
    if (!m_font) {
        auto found = m_fonts.find(m_fontKey);
        if (found == m_fonts.end()) {
            // Clearing destroys every cached PadFont, but m_font is null at this point, so it
            // cannot be left pointing at one. A reference obtained from font() earlier does not
            // survive this.
            if (m_fonts.size() >= 32)   // a handful of fonts in use; bound the cache all the same
                m_fonts.clear();
            const auto& [height, width, bold, face] = m_fontKey;
            found = m_fonts.emplace(m_fontKey, PadFont::resolve(height, width, bold, QString::fromStdString(face))).first;
        }
        // Map entries do not move when others are added, so this pointer stays good until the
        // cache is cleared.
        m_font = &found->second;
    }
    return *m_font;
}

// Replaces the ink with the parsed text and does not draw it. Malformed text becomes a
// RefusedCall; other exceptions pass through as they are.
void SimulatedPad::writeSignatureData(const std::string& text)
{
    try {
        if (m_ink.empty()) {
            // Read into the ink's own storage (TidyInk clears before it writes back): no second
            // ink of megabytes beside the text, and no fresh memory at every pen-up. Refused, the
            // pad holds no ink, as before.
            try {
                SignatureData::read(text, m_ink);
            } catch (...) {
                m_ink.clear();
                throw;
            }
        } else {
            // Parsed into a separate Ink and assigned on success, so refused text leaves the
            // existing ink untouched.
            m_ink = SignatureData::read(text);
        }
    } catch (const SignatureData::Malformed& malformed) {
        throw RefusedCall(pad::dispatchId(Operation::SignatureData), std::string("SignatureData: ") + malformed.what());
    }
    // The next pen sample must open its own stroke instead of extending the last one just read.
    endStroke();
}

// Sets bit k for each defined key that contains the point. Regions may overlap: a point in keys 0
// and 2 gives 5.
std::uint16_t SimulatedPad::keysAt(QPoint at) const
{
    std::uint16_t keys = 0;
    for (std::size_t k = 0; k < m_keys.size(); ++k) {
        if (m_keys[k] && m_keys[k]->rect.contains(at))
            keys |= std::uint16_t(1u << k);
    }
    return keys;
}

// Records one point and draws the line that leads to it. Expects a position already clamped to the
// display, which lets the coordinates fit an I2.
void SimulatedPad::penSample(QPoint at, double pressure)
{
    if (!m_signatureWindow || !m_signatureWindow->contains(at)) {
        // Leaving the window ends the stroke: no line is drawn across the outside.
        endStroke();
        return;
    }
    // A repeated position within a stroke adds nothing, even if the pressure has changed. With no
    // stroke open the same position counts, so a tap still leaves a dot.
    if (m_strokeOpen && at == m_lastInk)
        return;
    if (m_ink.points.size() >= DeviceProfile::kMaxInkPoints)
        return;

    const std::int64_t now = m_clock ? m_clock() : 0;
    QRect changed;
    if (!m_strokeOpen) {
        // Stores the index the coming point will get, so it must be done before the push_back
        // below.
        m_ink.strokeStarts.push_back(m_ink.points.size());
        m_strokeStart = now;
        m_strokeOpen = true;
        changed = m_display.drawLine(at, at, m_signatureBox);
    } else {
        changed = m_display.drawLine(m_lastInk, at, m_signatureBox);
    }
    // A clock that steps back never makes a stroke's times decrease.
    const std::uint32_t previous = m_ink.strokeStarts.back() < m_ink.points.size() ? m_ink.points.back().time : 0;
    // Times are relative to the stroke's start. With a start at 1000, a sample at 1040 gets 40,
    // and one at 1030 after it is raised from 30 to 40. The lower bound is 0 for a new stroke and
    // otherwise a value already clamped here, so it cannot exceed the upper one.
    const std::int64_t elapsed = std::clamp<std::int64_t>(now - m_strokeStart, previous, DeviceProfile::kMaxStrokeMilliseconds);
    m_ink.points.push_back({I2(at.x()), I2(at.y()), pressureLevel(pressure), std::uint32_t(elapsed)});
    m_lastInk = at;
    displayChanged(changed);
}

void SimulatedPad::penDown(QPoint at, double pressure)
{
    if (!m_padActive)
        return;
    if (m_penDown) {
        penMove(at, pressure);
        return;
    }
    at = clampToDisplay(at);
    m_penDown = true;
    // Taken whether or not the point lies in the signature window; penUp compares it with the keys
    // under the lifting pen.
    m_keysAtDown = keysAt(at);
    endStroke();
    penSample(at, pressure);
}

void SimulatedPad::penMove(QPoint at, double pressure)
{
    if (!m_padActive || !m_penDown)
        return;
    penSample(clampToDisplay(at), pressure);
}

void SimulatedPad::penUp(QPoint at, double pressure)
{
    if (!m_padActive || !m_penDown)
        return;
    at = clampToDisplay(at);
    penSample(at, pressure);
    m_penDown = false;
    endStroke();

    const std::uint16_t touched = m_keysAtDown & keysAt(at);
    for (std::size_t k = 0; k < m_keys.size(); ++k) {
        if (touched & (1u << k))
            m_keys[k]->latched = true;
    }
    // The state is settled before the handlers run, so they may call the pad freely.
    if (touched)
        raiseEvent(pad::kKeyTouchedEvent);
    raiseEvent(pad::kPenUpEvent);
}

} // namespace sim
