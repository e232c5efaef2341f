#pragma once
// The renderer's shaders, written once in GLSL ES 3.00. Desktop OpenGL gets the same text with
// only its first line changed to "#version 330 core".
#include <string>
#include <vector>

namespace engine::gl {

struct ShaderSource {
  std::string name;   // e.g. "lit.vert"
  bool fragment = false;
  std::string text;   // as GLSL ES 3.00
};

const std::vector<ShaderSource>& ShaderSources();
const ShaderSource& Shader(const std::string& name);
// The text for a desktop core context.
std::string ForDesktop(const std::string& esText);

}  // namespace engine::gl
