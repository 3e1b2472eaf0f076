// The video decoder module: one clip read with FFmpeg (libavformat, libavcodec, libswscale), its
// header and its frames one after another as RGBA pictures of a chosen size. Loaded by
// FfmpegDecoder on first use; one thread uses a decoder at a time.
#include "host/video/FfmpegModule.h"

extern "C" {
#include <libavcodec/avcodec.h>
#include <libavformat/avformat.h>
#include <libavutil/imgutils.h>
#include <libswscale/swscale.h>
}

#include <memory>

namespace hp {
namespace {

// The buffer has the size FFmpeg defines for its messages; av_strerror writes a generic text even
// for a code it does not know.
std::string AvError(int code) {
    char buf[AV_ERROR_MAX_STRING_SIZE] = {};
    av_strerror(code, buf, sizeof buf);
    return buf;
}

// The decoder's own messages would repeat on stderr what the game logs once in its own words.
void QuietLibrary() {
    // The log level belongs to the whole process. A static's initializer runs once even when
    // several threads open clips together.
    static const bool once = [] {
        av_log_set_level(AV_LOG_QUIET);
        return true;
    }();
    (void)once;
}

// Owns the FFmpeg objects of one clip. OpenFile comes first, then OpenCodec, and only then Decode
// and Convert; a probe stops after OpenFile. The pointers start null so that a half-opened decoder
// can be destroyed like a full one.
struct Decoder {
    AVFormatContext* format = nullptr;
    AVCodecContext* codec = nullptr;
    SwsContext* sws = nullptr;
    AVPacket* packet = nullptr;
    AVFrame* frame = nullptr;
    int stream = -1;
    // Seconds per timestamp tick, such as 1/90000; startPts is counted in the same ticks.
    double timeBase = 0;
    int64_t startPts = 0;
    bool flushing = false;  // the file is read to its end; the decoder gives what it still holds
    // The sizes and pixel format that sws was built for; Convert compares them to decide whether
    // it can be reused.
    int swsW = 0, swsH = 0, swsSrcW = 0, swsSrcH = 0, swsFormat = -1;
    VideoInfo info;

    // Each of these calls accepts null, so this also cleans up after an open that failed halfway.
    ~Decoder() {
        sws_freeContext(sws);
        av_frame_free(&frame);
        av_packet_free(&packet);
        avcodec_free_context(&codec);
        avformat_close_input(&format);
    }

    bool OpenFile(const std::string& path, std::string& error) {
        QuietLibrary();
        // On failure FFmpeg frees the context itself and sets the pointer to null, leaving nothing
        // for the destructor to close twice.
        int r = avformat_open_input(&format, path.c_str(), nullptr, nullptr);
        if (r < 0) {
            error = path + ": " + AvError(r);
            return false;
        }
        r = avformat_find_stream_info(format, nullptr);
        if (r < 0) {
            error = path + ": " + AvError(r);
            return false;
        }
        const AVCodec* dec = nullptr;
        stream = av_find_best_stream(format, AVMEDIA_TYPE_VIDEO, -1, -1, &dec, 0);
        if (stream < 0 || !dec) {
            error = path + ": no video stream this build can decode";
            return false;
        }
        AVStream* st = format->streams[stream];
        timeBase = av_q2d(st->time_base);
        // Streams may begin at a timestamp other than zero; Next subtracts this so that the clip's
        // own time starts at 0.
        startPts = st->start_time != AV_NOPTS_VALUE ? st->start_time : 0;
        info.width = st->codecpar->width;
        info.height = st->codecpar->height;
        // The average rate is preferred and the stream's base rate stands in when it is unknown.
        // The check of both parts keeps a zero denominator out of the division.
        AVRational rate = st->avg_frame_rate.num ? st->avg_frame_rate : st->r_frame_rate;
        info.frameRate = rate.num && rate.den ? av_q2d(rate) : 0;
        info.frameCount = st->nb_frames;
        // Three sources in turn, each in its own unit. For a clip of 10 seconds: 900000 ticks of
        // 1/90000, or a container duration of 10000000 in AV_TIME_BASE units, or 300 frames at 30
        // per second.
        if (st->duration != AV_NOPTS_VALUE && st->duration > 0) {
            info.length = static_cast<double>(st->duration) * timeBase;
        } else if (format->duration != AV_NOPTS_VALUE && format->duration > 0) {
            info.length = static_cast<double>(format->duration) / AV_TIME_BASE;
        } else if (info.frameCount > 0 && info.frameRate > 0) {
            info.length = static_cast<double>(info.frameCount) / info.frameRate;
        }
        // A positive length is required because the player ends or wraps a clip only when it has
        // one.
        if (info.width <= 0 || info.height <= 0 || info.length <= 0) {
            error = path + ": the video stream states no size or length";
            return false;
        }
        return true;
    }

    bool OpenCodec(std::string& error) {
        const AVCodec* dec = avcodec_find_decoder(format->streams[stream]->codecpar->codec_id);
        codec = dec ? avcodec_alloc_context3(dec) : nullptr;
        if (!codec) {
            error = "no decoder for the clip's video";
            return false;
        }
        // Hands over the size, pixel format and setup data from the file's header, which many
        // codecs need before they are opened.
        avcodec_parameters_to_context(codec, format->streams[stream]->codecpar);
        // One decoding thread: the worker is already off the frame thread, and small clips gain nothing.
        codec->thread_count = 1;
        int r = avcodec_open2(codec, dec, nullptr);
        if (r < 0) {
            error = "the decoder refused the clip: " + AvError(r);
            return false;
        }
        packet = av_packet_alloc();
        frame = av_frame_alloc();
        return packet && frame;
    }

