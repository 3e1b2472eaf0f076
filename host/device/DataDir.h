#pragma once
// Where the game keeps its files (prefs.sqlite3, analytics.jsonl) and what it can rebuild.

#include <filesystem>
#include <optional>
#include <string>
#include <string_view>

namespace hp {

// `override` (from --data-dir) if given, else $XDG_DATA_HOME/harbor-patrol, else
// ~/.local/share/harbor-patrol. The folder is created if missing. None, with the reason in `error`,
// when no folder can be named or made.
std::optional<std::filesystem::path> DataDir(std::string_view override = {}, std::string* error = nullptr);

// $XDG_CACHE_HOME/harbor-patrol, else ~/.cache/harbor-patrol (made when first written); none when
// no home is known, and then nothing is cached between runs.
std::optional<std::filesystem::path> CacheDir();

}  // namespace hp
