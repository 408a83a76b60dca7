#include "pickuplog/pickuplog.h"

#include "files/systemerror.h"
#include "pickuplog/sha256.h"

#include <QByteArray>
#include <QCryptographicHash>
#include <QDateTime>
#include <QTimeZone>

#include <sqlite3.h>

#include <algorithm>
#include <array>
#include <atomic>
#include <cerrno>
#include <cstring>
#include <fstream>
#include <map>
#include <system_error>
#include <thread>
#include <utility>

#ifndef _WIN32
#include <fcntl.h>
#include <unistd.h>
#endif

namespace pickuplog {

namespace {

// "PkLg": marks the file as ours in SQLite's header (PRAGMA application_id).
constexpr std::int32_t kApplicationId = 0x506b4c67;
constexpr int kSchemaVersion = 1;
constexpr int kBusyTimeoutMs = 5000;
const std::string kZeroDigest(64, '0');

// The journal is DELETE (SQLite's rollback journal), not WAL: between writes the log is one file
// that can be copied, backed up or handed to an auditor whole; it works on any file system
// (WAL's shared memory does not on network shares); and a read-only reader needs no -shm file
// beside it. A pickup writes one record every minute or so: WAL's speed is not needed.
// The ink (units and pictures) stands in a table of its own, so that listing the records reads
// none of it.
constexpr const char* kSchema = R"sql(
CREATE TABLE records (
    number INTEGER PRIMARY KEY,
    time_utc TEXT NOT NULL,
    local_offset_minutes INTEGER NOT NULL,
    customer_name TEXT NOT NULL,
    prescription_number TEXT NOT NULL,
    insurance_provider TEXT NOT NULL,
    easy_off_caps INTEGER NOT NULL,
    decline_counseling INTEGER NOT NULL,
    pad TEXT NOT NULL,
    prog_id TEXT NOT NULL,
    program_version TEXT NOT NULL,
    ink_decoded INTEGER NOT NULL,
    ink_points INTEGER NOT NULL,
    ink_strokes INTEGER NOT NULL,
    digest TEXT NOT NULL
);
CREATE TABLE signatures (
    number INTEGER PRIMARY KEY,
    units BLOB NOT NULL,
    pad_png BLOB,
    large_png BLOB
);
CREATE TABLE checkpoints (
    id INTEGER PRIMARY KEY,
    time_utc TEXT NOT NULL,
    before TEXT NOT NULL,
    removed INTEGER NOT NULL,
    last_removed INTEGER NOT NULL,
    chain_digest TEXT NOT NULL,
    digest TEXT NOT NULL
);
)sql";

std::string displayName(const std::filesystem::path& file)
{
    const auto text = file.u8string();
    return std::string(text.begin(), text.end());
}

const char* padName(PadKind pad)
{
    switch (pad) {
    case PadKind::Simulated: return "simulated";
    case PadKind::Virtual: return "virtual";
    case PadKind::Control: return "control";
    }
    return "simulated";
}

std::optional<PadKind> padOfName(std::string_view name)
{
    if (name == "simulated")
        return PadKind::Simulated;
    if (name == "virtual")
        return PadKind::Virtual;
    if (name == "control")
        return PadKind::Control;
    return std::nullopt;
}

std::string hexSha256(const QByteArray& bytes)
{
    return QCryptographicHash::hash(bytes, QCryptographicHash::Sha256).toHex().toStdString();
}

// Where canonical content goes: into bytes (canonicalContent), or straight into the hash, so
// verify copies nothing.
struct BytesSink {
    QByteArray& out;
    void add(const char* data, std::size_t size) { out.append(data, static_cast<qsizetype>(size)); }
};
struct HashSink {
    Sha256& hash;
    void add(const char* data, std::size_t size) { hash.add(data, size); }
};

template<typename Sink>
void addField(Sink& sink, std::string_view name, std::string_view value)
{
    sink.add(name.data(), name.size());
    const std::string length = ' ' + std::to_string(value.size()) + ':';
    sink.add(length.data(), length.size());
    sink.add(value.data(), value.size());
    sink.add("\n", 1);
}

template<typename Sink>
void addField(Sink& sink, std::string_view name, std::int64_t value)
{
    addField(sink, name, std::string_view(std::to_string(value)));
}

void appendField(QByteArray& out, const char* name, const std::string& value)
{
    BytesSink sink{out};
    addField(sink, name, std::string_view(value));
}

void appendField(QByteArray& out, const char* name, std::int64_t value)
{
    BytesSink sink{out};
    addField(sink, name, value);
}

std::string_view viewOf(const std::vector<unsigned char>& bytes)
{
    return {reinterpret_cast<const char*>(bytes.data()), bytes.size()};
}

// A record's fields as the canonical content reads them, from a PickupRecord or a row.
struct ContentView {
    std::int64_t number = 0;
    std::string_view time;
    std::int64_t offset = 0;
    std::string_view name, prescription, insurer;
    bool easyOffCaps = false, declineCounseling = false;
    std::string_view pad, progId, version;
    std::string_view units;   // UTF-16LE
    bool ink = false;
    std::int64_t points = 0, strokes = 0;
    std::string_view padPng, largePng;
};

template<typename Sink>
void canonicalInto(Sink& sink, const ContentView& v)
{
    sink.add("pickup-record 1\n", 16);
    addField(sink, "number", v.number);
    addField(sink, "time", v.time);
    addField(sink, "offset", v.offset);
    addField(sink, "name", v.name);
    addField(sink, "prescription", v.prescription);
    addField(sink, "insurer", v.insurer);
    addField(sink, "easy-off-caps", std::int64_t{v.easyOffCaps ? 1 : 0});
    addField(sink, "decline-counseling", std::int64_t{v.declineCounseling ? 1 : 0});
    addField(sink, "pad", v.pad);
    addField(sink, "prog-id", v.progId);
    addField(sink, "version", v.version);
    addField(sink, "units", v.units);
    if (v.ink) {
        addField(sink, "points", v.points);
        addField(sink, "strokes", v.strokes);
        addField(sink, "pad-png", v.padPng);
        addField(sink, "large-png", v.largePng);
    } else {
        sink.add("ink none\n", 9);
    }
}

std::string digestOf(std::string_view previous, const ContentView& view)
{
    Sha256 hash;
    hash.add(previous.data(), previous.size());
    HashSink sink{hash};
    canonicalInto(sink, view);
    return hash.hex();
}

QByteArray unitsAsBytes(const std::vector<std::uint16_t>& units)
{
    QByteArray bytes;
    bytes.reserve(static_cast<qsizetype>(units.size() * 2));
    for (const std::uint16_t unit : units) {
        bytes.append(static_cast<char>(unit & 0xff));
        bytes.append(static_cast<char>(unit >> 8));
    }
    return bytes;
}

std::vector<std::uint16_t> unitsOfBytes(const void* data, int size)
{
    const auto* bytes = static_cast<const unsigned char*>(data);
    std::vector<std::uint16_t> units(static_cast<std::size_t>(size / 2));
    for (std::size_t i = 0; i < units.size(); ++i)
        units[i] = static_cast<std::uint16_t>(bytes[2 * i] | (bytes[2 * i + 1] << 8));
    return units;
}

// The view of a record; units is its units' bytes, kept alive by the caller.
ContentView viewOf(const PickupRecord& record, const QByteArray& units)
{
    ContentView v;
    v.number = record.number;
    v.time = record.timeUtc;
    v.offset = record.localOffsetMinutes;
    v.name = record.customerName;
    v.prescription = record.prescriptionNumber;
    v.insurer = record.insuranceProvider;
    v.easyOffCaps = record.easyOffCaps;
    v.declineCounseling = record.declineCounseling;
    v.pad = padName(record.pad);
    v.progId = record.progId;
    v.version = record.programVersion;
    v.units = std::string_view(units.constData(), static_cast<std::size_t>(units.size()));
    if (record.ink) {
        v.ink = true;
        v.points = static_cast<std::int64_t>(record.ink->points);
        v.strokes = static_cast<std::int64_t>(record.ink->strokes);
        v.padPng = viewOf(record.ink->padPng);
        v.largePng = viewOf(record.ink->largePng);
    }
    return v;
}

QByteArray canonicalBytes(const PickupRecord& record)
{
    QByteArray out;
    BytesSink sink{out};
    canonicalInto(sink, viewOf(record, unitsAsBytes(record.signatureUnits)));
    return out;
}

QByteArray checkpointBytes(const Checkpoint& checkpoint)
{
    QByteArray out;
    out.append("pickup-checkpoint 1\n");
    appendField(out, "time", checkpoint.timeUtc);
    appendField(out, "before", checkpoint.before);
    appendField(out, "removed", checkpoint.removed);
    appendField(out, "last-removed", checkpoint.lastRemoved);
    appendField(out, "chain", checkpoint.chainDigest);
    return out;
}

// A checkpoint's own digest chains from the one before it, so a checkpoint changed, removed or
// made up shows as records do.
std::string checkpointDigest(const Checkpoint& checkpoint, const std::string& previous)
{
    return hexSha256(QByteArray::fromStdString(previous) + checkpointBytes(checkpoint));
}

std::string nowUtc()
{
    return QDateTime::currentDateTimeUtc().toString(Qt::ISODateWithMs).toStdString();
}

// One prepared statement, finalized on every path.
class Statement {
public:
    Statement(sqlite3* db, const char* sql)
    {
        if (sqlite3_prepare_v2(db, sql, -1, &m_stmt, nullptr) != SQLITE_OK)
            m_stmt = nullptr;
    }
    ~Statement() { sqlite3_finalize(m_stmt); }
    Statement(const Statement&) = delete;
    Statement& operator=(const Statement&) = delete;

