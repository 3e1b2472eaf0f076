#include "NewScripts/StorePage.h"

#include "platform/Device.h"

// HP_STORE_HOST comes from the build (CMake cache variable of the same name).

namespace hp {
namespace {

std::string Page(std::string_view path, std::string_view id) {
    return "https://" + std::string(StorePage::Host()) + std::string(path) + "?id=" + Device::UrlEncode(id);
}

}  // namespace

std::string_view StorePage::Host() { return HP_STORE_HOST; }

std::string StorePage::Developer(std::string_view accName) { return Page("/store/apps/developer", accName); }

std::string StorePage::Details(std::string_view bundle) { return Page("/store/apps/details", bundle); }

}  // namespace hp
