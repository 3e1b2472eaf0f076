// make_clips NAME: writes the frames of a cutscene clip to stdout as raw RGB, 8 bits a channel,
// for the encoder (make_clips.sh beside this file runs both).
#include <cstdio>
#include <vector>

#include "ClipFrames.h"

int main(int argc, char** argv) {
    using namespace hp::clips;
    const ClipSpec* clip = argc == 2 ? FindClip(argv[1]) : nullptr;
    if (!clip) {
        std::fprintf(stderr, "usage: make_clips NAME (NAME one of:");
        for (const ClipSpec& c : kClips)
            std::fprintf(stderr, " %.*s", static_cast<int>(c.name.size()), c.name.data());
        std::fprintf(stderr, ")\n");
        return 2;
    }
    std::vector<Rgb> frame(static_cast<size_t>(kWidth) * kHeight);
    for (int f = 0; f < clip->frames; ++f) {
        for (int y = 0; y < kHeight; ++y)
            for (int x = 0; x < kWidth; ++x)
                frame[static_cast<size_t>(y) * kWidth + x] = clip->pixel(f, x, y);
        if (std::fwrite(frame.data(), sizeof(Rgb), frame.size(), stdout) != frame.size()) return 1;
    }
    return 0;
}