    bool ok() const { return m_stmt != nullptr; }
    sqlite3_stmt* get() const { return m_stmt; }

    void bind(int index, const std::string& text)
    {
        sqlite3_bind_text(m_stmt, index, text.data(), static_cast<int>(text.size()), SQLITE_TRANSIENT);
    }
    void bind(int index, std::int64_t value) { sqlite3_bind_int64(m_stmt, index, value); }
    void bindBlob(int index, const void* data, std::size_t size)
    {
        // An empty blob stays a blob, not NULL.
        sqlite3_bind_blob(m_stmt, index, size ? data : "", static_cast<int>(size), SQLITE_TRANSIENT);
    }
    void bindNull(int index) { sqlite3_bind_null(m_stmt, index); }

    int step() { return sqlite3_step(m_stmt); }

    std::string text(int column) const
    {
        const auto* data = reinterpret_cast<const char*>(sqlite3_column_text(m_stmt, column));
        return data ? std::string(data, static_cast<std::size_t>(sqlite3_column_bytes(m_stmt, column))) : std::string();
    }
    std::int64_t integer(int column) const { return sqlite3_column_int64(m_stmt, column); }
    std::vector<unsigned char> blob(int column) const
    {
        const auto* data = static_cast<const unsigned char*>(sqlite3_column_blob(m_stmt, column));
        const int size = sqlite3_column_bytes(m_stmt, column);
        return data ? std::vector<unsigned char>(data, data + size) : std::vector<unsigned char>();
    }

private:
    sqlite3_stmt* m_stmt = nullptr;
};

enum class HeaderState { Missing, Empty, Ours, Foreign, Newer, Recovering };

struct Header {
    HeaderState state = HeaderState::Missing;
    std::uint32_t version = 0;
};

std::uint32_t bigEndian32(const unsigned char* p)
{
    return (std::uint32_t{p[0]} << 24) | (std::uint32_t{p[1]} << 16) | (std::uint32_t{p[2]} << 8) | p[3];
}

// SQLite's 100-byte header read as plain bytes: a file that is not ours is recognised without
// SQLite opening it, so nothing (not even a journal) is ever written beside it.
Header readHeader(const std::filesystem::path& file)
{
    std::error_code error;
    if (!std::filesystem::exists(file, error))
        return {};
    if (!std::filesystem::is_regular_file(file, error))
        return {HeaderState::Foreign, 0};
    // A hot journal beside it: a write was cut off (a crash, a power cut) and the header may be
    // half new. SQLite rolls it back on opening, and the identity is checked after that.
    std::filesystem::path journal = file;
    journal += "-journal";
    if (std::filesystem::file_size(journal, error) > 0 && !error)
        return {HeaderState::Recovering, 0};
    std::ifstream in(file, std::ios::binary);
    if (!in) {
        // errno on every system here: the C library's, not the Windows API's.
        throw LogError("cannot open the pickup log \"" + displayName(file) + "\": "
                       + std::generic_category().message(errno));
    }
    std::array<unsigned char, 100> bytes{};
    in.read(reinterpret_cast<char*>(bytes.data()), bytes.size());
    const auto got = in.gcount();
    if (got == 0)
        return {HeaderState::Empty, 0};
    if (got < 100 || std::memcmp(bytes.data(), "SQLite format 3", 16) != 0)
        return {HeaderState::Foreign, 0};
    const std::uint32_t version = bigEndian32(bytes.data() + 60);
    const std::uint32_t application = bigEndian32(bytes.data() + 68);
    if (application != static_cast<std::uint32_t>(kApplicationId))
        return {HeaderState::Foreign, 0};
    if (version > static_cast<std::uint32_t>(kSchemaVersion))
        return {HeaderState::Newer, version};
    return {HeaderState::Ours, version};
}

} // namespace

