// The WAV the mix is written to: a header that says what follows, written through the atomic
// writer.
#include "platform/audio/wav.h"

#include <cstring>
#include <filesystem>

#include <gtest/gtest.h>

#include "support/file_bytes.h"
#include "support/temp_folder.h"

namespace {

// Reads a little-endian value by starting at its highest byte: 44 AC 00 00 becomes 0xAC44, which
// is 44100. The cast to unsigned char keeps a byte above 0x7F from being sign-extended over the
// others.
std::uint32_t Read32(const std::string& b, std::size_t at) {
  std::uint32_t v = 0;
  for (int i = 3; i >= 0; --i) v = (v << 8) | static_cast<unsigned char>(b[at + static_cast<std::size_t>(i)]);
  return v;
}
std::uint16_t Read16(const std::string& b, std::size_t at) {
  return static_cast<std::uint16_t>(static_cast<unsigned char>(b[at]) | (static_cast<unsigned char>(b[at + 1]) << 8));
}

TEST(Wav, HeaderSaysTheRateChannelsAndLength) {
  const struct {
    int rate;
    int channels;
    std::size_t samples;
  } cases[] = {{44100, 1, 44100}, {48000, 2, 960}, {22050, 1, 0}};
  for (const auto& c : cases) {
    engine::AudioTape tape;
    tape.sampleRate = c.rate;
    tape.channels = c.channels;
    tape.samples.assign(c.samples, 0);
    // A negative last sample shows the byte order and the sign at the very end of the data.
    if (!tape.samples.empty()) tape.samples.back() = -2;
    const std::string b = engine::EncodeWav(tape);
    SCOPED_TRACE(std::to_string(c.rate) + " Hz, " + std::to_string(c.channels) + " channels");
    // The samples count covers all channels together, so it is not multiplied by them: the stereo
    // case has 44 + 1920 = 1964 bytes, and the empty tape is a bare header.
    ASSERT_EQ(b.size(), 44 + 2 * c.samples);
    EXPECT_EQ(b.substr(0, 4), "RIFF");
    // The RIFF size leaves out its own 8 leading bytes, hence 36 rather than 44.
    EXPECT_EQ(Read32(b, 4), 36 + 2 * c.samples);
    EXPECT_EQ(b.substr(8, 8), "WAVEfmt ");
    EXPECT_EQ(Read16(b, 20), 1);  // PCM
    EXPECT_EQ(Read16(b, 22), c.channels);
    EXPECT_EQ(Read32(b, 24), static_cast<std::uint32_t>(c.rate));
    // Bytes per second, for the stereo case 48000 * 2 * 2 = 192000; the block size below is 4.
    EXPECT_EQ(Read32(b, 28), static_cast<std::uint32_t>(c.rate * c.channels * 2));
    EXPECT_EQ(Read16(b, 32), c.channels * 2);
    EXPECT_EQ(Read16(b, 34), 16);
    EXPECT_EQ(b.substr(36, 4), "data");
    EXPECT_EQ(Read32(b, 40), 2 * c.samples);
    if (c.samples > 0) {
      EXPECT_EQ(Read16(b, b.size() - 2), 0xFFFE);  // little-endian two's complement
    }
  }
}

TEST(Wav, WritesTheFileAndNamesItWhenItCannot) {
  const TempFolder folder;
  engine::AudioTape tape;
  tape.samples = {1, 2, 3};
  const std::filesystem::path good = folder.path / "mix.wav";
  EXPECT_EQ(engine::WriteWav(good, tape), "");
  EXPECT_EQ(ReadBytes(good), engine::EncodeWav(tape));
  const std::filesystem::path bad = folder.path / "no such folder" / "mix.wav";
  const std::string problem = engine::WriteWav(bad, tape);
  EXPECT_NE(problem.find(bad.string()), std::string::npos) << problem;
  // The failed write must not create the missing folder or leave a file behind.
  EXPECT_FALSE(std::filesystem::exists(bad));
}

}  // namespace
