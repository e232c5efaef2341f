// The shaders as OpenGL ES 3.00 (WebGL2) takes them, checked by glslangValidator without a GPU:
// Mesa's desktop compiler lets through what ES rejects (int literals for floats, a missing
// precision statement, texture2D, gl_FragColor).
#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>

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

TEST(ShaderCheckTest, TheDesktopTextDiffersOnlyInItsVersionLine) {
  for (const engine::gl::ShaderSource& shader : engine::gl::ShaderSources()) {
    const std::string desktop = engine::gl::ForDesktop(shader.text);
    EXPECT_EQ(desktop.rfind("#version 330 core\n", 0), 0u);
    EXPECT_EQ(desktop.substr(desktop.find('\n')), shader.text.substr(shader.text.find('\n'))) << shader.name;
  }
}

}  // namespace
