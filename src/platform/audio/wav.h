#pragma once
// The mix as a file: 16-bit PCM WAV.
#include <cstdint>
#include <filesystem>
#include <string>
#include <vector>

namespace engine {

// What a device that renders on the game's clock has rendered so far, interleaved.
struct AudioTape {
  int sampleRate = 44100;
  int channels = 1;
  std::vector<std::int16_t> samples;
};

std::string EncodeWav(const AudioTape& tape);
// Through the atomic writer; the problem in one line naming the file, empty on success.
std::string WriteWav(const std::filesystem::path& file, const AudioTape& tape);

}  // namespace engine
