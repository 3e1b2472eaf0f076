/*
 * Drives the preference store through its static calls, first in memory and then on file. One
 * store serves the whole process: OpenPrefStore puts it on prefs.sqlite3 in a folder,
 * ClosePrefStore returns it to an empty one in memory, and the fixture closes it around each test
 * so that no values carry over. The file tests also look from outside, with a second SQLite
 * connection, the raw bytes of the file, or a forked process that shares the store or is killed
 * while writing. The last ones damage the file or the folder and check what is kept and what the
 * store falls back to.
 */
#include "platform/PrefStore.h"

#include <gtest/gtest.h>
#include <signal.h>
#include <sqlite3.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cmath>
#include <cstring>
#include <limits>

#include "host/prefs/SqlitePrefStore.h"
#include "unit/TempDir.h"
#include "unit/TraceCapture.h"

using hp::PrefStore;
namespace fs = std::filesystem;

namespace {

class PrefStoreTest : public ::testing::Test {
protected:
    void SetUp() override { hp::ClosePrefStore(); }  // a fresh store in memory
    void TearDown() override { hp::ClosePrefStore(); }
};

// Runs one query on the file with a connection of its own, as another program would see it.
std::vector<std::string> QueryFile(const fs::path& file, const char* sql) {
    sqlite3* db = nullptr;
    std::vector<std::string> rows;
    // Read-only, so a missing file is an error here and is not created by looking at it.
    if (sqlite3_open_v2(file.c_str(), &db, SQLITE_OPEN_READONLY, nullptr) != SQLITE_OK) {
        // SQLite usually hands back a connection even when opening fails, and it has to be closed
        // too.
        sqlite3_close(db);
        return {"<open failed>"};
    }
    sqlite3_stmt* st = nullptr;
    if (sqlite3_prepare_v2(db, sql, -1, &st, nullptr) != SQLITE_OK) {
        // Errors come back as rows, so a comparison that fails prints SQLite's own message.
        rows.push_back(std::string("<error> ") + sqlite3_errmsg(db));
    } else {
        int rc;
        while ((rc = sqlite3_step(st)) == SQLITE_ROW) {
            std::string row;
            for (int c = 0; c < sqlite3_column_count(st); ++c) {
                // Columns are joined by a bar, as in "SavePoint|int|3".
                if (c) row += "|";
                const unsigned char* t = sqlite3_column_text(st, c);
                // A null pointer is how SQLite gives an SQL NULL as text; adding it to the string
                // would be undefined.
                row += t ? reinterpret_cast<const char*>(t) : "NULL";
            }
            rows.push_back(row);
        }
        // The loop also ends on an error. The extra row keeps the rows read so far from passing
        // for the full result.
        if (rc != SQLITE_DONE) rows.push_back(std::string("<error> ") + sqlite3_errmsg(db));
    }
    // The statement goes first: sqlite3_close refuses while one is open. After a failed prepare st
    // is null, which finalize accepts.
    sqlite3_finalize(st);
    sqlite3_close(db);
    return rows;
}

// The files that were moved aside, in name order. A main file sorts before its own "-wal", whose
// name only adds to it, so the first entry is the main file.
std::vector<fs::path> DamagedCopies(const fs::path& dir) {
    std::vector<fs::path> out;
    for (const auto& e : fs::directory_iterator(dir))
        if (e.path().filename().string().find(".damaged-") != std::string::npos) out.push_back(e.path());
    std::sort(out.begin(), out.end());
    return out;
}

// Kills and reaps a forked child the test did not wait for, so a failed assertion cannot leave it running.
class ChildGuard {
public:
    explicit ChildGuard(pid_t pid) : _pid(pid) {}
    ~ChildGuard() {
        // After Wait the pid is -1, and kill with -1 would signal every process this one may
        // signal.
        if (_pid <= 0) return;
        kill(_pid, SIGKILL);
        // Without the wait the killed child would stay behind as a zombie.
        waitpid(_pid, nullptr, 0);
    }
    // Two guards on one pid would kill and reap it twice, by then perhaps as another process.
    ChildGuard(const ChildGuard&) = delete;
    ChildGuard& operator=(const ChildGuard&) = delete;
    // The child's wait status.
    int Wait() {
        int status = 0;
        waitpid(_pid, &status, 0);
        // Once reaped, the number may be given to a new process, so the destructor must no longer
        // use it. Call Wait once only: a second call would wait for any child at all.
        _pid = -1;
        return status;
    }

private:
    pid_t _pid;
};

}  // namespace

