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
    // Opens or creates the store file. A file SQLite cannot read, or one that fails its integrity
    // check, is moved aside (with its -wal and -shm) and a fresh store is made in its place.
    // Falls back to a store in memory, with a log line, when the folder cannot hold a store at all.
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
    // Empty on success, else what went wrong; `damaged` is set when the file itself is at fault
    // (not a database, corrupt, unreadable) rather than busy or impossible to create.
    std::string Connect(const std::string& path, bool& damaged);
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