class PickupLog::Impl {
public:
    std::filesystem::path file;
    std::string name;
    sqlite3* db = nullptr;

    ~Impl() { sqlite3_close(db); }

    [[noreturn]] void fail(const char* doing) const { fail(doing, sqlite3_errmsg(db)); }
    [[noreturn]] void fail(const char* doing, const std::string& reason) const
    {
        throw LogError(std::string("cannot ") + doing + " the pickup log \"" + name + "\": " + reason);
    }

    void exec(const char* sql, const char* doing) const
    {
        if (sqlite3_exec(db, sql, nullptr, nullptr, nullptr) != SQLITE_OK)
            fail(doing);
    }

    std::int64_t pragma(const char* sql, const char* doing) const
    {
        Statement statement(db, sql);
        if (!statement.ok() || statement.step() != SQLITE_ROW)
            fail(doing);
        return statement.integer(0);
    }

    // Rolls back unless committed: a failed write leaves the log as it was.
    class Transaction {
    public:
        Transaction(const Impl& impl, const char* doing, const char* begin = "BEGIN IMMEDIATE")
            : m_impl(impl), m_doing(doing)
        {
            m_impl.exec(begin, doing);
        }
        ~Transaction()
        {
            if (!m_done)
                sqlite3_exec(m_impl.db, "ROLLBACK", nullptr, nullptr, nullptr);
        }
        Transaction(const Transaction&) = delete;
        Transaction& operator=(const Transaction&) = delete;
        void commit()
        {
            m_impl.exec("COMMIT", m_doing);
            m_done = true;
        }

    private:
        const Impl& m_impl;
        const char* m_doing;
        bool m_done = false;
    };

    void checkIdentity(const char* doing) const
    {
        const auto application = pragma("PRAGMA application_id", doing);
        const auto version = pragma("PRAGMA user_version", doing);
        if (application != kApplicationId)
            throw LogError("\"" + name + "\" is not a pickup log");
        if (version > kSchemaVersion)
            throw LogError("the pickup log \"" + name + "\" is a newer version (" + std::to_string(version)
                           + ") than this program reads (" + std::to_string(kSchemaVersion) + ")");
    }

