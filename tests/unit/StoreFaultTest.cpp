// A store that is damaged, or that the game may not write: damage alone moves the file aside,
// byte for byte; anything else leaves it untouched, reads the progress it holds and keeps this
// run's writes in memory, with one line saying so.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <linux/fs.h>
#include <signal.h>
#include <sqlite3.h>
#include <sys/ioctl.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstring>
#include <functional>

#include "host/prefs/SqlitePrefStore.h"
#include "platform/PrefStore.h"
#include "unit/TempDir.h"
#include "unit/TraceCapture.h"

using hp::PrefStore;
namespace fs = std::filesystem;

namespace {

std::vector<fs::path> DamagedCopies(const fs::path& dir) {
    std::vector<fs::path> out;
    for (const auto& e : fs::directory_iterator(dir))
        if (e.path().filename().string().find(".damaged-") != std::string::npos) out.push_back(e.path());
    std::sort(out.begin(), out.end());
    return out;
}

// The progress of a player some way into the game, on several pages of the file.
void WriteProgress(const fs::path& dir) {
    ASSERT_TRUE(hp::OpenPrefStore(dir));
    for (int i = 0; i < 400; ++i) PrefStore::SetString("key_" + std::to_string(i), std::string(100, 'v'));
    PrefStore::SetInt("SavePoint", 3);
    hp::ClosePrefStore();
}

std::string Check(std::string bytes, const char* pragma) {
    bytes[18] = bytes[19] = 1;  // a copy in memory cannot be in WAL mode
    sqlite3* db = nullptr;
    sqlite3_open(":memory:", &db);
    auto* buf = static_cast<unsigned char*>(sqlite3_malloc64(bytes.size()));
    std::memcpy(buf, bytes.data(), bytes.size());
    sqlite3_deserialize(db, "main", buf, static_cast<sqlite3_int64>(bytes.size()),
                        static_cast<sqlite3_int64>(bytes.size()),
                        SQLITE_DESERIALIZE_FREEONCLOSE | SQLITE_DESERIALIZE_RESIZEABLE);
    sqlite3_stmt* st = nullptr;
    std::string out;
    if (sqlite3_prepare_v2(db, pragma, -1, &st, nullptr) == SQLITE_OK && sqlite3_step(st) == SQLITE_ROW)
        out = reinterpret_cast<const char*>(sqlite3_column_text(st, 0));
    sqlite3_finalize(st);
    sqlite3_close(db);
    return out;
}

// A single flipped bit that the quick check passes and the full integrity check catches: keys out
// of order, so a lookup of one of them no longer finds it.
std::string FlipThatOnlyTheFullCheckSees(const std::string& bytes) {
    for (size_t off = 4096; off < bytes.size(); ++off) {
        if (bytes[off] == 0) continue;
        std::string b = bytes;
        b[off] ^= 1;
        if (Check(b, "PRAGMA quick_check") == "ok" && Check(b, "PRAGMA integrity_check") != "ok") return b;
    }
    return {};
}

// Makes a file unwritable even for root (the immutable attribute), or by its mode otherwise.
bool MakeUnwritable(const fs::path& p, bool on) {
    if (::geteuid() != 0) {
        fs::permissions(p, on ? fs::perms::owner_read : fs::perms::owner_read | fs::perms::owner_write);
        return true;
    }
    int fd = ::open(p.c_str(), O_RDONLY);
    if (fd < 0) return false;
    int flags = 0;
    bool ok = ::ioctl(fd, FS_IOC_GETFLAGS, &flags) == 0;
    flags = on ? (flags | FS_IMMUTABLE_FL) : (flags & ~FS_IMMUTABLE_FL);
    ok = ok && ::ioctl(fd, FS_IOC_SETFLAGS, &flags) == 0;
    ::close(fd);
    return ok;
}

struct StoreCase {
    const char* name;
    bool damage;         // moved aside and replaced by an empty store
    bool keepsProgress;  // the progress on file is still read
    // Breaks the store in `dir`; returns false when this machine cannot make the fault.
    std::function<bool(const fs::path& dir)> breakIt;
    std::function<void(const fs::path& dir)> mend;
};

void PrintTo(const StoreCase& c, std::ostream* os) { *os << c.name; }

class StoreFaultTest : public ::testing::TestWithParam<StoreCase> {
protected:
    void SetUp() override { hp::ClosePrefStore(); }
    void TearDown() override { hp::ClosePrefStore(); }
};

TEST_P(StoreFaultTest, DamageIsKeptAsideAndAnUnwritableStoreIsReadAsItIs) {
    const StoreCase& c = GetParam();
    TempDir dir;
    const fs::path file = dir / "prefs.sqlite3";
    WriteProgress(dir.Path());
    if (!c.breakIt(dir.Path())) GTEST_SKIP() << "this machine cannot make the fault";
    // Mended however the test ends, so the folder can be removed.
    struct Mend {
        const StoreCase& c;
        const fs::path& d;
        bool done = false;
        ~Mend() {
            if (!done) c.mend(d);
        }
    } mend{c, dir.Path()};
    const std::string before = fs::is_regular_file(file) ? TempDir::Read(file) : "";

    TraceCapture trace;
    const bool onFile = hp::OpenPrefStore(dir.Path());
    auto logs = trace.LogTexts();
    ASSERT_EQ(logs.size(), 1u) << "one line: " << ::testing::PrintToString(logs);
    const std::string line = logs[0];
    auto copies = DamagedCopies(dir.Path());

    if (c.damage) {
        EXPECT_TRUE(onFile) << "a fresh store on file replaces it";
        ASSERT_FALSE(copies.empty()) << line;
        // The main file sorts before its -wal and -shm, which move with it.
        EXPECT_EQ(TempDir::Read(copies[0]), before) << "kept byte for byte";
        for (const auto& f : copies) EXPECT_EQ(f.string().rfind(copies[0].string(), 0), 0u) << f;
        EXPECT_NE(line.find("is damaged"), std::string::npos) << line;
        EXPECT_EQ(PrefStore::GetInt("SavePoint", -1), -1);
    } else {
        EXPECT_FALSE(onFile);
        EXPECT_TRUE(copies.empty()) << "nothing the game may not write is treated as damage";
        EXPECT_NE(line.find("progress will not be kept after this run"), std::string::npos) << line;
        EXPECT_EQ(PrefStore::GetInt("SavePoint", -1), c.keepsProgress ? 3 : -1) << line;
        if (c.keepsProgress) { EXPECT_EQ(PrefStore::GetString("key_399"), std::string(100, 'v')); }
        // Play goes on: writes work for the session, in memory.
        EXPECT_TRUE(PrefStore::SetInt("SavePoint", 4));
        EXPECT_EQ(PrefStore::GetInt("SavePoint"), 4);
        hp::ClosePrefStore();
        if (!before.empty()) { EXPECT_EQ(TempDir::Read(file), before) << "the file is left untouched"; }
        c.mend(dir.Path());
        mend.done = true;
        ASSERT_TRUE(hp::OpenPrefStore(dir.Path())) << "mended, the store is on file again";
        EXPECT_EQ(PrefStore::GetInt("SavePoint", -1), c.keepsProgress ? 3 : -1);
    }
}

auto Nothing = [](const fs::path&) {};

INSTANTIATE_TEST_SUITE_P(
    Faults, StoreFaultTest,
    ::testing::Values(StoreCase{"Truncated", true, false,
                                [](const fs::path& d) {
                                    fs::resize_file(d / "prefs.sqlite3",
                                                    fs::file_size(d / "prefs.sqlite3") / 2);
                                    return true;
                                },
                                Nothing},
                      StoreCase{"BitFlippedPastTheQuickCheck", true, false,
                                [](const fs::path& d) {
                                    std::string b =
                                        FlipThatOnlyTheFullCheckSees(TempDir::Read(d / "prefs.sqlite3"));
                                    if (b.empty()) return false;
                                    TempDir::Write(d / "prefs.sqlite3", b);
                                    return true;
                                },
                                Nothing},
                      StoreCase{"Garbage", true, false,
                                [](const fs::path& d) {
                                    TempDir::Write(d / "prefs.sqlite3", std::string(5000, 'g'));
                                    return true;
                                },
                                Nothing},
                      StoreCase{"ReadOnly", false, true,
                                [](const fs::path& d) { return MakeUnwritable(d / "prefs.sqlite3", true); },
                                [](const fs::path& d) { MakeUnwritable(d / "prefs.sqlite3", false); }},
                      StoreCase{"FolderInPlaceOfTheFile", false, false,
                                [](const fs::path& d) {
                                    fs::remove(d / "prefs.sqlite3");
                                    fs::create_directory(d / "prefs.sqlite3");
                                    return true;
                                },
                                [](const fs::path& d) { fs::remove(d / "prefs.sqlite3"); }},
                      StoreCase{"FolderInPlaceOfTheWal", false, true,
                                [](const fs::path& d) {
                                    fs::create_directory(d / "prefs.sqlite3-wal");
                                    return true;
                                },
                                [](const fs::path& d) { fs::remove(d / "prefs.sqlite3-wal"); }}),
    [](const auto& info) { return std::string(info.param.name); });

// Another process holds the write lock throughout: opening waits briefly, then reads as it is.
TEST(StoreLocked, ByAnotherProcessIsReadAsItIsAfterABriefWait) {
    hp::ClosePrefStore();
    TempDir dir;
    WriteProgress(dir.Path());
    int ready[2];
    ASSERT_EQ(::pipe(ready), 0);
    pid_t pid = ::fork();
    if (pid == 0) {
        sqlite3* db = nullptr;
        sqlite3_open((dir / "prefs.sqlite3").c_str(), &db);
        sqlite3_exec(db, "BEGIN IMMEDIATE", nullptr, nullptr, nullptr);
        (void)!::write(ready[1], "x", 1);
        ::pause();
        ::_exit(0);
    }
    struct Reap {
        pid_t pid;
        ~Reap() {
            ::kill(pid, SIGKILL);
            ::waitpid(pid, nullptr, 0);
        }
    } reap{pid};
    char x;
    ASSERT_EQ(::read(ready[0], &x, 1), 1);
    TraceCapture trace;
    EXPECT_FALSE(hp::OpenPrefStore(dir.Path()));
    ASSERT_EQ(trace.Of("log").size(), 1u);
    EXPECT_NE(trace.Of("log")[0]["text"].get<std::string>().find("progress will not be kept"),
              std::string::npos);
    EXPECT_EQ(PrefStore::GetInt("SavePoint", -1), 3);
    EXPECT_TRUE(DamagedCopies(dir.Path()).empty());
    hp::ClosePrefStore();
}

}  // namespace
