#pragma once
// Addresses of the app store's pages; the store's host is a build setting (HP_STORE_HOST).

#include <string>
#include <string_view>

namespace hp {

class StorePage {
public:
    // The host this build was made for.
    static std::string_view Host();
    // The developer's page with the account `accName`.
    static std::string Developer(std::string_view accName);
    // The game's page with the application identifier `bundle`.
    static std::string Details(std::string_view bundle);
};

}  // namespace hp