    // The digest the next record chains from, and the number it takes: read inside the
    // transaction that writes it.
    std::pair<std::string, std::int64_t> chainHead(const char* doing) const
    {
        {
            Statement last(db, "SELECT number, digest FROM records ORDER BY number DESC LIMIT 1");
            if (!last.ok())
                fail(doing);
            const int rc = last.step();
            if (rc == SQLITE_ROW)
                return {last.text(1), last.integer(0) + 1};
            if (rc != SQLITE_DONE)
                fail(doing);
        }
        Statement checkpoint(db, "SELECT last_removed, chain_digest FROM checkpoints ORDER BY id DESC LIMIT 1");
        if (!checkpoint.ok())
            fail(doing);
        const int rc = checkpoint.step();
        if (rc == SQLITE_ROW)
            return {checkpoint.text(1), checkpoint.integer(0) + 1};
        if (rc != SQLITE_DONE)
            fail(doing);
        return {kZeroDigest, 1};
    }

    Verdict walk(const PickupLog& self) const;
    std::optional<Verdict> parallelWalk() const;

    static constexpr const char* kSummaryColumns =
        "records.number, time_utc, local_offset_minutes, customer_name, prescription_number, insurance_provider,"
        " easy_off_caps, decline_counseling, pad, prog_id, program_version, ink_decoded, ink_points,"
        " ink_strokes, digest";

    PickupRecord summaryOf(const Statement& row, const char* doing) const
    {
        PickupRecord record;
        record.number = row.integer(0);
        record.timeUtc = row.text(1);
        record.localOffsetMinutes = static_cast<int>(row.integer(2));
        record.customerName = row.text(3);
        record.prescriptionNumber = row.text(4);
        record.insuranceProvider = row.text(5);
        record.easyOffCaps = row.integer(6) != 0;
        record.declineCounseling = row.integer(7) != 0;
        const auto pad = padOfName(row.text(8));
        if (!pad)
            fail(doing, "record " + std::to_string(record.number) + " names an unknown pad \"" + row.text(8) + "\"");
        record.pad = *pad;
        record.progId = row.text(9);
        record.programVersion = row.text(10);
        if (row.integer(11) != 0) {
            DecodedInk ink;
            ink.points = static_cast<std::uint64_t>(row.integer(12));
            ink.strokes = static_cast<std::uint64_t>(row.integer(13));
            record.ink = std::move(ink);
        }
        record.digest = row.text(14);
        return record;
    }

    // Whole records, units and pictures included, in number order: visit returns false to stop.
    template<typename Visit>
    void forEachWhole(const char* where, std::int64_t number, Visit&& visit, const char* doing) const
    {
        const std::string sql = std::string("SELECT ") + kSummaryColumns
                                + ", s.units, s.pad_png, s.large_png FROM records LEFT JOIN signatures s USING (number) "
                                + where + " ORDER BY number";
        Statement row(db, sql.c_str());
        if (!row.ok())
            fail(doing);
        if (std::strchr(where, '?'))
            row.bind(1, number);
        int rc;
        while ((rc = row.step()) == SQLITE_ROW) {
            PickupRecord record = summaryOf(row, doing);
            const void* units = sqlite3_column_blob(row.get(), 15);
            record.signatureUnits = unitsOfBytes(units, sqlite3_column_bytes(row.get(), 15));
            if (record.ink) {
                record.ink->padPng = row.blob(16);
                record.ink->largePng = row.blob(17);
            }
            if (!visit(std::move(record)))
                return;
        }
        if (rc != SQLITE_DONE)
            fail(doing);
    }
};

PickupLog::PickupLog(const std::filesystem::path& file, Mode mode) : m_impl(std::make_unique<Impl>())
{
    m_impl->file = file;
    m_impl->name = displayName(file);
    const std::string& name = m_impl->name;

    const Header header = readHeader(file);
    switch (header.state) {
    case HeaderState::Missing:
        if (mode == Mode::OpenExisting)
            throw LogError("cannot open the pickup log \"" + name + "\": no such file");
        break;
    case HeaderState::Empty:
        // An empty file is what an interrupted first open leaves: made a log, it loses nothing.
        if (mode == Mode::OpenExisting)
            throw LogError("\"" + name + "\" is not a pickup log (an empty file)");
        break;
    case HeaderState::Foreign:
        throw LogError("\"" + name + "\" is not a pickup log");
    case HeaderState::Newer:
        throw LogError("the pickup log \"" + name + "\" is a newer version (" + std::to_string(header.version)
                       + ") than this program reads (" + std::to_string(kSchemaVersion) + ")");
    case HeaderState::Ours:
    case HeaderState::Recovering:
        break;
    }

#ifndef _WIN32
    if (header.state == HeaderState::Missing) {
        // Made readable by its owner alone from the start; SQLite's journal takes the same mode.
        const int fd = ::open(file.c_str(), O_WRONLY | O_CREAT | O_CLOEXEC, 0600);
        if (fd < 0)
            throw LogError("cannot create the pickup log \"" + name + "\": "
                           + files::describeSystemError(static_cast<unsigned long>(errno)));
        ::close(fd);
    }
#endif

    int flags = SQLITE_OPEN_READWRITE | SQLITE_OPEN_FULLMUTEX;
    if (mode == Mode::CreateOrOpen)
        flags |= SQLITE_OPEN_CREATE;
    const int rc = sqlite3_open_v2(name.c_str(), &m_impl->db, flags, nullptr);
    if (rc != SQLITE_OK) {
        const std::string reason = m_impl->db ? sqlite3_errmsg(m_impl->db) : sqlite3_errstr(rc);
        throw LogError("cannot open the pickup log \"" + name + "\": " + reason);
    }
    sqlite3_extended_result_codes(m_impl->db, 1);
    sqlite3_busy_timeout(m_impl->db, kBusyTimeoutMs);
    // FULL: the journal and the database reach the disk before COMMIT returns. secure_delete:
    // a purged record's personal data is overwritten, not left in free pages.
    m_impl->exec("PRAGMA synchronous = FULL; PRAGMA secure_delete = ON", "open");

    const auto application = m_impl->pragma("PRAGMA application_id", "open");
    const auto version = m_impl->pragma("PRAGMA user_version", "open");
    if (application == 0 && version == 0) {
        if (mode == Mode::OpenExisting)
            throw LogError("\"" + name + "\" is not a pickup log");
        Impl::Transaction transaction(*m_impl, "create");
        // Another program may have made it meanwhile: look again under the write lock.
        if (m_impl->pragma("PRAGMA application_id", "create") == 0) {
            if (m_impl->pragma("SELECT count(*) FROM sqlite_schema", "create") != 0)
                throw LogError("\"" + name + "\" is not a pickup log");
            m_impl->exec(kSchema, "create");
            m_impl->exec(("PRAGMA application_id = " + std::to_string(kApplicationId)).c_str(), "create");
            m_impl->exec(("PRAGMA user_version = " + std::to_string(kSchemaVersion)).c_str(), "create");
        }
        transaction.commit();
    }
    m_impl->checkIdentity("open");
}

