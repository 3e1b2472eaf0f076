#include "host/video/FfmpegVideoBackend.h"

#include <array>
#include <condition_variable>
#include <mutex>
#include <thread>

#include "host/video/FfmpegDecoder.h"
#include "platform/Device.h"

namespace hp {
namespace {

// A first-in first-out list of at most N pointers that never allocates.
template <class T, size_t N>
class Ring {
public:
    bool empty() const { return _count == 0; }
    T* front() const { return _items[_head]; }
    void pop_front() {
        _head = (_head + 1) % N;
        --_count;
    }
    void push_back(T* t) {
        _items[(_head + _count) % N] = t;
        ++_count;
    }

private:
    std::array<T*, N> _items{};
    size_t _head = 0;
    size_t _count = 0;
};

class DecodingStream final : public VideoPlayer::Stream {
public:
    DecodingStream(std::unique_ptr<FfmpegDecoder> decoder, int width, int height, bool loop,
                   std::string clipName, bool waitForFrames)
        : _decoder(std::move(decoder)), _loop(loop), _clipName(std::move(clipName)) {
        _waitForFrames = waitForFrames;
        _width = width > 0 ? width : _decoder->Info().width;
        _height = height > 0 ? height : _decoder->Info().height;
        // Every buffer is made here, once: playing allocates nothing.
        for (auto& slot : _slots) {
            slot.rgba.resize(static_cast<size_t>(_width) * static_cast<size_t>(_height) * 4);
            _free.push_back(&slot);
        }
        _worker = std::thread([this] { Work(); });
    }

    ~DecodingStream() override {
        {
            std::lock_guard<std::mutex> l(_m);
            _stop = true;
        }
        _cv.notify_all();
        _worker.join();
    }

    void Present(double played, RenderTexture* target) override {
        Slot* due = nullptr;
        std::string failure;
        {
            std::unique_lock<std::mutex> l(_m);
            while (true) {
                // The newest frame whose time has come; older ones due too are dropped.
                while (!_ready.empty() && _ready.front()->seconds <= played + 1e-6) {
                    if (due) _free.push_back(due);
                    due = _ready.front();
                    _ready.pop_front();
                    _cv.notify_all();
                }
                // A later frame waiting (or the end) means the one taken is the right one.
                if (!_waitForFrames || _ended || _stop || !_ready.empty()) break;
                _cv.wait(l);
            }
            failure.swap(_failure);
        }
        if (!failure.empty())
            Debug::LogWarning("Video clip \"" + _clipName + "\" stopped decoding: " + failure);
        if (!due) return;
        if (target) target->SwapPixels(due->rgba);
        {
            std::lock_guard<std::mutex> l(_m);
            // The slot may now hold the texture's old buffer of the same size; sizes differ only
            // when the texture was resized, and then the next decode resizes it once.
            _free.push_back(due);
        }
        _cv.notify_all();
    }

private:
    struct Slot {
        std::vector<uint8_t> rgba;
        double seconds = 0;
    };

    void Work() {
        double offset = 0;  // seconds of the loops already played
        double last = 0;
        std::string error;
        while (true) {
            Slot* slot = nullptr;
            {
                std::unique_lock<std::mutex> l(_m);
                _cv.wait(l, [this] { return _stop || !_free.empty(); });
                if (_stop) return;
                slot = _free.front();
                _free.pop_front();
            }
            double t = 0;
            bool got = _decoder->Next(_width, _height, slot->rgba, t, error);
            if (!got && error.empty() && _loop && _decoder->Rewind()) {
                offset += _decoder->Info().length > 0 ? _decoder->Info().length : last;
                got = _decoder->Next(_width, _height, slot->rgba, t, error);
            }
            std::unique_lock<std::mutex> l(_m);
            if (!got) {
                // The end (or damage): the player's clock finishes the clip on its own.
                _free.push_back(slot);
                if (!error.empty()) _failure = error;
                _ended = true;
                _cv.notify_all();
                _cv.wait(l, [this] { return _stop; });
                return;
            }
            last = t;
            slot->seconds = offset + t;
            _ready.push_back(slot);
            _cv.notify_all();
        }
    }

    std::unique_ptr<FfmpegDecoder> _decoder;
    int _width = 0;
    int _height = 0;
    bool _loop = false;
    std::string _clipName;
    std::array<Slot, FfmpegVideoBackend::kQueueFrames> _slots;
    Ring<Slot, FfmpegVideoBackend::kQueueFrames> _free;
    Ring<Slot, FfmpegVideoBackend::kQueueFrames> _ready;
    std::string _failure;
    bool _stop = false;
    bool _ended = false;  // the worker has read the clip to its end (or could not go on)
    bool _waitForFrames = false;
    std::mutex _m;
    std::condition_variable _cv;
    std::thread _worker;
};

}  // namespace

FfmpegVideoBackend::FfmpegVideoBackend(bool waitForFrames)
    : _waitForFrames(waitForFrames), _loading([] {
          // A failure is said when a clip is opened.
          std::string error;
          FfmpegDecoder::LoadModule(error);
      }) {}

FfmpegVideoBackend::~FfmpegVideoBackend() { _loading.join(); }

std::shared_ptr<VideoPlayer::Stream> FfmpegVideoBackend::Open(const VideoClip& clip, int width, int height,
                                                              bool loop, VideoInfo& info,
                                                              std::string& error) {
    auto decoder = FfmpegDecoder::Open(clip.Path(), error);
    if (!decoder) return nullptr;
    info = decoder->Info();
    return std::make_shared<DecodingStream>(std::move(decoder), width, height, loop, clip.Name(),
                                            _waitForFrames);
}

}  // namespace hp
