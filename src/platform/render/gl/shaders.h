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

// The renderer's programs: two shaders each, and every uniform the renderer sets on them (the
// renderer finds them all at start and will not start without one).
struct ProgramSource {
  std::string name;  // e.g. "lit"
  std::string vertex;
  std::string fragment;
  std::vector<std::string> uniforms;
};

const std::vector<ShaderSource>& ShaderSources();
const ShaderSource& Shader(const std::string& name);
const std::vector<ProgramSource>& Programs();
const ProgramSource& Program(const std::string& name);
// The text for a desktop core context.
std::string ForDesktop(const std::string& esText);

}  // namespace engine::gl
