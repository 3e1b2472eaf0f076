#pragma once
// The analytics service: records named custom events without parameters.

#include <string_view>

#include "platform/AnalyticsEvent.h"

namespace hp {

struct Analytics {
    // Ignored until the host has started the service; an empty name is refused with a log line.
    static void RecordEvent(std::string_view name);
};

}  // namespace hp
