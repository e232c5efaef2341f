#pragma once
// The audio backend on OpenAL: OpenAL Soft on the desktop, emscripten's OpenAL over Web Audio in
// the browser. Its sources are the sound system's voices; OpenAL mixes, resamples and limits.
#include <memory>
#include <string>

#include "platform/audio/audio_device.h"
#include "platform/audio/wav.h"

namespace engine {

// The default output device; null, with the reason in `problem`, when there is none.
std::unique_ptr<AudioDevice> OpenOpenAlOutput(std::string& problem);

// OpenAL Soft's loopback device (ALC_SOFT_loopback): no sound card, the mix rendered into `tape`
// as the game's clock advances, each frame exactly the samples of its seconds. Null, with the
// reason, where there is no such device (the browser).
std::unique_ptr<AudioDevice> OpenOpenAlLoopback(int sampleRate, std::shared_ptr<AudioTape> tape, std::string& problem);

}  // namespace engine