TEST_F(PrefStoreTest, ValuesKeepTheirTypeAndAGetOfAnotherTypeReturnsTheDefault) {
    // The length is given because the text would otherwise end at the zero byte.
    const std::string withNul("a\0b", 3);
    ASSERT_TRUE(PrefStore::SetInt("i", std::numeric_limits<int32_t>::min()));
    ASSERT_TRUE(PrefStore::SetInt("imax", std::numeric_limits<int32_t>::max()));
    ASSERT_TRUE(PrefStore::SetFloat("f", -0.1f));
    ASSERT_TRUE(PrefStore::SetFloat("inf", -std::numeric_limits<float>::infinity()));
    // SQLite turns a NaN bound as a real into NULL, so this value tests a path of its own. It is
    // read back with isnan, since NaN equals nothing, itself included.
    ASSERT_TRUE(PrefStore::SetFloat("nan", std::numeric_limits<float>::quiet_NaN()));
    ASSERT_TRUE(PrefStore::SetFloat("tiny", std::numeric_limits<float>::denorm_min()));
    ASSERT_TRUE(PrefStore::SetString("s", "Hafen \xC3\xBC"));
    ASSERT_TRUE(PrefStore::SetString("digits", "12"));  // text that looks like a number stays text
    ASSERT_TRUE(PrefStore::SetString("nul", withNul));
    ASSERT_TRUE(PrefStore::SetString("empty", ""));
    ASSERT_TRUE(PrefStore::SetInt("", 7));  // an empty key is a key like any other

    // The defaults asked for here differ from the stored values, so a get that found nothing
    // cannot pass.
    EXPECT_EQ(PrefStore::GetInt("i", 1), std::numeric_limits<int32_t>::min());
    EXPECT_EQ(PrefStore::GetInt("imax", 1), std::numeric_limits<int32_t>::max());
    EXPECT_EQ(PrefStore::GetFloat("f", 1), -0.1f);
    EXPECT_EQ(PrefStore::GetFloat("inf", 1), -std::numeric_limits<float>::infinity());
    EXPECT_TRUE(std::isnan(PrefStore::GetFloat("nan", 1)));
    EXPECT_EQ(PrefStore::GetFloat("tiny", 1), std::numeric_limits<float>::denorm_min());
    EXPECT_EQ(PrefStore::GetString("s", "d"), "Hafen \xC3\xBC");
    EXPECT_EQ(PrefStore::GetString("digits", "d"), "12");
    EXPECT_EQ(PrefStore::GetString("nul", "d"), withNul);
    EXPECT_EQ(PrefStore::GetString("empty", "d"), "");
    EXPECT_EQ(PrefStore::GetInt("", 0), 7);

    // Wrong type, and absent, both give the default.
    EXPECT_EQ(PrefStore::GetFloat("i", 2.5f), 2.5f);
    EXPECT_EQ(PrefStore::GetString("i", "d"), "d");
    EXPECT_EQ(PrefStore::GetInt("f", 9), 9);
    EXPECT_EQ(PrefStore::GetString("f", "d"), "d");
    EXPECT_EQ(PrefStore::GetInt("digits", 9), 9);
    EXPECT_EQ(PrefStore::GetFloat("digits", 2.5f), 2.5f);
    EXPECT_EQ(PrefStore::GetInt("absent", 9), 9);
    EXPECT_EQ(PrefStore::GetInt("absent"), 0);
    EXPECT_EQ(PrefStore::GetString("absent"), "");

    // A new value of another type replaces the old one and its type.
    ASSERT_TRUE(PrefStore::SetString("i", "now text"));
    // The default of 3 comes back, not the earlier minimum: the key holds one value, whatever its
    // type.
    EXPECT_EQ(PrefStore::GetInt("i", 3), 3);
    EXPECT_EQ(PrefStore::GetString("i"), "now text");
}