    // The next decoded picture in `frame`; false at the end (error empty) or on damage.
    bool Decode(std::string& error) {
        // Asks for a picture before feeding more data, since one packet may yield none or several.
        // EAGAIN means the decoder wants input, so the loop reads on until a picture comes out.
        while (true) {
            int r = avcodec_receive_frame(codec, frame);
            if (r == 0) return true;
            if (r == AVERROR_EOF) return false;
            if (r != AVERROR(EAGAIN)) {
                error = "damaged video data: " + AvError(r);
                return false;
            }
            if (flushing) return false;
            r = av_read_frame(format, packet);
            if (r == AVERROR_EOF) {
                flushing = true;
                // A null packet tells the decoder that no more input comes. It then hands out the
                // pictures it held back for reordering and finally answers AVERROR_EOF.
                avcodec_send_packet(codec, nullptr);
                continue;
            }
            if (r < 0) {
                error = "the file cannot be read on: " + AvError(r);
                return false;
            }
            if (packet->stream_index == stream) {
                r = avcodec_send_packet(codec, packet);
                // The packet object is reused by the next read, so its data is released here; the
                // decoder keeps its own reference to what it needs.
                av_packet_unref(packet);
                // A broken packet is skipped; the decoder picks up at the next key frame.
                if (r < 0 && r != AVERROR(EAGAIN) && r != AVERROR_INVALIDDATA) {
                    error = "damaged video data: " + AvError(r);
                    return false;
                }
            } else {
                av_packet_unref(packet);
            }
        }
    }

    // Scales the picture in `frame` to RGBA; a width or height of 0 or less takes that side from
    // the picture itself.
    bool Convert(int w, int h, std::vector<uint8_t>& rgba, std::string& error) {
        if (w <= 0) w = frame->width;
        if (h <= 0) h = frame->height;
        // Building a scaler is costly, so it is kept between pictures and rebuilt only when the
        // wanted size, the source size or the pixel format changes, which can happen in the middle
        // of a stream.
        if (!sws || w != swsW || h != swsH || frame->width != swsSrcW || frame->height != swsSrcH ||
            frame->format != swsFormat) {
            sws_freeContext(sws);
            sws = sws_getContext(frame->width, frame->height, static_cast<AVPixelFormat>(frame->format), w, h,
                                 AV_PIX_FMT_RGBA, SWS_BILINEAR, nullptr, nullptr, nullptr);
            swsW = w;
            swsH = h;
            swsSrcW = frame->width;
            swsSrcH = frame->height;
            swsFormat = frame->format;
        }
        if (!sws) {
            error = "the clip's pictures cannot be converted";
            return false;
        }
        // Four bytes per pixel in tightly packed rows: 640 by 360 gives rows of 2560 bytes and
        // 921600 in all. The sides are widened before multiplying so that the product is not
        // computed in int.
        rgba.resize(static_cast<size_t>(w) * static_cast<size_t>(h) * 4);
        uint8_t* dst[4] = {rgba.data(), nullptr, nullptr, nullptr};
        int dstStride[4] = {w * 4, 0, 0, 0};
        sws_scale(sws, frame->data, frame->linesize, 0, frame->height, dst, dstStride);
        return true;
    }
};

// The caller owns the returned handle and gives it back through Close; on failure the unique_ptr
// frees whatever was opened.
void* Open(const std::string& path, std::string& error) {
    auto d = std::make_unique<Decoder>();
    if (!d->OpenFile(path, error) || !d->OpenCodec(error)) return nullptr;
    return d.release();
}

void Close(void* d) { delete static_cast<Decoder*>(d); }

bool Probe(const std::string& path, VideoInfo& info, std::string& error) {
    Decoder d;
    if (!d.OpenFile(path, error)) return false;
    info = d.info;
    return true;
}

const VideoInfo& Info(const void* d) { return static_cast<const Decoder*>(d)->info; }

// A false result with an empty error is the end of the clip; with a text it is a failure. With a
// start of 9000 and a time base of 1/90000, timestamp 99000 gives 1.0 seconds.
bool Next(void* p, int width, int height, std::vector<uint8_t>& rgba, double& seconds, std::string& error) {
    auto* d = static_cast<Decoder*>(p);
    error.clear();
    if (!d->Decode(error)) return false;
    int64_t pts = d->frame->best_effort_timestamp;
    if (pts == AV_NOPTS_VALUE) pts = d->frame->pts;
    seconds = pts == AV_NOPTS_VALUE ? 0.0 : static_cast<double>(pts - d->startPts) * d->timeBase;
    const bool ok = d->Convert(width, height, rgba, error);
    // Lets go of the decoder's picture buffers once the pixels are copied, also when the
    // conversion failed.
    av_frame_unref(d->frame);
    return ok;
}

// Seeks to a key frame at or before the start. The flush discards pictures from the old position
// and takes the decoder out of its drained state; without it and the cleared flag, Decode would go
// on reporting the end.
bool Rewind(void* p) {
    auto* d = static_cast<Decoder*>(p);
    if (av_seek_frame(d->format, d->stream, d->startPts, AVSEEK_FLAG_BACKWARD) < 0) return false;
    avcodec_flush_buffers(d->codec);
    d->flushing = false;
    return true;
}

}  // namespace
}  // namespace hp

// C linkage keeps the symbol's name unmangled so it can be looked up in the loaded module. The
// table is static, so the pointer holds as long as the module stays loaded.
extern "C" __attribute__((visibility("default"))) const hp::FfmpegModule* hp_ffmpeg_module() {
    static const hp::FfmpegModule m = [] {
        hp::FfmpegModule t;
        t.open = hp::Open;
        t.close = hp::Close;
        t.probe = hp::Probe;
        t.info = hp::Info;
        t.next = hp::Next;
        t.rewind = hp::Rewind;
        return t;
    }();
    return &m;
}