PickupLog::~PickupLog() = default;

const std::filesystem::path& PickupLog::file() const
{
    return m_impl->file;
}

PickupRecord PickupLog::append(PickupRecord record)
{
    const char* doing = "write";
    if (record.timeUtc.empty()) {
        const QDateTime now = QDateTime::currentDateTime();
        record.timeUtc = now.toUTC().toString(Qt::ISODateWithMs).toStdString();
        record.localOffsetMinutes = now.offsetFromUtc() / 60;
    }
    const QByteArray units = unitsAsBytes(record.signatureUnits);

    Impl::Transaction transaction(*m_impl, doing);
    auto [previous, number] = m_impl->chainHead(doing);
    record.number = number;
    record.digest = chainDigest(record, previous);

    Statement insert(m_impl->db,
                     "INSERT INTO records (number, time_utc, local_offset_minutes, customer_name,"
                     " prescription_number, insurance_provider, easy_off_caps, decline_counseling, pad, prog_id,"
                     " program_version, ink_decoded, ink_points, ink_strokes, digest)"
                     " VALUES (?1, ?2, ?3, ?4, ?5, ?6, ?7, ?8, ?9, ?10, ?11, ?12, ?13, ?14, ?15)");
    if (!insert.ok())
        m_impl->fail(doing);
    insert.bind(1, record.number);
    insert.bind(2, record.timeUtc);
    insert.bind(3, std::int64_t{record.localOffsetMinutes});
    insert.bind(4, record.customerName);
    insert.bind(5, record.prescriptionNumber);
    insert.bind(6, record.insuranceProvider);
    insert.bind(7, std::int64_t{record.easyOffCaps ? 1 : 0});
    insert.bind(8, std::int64_t{record.declineCounseling ? 1 : 0});
    insert.bind(9, std::string(padName(record.pad)));
    insert.bind(10, record.progId);
    insert.bind(11, record.programVersion);
    insert.bind(12, std::int64_t{record.ink ? 1 : 0});
    insert.bind(13, record.ink ? static_cast<std::int64_t>(record.ink->points) : 0);
    insert.bind(14, record.ink ? static_cast<std::int64_t>(record.ink->strokes) : 0);
    insert.bind(15, record.digest);
    if (insert.step() != SQLITE_DONE)
        m_impl->fail(doing);

    Statement ink(m_impl->db, "INSERT INTO signatures (number, units, pad_png, large_png) VALUES (?1, ?2, ?3, ?4)");
    if (!ink.ok())
        m_impl->fail(doing);
    ink.bind(1, record.number);
    ink.bindBlob(2, units.constData(), static_cast<std::size_t>(units.size()));
    if (record.ink) {
        ink.bindBlob(3, record.ink->padPng.data(), record.ink->padPng.size());
        ink.bindBlob(4, record.ink->largePng.data(), record.ink->largePng.size());
    } else {
        ink.bindNull(3);
        ink.bindNull(4);
    }
    if (ink.step() != SQLITE_DONE)
        m_impl->fail(doing);
    transaction.commit();
    return record;
}

std::vector<PickupRecord> PickupLog::list() const
{
    const char* doing = "read";
    const std::string sql = std::string("SELECT ") + Impl::kSummaryColumns + " FROM records ORDER BY number";
    Statement row(m_impl->db, sql.c_str());
    if (!row.ok())
        m_impl->fail(doing);
    std::vector<PickupRecord> records;
    int rc;
    while ((rc = row.step()) == SQLITE_ROW)
        records.push_back(m_impl->summaryOf(row, doing));
    if (rc != SQLITE_DONE)
        m_impl->fail(doing);
    return records;
}

