#include <string>

#include "host/scene/Runtime.h"
#include "platform/Video.h"

namespace hp {

struct VideoClip::Data {
    std::string name;
    std::string path;
};

namespace {
const std::string kNone;

bool ValidName(std::string_view n) {
    return !n.empty() && n.find('/') == std::string_view::npos && n.find('\\') == std::string_view::npos &&
           n.find("..") == std::string_view::npos;
}
}  // namespace

VideoClip VideoClip::Named(std::string_view name, std::string* error) {
    if (!ValidName(name)) {
        if (error) *error = "the name of a video in content/videos, without paths or \"..\"";
        return {};
    }
    std::string stem(name);
    std::string file = stem;
    // A bare name is an MP4 file; one with its own extension is taken as it is.
    if (stem.find('.') == std::string::npos) {
        file += ".mp4";
    } else {
        stem.resize(stem.rfind('.'));
    }
    Runtime* rt = Runtime::Current();
    auto d = std::make_shared<Data>();
    d->name = std::move(stem);
    d->path = (rt ? rt->Options().contentDir : std::string(".")) + "/videos/" + file;
    VideoClip c;
    c._d = std::move(d);
    return c;
}

const std::string& VideoClip::Name() const { return _d ? _d->name : kNone; }
const std::string& VideoClip::Path() const { return _d ? _d->path : kNone; }

bool FieldCodec<VideoClip>::Read(const FieldValue& v, VideoClip& out, FieldError& err) {
    if (v.kind == FieldValue::Kind::Null) {
        out = VideoClip{};
        return true;
    }
    if (v.kind != FieldValue::Kind::String) return false;
    // A missing file is not a fault of the scene: it is reported when the clip is played.
    std::string e;
    out = VideoClip::Named(v.text, &e);
    if (!out) {
        err.expected = e;
        return false;
    }
    return true;
}

}  // namespace hp
