#pragma once
// The cupmatch command line. Parsing never exits: it reports one line per problem, and the
// program decides what to do (print, exit with status 2).
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

struct CommandLine {
  bool help = false;
  bool version = false;
  bool headless = false;
  int frames = 600;
  std::optional<std::uint64_t> seed;
  std::optional<std::string> saveDir;
  std::optional<std::string> analyticsFile;
};

struct CommandLineResult {
  CommandLine options;
  std::string error;  // empty when the arguments were good
};

CommandLineResult ParseCommandLine(const std::vector<std::string>& arguments);
std::string CommandLineHelp(const std::string& program);
