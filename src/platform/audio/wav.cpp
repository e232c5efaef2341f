/*
 * Builds a whole WAV file in memory, a 44-byte header and then the samples, and hands it to the
 * atomic file writer.
 */
#include "platform/audio/wav.h"

#include "platform/io/atomic_file.h"

namespace engine {

namespace {

// Lowest byte first, as WAV needs whatever the machine's own order: 44100 in 4 bytes becomes 44 AC
// 00 00.
void Put(std::string& out, std::uint32_t value, int bytes) {
  for (int i = 0; i < bytes; ++i) out.push_back(static_cast<char>((value >> (8 * i)) & 0xFFu));
}

}  // namespace

std::string EncodeWav(const AudioTape& tape) {
  const auto dataBytes = static_cast<std::uint32_t>(tape.samples.size() * 2);
  const auto channels = static_cast<std::uint32_t>(tape.channels);
  const auto rate = static_cast<std::uint32_t>(tape.sampleRate);
  std::string out;
  out.reserve(44 + dataBytes);
  out += "RIFF";
  // The RIFF size leaves out the file's first 8 bytes, so 44 becomes 36.
  Put(out, 36 + dataBytes, 4);
  out += "WAVEfmt ";
  Put(out, 16, 4);
  Put(out, 1, 2);  // PCM
  Put(out, channels, 2);
  Put(out, rate, 4);
  Put(out, rate * channels * 2, 4);
  Put(out, channels * 2, 2);
  Put(out, 16, 2);
  out += "data";
  Put(out, dataBytes, 4);
  for (const std::int16_t sample : tape.samples) Put(out, static_cast<std::uint16_t>(sample), 2);
  return out;
}

std::string WriteWav(const std::filesystem::path& file, const AudioTape& tape) {
  return WriteFileAtomically(file, EncodeWav(tape), ".cupmatch-wav-", FileCalls::System());
}

}  // namespace engine