TEST_F(PrefStoreTest, HasKeyAndDeleteKey) {
    EXPECT_FALSE(PrefStore::HasKey("SavePoint"));
    EXPECT_TRUE(PrefStore::DeleteKey("SavePoint"));  // deleting an absent key is fine
    PrefStore::SetInt("SavePoint", 0);
    EXPECT_TRUE(PrefStore::HasKey("SavePoint"));  // a stored 0 is a key, not an absence
    PrefStore::SetString("VAN_pos", "x");
    EXPECT_TRUE(PrefStore::DeleteKey("SavePoint"));
    EXPECT_FALSE(PrefStore::HasKey("SavePoint"));
    EXPECT_EQ(PrefStore::GetInt("SavePoint", 4), 4);
    EXPECT_TRUE(PrefStore::HasKey("VAN_pos"));  // only the named key goes
}

TEST_F(PrefStoreTest, EverySetAndDeleteIsTraced) {
    // Made before the first write, because it has to be listening when the lines are sent.
    TraceCapture trace;
    PrefStore::SetInt("Score", 12);
    PrefStore::SetFloat("f", 0.5f);
    PrefStore::SetString("VAN_pos", "AAAAgD8AAABAAABAQA==");
    PrefStore::DeleteKey("Score");
    PrefStore::DeleteKey("never");
    PrefStore::GetInt("VAN_pos");  // reads are not traced

    auto prefs = trace.Of("pref");
    // Three sets and two deletes, with nothing from the read.
    ASSERT_EQ(prefs.size(), 5u);
    // Leaves out the frame and the time, which are checked for presence alone at the end.
    auto fields = [](const nlohmann::json& l) {
        return nlohmann::json{{"op", l["op"]}, {"key", l["key"]}, {"type", l["type"]}, {"value", l["value"]}};
    };
    EXPECT_EQ(fields(prefs[0]),
              (nlohmann::json{{"op", "set"}, {"key", "Score"}, {"type", "int"}, {"value", 12}}));
    EXPECT_EQ(fields(prefs[1]),
              (nlohmann::json{{"op", "set"}, {"key", "f"}, {"type", "float"}, {"value", 0.5}}));
    EXPECT_EQ(fields(prefs[2]),
              (nlohmann::json{
                  {"op", "set"}, {"key", "VAN_pos"}, {"type", "text"}, {"value", "AAAAgD8AAABAAABAQA=="}}));
    // A delete names the type of the value it removed, but not the value.
    EXPECT_EQ(fields(prefs[3]),
              (nlohmann::json{{"op", "delete"}, {"key", "Score"}, {"type", "int"}, {"value", nullptr}}));
    // Deleting an absent key still leaves a line, and its null type tells it from a real removal.
    EXPECT_EQ(fields(prefs[4]),
              (nlohmann::json{{"op", "delete"}, {"key", "never"}, {"type", nullptr}, {"value", nullptr}}));
    for (const auto& l : prefs) {
        EXPECT_TRUE(l.contains("frame"));
        EXPECT_TRUE(l.contains("time"));
    }
}

TEST_F(PrefStoreTest, AFileStoreIsCommittedAtEachWriteAndKeptAcrossOpens) {
    TempDir dir;
    ASSERT_TRUE(hp::OpenPrefStore(dir.Path()));
    const fs::path file = dir / "prefs.sqlite3";
    PrefStore::SetInt("SavePoint", 3);
    // SQLite compares text byte by byte unless told otherwise, so this small letter comes after
    // both capitals in the sorted rows below.
    PrefStore::SetFloat("f", 1.25f);
    PrefStore::SetString("VAN_rot", "AAAAAAAAAAAAAAAAAAAAAAAAgD8=");

    // Another connection sees the rows while the store is still open: nothing waits for a flush.
    EXPECT_EQ(QueryFile(file, "SELECT key, type, value FROM prefs ORDER BY key"),
              (std::vector<std::string>{"SavePoint|int|3",
                                        "VAN_rot|text|AAAAAAAAAAAAAAAAAAAAAAAAgD8=", "f|float|1.25"}));
    // WAL mode is recorded in the file, so a connection that never set it reports it as well.
    EXPECT_EQ(QueryFile(file, "PRAGMA journal_mode"), std::vector<std::string>{"wal"});

    hp::ClosePrefStore();
    EXPECT_EQ(PrefStore::GetInt("SavePoint", -1), -1);  // closed: back to an empty store in memory
    ASSERT_TRUE(hp::OpenPrefStore(dir.Path()));
    EXPECT_EQ(PrefStore::GetInt("SavePoint", -1), 3);
    EXPECT_EQ(PrefStore::GetFloat("f"), 1.25f);
    EXPECT_EQ(PrefStore::GetString("VAN_rot"), "AAAAAAAAAAAAAAAAAAAAAAAAgD8=");
    EXPECT_TRUE(DamagedCopies(dir.Path()).empty());
}

