// OpenAL is opened when the sound backend first calls it, not linked: with its own sound
// libraries it costs every process milliseconds to map and relocate, and headless runs play no
// sound. Each OpenAL function the backend calls is defined here and forwards to the library's
// own; without the library alcOpenDevice finds no device and the game plays silent.
#include "host/audio/openal/OpenAlLibrary.h"

#include <AL/al.h>
#include <AL/alc.h>

#include "host/OpenedLibrary.h"

namespace {

const hp::OpenedLibrary& Library() {
    static const hp::OpenedLibrary lib("libopenal.so.1", "OpenAL");
    return lib;
}

}  // namespace

#define HP_AL(ret, name, params, args, fallback) \
    HP_FORWARD(Library(), AL_APIENTRY, ret, name, params, args, fallback)
HP_AL(void, alBufferData, (ALuint buffer, ALenum format, const ALvoid* data, ALsizei size, ALsizei freq),
      (buffer, format, data, size, freq), void())
HP_AL(void, alDeleteBuffers, (ALsizei n, const ALuint* buffers), (n, buffers), void())
HP_AL(void, alDeleteSources, (ALsizei n, const ALuint* sources), (n, sources), void())
HP_AL(void, alDistanceModel, (ALenum distanceModel), (distanceModel), void())
HP_AL(void, alGenBuffers, (ALsizei n, ALuint* buffers), (n, buffers), void())
HP_AL(void, alGenSources, (ALsizei n, ALuint* sources), (n, sources), void())
HP_AL(void, alGetSourcei, (ALuint source, ALenum param, ALint* value), (source, param, value), void())
HP_AL(void, alListener3f, (ALenum param, ALfloat value1, ALfloat value2, ALfloat value3),
      (param, value1, value2, value3), void())
HP_AL(void, alListenerf, (ALenum param, ALfloat value), (param, value), void())
HP_AL(void, alListenerfv, (ALenum param, const ALfloat* values), (param, values), void())
HP_AL(void, alSource3f, (ALuint source, ALenum param, ALfloat value1, ALfloat value2, ALfloat value3),
      (source, param, value1, value2, value3), void())
HP_AL(void, alSourcePause, (ALuint source), (source), void())
HP_AL(void, alSourcePlay, (ALuint source), (source), void())
HP_AL(void, alSourceQueueBuffers, (ALuint source, ALsizei nb, const ALuint* buffers), (source, nb, buffers),
      void())
HP_AL(void, alSourceStop, (ALuint source), (source), void())
HP_AL(void, alSourceUnqueueBuffers, (ALuint source, ALsizei nb, ALuint* buffers), (source, nb, buffers),
      void())
HP_AL(void, alSourcef, (ALuint source, ALenum param, ALfloat value), (source, param, value), void())
HP_AL(void, alSourcei, (ALuint source, ALenum param, ALint value), (source, param, value), void())
HP_AL(ALCboolean, alcCloseDevice, (ALCdevice * device), (device), ALC_FALSE)
HP_AL(ALCcontext*, alcCreateContext, (ALCdevice * device, const ALCint* attrlist), (device, attrlist),
      nullptr)
HP_AL(void, alcDestroyContext, (ALCcontext * context), (context), void())
HP_AL(ALCboolean, alcMakeContextCurrent, (ALCcontext * context), (context), ALC_FALSE)
HP_AL(ALCdevice*, alcOpenDevice, (const ALCchar* devicename), (devicename), nullptr)
#undef HP_AL

const char* hp::OpenAlMissing() { return Library().Failure(); }
