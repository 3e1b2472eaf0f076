#pragma once
// A clip's length and size read straight from its MP4 header, without the decoder's libraries:
// a headless run needs only the clock, and loading FFmpeg costs a new process more than the
// whole mission's loads. It accepts only the plain form our clips are made in (one enabled
// H.264 track at a constant frame rate, at most one plain edit), where the header states the
// same length and size the decoder reports; anything else is left to the decoder.

#include <string>

#include "host/video/VideoBackend.h"

namespace hp {

// True with `info` filled when the file at `path` is such an MP4 file; false (info untouched)
// when it is not, cannot be read or says anything this reader is not sure of.
bool ReadMp4Header(const std::string& path, VideoInfo& info);
// The same, of a file's bytes.
bool ReadMp4Header(const unsigned char* data, size_t size, VideoInfo& info);

}  // namespace hp
