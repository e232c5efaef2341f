// The shaders as OpenGL ES 3.00 (WebGL2) takes them, checked by glslangValidator without a GPU:
// Mesa's desktop compiler lets through what ES rejects (int literals for floats, a missing
// precision statement, texture2D, gl_FragColor).
#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <set>
#include <sstream>
#include <string>

#include "platform/render/gl/shaders.h"

namespace {

TEST(ShaderCheckTest, EveryShaderIsValidGlslEs300) {
  if (std::system("command -v glslangValidator >/dev/null 2>&1") != 0)
    GTEST_SKIP() << "glslangValidator (glslang-tools) is not installed";
  const std::filesystem::path folder = std::filesystem::temp_directory_path() / "cupmatch-shader-check";
  std::filesystem::create_directories(folder);
  for (const engine::gl::ShaderSource& shader : engine::gl::ShaderSources()) {
    EXPECT_EQ(shader.text.rfind("#version 300 es\n", 0), 0u) << shader.name;
    const std::filesystem::path file = folder / shader.name;
    std::ofstream(file) << shader.text;
    const std::string command = std::string("glslangValidator -S ") + (shader.fragment ? "frag " : "vert ") +
                                file.string() + " >" + (folder / (shader.name + ".log")).string() + " 2>&1";
    EXPECT_EQ(std::system(command.c_str()), 0) << shader.name << ": see " << (folder / (shader.name + ".log"));
  }
}

// Linked as each program, the shaders' active uniforms are exactly those the renderer sets: one
// it looks for and does not find stops it starting, one it never sets would sit at zero.
TEST(ShaderCheckTest, EachProgramsActiveUniformsAreThoseTheRendererSets) {
  if (std::system("command -v glslangValidator >/dev/null 2>&1") != 0)
    GTEST_SKIP() << "glslangValidator (glslang-tools) is not installed";
  const std::filesystem::path folder = std::filesystem::temp_directory_path() / "cupmatch-shader-uniforms";
  std::filesystem::create_directories(folder);
  for (const engine::gl::ProgramSource& program : engine::gl::Programs()) {
    const std::filesystem::path vertex = folder / (program.name + ".vert");
    const std::filesystem::path fragment = folder / (program.name + ".frag");
    std::ofstream(vertex) << engine::gl::Shader(program.vertex).text;
    std::ofstream(fragment) << engine::gl::Shader(program.fragment).text;
    const std::filesystem::path log = folder / (program.name + ".log");
    const std::string command =
        "glslangValidator -l -q " + vertex.string() + " " + fragment.string() + " >" + log.string() + " 2>&1";
    ASSERT_EQ(std::system(command.c_str()), 0) << program.name << ": see " << log;
    // "Uniform reflection:" then one "name: offset ..." line per active uniform, up to a blank line.
    std::ifstream in(log);
    std::set<std::string> active;
    bool inUniforms = false;
    for (std::string line; std::getline(in, line);) {
      if (line == "Uniform reflection:") {
        inUniforms = true;
      } else if (inUniforms && line.empty()) {
        break;
      } else if (inUniforms) {
        active.insert(line.substr(0, line.find(':')));
      }
    }
    const std::set<std::string> set(program.uniforms.begin(), program.uniforms.end());
    EXPECT_EQ(active, set) << "the " << program.name << " program";
  }
}

TEST(ShaderCheckTest, TheDesktopTextDiffersOnlyInItsVersionLine) {
  for (const engine::gl::ShaderSource& shader : engine::gl::ShaderSources()) {
    const std::string desktop = engine::gl::ForDesktop(shader.text);
    EXPECT_EQ(desktop.rfind("#version 330 core\n", 0), 0u);
    EXPECT_EQ(desktop.substr(desktop.find('\n')), shader.text.substr(shader.text.find('\n'))) << shader.name;
  }
}

}  // namespace
