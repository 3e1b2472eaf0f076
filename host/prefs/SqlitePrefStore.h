#pragma once
// The key/value store on SQLite: one table (key, type, value), WAL journal with synchronous FULL,
// every write its own committed transaction, statements prepared once for the life of the store.

#include <cstdint>
#include <filesystem>
#include <memory>
#include <optional>
#include <string>
#include <string_view>

struct sqlite3;
struct sqlite3_stmt;

namespace hp {

class SqlitePrefStore {
public:
    // Opens or creates the store file. Only a corrupt file (not a database, or failing
    // integrity_check, checked before anything writes to it) is moved aside, byte for byte with its
    // -wal and -shm, and a fresh store made in its place. A file that cannot be opened, written or
    // locked is read as it is into memory, where this run's writes then go; one log line says so.
    static std::unique_ptr<SqlitePrefStore> Open(const std::filesystem::path& file);
    static std::unique_ptr<SqlitePrefStore> OpenInMemory();

    ~SqlitePrefStore();
    SqlitePrefStore(const SqlitePrefStore&) = delete;
    SqlitePrefStore& operator=(const SqlitePrefStore&) = delete;

    bool SetInt(std::string_view key, int32_t value);
    bool SetFloat(std::string_view key, float value);
    bool SetString(std::string_view key, std::string_view value);
    // None when the key is absent or holds another type.
    std::optional<int32_t> GetInt(std::string_view key);
    std::optional<float> GetFloat(std::string_view key);
    std::optional<std::string> GetString(std::string_view key);
    bool HasKey(std::string_view key);
    // Deleting an absent key succeeds.
    bool DeleteKey(std::string_view key);

    bool InMemory() const { return _inMemory; }
    const std::filesystem::path& File() const { return _file; }
    // Where a damaged file was moved when this store was opened; empty when none was.
    const std::filesystem::path& MovedAside() const { return _movedAside; }

private:
    SqlitePrefStore() = default;
    struct Verdict {
        enum Kind { Ok, Damaged, Unwritable } kind;
        std::string why;
    };
    Verdict Connect(const std::string& path);
    // A store in memory, holding a copy of `copyFrom` when given; empty on success, else why not.
    std::string ConnectMemory(sqlite3* copyFrom);
    std::string Prepare();
    std::string CopyRows(sqlite3* from);
    static std::string IntegrityCheck(sqlite3* db, int& rc);
    void Disconnect();
    // Runs the prepared upsert whose value is already bound; logs and reports false on failure.
    bool RunUpsert(std::string_view key, const char* type);
    // Steps the select for key: the row when its type is `type` (the caller resets the statement).
    bool FindRow(std::string_view key, const char* type);
    void LogFailure(const char* what, std::string_view key);

    sqlite3* _db = nullptr;
    sqlite3_stmt* _upsert = nullptr;
    sqlite3_stmt* _select = nullptr;
    sqlite3_stmt* _exists = nullptr;
    sqlite3_stmt* _delete = nullptr;
    bool _inMemory = false;
    std::filesystem::path _file;
    std::filesystem::path _movedAside;
};

// The store the static PrefStore API uses. Until one is opened (and after ClosePrefStore) it is an
// empty store in memory, so tests and tools work without a data folder.
// Opens <dataDir>/prefs.sqlite3; false when it had to fall back to memory.
bool OpenPrefStore(const std::filesystem::path& dataDir);
void ClosePrefStore();
SqlitePrefStore& ActivePrefStore();

}  // namespace hp