// A new store is made without waiting on the disk at each step, then put there whole in one: by
// the time the game can write to it, the main file itself holds the header (in WAL mode) and the
// table, not only the write-ahead log.
TEST_F(PrefStoreTest, ANewStoreIsWholeInItsMainFileBeforeTheFirstWrite) {
    TempDir dir;
    ASSERT_TRUE(hp::OpenPrefStore(dir.Path()));
    // Read while the store is still open. Closing the last connection copies the write-ahead log
    // into the main file, which would hide a table that had been only in the log.
    const std::string bytes = TempDir::Read(dir / "prefs.sqlite3");
    // An SQLite file starts with a header of 100 bytes, and the offsets below lie within it.
    ASSERT_GE(bytes.size(), 100u);
    EXPECT_EQ(bytes.compare(0, 16, std::string("SQLite format 3\0", 16)), 0);
    // Bytes 18 and 19 are the format versions for writing and reading, where 2 stands for WAL.
    EXPECT_EQ(bytes[18], 2) << "written in WAL mode";
    EXPECT_EQ(bytes[19], 2);
    // The page size is stored high byte first: 0x10 and 0x00 give 16 * 256 = 4096. The casts keep
    // a byte above 127 from turning negative.
    const size_t page = (static_cast<unsigned char>(bytes[16]) << 8) | static_cast<unsigned char>(bytes[17]);
    // The first page holds the header and the schema, so a table needs at least a second one, 8192
    // bytes in all for pages of 4096.
    EXPECT_GE(bytes.size(), 2 * page) << "the table's page is in the main file";
    PrefStore::SetInt("SavePoint", 2);
    hp::ClosePrefStore();
    ASSERT_TRUE(hp::OpenPrefStore(dir.Path()));
    EXPECT_EQ(PrefStore::GetInt("SavePoint", -1), 2);
    EXPECT_TRUE(DamagedCopies(dir.Path()).empty());
}

// Two processes with the store open at once each read what the other wrote.
TEST_F(PrefStoreTest, TwoProcessesShareTheStore) {
    TempDir dir;
    // The pipes carry no data of interest, only the order: the child writes and reports, then the
    // parent reads, writes and answers.
    int toParent[2], toChild[2];
    ASSERT_EQ(pipe(toParent), 0);
    ASSERT_EQ(pipe(toChild), 0);
    // The parent opens the file only after the fork, since an SQLite connection must not be
    // carried into a child.
    pid_t pid = fork();
    ASSERT_GE(pid, 0);
    if (pid == 0) {
        // Each side closes the ends it does not use. If the other side dies, a read then ends
        // instead of waiting for good.
        close(toParent[0]);
        close(toChild[1]);
        // The fork copied the parent's listener, and the child's lines are not meant for it.
        hp::trace::SetListener(nullptr, nullptr);
        hp::OpenPrefStore(dir.Path());
        bool ok = PrefStore::SetInt("fromChild", 42);
        char c = ok ? 'w' : 'x';
        // The child leaves by _exit, so it runs neither the rest of the tests nor the exit
        // handlers it was copied with. The codes 10 to 12 tell which step failed.
        if (write(toParent[1], &c, 1) != 1) _exit(10);
        if (read(toChild[0], &c, 1) != 1) _exit(11);
        _exit(PrefStore::GetString("fromParent") == "hello" ? 0 : 12);
    }
    // Set up before the first assertion that can return from the test.
    ChildGuard child(pid);
    close(toParent[1]);
    close(toChild[0]);
    ASSERT_TRUE(hp::OpenPrefStore(dir.Path()));
    char c = 0;
    // Blocks until the child's write has returned, so the value must be there for the next read.
    ASSERT_EQ(read(toParent[0], &c, 1), 1);
    EXPECT_EQ(c, 'w');
    EXPECT_EQ(PrefStore::GetInt("fromChild", -1), 42);
    EXPECT_TRUE(PrefStore::SetString("fromParent", "hello"));
    c = 'r';
    ASSERT_EQ(write(toChild[1], &c, 1), 1);
    int status = child.Wait();
    // The exit code means something only if the child left by itself.
    ASSERT_TRUE(WIFEXITED(status));
    EXPECT_EQ(WEXITSTATUS(status), 0);
    close(toParent[0]);
    close(toChild[1]);
}

