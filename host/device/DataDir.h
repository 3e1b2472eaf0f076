#pragma once
// Where the game keeps its files (prefs.sqlite3, analytics.jsonl).

#include <filesystem>
#include <optional>
#include <string>
#include <string_view>

namespace hp {

// `override` (from --data-dir) if given, else $XDG_DATA_HOME/harbor-patrol, else
// ~/.local/share/harbor-patrol. The folder is created if missing. None, with the reason in `error`,
// when no folder can be named or made.
std::optional<std::filesystem::path> DataDir(std::string_view override = {}, std::string* error = nullptr);

}  // namespace hp