std::optional<PickupRecord> PickupLog::record(std::int64_t number) const
{
    std::optional<PickupRecord> found;
    m_impl->forEachWhole("WHERE records.number = ?1", number, [&](PickupRecord&& record) {
        found = std::move(record);
        return false;
    }, "read");
    return found;
}

std::vector<Checkpoint> PickupLog::checkpoints() const
{
    const char* doing = "read";
    Statement row(m_impl->db,
                  "SELECT time_utc, before, removed, last_removed, chain_digest FROM checkpoints ORDER BY id");
    if (!row.ok())
        m_impl->fail(doing);
    std::vector<Checkpoint> checkpoints;
    int rc;
    while ((rc = row.step()) == SQLITE_ROW)
        checkpoints.push_back({row.text(0), row.text(1), row.integer(2), row.integer(3), row.text(4)});
    if (rc != SQLITE_DONE)
        m_impl->fail(doing);
    return checkpoints;
}

Verdict PickupLog::Impl::walk(const PickupLog& self) const
{
    const char* doing = "read";
    // One snapshot: a purge by another program meanwhile is not a break; the words for the first
    // break are found here.
    Impl::Transaction snapshot(*this, doing, "BEGIN");
    Verdict verdict;
    auto broken = [&](std::optional<std::int64_t> number, std::string how) {
        verdict.holds = false;
        verdict.firstBroken = number;
        verdict.how = std::move(how);
        return verdict;
    };

    // The checkpoints chain among themselves; the records continue from the latest.
    std::string expectedDigest = kZeroDigest;
    std::int64_t expectedNumber = 1;
    std::string from = "the start of the log";
    {
        Statement row(db,
                      "SELECT id, time_utc, before, removed, last_removed, chain_digest, digest FROM checkpoints ORDER BY id");
        if (!row.ok())
            fail(doing);
        std::string previous = kZeroDigest;
        std::int64_t lastRemoved = 0;
        std::int64_t ordinal = 0;
        int rc;
        while ((rc = row.step()) == SQLITE_ROW) {
            ++ordinal;
            const Checkpoint checkpoint{row.text(1), row.text(2), row.integer(3), row.integer(4), row.text(5)};
            const std::string label = "checkpoint " + std::to_string(ordinal);
            if (checkpointDigest(checkpoint, previous) != row.text(6))
                return broken(checkpoint.lastRemoved + 1,
                              label + ": its content does not match its digest (changed, made up or one before it removed)");
            if (checkpoint.lastRemoved <= lastRemoved || checkpoint.removed < 1)
                return broken(checkpoint.lastRemoved + 1, label + ": it does not continue from the checkpoint before it");
            previous = row.text(6);
            lastRemoved = checkpoint.lastRemoved;
            expectedDigest = checkpoint.chainDigest;
            expectedNumber = checkpoint.lastRemoved + 1;
            from = label;
        }
        if (rc != SQLITE_DONE)
            fail(doing);
    }

    // Every digest held, for naming where a misplaced record's chain continues from.
    std::map<std::string, std::int64_t> digests;
    bool digestsRead = false;
    auto whereFrom = [&](const PickupRecord& record) -> std::optional<std::pair<std::int64_t, std::int64_t>> {
        if (!digestsRead) {
            for (const PickupRecord& r : self.list())
                digests.emplace(r.digest, r.number);
            digestsRead = true;
        }
        for (const std::int64_t number : {record.number, record.number - 1, record.number + 1}) {
            PickupRecord candidate = record;
            candidate.number = number;
            for (const auto& [digest, holder] : digests)
                if (holder != record.number && chainDigest(candidate, digest) == record.digest)
                    return std::pair{number, holder};
        }
        return std::nullopt;
    };

    std::optional<Verdict> result;
    std::string lastLabel = from;
    forEachWhole("", 0, [&](PickupRecord&& record) {
        const std::string label = "record " + std::to_string(record.number);
        if (record.number > expectedNumber) {
            const std::string missing = record.number == expectedNumber + 1
                                            ? "record " + std::to_string(expectedNumber) + " is missing"
                                            : "records " + std::to_string(expectedNumber) + " to "
                                                  + std::to_string(record.number - 1) + " are missing";
            result = broken(record.number, label + ": " + missing + " (it follows " + lastLabel + ")");
            return false;
        }
        if (record.number < expectedNumber) {
            result = broken(record.number, label + ": numbered at or before " + lastLabel + "'s last removed record");
            return false;
        }
        if (chainDigest(record, expectedDigest) != record.digest) {
            if (const auto found = whereFrom(record)) {
                const auto [asNumber, after] = *found;
                result = broken(record.number,
                                asNumber != record.number
                                    ? label + ": it was written as record " + std::to_string(asNumber)
                                          + " (records inserted, removed or reordered before it)"
                                    : label + ": it does not continue from " + lastLabel + " but from record "
                                          + std::to_string(after) + " (records reordered or inserted)");
            } else if (expectedDigest != kZeroDigest && lastLabel == from && from != "the start of the log") {
                result = broken(record.number, label + ": it does not continue from " + from
                                                   + " (its content changed, or the checkpoint's digest)");
            } else {
                result = broken(record.number, label + ": its content does not match its digest");
            }
            return false;
        }
        ++verdict.records;
        expectedDigest = record.digest;
        expectedNumber = record.number + 1;
        lastLabel = label;
        return true;
    }, doing);
    return result ? *result : verdict;
}

