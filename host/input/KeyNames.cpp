/*
 * Gives each key name a fixed index and translates both ways. One table, built on first use, holds
 * the names in index order; Name, Count and All read it directly, while Find goes through a hash
 * map made from it. Table and map hold views, not copies, so the characters behind them have to
 * last as long as the program.
 */
#include "host/input/KeyNames.h"

#include <algorithm>
#include <iterator>
#include <string>
#include <unordered_map>

namespace hp {
namespace {

// The order decides the indexes: "a" to "z" are 0 to 25, "0" to "9" are 26 to 35, and "space" is
// 36. Inserting a name shifts the index of those after it.
std::vector<std::string_view> MakeTable() {
    static const char* const kFixed[] = {
        "space",     "return",   "enter",      "escape",      "tab",       "backspace",   "delete",
        "insert",    "home",     "end",        "page up",     "page down", "up",          "down",
        "left",      "right",    "left shift", "right shift", "left ctrl", "right ctrl",  "left alt",
        "right alt", "left cmd", "right cmd",  "caps lock",   "numlock",   "scroll lock", "print screen",
        "pause",     "menu",     "-",          "=",           "[",         "]",           "\\",
        ";",         "'",        ",",          ".",           "/",         "`",           "[0]",
        "[1]",       "[2]",      "[3]",        "[4]",         "[5]",       "[6]",         "[7]",
        "[8]",       "[9]",      "[.]",        "[/]",         "[*]",       "[-]",         "[+]",
        "[=]",       "f1",       "f2",         "f3",          "f4",        "f5",          "f6",
        "f7",        "f8",       "f9",         "f10",         "f11",       "f12",         "f13",
        "f14",       "f15"};
    // Static because the table's views point into these strings. It must be filled before the
    // first view is taken, since growth moves the strings and short ones keep their characters
    // inside themselves.
    static std::vector<std::string> storage;
    for (char c = 'a'; c <= 'z'; ++c) storage.emplace_back(1, c);
    for (char c = '0'; c <= '9'; ++c) storage.emplace_back(1, c);
    std::vector<std::string_view> t;
    t.reserve(storage.size() + std::size(kFixed));
    for (auto& s : storage) t.push_back(s);
    for (const char* s : kFixed) t.push_back(s);
    return t;
}

const std::vector<std::string_view>& Table() {
    static const std::vector<std::string_view> t = MakeTable();
    return t;
}

const std::unordered_map<std::string_view, int>& Index() {
    static const auto m = [] {
        std::unordered_map<std::string_view, int> m;
        const auto& t = Table();
        for (size_t i = 0; i < t.size(); ++i) m.emplace(t[i], static_cast<int>(i));
        return m;
    }();
    return m;
}

}  // namespace

int KeyNames::Find(std::string_view name) {
    const auto& idx = Index();
    if (auto it = idx.find(name); it != idx.end()) return it->second;
    // Scripts mostly write lower case already; only fold when the plain lookup misses.
    if (name.size() > 16) return -1;
    // The longest name in the table, "print screen", has 12 characters. A name of more than 16
    // would be found only when written exactly as in the table.
    char buf[16];
    // tolower is undefined for negative values, which a plain char can have for bytes above 127,
    // hence the cast.
    for (size_t i = 0; i < name.size(); ++i)
        buf[i] = static_cast<char>(std::tolower(static_cast<unsigned char>(name[i])));
    if (auto it = idx.find(std::string_view(buf, name.size())); it != idx.end()) return it->second;
    return -1;
}

// An index out of range, such as the -1 of a failed Find, gives an empty view.
std::string_view KeyNames::Name(int index) {
    const auto& t = Table();
    return index >= 0 && index < static_cast<int>(t.size()) ? t[static_cast<size_t>(index)]
                                                            : std::string_view{};
}

int KeyNames::Count() { return static_cast<int>(Table().size()); }

const std::vector<std::string_view>& KeyNames::All() { return Table(); }

}  // namespace hp