// A child writes as fast as it can and reports each write that returned; it is killed mid-burst.
TEST_F(PrefStoreTest, AProcessKilledMidBurstLosesNoWriteThatReturned) {
    TempDir dir;
    int fds[2];
    ASSERT_EQ(pipe(fds), 0);
    // Lengths go round from 0 to 96 extra letters, so rows differ in size: for 100 the text is
    // "text 100" and three x.
    auto payload = [](int32_t i) {
        return "text " + std::to_string(i) + std::string(static_cast<size_t>(i % 97), 'x');
    };
    pid_t pid = fork();
    ASSERT_GE(pid, 0);
    if (pid == 0) {
        close(fds[0]);
        hp::trace::SetListener(nullptr, nullptr);
        if (!hp::OpenPrefStore(dir.Path())) _exit(3);
        // Has no end of its own; the child stops when it is killed or a step fails.
        for (int32_t i = 0;; ++i) {
            std::string n = std::to_string(i);
            // "last" is written after the other two, so finding i there means that both rows of i
            // were stored before it.
            bool ok = PrefStore::SetInt("burst_" + n, i) && PrefStore::SetString("text_" + n, payload(i)) &&
                      PrefStore::SetInt("last", i);
            if (!ok) _exit(4);
            // Reported only once all three sets have returned. A pipe takes so few bytes in one
            // piece, so the parent does not see half a number.
            if (write(fds[1], &i, sizeof i) != sizeof i) _exit(5);
        }
    }
    ChildGuard child(pid);
    // While the parent held this end open, its reads would not end after the child's death.
    close(fds[1]);
    int32_t lastReported = -1, v = 0;
    bool killed = false;
    // Goes on after the kill until the pipe is empty: numbers still in it stand for writes that
    // returned, and they count too.
    while (read(fds[0], &v, sizeof v) == sizeof v) {
        lastReported = v;
        // By 150 the child is well into its burst, with several hundred writes done.
        if (!killed && v >= 150) {
            kill(pid, SIGKILL);
            killed = true;
        }
    }
    close(fds[0]);
    int status = child.Wait();
    ASSERT_TRUE(WIFSIGNALED(status)) << "child ended on its own with status " << WEXITSTATUS(status);
    EXPECT_EQ(WTERMSIG(status), SIGKILL);
    ASSERT_GE(lastReported, 150);

    const fs::path file = dir / "prefs.sqlite3";
    // Asked before the store is opened again, because opening moves a damaged file aside and would
    // leave a new one to check.
    EXPECT_EQ(QueryFile(file, "PRAGMA integrity_check"), std::vector<std::string>{"ok"});
    ASSERT_TRUE(hp::OpenPrefStore(dir.Path()));
    EXPECT_TRUE(DamagedCopies(dir.Path()).empty());
    for (int32_t i = 0; i <= lastReported; ++i) {
        std::string n = std::to_string(i);
        ASSERT_EQ(PrefStore::GetInt("burst_" + n, -1), i) << "write " << i << " was lost";
        ASSERT_EQ(PrefStore::GetString("text_" + n), payload(i));
    }
    // May be higher than the last report: the child can be killed between storing "last" and
    // telling the parent.
    EXPECT_GE(PrefStore::GetInt("last", -1), lastReported);
}

// One way for the file to be damaged; name also becomes part of the test's name.
struct DamageCase {
    const char* name;
    std::string mainBytes;  // empty: make a real store and overwrite part of it
    bool withWal;
};

// GoogleTest calls this to show the parameter, which would otherwise be printed with its raw
// bytes.
void PrintTo(const DamageCase& c, std::ostream* os) { *os << c.name; }

class DamagedStoreTest : public PrefStoreTest, public ::testing::WithParamInterface<DamageCase> {};