// The quick walk: chunks of records checked at once by several connections, each chunk in a
// read transaction of its own (so a writer at OK waits for one chunk at most, never for the
// whole walk). It only says whether the chain holds; anything amiss, a purge meanwhile
// included, goes to walk(), which sees one snapshot and finds the words.
std::optional<Verdict> PickupLog::Impl::parallelWalk() const
{
    std::string startDigest = kZeroDigest;
    std::int64_t first = 1;
    std::int64_t last = 0;
    {
        Transaction snapshot(*this, "read", "BEGIN");
        Statement row(db, "SELECT time_utc, before, removed, last_removed, chain_digest, digest FROM checkpoints ORDER BY id");
        if (!row.ok())
            fail("read");
        std::string previous = kZeroDigest;
        std::int64_t lastRemoved = 0;
        int rc;
        while ((rc = row.step()) == SQLITE_ROW) {
            const Checkpoint checkpoint{row.text(0), row.text(1), row.integer(2), row.integer(3), row.text(4)};
            if (checkpointDigest(checkpoint, previous) != row.text(5) || checkpoint.lastRemoved <= lastRemoved
                || checkpoint.removed < 1)
                return std::nullopt;
            previous = row.text(5);
            lastRemoved = checkpoint.lastRemoved;
            startDigest = checkpoint.chainDigest;
            first = lastRemoved + 1;
        }
        if (rc != SQLITE_DONE)
            fail("read");
        last = pragma("SELECT coalesce(max(number), 0) FROM records", "read");
    }

    constexpr std::int64_t kChunk = 1024;
    std::atomic<std::int64_t> next{first};
    std::atomic<bool> holds{true};
    std::atomic<std::int64_t> checked{0};
    std::atomic<bool> failed{false};
    auto worker = [&] {
        sqlite3* own = nullptr;
        if (sqlite3_open_v2(name.c_str(), &own, SQLITE_OPEN_READWRITE | SQLITE_OPEN_NOMUTEX, nullptr) != SQLITE_OK) {
            sqlite3_close(own);
            failed = true;
            return;
        }
        sqlite3_busy_timeout(own, kBusyTimeoutMs);
        const std::string sql = std::string("SELECT ") + kSummaryColumns
                                + ", s.units, s.pad_png, s.large_png FROM records LEFT JOIN signatures s USING (number)"
                                  " WHERE records.number BETWEEN ?1 AND ?2 ORDER BY records.number";
        while (holds && !failed) {
            const std::int64_t a = next.fetch_add(kChunk);
            if (a > last)
                break;
            const std::int64_t b = std::min(a + kChunk - 1, last);
            if (sqlite3_exec(own, "BEGIN", nullptr, nullptr, nullptr) != SQLITE_OK) {
                failed = true;
                break;
            }
            std::string previous = startDigest;
            bool ok = true;
            if (a != first) {
                Statement before(own, "SELECT digest FROM records WHERE number = ?1");
                before.bind(1, a - 1);
                if (before.ok() && before.step() == SQLITE_ROW)
                    previous = before.text(0);
                else
                    ok = false;
            }
            Statement row(own, sql.c_str());
            if (!row.ok())
                ok = false;
            std::int64_t expected = a;
            if (ok) {
                row.bind(1, a);
                row.bind(2, b);
                int rc;
                auto text = [&](int column) {
                    const auto* data = reinterpret_cast<const char*>(sqlite3_column_text(row.get(), column));
                    return std::string_view(data ? data : "", static_cast<std::size_t>(sqlite3_column_bytes(row.get(), column)));
                };
                auto blob = [&](int column) {
                    const auto* data = static_cast<const char*>(sqlite3_column_blob(row.get(), column));
                    return std::string_view(data ? data : "", static_cast<std::size_t>(sqlite3_column_bytes(row.get(), column)));
                };
                while (ok && (rc = row.step()) == SQLITE_ROW) {
                    ContentView v;
                    v.number = row.integer(0);
                    v.time = text(1);
                    v.offset = row.integer(2);
                    v.name = text(3);
                    v.prescription = text(4);
                    v.insurer = text(5);
                    v.easyOffCaps = row.integer(6) != 0;
                    v.declineCounseling = row.integer(7) != 0;
                    v.pad = text(8);
                    v.progId = text(9);
                    v.version = text(10);
                    v.ink = row.integer(11) != 0;
                    v.points = row.integer(12);
                    v.strokes = row.integer(13);
                    const std::string_view digest = text(14);
                    v.units = blob(15);
                    if (v.ink) {
                        v.padPng = blob(16);
                        v.largePng = blob(17);
                    }
                    if (v.number != expected || !padOfName(v.pad) || digestOf(previous, v) != digest) {
                        ok = false;
                        break;
                    }
                    previous.assign(digest);
                    ++expected;
                }
                if (ok && (rc != SQLITE_DONE || expected != b + 1))
                    ok = false;
            }
            sqlite3_exec(own, "ROLLBACK", nullptr, nullptr, nullptr);
            if (!ok)
                holds = false;
            else
                checked += b - a + 1;
        }
        sqlite3_close(own);
    };

    const unsigned threads = std::clamp<unsigned>(std::thread::hardware_concurrency(), 1, 8);
    const auto chunks = static_cast<unsigned>((std::max<std::int64_t>(last - first + 1, 0) + kChunk - 1) / kChunk);
    std::vector<std::thread> pool;
    for (unsigned i = 1; i < std::min(threads, chunks); ++i)
        pool.emplace_back(worker);
    worker();
    for (std::thread& thread : pool)
        thread.join();
    if (!holds || failed)
        return std::nullopt;
    Verdict verdict;
    verdict.records = checked;
    return verdict;
}

