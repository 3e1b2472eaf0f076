#pragma once
// The key names of the keyboard, as scripts and input timelines write them.

#include <string_view>
#include <vector>

namespace hp {

class KeyNames {
public:
    // Index of a key name, or -1 for a name that is not a key. Case-insensitive.
    static int Find(std::string_view name);
    static std::string_view Name(int index);
    static int Count();
    static const std::vector<std::string_view>& All();
};

}  // namespace hp
