// The static PrefStore API the scripts call, forwarded to the active SQLite store.

#include "platform/PrefStore.h"

#include "host/prefs/SqlitePrefStore.h"

namespace hp {
namespace {
// One frame thread uses the store, so a plain slot is enough.
std::unique_ptr<SqlitePrefStore>& Slot() {
    static std::unique_ptr<SqlitePrefStore> store;
    return store;
}
}  // namespace

bool OpenPrefStore(const std::filesystem::path& dataDir) {
    auto& slot = Slot();
    slot.reset();  // release the old file before another connection may open it
    slot = SqlitePrefStore::Open(dataDir / "prefs.sqlite3");
    return !slot->InMemory();
}

void ClosePrefStore() { Slot().reset(); }

SqlitePrefStore& ActivePrefStore() {
    auto& slot = Slot();
    if (!slot) slot = SqlitePrefStore::OpenInMemory();
    return *slot;
}

bool PrefStore::SetInt(std::string_view key, int32_t value) { return ActivePrefStore().SetInt(key, value); }
int32_t PrefStore::GetInt(std::string_view key, int32_t defaultValue) {
    return ActivePrefStore().GetInt(key).value_or(defaultValue);
}
bool PrefStore::SetFloat(std::string_view key, float value) { return ActivePrefStore().SetFloat(key, value); }
float PrefStore::GetFloat(std::string_view key, float defaultValue) {
    return ActivePrefStore().GetFloat(key).value_or(defaultValue);
}
bool PrefStore::SetString(std::string_view key, std::string_view value) {
    return ActivePrefStore().SetString(key, value);
}
std::string PrefStore::GetString(std::string_view key, std::string_view defaultValue) {
    auto v = ActivePrefStore().GetString(key);
    return v ? std::move(*v) : std::string(defaultValue);
}
bool PrefStore::HasKey(std::string_view key) { return ActivePrefStore().HasKey(key); }
bool PrefStore::DeleteKey(std::string_view key) { return ActivePrefStore().DeleteKey(key); }

}  // namespace hp