TEST_P(DamagedStoreTest, IsMovedAsideKeptAndReplacedByAnEmptyStore) {
    const DamageCase& dc = GetParam();
    TempDir dir;
    const fs::path file = dir / "prefs.sqlite3";
    std::string bytes = dc.mainBytes;
    if (bytes.empty()) {
        // A real store of several pages whose second page is then overwritten.
        ASSERT_TRUE(hp::OpenPrefStore(dir.Path()));
        // 400 values of 100 letters are 40000 bytes, so the file has around ten pages of 4096 or
        // more.
        for (int i = 0; i < 400; ++i) PrefStore::SetString("key_" + std::to_string(i), std::string(100, 'v'));
        // Closing brings the write-ahead log into the main file, so the bytes read next are the
        // whole store.
        hp::ClosePrefStore();
        bytes = TempDir::Read(file);
        ASSERT_GT(bytes.size(), 3 * 4096u);
        // Page one, with the header and the schema, stays intact. The file still looks like a
        // database, and the damage shows only when the pages behind it are read.
        std::memset(bytes.data() + 4096, 0xA5, 4096);
    }
    TempDir::Write(file, bytes);
    if (dc.withWal) TempDir::Write(dir / "prefs.sqlite3-wal", "not a wal either");

    // Starts after the store above was made, so the one log line expected below belongs to the
    // opening that follows.
    TraceCapture trace;
    EXPECT_TRUE(hp::OpenPrefStore(dir.Path()));  // the fresh store is on file again

    // The main file and its journal files move together, under one new name.
    auto copies = DamagedCopies(dir.Path());
    ASSERT_FALSE(copies.empty());
    const fs::path aside = copies[0];
    EXPECT_EQ(TempDir::Read(aside), bytes) << "the damaged file must be kept as it was";
    // Finding the name at position 0 makes this a test for a prefix: each companion is called like
    // the main copy plus an ending.
    for (const auto& c : copies) EXPECT_EQ(c.string().rfind(aside.string(), 0), 0u) << c;
    if (dc.withWal) { EXPECT_EQ(TempDir::Read(aside.string() + "-wal"), "not a wal either"); }
    auto logs = trace.Of("log");
    ASSERT_EQ(logs.size(), 1u);
    EXPECT_EQ(logs[0]["level"], "error");
    EXPECT_NE(logs[0]["text"].get<std::string>().find(aside.string()), std::string::npos) << logs[0]["text"];

    // Nothing is carried over from the damaged file, even where some of its pages could still be
    // read.
    EXPECT_EQ(PrefStore::GetInt("key_1", -1), -1);
    EXPECT_TRUE(PrefStore::SetInt("SavePoint", 2));
    hp::ClosePrefStore();
    ASSERT_TRUE(hp::OpenPrefStore(dir.Path()));
    EXPECT_EQ(PrefStore::GetInt("SavePoint"), 2);
    EXPECT_EQ(DamagedCopies(dir.Path()).size(), copies.size());  // the new store is sound
}

// The header case is 16 + 4080 = 4096 bytes, a right beginning followed by junk. The length of 16
// takes in the zero byte that ends SQLite's signature. The names go into test names, so they may
// hold letters and digits only.
INSTANTIATE_TEST_SUITE_P(
    Forms, DamagedStoreTest,
    ::testing::Values(DamageCase{"Garbage", std::string(3000, 'g'), false},
                      DamageCase{"GarbageWithWal", "this is not a database", true},
                      DamageCase{"HeaderThenJunk",
                                 std::string("SQLite format 3\0", 16) + std::string(4080, '\xff'), false},
                      DamageCase{"OverwrittenPage", "", false}),
    [](const auto& info) { return std::string(info.param.name); });

TEST_F(PrefStoreTest, AFolderThatCannotHoldAStoreFallsBackToMemory) {
    TempDir dir;
    // A folder cannot be made below a regular file by any user, whereas a mere lack of permission
    // would not stop root.
    TempDir::Write(dir / "file", "x");
    TraceCapture trace;
    EXPECT_FALSE(hp::OpenPrefStore(dir / "file" / "sub"));  // a path under a regular file
    ASSERT_EQ(trace.Of("log").size(), 1u);
    EXPECT_EQ(trace.Of("log")[0]["level"], "error");
    // Sets still succeed without a file, so the game can go on; the values last only as long as
    // the store in memory.
    EXPECT_TRUE(PrefStore::SetInt("Score", 5));
    EXPECT_EQ(PrefStore::GetInt("Score"), 5);
    // A folder that cannot be used is not a damaged store, so nothing is moved aside.
    EXPECT_TRUE(DamagedCopies(dir.Path()).empty());
}
