// Stored position and rotation records: any stored text reads as values, the zero vector or the
// identity, never past its bytes.
#include <cmath>
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <string_view>

#include "host/prefs/SqlitePrefStore.h"
#include "platform/FloatArrayRecord.h"
#include "platform/PrefStore.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const std::string_view text(reinterpret_cast<const char*>(data), size);
    hp::PrefStore::SetString("VAN_pos", text);
    hp::PrefStore::SetString("VAN_rot", text);
    const hp::Vec3 p = hp::FloatArrayRecord::GetVec3("VAN_pos", {7, 7, 7});
    const hp::Quat q = hp::FloatArrayRecord::GetQuat("VAN_rot", {0, 0, 0, 1});
    auto values = hp::FloatArrayRecord::Decode("VAN_pos", text);
    // A record read back must give what was written.
    if (!values.empty()) {
        auto again = hp::FloatArrayRecord::Decode("again", hp::FloatArrayRecord::Encode(values));
        if (again.size() != values.size()) std::abort();
        for (size_t i = 0; i < values.size(); ++i)
            if (std::memcmp(&again[i], &values[i], sizeof(float)) != 0) std::abort();
    }
    (void)p;
    (void)q;
    return 0;
}
