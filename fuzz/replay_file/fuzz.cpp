// The replay file's reader on any bytes: it never crashes, hangs or throws; a refusal is one line
// without a control byte in it (a CR would make it show as something else); and a file it reads
// is written so that it reads back as the same record, and that text again as the same text.
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <string_view>

#include "flow/replay_file.h"

namespace {

[[noreturn]] void Broken(const std::string& what) {
  std::fprintf(stderr, "replay file fuzz: %s\n", what.c_str());
  std::abort();
}

bool HasControlByte(std::string_view text) {
  for (const char c : text)
    if (static_cast<unsigned char>(c) < 0x20 || c == 0x7f) return true;
  return false;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::string_view text(reinterpret_cast<const char*>(data), size);
  const ReplayDecode read = DecodeReplay(text);
  if (!read.replay) {
    if (read.error.empty()) Broken("a refusal without a reason");
    if (HasControlByte(read.error)) Broken("a refusal with a control byte in it: " + read.error);
    return 0;
  }
  if (!read.error.empty()) Broken("a file read with an error: " + read.error);

  const std::string written = EncodeReplay(*read.replay);
  // One record a line: the only control bytes are the line breaks.
  for (const char c : written)
    if (c != '\n' && HasControlByte(std::string_view(&c, 1))) Broken("a control byte written as it is");
  const ReplayDecode again = DecodeReplay(written);
  if (!again.replay) Broken("what was written is refused: " + again.error + "\n" + written);
  if (!(*again.replay == *read.replay)) Broken("what was written reads as another record:\n" + written);
  if (EncodeReplay(*again.replay) != written) Broken("the same record written twice gives two texts");
  return 0;
}
