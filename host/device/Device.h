#pragma once
// Host-side switches of the device services declared in platform/Device.h.

namespace hp {

// Headless runs (the default, and every test) never start a browser: an accepted address is only
// traced. The windowed host turns this off.
void SetDeviceHeadless(bool headless);
bool DeviceHeadless();

// Forgets a quit request, for a host that runs again (tests).
void ResetQuitRequest();

// How many debug log lines the process has written so far.
unsigned long LogLinesWritten();

}  // namespace hp
