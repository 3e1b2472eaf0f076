#include "host/prefs/SqlitePrefStore.h"

#include <sqlite3.h>

#include <cctype>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <ctime>
#include <limits>
#include <system_error>

#include "host/trace/Trace.h"
#include "platform/Device.h"

namespace hp {
namespace {

constexpr const char* kTypeInt = "int";
constexpr const char* kTypeFloat = "float";
constexpr const char* kTypeText = "text";

// `value` has no declared type on purpose: no column affinity, so a text "12" stays text.
constexpr const char* kSchema =
    "CREATE TABLE IF NOT EXISTS prefs (key TEXT PRIMARY KEY NOT NULL, type TEXT NOT NULL, value) "
    "WITHOUT ROWID";
constexpr const char* kUpsert =
    "INSERT INTO prefs (key, type, value) VALUES (?1, ?2, ?3) "
    "ON CONFLICT (key) DO UPDATE SET type = excluded.type, value = excluded.value";
constexpr const char* kSelect = "SELECT type, value FROM prefs WHERE key = ?1";
constexpr const char* kExists = "SELECT 1 FROM prefs WHERE key = ?1";
constexpr const char* kDelete = "DELETE FROM prefs WHERE key = ?1 RETURNING type";

// Another process may hold the write lock for a moment; wait rather than lose the write.
constexpr int kBusyTimeoutMs = 5000;

// sqlite3_bind_text takes a null pointer as SQL NULL; an empty view must stay an empty text.
void BindText(sqlite3_stmt* st, int index, std::string_view s) {
    sqlite3_bind_text(st, index, s.data() ? s.data() : "", static_cast<int>(s.size()), SQLITE_STATIC);
}

// Only a file SQLite finds corrupt, or that is not a database at all, is damage. A file that
// cannot be opened, written or locked is the system's refusal, not damage: it is kept.
bool IsCorruption(int rc) {
    switch (rc & 0xff) {
        case SQLITE_CORRUPT:
        case SQLITE_NOTADB:
            return true;
        default:
            return false;
    }
}

// How long opening waits for another process's lock before the store is read as it is.
constexpr int kOpenBusyTimeoutMs = 1500;

std::string Timestamp() {
    std::time_t now = std::chrono::system_clock::to_time_t(std::chrono::system_clock::now());
    std::tm tm{};
    gmtime_r(&now, &tm);
    char buf[32];
    std::strftime(buf, sizeof buf, "%Y%m%dT%H%M%SZ", &tm);
    return buf;
}

// A path as a file: URI (percent-encoding what a URI would read otherwise).
std::string UriPath(const std::filesystem::path& p) {
    std::string out;
    for (unsigned char c : std::filesystem::absolute(p).string()) {
        if (std::isalnum(c) || c == '/' || c == '.' || c == '-' || c == '_' || c == '~') {
            out += static_cast<char>(c);
        } else {
            char buf[4];
            std::snprintf(buf, sizeof buf, "%%%02X", c);
            out += buf;
        }
    }
    return out;
}

std::filesystem::path WithSuffix(const std::filesystem::path& p, const std::string& suffix) {
    return std::filesystem::path(p.string() + suffix);
}

// Renames the store and its journal files out of the way; the old data stays for inspection.
// Returns the new name of the main file, or empty when it could not be moved.
std::filesystem::path MoveAside(const std::filesystem::path& file, std::string& error) {
    namespace fs = std::filesystem;
    std::error_code ec;
    std::string base = file.string() + ".damaged-" + Timestamp();
    fs::path target = base;
    for (int n = 2; fs::exists(target, ec) || fs::exists(WithSuffix(target, "-wal"), ec); ++n)
        target = base + "-" + std::to_string(n);
    bool movedAny = false;
    for (const char* suffix : {"", "-wal", "-shm"}) {
        fs::path from = WithSuffix(file, suffix);
        if (!fs::exists(fs::symlink_status(from, ec))) continue;
        fs::rename(from, WithSuffix(target, suffix), ec);
        if (ec) {
            error = "could not move " + from.string() + ": " + ec.message();
            return {};
        }
        movedAny = true;
    }
    if (!movedAny) return {};
    return target;
}

template <class V>
void TracePref(std::string_view op, std::string_view key, const char* type, V value) {
    if (!trace::Enabled()) return;
    trace::Line line("pref");
    line.Add("op", op).Add("key", key).Add("value", value);
    if (type)
        line.Add("type", type);
    else
        line.Add("type", nullptr);
}

}  // namespace

std::unique_ptr<SqlitePrefStore> SqlitePrefStore::OpenInMemory() {
    std::unique_ptr<SqlitePrefStore> store(new SqlitePrefStore());
    store->_inMemory = true;
    std::string err = store->ConnectMemory(nullptr);
    if (!err.empty()) Debug::LogError("Preference store in memory could not be made: " + err);
    return store;
}

std::unique_ptr<SqlitePrefStore> SqlitePrefStore::Open(const std::filesystem::path& file) {
    std::unique_ptr<SqlitePrefStore> store(new SqlitePrefStore());
    store->_file = file;
    Verdict v = store->Connect(file.string());
    if (v.kind == Verdict::Ok) return store;

    if (v.kind == Verdict::Damaged) {
        std::string moveError;
        std::filesystem::path aside = MoveAside(file, moveError);
        if (!aside.empty()) {
            Debug::LogError("Preference store " + file.string() + " is damaged (" + v.why +
                            "); moved it aside to " + aside.string() + " and started an empty store");
            store->_movedAside = aside;
            Verdict again = store->Connect(file.string());
            if (again.kind == Verdict::Ok) return store;
            v = again;
        } else {
            v.why += "; " + (moveError.empty() ? std::string("it could not be moved aside") : moveError);
        }
        store->Disconnect();
        // Damaged and not replaceable: nothing of it can be read.
        auto mem = OpenInMemory();
        mem->_file = file;
        mem->_movedAside = store->_movedAside;
        Debug::LogError("Preference store " + file.string() + " cannot be used (" + v.why +
                        "); progress will not be kept after this run");
        return mem;
    }

    // Unwritable, locked or unreadable: what the file holds is still the player's progress. It is
    // read as it is into memory, where this run's writes go, and the file is left untouched.
    std::unique_ptr<SqlitePrefStore> mem(new SqlitePrefStore());
    mem->_inMemory = true;
    mem->_file = file;
    std::string copied = mem->ConnectMemory(store->_db ? store->_db : nullptr);
    if (!copied.empty() || !store->_db) {
        store->Disconnect();
        // The normal connection could not read it (a folder in place of the -wal, a lock): the
        // main file alone, read without locks or journal.
        sqlite3* ro = nullptr;
        const std::string uri = "file:" + UriPath(file) + "?immutable=1";
        int rc = sqlite3_open_v2(uri.c_str(), &ro, SQLITE_OPEN_READONLY | SQLITE_OPEN_URI, nullptr);
        std::string check = rc == SQLITE_OK ? IntegrityCheck(ro, rc) : "";
        if (rc == SQLITE_OK && check == "ok")
            copied = mem->ConnectMemory(ro);
        else
            copied = "unreadable";
        sqlite3_close_v2(ro);
        if (!copied.empty()) mem->ConnectMemory(nullptr);
    }
    store->Disconnect();
    Debug::LogError("Preference store " + file.string() +
                    (copied.empty() ? " cannot be written (" + v.why +
                                          "); its saved progress is read, but progress will not be kept "
                                          "after this run"
                                    : " cannot be read or written (" + v.why +
                                          "); progress will not be kept after this run"));
    return mem;
}

SqlitePrefStore::~SqlitePrefStore() { Disconnect(); }

// Runs integrity_check; "ok" when sound, else its findings, or "" with rc set when it could not run.
std::string SqlitePrefStore::IntegrityCheck(sqlite3* db, int& rc) {
    sqlite3_stmt* st = nullptr;
    rc = sqlite3_prepare_v2(db, "PRAGMA integrity_check", -1, &st, nullptr);
    std::string verdict;
    while (rc == SQLITE_OK || rc == SQLITE_ROW) {
        rc = sqlite3_step(st);
        if (rc == SQLITE_ROW) {
            if (!verdict.empty()) verdict += "; ";
            verdict += reinterpret_cast<const char*>(sqlite3_column_text(st, 0));
        }
    }
    sqlite3_finalize(st);
    if (rc != SQLITE_DONE) return "";
    rc = SQLITE_OK;
    return verdict;
}

SqlitePrefStore::Verdict SqlitePrefStore::Connect(const std::string& path) {
    Disconnect();
    // A store made now holds nothing yet: making it need not reach the disk step by step, only
    // once, before anything is written to it (a run stopped before then leaves at worst a damaged
    // empty store, moved aside at the next start).
    std::error_code fileError;
    const bool fresh =
        !std::filesystem::exists(path, fileError) || std::filesystem::file_size(path, fileError) == 0;
    int rc = sqlite3_open_v2(path.c_str(), &_db, SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE, nullptr);
    auto verdict = [&](int code, const std::string& what) {
        std::string msg = what + ": " + (_db ? sqlite3_errmsg(_db) : sqlite3_errstr(code));
        return Verdict{IsCorruption(code) ? Verdict::Damaged : Verdict::Unwritable, msg};
    };
    if (rc != SQLITE_OK) {
        Verdict v = verdict(rc, "open");
        Disconnect();
        return v;
    }
    sqlite3_extended_result_codes(_db, 1);
    // Until the file has proved sound, closing must not checkpoint into it nor delete its -wal:
    // a damaged store is kept exactly as it was found.
    sqlite3_db_config(_db, SQLITE_DBCONFIG_NO_CKPT_ON_CLOSE, 1, nullptr);
    sqlite3_busy_timeout(_db, kOpenBusyTimeoutMs);

    // The check reads only; it runs before any statement that could write to the file.
    std::string check = IntegrityCheck(_db, rc);
    if (check.empty()) return verdict(rc, "integrity check");
    if (check != "ok") return {Verdict::Damaged, "integrity check: " + check};

    // SQLite opens a file it may not write read-only without saying so.
    if (sqlite3_db_readonly(_db, "main") == 1) return {Verdict::Unwritable, "the file is read-only"};
    if (fresh) {
        rc = sqlite3_exec(_db, "PRAGMA synchronous=OFF", nullptr, nullptr, nullptr);
        if (rc != SQLITE_OK) return verdict(rc, "synchronous");
    }
    // Switching to WAL needs the file to itself for a moment, and SQLite answers "locked" at once
    // instead of calling the busy handler when another process (opening the same new store) holds
    // a read lock then: retried here for as long as the other locks are waited for.
    std::string mode;
    const auto giveUp = std::chrono::steady_clock::now() + std::chrono::milliseconds(kOpenBusyTimeoutMs);
    for (;;) {
        sqlite3_stmt* st = nullptr;
        rc = sqlite3_prepare_v2(_db, "PRAGMA journal_mode=WAL", -1, &st, nullptr);
        if (rc == SQLITE_OK) rc = sqlite3_step(st);
        if (rc == SQLITE_ROW) mode = reinterpret_cast<const char*>(sqlite3_column_text(st, 0));
        sqlite3_finalize(st);
        if ((rc & 0xff) != SQLITE_BUSY || std::chrono::steady_clock::now() >= giveUp) break;
        sqlite3_sleep(5);
    }
    if (rc != SQLITE_ROW) return verdict(rc, "journal mode");
    if (mode != "wal")
        return {Verdict::Unwritable, "the journal could not be switched to WAL (" + mode + ")"};
    if (!fresh) {
        rc = sqlite3_exec(_db, "PRAGMA synchronous=FULL", nullptr, nullptr, nullptr);
        if (rc != SQLITE_OK) return verdict(rc, "synchronous");
    }
    rc = sqlite3_exec(_db, kSchema, nullptr, nullptr, nullptr);
    if (rc != SQLITE_OK) return verdict(rc, "schema");
    // Another process holding the write lock past the wait: this run could not keep its writes.
    rc = sqlite3_exec(_db, "BEGIN IMMEDIATE; COMMIT", nullptr, nullptr, nullptr);
    if (rc != SQLITE_OK) {
        Verdict v = verdict(rc, "write lock");
        sqlite3_exec(_db, "ROLLBACK", nullptr, nullptr, nullptr);
        return v;
    }
    if (fresh) {
        // Every write from here on is on the disk when it returns; the new store's header and table
        // go there now, in one step.
        rc = sqlite3_exec(_db, "PRAGMA synchronous=FULL; PRAGMA wal_checkpoint(FULL)", nullptr, nullptr,
                          nullptr);
        if (rc != SQLITE_OK) return verdict(rc, "synchronous");
    }
    std::string err = Prepare();
    if (!err.empty()) return {Verdict::Unwritable, err};
    sqlite3_busy_timeout(_db, kBusyTimeoutMs);
    sqlite3_db_config(_db, SQLITE_DBCONFIG_NO_CKPT_ON_CLOSE, 0, nullptr);
    return {Verdict::Ok, {}};
}

std::string SqlitePrefStore::ConnectMemory(sqlite3* copyFrom) {
    Disconnect();
    int rc = sqlite3_open_v2(":memory:", &_db, SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE, nullptr);
    if (rc != SQLITE_OK) {
        std::string e = sqlite3_errstr(rc);
        Disconnect();
        return e;
    }
    sqlite3_extended_result_codes(_db, 1);
    rc = sqlite3_exec(_db, kSchema, nullptr, nullptr, nullptr);
    if (rc != SQLITE_OK) {
        std::string e = std::string("schema: ") + sqlite3_errmsg(_db);
        Disconnect();
        return e;
    }
    std::string err = Prepare();
    if (err.empty() && copyFrom) err = CopyRows(copyFrom);
    if (!err.empty()) Disconnect();
    return err;
}

// Row by row rather than page by page: a page copy would carry over what made the file
// unwritable (a header that says read-only, for one).
std::string SqlitePrefStore::CopyRows(sqlite3* from) {
    sqlite3_stmt* st = nullptr;
    int rc = sqlite3_prepare_v2(from, "SELECT key, type, value FROM prefs", -1, &st, nullptr);
    while (rc == SQLITE_OK || rc == SQLITE_ROW) {
        rc = sqlite3_step(st);
        if (rc != SQLITE_ROW) break;
        sqlite3_bind_value(_upsert, 1, sqlite3_column_value(st, 0));
        sqlite3_bind_value(_upsert, 2, sqlite3_column_value(st, 1));
        sqlite3_bind_value(_upsert, 3, sqlite3_column_value(st, 2));
        const int put = sqlite3_step(_upsert);
        sqlite3_reset(_upsert);
        sqlite3_clear_bindings(_upsert);
        if (put != SQLITE_DONE) {
            rc = put;
            break;
        }
    }
    std::string err = rc == SQLITE_DONE ? "" : std::string("copy: ") + sqlite3_errmsg(from);
    sqlite3_finalize(st);
    return err;
}

std::string SqlitePrefStore::Prepare() {
    for (auto [sql, out] : {std::pair{kUpsert, &_upsert}, std::pair{kSelect, &_select},
                            std::pair{kExists, &_exists}, std::pair{kDelete, &_delete}}) {
        int rc = sqlite3_prepare_v3(_db, sql, -1, SQLITE_PREPARE_PERSISTENT, out, nullptr);
        if (rc != SQLITE_OK) return std::string("prepare: ") + sqlite3_errmsg(_db);
    }
    // The prefs table could exist with other columns; reading it once tells before the game relies on it.
    int rc = sqlite3_step(_exists);
    sqlite3_reset(_exists);
    if (rc != SQLITE_DONE && rc != SQLITE_ROW) return std::string("read: ") + sqlite3_errmsg(_db);
    return {};
}

void SqlitePrefStore::Disconnect() {
    for (sqlite3_stmt** st : {&_upsert, &_select, &_exists, &_delete}) {
        sqlite3_finalize(*st);
        *st = nullptr;
    }
    if (_db) sqlite3_close_v2(_db);
    _db = nullptr;
}

void SqlitePrefStore::LogFailure(const char* what, std::string_view key) {
    std::string msg = std::string("Preference store could not ") + what + " \"" + std::string(key) + "\": ";
    msg += _db ? sqlite3_errmsg(_db) : "the store is not open";
    Debug::LogError(msg);
}

bool SqlitePrefStore::RunUpsert(std::string_view key, const char* type) {
    if (!_db) {  // the value binds before this; SQLite ignores binds on a null statement
        LogFailure("store", key);
        return false;
    }
    BindText(_upsert, 1, key);
    sqlite3_bind_text(_upsert, 2, type, -1, SQLITE_STATIC);
    int rc = sqlite3_step(_upsert);
    sqlite3_reset(_upsert);
    sqlite3_clear_bindings(_upsert);
    if (rc != SQLITE_DONE) {
        LogFailure("store", key);
        return false;
    }
    return true;
}

bool SqlitePrefStore::SetInt(std::string_view key, int32_t value) {
    sqlite3_bind_int64(_upsert, 3, value);
    if (!RunUpsert(key, kTypeInt)) return false;
    TracePref("set", key, kTypeInt, value);
    return true;
}

bool SqlitePrefStore::SetFloat(std::string_view key, float value) {
    // SQLite keeps NaN as NULL; a float row with NULL reads back as NaN.
    if (std::isnan(value))
        sqlite3_bind_null(_upsert, 3);
    else
        sqlite3_bind_double(_upsert, 3, value);
    if (!RunUpsert(key, kTypeFloat)) return false;
    TracePref("set", key, kTypeFloat, value);
    return true;
}

bool SqlitePrefStore::SetString(std::string_view key, std::string_view value) {
    BindText(_upsert, 3, value);
    if (!RunUpsert(key, kTypeText)) return false;
    TracePref("set", key, kTypeText, value);
    return true;
}

bool SqlitePrefStore::FindRow(std::string_view key, const char* type) {
    BindText(_select, 1, key);
    int rc = sqlite3_step(_select);
    if (rc == SQLITE_ROW) {
        const auto* t = reinterpret_cast<const char*>(sqlite3_column_text(_select, 0));
        return t && std::string_view(t) == type;
    }
    if (rc != SQLITE_DONE) LogFailure("read", key);
    return false;
}

std::optional<int32_t> SqlitePrefStore::GetInt(std::string_view key) {
    if (!_db) return std::nullopt;
    std::optional<int32_t> out;
    if (FindRow(key, kTypeInt) && sqlite3_column_type(_select, 1) == SQLITE_INTEGER) {
        sqlite3_int64 v = sqlite3_column_int64(_select, 1);
        if (v >= std::numeric_limits<int32_t>::min() && v <= std::numeric_limits<int32_t>::max())
            out = static_cast<int32_t>(v);
    }
    sqlite3_reset(_select);
    sqlite3_clear_bindings(_select);
    return out;
}

std::optional<float> SqlitePrefStore::GetFloat(std::string_view key) {
    if (!_db) return std::nullopt;
    std::optional<float> out;
    if (FindRow(key, kTypeFloat)) {
        int ct = sqlite3_column_type(_select, 1);
        if (ct == SQLITE_FLOAT || ct == SQLITE_INTEGER)
            out = static_cast<float>(sqlite3_column_double(_select, 1));
        else if (ct == SQLITE_NULL)
            out = std::numeric_limits<float>::quiet_NaN();
    }
    sqlite3_reset(_select);
    sqlite3_clear_bindings(_select);
    return out;
}

std::optional<std::string> SqlitePrefStore::GetString(std::string_view key) {
    if (!_db) return std::nullopt;
    std::optional<std::string> out;
    if (FindRow(key, kTypeText) && sqlite3_column_type(_select, 1) == SQLITE_TEXT) {
        const auto* p = reinterpret_cast<const char*>(sqlite3_column_text(_select, 1));
        out.emplace(p, static_cast<size_t>(sqlite3_column_bytes(_select, 1)));
    }
    sqlite3_reset(_select);
    sqlite3_clear_bindings(_select);
    return out;
}

bool SqlitePrefStore::HasKey(std::string_view key) {
    if (!_db) return false;
    BindText(_exists, 1, key);
    int rc = sqlite3_step(_exists);
    sqlite3_reset(_exists);
    sqlite3_clear_bindings(_exists);
    if (rc != SQLITE_ROW && rc != SQLITE_DONE) LogFailure("read", key);
    return rc == SQLITE_ROW;
}

bool SqlitePrefStore::DeleteKey(std::string_view key) {
    if (!_db) {
        LogFailure("delete", key);
        return false;
    }
    BindText(_delete, 1, key);
    std::string oldType;
    int rc;
    // The change commits only once the statement has run to its end.
    while ((rc = sqlite3_step(_delete)) == SQLITE_ROW) {
        const auto* t = reinterpret_cast<const char*>(sqlite3_column_text(_delete, 0));
        if (t) oldType = t;
    }
    sqlite3_reset(_delete);
    sqlite3_clear_bindings(_delete);
    if (rc != SQLITE_DONE) {
        LogFailure("delete", key);
        return false;
    }
    TracePref("delete", key, oldType.empty() ? nullptr : oldType.c_str(), nullptr);
    return true;
}

}  // namespace hp
