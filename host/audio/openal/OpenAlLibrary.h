#pragma once
// OpenAL is opened on first use (see OpenAlLibrary.cpp).

namespace hp {

// Why OpenAL could not be opened; null once it is open (it is tried on the first call).
const char* OpenAlMissing();

}  // namespace hp
