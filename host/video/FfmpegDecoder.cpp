/*
 * Forwards clip operations through a table of function pointers taken from a shared library. Load
 * finds that library once per process and keeps either the table or the reasons it could not be
 * had; Module turns those reasons into an error for one path. The instance methods call through
 * the table without a check, because a decoder handle is set only in Open, after loading has
 * succeeded.
 */
#include "host/video/FfmpegDecoder.h"

#include <dlfcn.h>
#include <unistd.h>

#include <climits>
#include <vector>

#include "host/video/FfmpegModule.h"

namespace hp {
namespace {

constexpr const char* kModuleFile = "harbor-patrol-ffmpeg.so";

// The folder of the running executable: the module is built and shipped beside it.
std::string ExecutableFolder() {
    char buf[PATH_MAX];
    const ssize_t n = readlink("/proc/self/exe", buf, sizeof buf - 1);
    // readlink adds no terminator, so the string is built from the returned length; failure gives
    // -1 and ends here as an empty folder.
    if (n <= 0) return {};
    std::string path(buf, static_cast<size_t>(n));
    const size_t slash = path.rfind('/');
    return slash == std::string::npos ? std::string() : path.substr(0, slash);
}

struct Loaded {
    const FfmpegModule* module = nullptr;
    std::string failure;
};

const Loaded& Load() {
    // A function-local static is initialised once, and threads that arrive meanwhile wait for it.
    // A failure is kept as well, so later calls get the same answer without a retry.
    static const Loaded loaded = [] {
        Loaded l;
        std::vector<std::string> candidates;
        const std::string folder = ExecutableFolder();
        if (!folder.empty()) candidates.push_back(folder + "/" + kModuleFile);
#ifdef HP_FFMPEG_MODULE
        // Tests and benchmarks of the build tree that sit elsewhere find the one just built.
        if (candidates.empty() || candidates[0] != HP_FFMPEG_MODULE)
            candidates.emplace_back(HP_FFMPEG_MODULE);
#endif
        std::string tried;
        for (const std::string& path : candidates) {
            // RTLD_NOW resolves the functions here, so a missing one is reported as a load failure
            // instead of ending the process at a later call.
            void* h = dlopen(path.c_str(), RTLD_NOW | RTLD_LOCAL);
            if (!h) {
                const char* why = dlerror();
                tried += (tried.empty() ? "" : "; ") + std::string(why ? why : path);
                continue;
            }
            using Entry = const FfmpegModule* (*)();
            auto entry = reinterpret_cast<Entry>(dlsym(h, "hp_ffmpeg_module"));
            const FfmpegModule* m = entry ? entry() : nullptr;
            // The version is read before any function pointer is used; the size also catches a
            // table whose layout changed under the same version number.
            if (!m || m->version != FfmpegModule::kVersion || m->size != sizeof(FfmpegModule)) {
                tried += (tried.empty() ? "" : "; ") + path + ": not this build's video decoder module";
                continue;
            }
            l.module = m;
            return l;
        }
        l.failure = "video decoding is unavailable (" + std::string(kModuleFile) +
                    " cannot be loaded: " + tried + ")";
        return l;
    }();
    return loaded;
}

const FfmpegModule* Module(const std::string& path, std::string& error) {
    const Loaded& l = Load();
    if (!l.module) error = path + ": " + l.failure;
    return l.module;
}

}  // namespace

FfmpegDecoder::~FfmpegDecoder() {
    if (_decoder) Load().module->close(_decoder);
}

bool FfmpegDecoder::LoadModule(std::string& error) {
    const Loaded& l = Load();
    if (!l.module) error = l.failure;
    return l.module != nullptr;
}

std::unique_ptr<FfmpegDecoder> FfmpegDecoder::Open(const std::string& path, std::string& error) {
    const FfmpegModule* m = Module(path, error);
    if (!m) return nullptr;
    void* d = m->open(path, error);
    if (!d) return nullptr;
    // The constructor is private, so make_unique could not reach it.
    std::unique_ptr<FfmpegDecoder> decoder(new FfmpegDecoder());
    decoder->_decoder = d;
    return decoder;
}

bool FfmpegDecoder::Probe(const std::string& path, VideoInfo& info, std::string& error) {
    const FfmpegModule* m = Module(path, error);
    return m && m->probe(path, info, error);
}

const VideoInfo& FfmpegDecoder::Info() const { return Load().module->info(_decoder); }

bool FfmpegDecoder::Next(int width, int height, std::vector<uint8_t>& rgba, double& seconds,
                         std::string& error) {
    return Load().module->next(_decoder, width, height, rgba, seconds, error);
}

bool FfmpegDecoder::Rewind() { return Load().module->rewind(_decoder); }

}  // namespace hp