Verdict PickupLog::verify() const
{
    if (std::optional<Verdict> whole = m_impl->parallelWalk())
        return *whole;
    return m_impl->walk(*this);
}

std::optional<Checkpoint> PickupLog::purgeBefore(const std::string& date)
{
    const char* doing = "write";
    const QDate day = QDate::fromString(QString::fromStdString(date), Qt::ISODate);
    if (!day.isValid() || date.size() != 10)
        throw LogError("not a date (YYYY-MM-DD): \"" + date + "\"");
    // Times are UTC ISO 8601 text, so text order is time order.
    const std::string bound = date + "T00:00:00.000Z";

    Impl::Transaction transaction(*m_impl, doing);
    // The records before the date that open the log, up to the first one not before it: the
    // chain stays whole even where a clock once ran back.
    Statement first(m_impl->db,
                    "SELECT min(number) FROM records WHERE time_utc >= ?1");
    if (!first.ok())
        m_impl->fail(doing);
    first.bind(1, bound);
    if (first.step() != SQLITE_ROW)
        m_impl->fail(doing);
    const bool allBefore = sqlite3_column_type(first.get(), 0) == SQLITE_NULL;
    const std::int64_t keepFrom = first.integer(0);

    Statement last(m_impl->db, allBefore ? "SELECT number, digest, (SELECT count(*) FROM records) FROM records"
                                           " ORDER BY number DESC LIMIT 1"
                                         : "SELECT number, digest, (SELECT count(*) FROM records WHERE number < ?1)"
                                           " FROM records WHERE number < ?1 ORDER BY number DESC LIMIT 1");
    if (!last.ok())
        m_impl->fail(doing);
    if (!allBefore)
        last.bind(1, keepFrom);
    const int rc = last.step();
    if (rc == SQLITE_DONE)
        return std::nullopt;
    if (rc != SQLITE_ROW)
        m_impl->fail(doing);

    Checkpoint checkpoint;
    checkpoint.timeUtc = nowUtc();
    checkpoint.before = date;
    checkpoint.lastRemoved = last.integer(0);
    checkpoint.chainDigest = last.text(1);
    checkpoint.removed = last.integer(2);

    std::string previous = kZeroDigest;
    {
        Statement latest(m_impl->db, "SELECT digest FROM checkpoints ORDER BY id DESC LIMIT 1");
        if (!latest.ok())
            m_impl->fail(doing);
        const int step = latest.step();
        if (step == SQLITE_ROW)
            previous = latest.text(0);
        else if (step != SQLITE_DONE)
            m_impl->fail(doing);
    }

    for (const char* sql : {"DELETE FROM records WHERE number <= ?1", "DELETE FROM signatures WHERE number <= ?1"}) {
        Statement remove(m_impl->db, sql);
        if (!remove.ok())
            m_impl->fail(doing);
        remove.bind(1, checkpoint.lastRemoved);
        if (remove.step() != SQLITE_DONE)
            m_impl->fail(doing);
    }

    Statement insert(m_impl->db,
                     "INSERT INTO checkpoints (time_utc, before, removed, last_removed, chain_digest, digest)"
                     " VALUES (?1, ?2, ?3, ?4, ?5, ?6)");
    if (!insert.ok())
        m_impl->fail(doing);
    insert.bind(1, checkpoint.timeUtc);
    insert.bind(2, checkpoint.before);
    insert.bind(3, checkpoint.removed);
    insert.bind(4, checkpoint.lastRemoved);
    insert.bind(5, checkpoint.chainDigest);
    insert.bind(6, checkpointDigest(checkpoint, previous));
    if (insert.step() != SQLITE_DONE)
        m_impl->fail(doing);
    transaction.commit();
    return checkpoint;
}

// The canonical content: "pickup-record 1\n", then one line a field in a fixed order, each
// "NAME LENGTH:BYTES\n" with LENGTH the count of BYTES in decimal, so that no two records share
// one whatever their text holds: number, time, offset, name, prescription, insurer, the two
// choices (0 or 1), pad ("simulated", "virtual", "control"), prog-id, version, units (UTF-16LE),
// then points, strokes and the two PNGs' bytes, or "ink none\n" where the ink was not decoded.
std::string canonicalContent(const PickupRecord& record)
{
    return canonicalBytes(record).toStdString();
}

// SHA-256 over the previous digest's 64 hex digits followed by the canonical content.
std::string chainDigest(const PickupRecord& record, const std::string& previousDigest)
{
    const QByteArray units = unitsAsBytes(record.signatureUnits);
    return digestOf(previousDigest, viewOf(record, units));
}

} // namespace pickuplog
