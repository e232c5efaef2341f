#include "platform/render/gl/gl_renderer.h"

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cmath>
#include <cstddef>
#include <limits>
#include <optional>
#include <unordered_map>
#include <unordered_set>
#include <vector>

#include <epoxy/gl.h>
#include <glm/gtc/matrix_transform.hpp>
#include <glm/gtc/type_ptr.hpp>

#include "platform/core/assert.h"
#include "platform/core/log.h"
#include "platform/render/gl/shaders.h"
#include "platform/render/mesh.h"

namespace engine {
namespace {

// On failure error holds the driver's log, cut to 2047 characters; on success it is left as it
// was.
bool Compile(GLuint shader, const std::string& text, std::string& error) {
  const char* source = text.c_str();
  glShaderSource(shader, 1, &source, nullptr);
  glCompileShader(shader);
  GLint ok = 0;
  glGetShaderiv(shader, GL_COMPILE_STATUS, &ok);
  if (ok == GL_TRUE) return true;
  char log[2048] = {};
  glGetShaderInfoLog(shader, sizeof log, nullptr, log);
  error = log;
  return false;
}

const std::string& TextOf(const std::vector<gl::ShaderSource>& shaders, const std::string& name) {
  for (const gl::ShaderSource& s : shaders)
    if (s.name == name) return s.text;
  ENGINE_ASSERT(false, "no shader named " + name);
  return shaders.front().text;
}

GLuint Link(const std::vector<gl::ShaderSource>& shaders, const gl::ProgramSource& source, std::string& error) {
  const bool desktop = epoxy_is_desktop_gl();
  auto text = [&](const std::string& name) {
    const std::string& es = TextOf(shaders, name);
    return desktop ? gl::ForDesktop(es) : es;
  };
  const GLuint vs = glCreateShader(GL_VERTEX_SHADER);
  const GLuint fs = glCreateShader(GL_FRAGMENT_SHADER);
  GLuint program = 0;
  if (!Compile(vs, text(source.vertex), error)) {
    error = source.vertex + ": " + error;
  } else if (!Compile(fs, text(source.fragment), error)) {
    error = source.fragment + ": " + error;
  } else {
    program = glCreateProgram();
    glAttachShader(program, vs);
    glAttachShader(program, fs);
    glLinkProgram(program);
    GLint ok = 0;
    glGetProgramiv(program, GL_LINK_STATUS, &ok);
    if (ok != GL_TRUE) {
      char log[2048] = {};
      glGetProgramInfoLog(program, sizeof log, nullptr, log);
      error = source.vertex + " with " + source.fragment + ": " + log;
      glDeleteProgram(program);
      program = 0;
    }
  }
  glDeleteShader(vs);
  glDeleteShader(fs);
  return program;
}

// A program's uniforms, found once at start by the names its source lists. A uniform the
// shaders lack (renamed, or optimised away) would take every value silently and draw black.
class Locations {
 public:
  Locations(GLuint program, const gl::ProgramSource& source, std::string& error)
      : _program(program), _source(source), _error(error) {}

  GLint operator()(const char* name) {
    ENGINE_ASSERT(std::find(_source.uniforms.begin(), _source.uniforms.end(), name) != _source.uniforms.end(),
                  "the " + _source.name + " program lists no uniform " + name);
    ++_found;
    const GLint at = glGetUniformLocation(_program, name);
    if (at < 0 && _error.empty())
      _error = "the " + _source.name + " program (" + _source.vertex + ", " + _source.fragment + ") has no uniform " +
               name;
    return at;
  }

  bool Ok() const {
    ENGINE_ASSERT(_found == _source.uniforms.size(), "the renderer sets other uniforms than the " + _source.name +
                                                         " program lists");
    return _error.empty();
  }

 private:
  GLuint _program;
  const gl::ProgramSource& _source;
  std::string& _error;
  std::size_t _found = 0;
};

struct LitUniforms {
  GLint viewProjection = -1, lightViewProjection = -1, toLight = -1, lightColor = -1, skyAmbient = -1,
        groundAmbient = -1, eye = -1, shadowMap = -1, shadowTexel = -1, shadowBias = -1;
};
struct DepthUniforms {
  GLint viewProjection = -1;
};
struct BillboardUniforms {
  GLint viewProjection = -1, right = -1, up = -1;
};
struct UiUniforms {
  GLint screen = -1, texture = -1;
};

std::string Hex(GLenum value) {
  char text[16];
  std::snprintf(text, sizeof text, "0x%04x", static_cast<unsigned>(value));
  return text;
}

// Decodes an authored colour with the same 2.2 power the lit shader applies to uColor, so light
// and surface multiply in linear space: 0.5 becomes about 0.218. Negative channels are raised to 0
// first, as pow has no defined result for them.
glm::vec3 Linear(const glm::vec3& srgb) { return glm::pow(glm::max(srgb, glm::vec3(0.0f)), glm::vec3(2.2f)); }

// One drawn item as its mesh's instanced draw reads it (attributes 2 to 9).
struct Instance {
  glm::vec4 model[4];
  glm::vec3 normal[3];
  glm::vec3 color;  // linear
};

// An item's place in a pass's order.
struct Ordered {
  bool scenery = false;
  std::size_t mesh = 0;
  float distance = 0.0f;
  std::size_t item = 0;
};

// A run of instances of one mesh, drawn in one call.
struct InstanceRun {
  std::size_t mesh = 0;
  GLint first = 0;
  GLsizei count = 0;
};

// Larger than this (in world units, along any side) an item is scenery: the floor, the backdrop.
constexpr float kSceneryExtent = 3.0f;

// Plain GL names without a destructor: copies refer to the same objects, and ~GlRenderer deletes
// those listed in _meshes.
struct GpuMesh {
  MeshKey key;
  GLuint vao = 0;
  GLuint vertices = 0;
  GLuint indices = 0;
  GLsizei count = 0;
};

// One corner of a dot's quad. Six of them share center, size and color and differ in corner; the
// vertex shader spreads them out. A new field needs an attribute in Init and a location in the
// shader.
struct BillboardVertex {
  glm::vec3 center;
  glm::vec2 corner;
  float size;
  glm::vec4 color;
};

class GlRenderer final : public GlSceneRenderer {
 public:
  explicit GlRenderer(const GlRendererOptions& options) {
    if (options.followDevice)
      _quality.emplace([] { return QualityController::Clock::now(); }, options.quality);
  }

  bool Init(const std::vector<gl::ShaderSource>& shaders, std::string& error) {
    const auto build = [&](const char* name, GLuint& program, const auto& find) {
      const gl::ProgramSource& source = gl::Program(name);
      program = Link(shaders, source, error);
      if (program == 0) return false;
      Locations at(program, source, error);
      find(at);
      return at.Ok();
    };
    const bool built =
        build("lit", _lit,
              [&](Locations& at) {
                _litU.viewProjection = at("uViewProjection");
                _litU.lightViewProjection = at("uLightViewProjection");
                _litU.toLight = at("uToLight");
                _litU.lightColor = at("uLightColor");
                _litU.skyAmbient = at("uSkyAmbient");
                _litU.groundAmbient = at("uGroundAmbient");
                _litU.eye = at("uEye");
                _litU.shadowMap = at("uShadowMap");
                _litU.shadowTexel = at("uShadowTexel");
                _litU.shadowBias = at("uShadowBias");
              }) &&
        build("depth", _depth, [&](Locations& at) { _depthU.viewProjection = at("uViewProjection"); }) &&
        build("billboard", _billboard,
              [&](Locations& at) {
                _billboardU.viewProjection = at("uViewProjection");
                _billboardU.right = at("uRight");
                _billboardU.up = at("uUp");
              }) &&
        build("ui", _ui, [&](Locations& at) {
          _uiU.screen = at("uScreen");
          _uiU.texture = at("uTexture");
        });
    if (!built) return false;
    InitUi();
    glGenVertexArrays(1, &_billboardVao);
    glGenBuffers(1, &_billboardBuffer);
    glBindVertexArray(_billboardVao);
    glBindBuffer(GL_ARRAY_BUFFER, _billboardBuffer);
    const auto stride = static_cast<GLsizei>(sizeof(BillboardVertex));
    glEnableVertexAttribArray(0);
    glVertexAttribPointer(0, 3, GL_FLOAT, GL_FALSE, stride, reinterpret_cast<void*>(offsetof(BillboardVertex, center)));
    glEnableVertexAttribArray(1);
    glVertexAttribPointer(1, 2, GL_FLOAT, GL_FALSE, stride, reinterpret_cast<void*>(offsetof(BillboardVertex, corner)));
    glEnableVertexAttribArray(2);
    glVertexAttribPointer(2, 1, GL_FLOAT, GL_FALSE, stride, reinterpret_cast<void*>(offsetof(BillboardVertex, size)));
    glEnableVertexAttribArray(3);
    glVertexAttribPointer(3, 4, GL_FLOAT, GL_FALSE, stride, reinterpret_cast<void*>(offsetof(BillboardVertex, color)));
    glBindVertexArray(0);
    _directOk = WindowTakesSamples();
    GLint maxSamples = 1;
    glGetIntegerv(GL_MAX_SAMPLES, &maxSamples);
    _maxSamples = std::max(maxSamples, 1);
    // The targets wait for the first frame, which knows their sizes.
    // Warm the common meshes now rather than on the first frame.
    for (Primitive p : {Primitive::Box, Primitive::Sphere, Primitive::Cylinder}) MeshFor(MeshKey{p});
    return true;
  }

  ~GlRenderer() override {
    for (GpuMesh& m : _meshes) {
      glDeleteVertexArrays(1, &m.vao);
      glDeleteBuffers(1, &m.vertices);
      glDeleteBuffers(1, &m.indices);
    }
    glDeleteVertexArrays(1, &_billboardVao);
    glDeleteBuffers(1, &_billboardBuffer);
    glDeleteBuffers(1, &_sceneSet.buffer);
    glDeleteBuffers(1, &_shadowSet.buffer);
    DropTargets();
    DropShadow();
    glDeleteProgram(_lit);
    glDeleteProgram(_depth);
    glDeleteProgram(_billboard);
    glDeleteProgram(_ui);
    glDeleteVertexArrays(1, &_uiVao);
    glDeleteBuffers(1, &_uiBuffer);
    glDeleteTextures(1, &_white);
    for (auto& [id, texture] : _uiTextures) glDeleteTextures(1, &texture.name);
  }

  void Draw(const DrawList& list, const SceneSettings& settings, glm::ivec2 size, glm::ivec2 windowSize) override {
    size = glm::max(size, glm::ivec2(1));
    // Straight into the window when the picture fits it as it is and none is read back: the
    // samples resolve into the window's own buffer, with no picture of our own between.
    const bool direct = size == windowSize && !_keepPicture && _directOk;
    SceneSettings drawn = settings;
    _shadowScale = 1.0f;
    if (_quality) {
      if (!_holdQuality) _quality->FrameStarted();
      const QualityLevel& level = _quality->Current();
      drawn.multisamples = std::min(drawn.multisamples, level.multisamples);
      _shadowScale = level.shadowScale;
    }
    // Kept to draw again for a read-back: a frame that went into the window, or one drawn into
    // targets not yet checked (a check that remakes them loses it).
    if (direct || !Checked()) {
      _last = list;
      _lastSettings = drawn;
      _lastShadowScale = _shadowScale;
    }
    DrawFrame(list, drawn, size, windowSize, direct);
    _lastDirect = direct;
  }

  void HoldQuality(bool hold) override { _holdQuality = hold; }

  QualityLevel Quality() const override {
    return QualityLevel{std::min(_samples, _maxSamples), _shadowScale};
  }

  void Finish() override { glFinish(); }

  Picture ReadPixels() override {
    Picture image;
    // A read-back waits for the GPU anyway: the targets are checked now if they are not yet.
    const bool remade = !Checked() && !CheckTargets();
    if (_lastDirect || remade) {
      // The window's buffer cannot be read once shown: the last frame is drawn again into a
      // picture of its own, and so are the frames after it. Targets made again lost it too.
      if (_lastDirect) _keepPicture = true;
      _lastDirect = false;
      _shadowScale = _lastShadowScale;
      DrawFrame(_last, _lastSettings, _size, _size, false);
    }
    if (_resolveFbo == 0 || !_targetsOk) return image;
    image.width = _size.x;
    image.height = _size.y;
    image.rgba.resize(static_cast<std::size_t>(_size.x) * static_cast<std::size_t>(_size.y) * 4);
    glBindFramebuffer(GL_READ_FRAMEBUFFER, _resolveFbo);
    glPixelStorei(GL_PACK_ALIGNMENT, 1);
    glReadPixels(0, 0, _size.x, _size.y, GL_RGBA, GL_UNSIGNED_BYTE, image.rgba.data());
    glBindFramebuffer(GL_READ_FRAMEBUFFER, 0);
    return image;
  }

  void SetTimePasses(bool time) override {
    _timePasses = time;
    _passTimes = {};
  }
  const GlPassTimes& LastPassTimes() const override { return _passTimes; }

 private:
  using Clock = std::chrono::steady_clock;
  void StartTiming() {
    if (!_timePasses) return;
    _passTimes = {};
    glFinish();
    _passStart = Clock::now();
  }
  // The pass since the last mark, waited for.
  void Mark(double& slot) {
    if (!_timePasses) return;
    glFinish();
    const Clock::time_point now = Clock::now();
    slot += std::chrono::duration<double, std::milli>(now - _passStart).count();
    _passStart = now;
  }

  struct ShadowFit {
    glm::mat4 lightViewProjection{1.0f};
    glm::ivec2 size{256};
    glm::vec2 texel{1.0f / 256.0f};  // of the map, in its coordinates
    float bias = 0.0f;               // in the map's depth
    float texelWorld = 1.0f;         // a texel's side in the world
  };

  void DrawFrame(const DrawList& list, const SceneSettings& settings, glm::ivec2 size, glm::ivec2 windowSize,
                 bool direct) {
    const ShadowFit fit = FitShadow(list, settings, size, _shadowScale);
    bool ready = EnsureTargets(size, std::clamp(settings.multisamples, 1, _maxSamples)) && EnsureShadow(fit.size);
    // Checked a few frames after they were made, when the GPU has long made them: checked as
    // they are made, the first frame waited for the GPU process to make them.
    if (ready && !Checked() && ++_uncheckedFrames > kFramesBeforeCheck) {
      CheckTargets();
      ready = _targetsOk && _shadowOk;
    }
    if (!ready) {
      // Nothing to draw into: the window shows black, and the log says why, once.
      glBindFramebuffer(GL_FRAMEBUFFER, 0);
      glViewport(0, 0, windowSize.x, windowSize.y);
      glClearColor(0.0f, 0.0f, 0.0f, 1.0f);
      glClear(GL_COLOR_BUFFER_BIT);
      return;
    }

    StartTiming();
    // A scene as it was last frame (a menu over a still level) is in the samples already: only
    // the UI goes over it again.
    const bool same = _keptValid && _keptSize == size && _keptScale == _shadowScale && SameScene(list, settings);
    if (!same) DrawScene(list, settings, size, fit);
    Mark(_passTimes.scene);

    glBindFramebuffer(GL_READ_FRAMEBUFFER, _sceneFbo);
    if (direct) {
      glBindFramebuffer(GL_DRAW_FRAMEBUFFER, 0);
      // Whether the window takes them is asked with the targets' check, a few frames on.
      const bool ask = !_directSeen && _targetsChecked;
      if (ask) CheckErrors();
      glBlitFramebuffer(0, 0, size.x, size.y, 0, 0, size.x, size.y, GL_COLOR_BUFFER_BIT, GL_NEAREST);
      // A window whose buffer differs in format from the scene's cannot take the samples
      // straight: from then on they go through a picture of our own. Asked once: in a browser
      // each glGetError waits for the GPU process, which costs a frame's worth of time.
      const bool refused = ask && glGetError() != GL_NO_ERROR;
      if (ask) _directSeen = true;
      if (refused) {
        _directOk = false;
        Tell("the window cannot take the scene's samples directly; resolving them into a picture first");
        direct = false;
      } else {
        Mark(_passTimes.resolve);
        UiPass(list.ui, 0, size);
        Mark(_passTimes.ui);
      }
    }
    if (!direct) {
      glBindFramebuffer(GL_DRAW_FRAMEBUFFER, _resolveFbo);
      glBlitFramebuffer(0, 0, size.x, size.y, 0, 0, size.x, size.y, GL_COLOR_BUFFER_BIT, GL_NEAREST);
      Mark(_passTimes.resolve);
      // The UI goes on the resolved picture, so that a read-back shows it too.
      UiPass(list.ui, _resolveFbo, size);
      Mark(_passTimes.ui);
      glBindFramebuffer(GL_READ_FRAMEBUFFER, _resolveFbo);
      glBindFramebuffer(GL_DRAW_FRAMEBUFFER, 0);
      glViewport(0, 0, windowSize.x, windowSize.y);
      if (size != windowSize) {
        glClearColor(0.0f, 0.0f, 0.0f, 1.0f);
        glClear(GL_COLOR_BUFFER_BIT);
      }
      glBlitFramebuffer(0, 0, size.x, size.y, 0, 0, windowSize.x, windowSize.y, GL_COLOR_BUFFER_BIT,
                        size == windowSize ? GL_NEAREST : GL_LINEAR);
      Mark(_passTimes.blit);
    }
    glBindFramebuffer(GL_FRAMEBUFFER, 0);
    // Now and then rather than every frame, for the same reason; an error is told within a few
    // seconds of its frame.
    if (++_framesSinceErrorCheck % kFramesPerErrorCheck == 0) CheckErrors();
  }

  void DrawScene(const DrawList& list, const SceneSettings& settings, glm::ivec2 size, const ShadowFit& fit) {
    if (list.hasCamera) {
      // A shape's size on the picture: its diameter over its distance, by the lens.
      const float focal = list.projection[1][1] * 0.5f * static_cast<float>(size.y);
      const glm::mat4& view = list.view;
      PrepareInstances(list, _sceneSet, [&](const DrawItem& item, float diameter) {
        return diameter * focal / std::max(-(view * item.model[3]).z, 1e-3f);
      });
      PrepareInstances(
          list, _shadowSet, [&](const DrawItem&, float diameter) { return diameter / fit.texelWorld; }, true,
          fit.lightViewProjection);
      ShadowPass(fit.lightViewProjection);
    }
    Mark(_passTimes.shadow);

    glBindFramebuffer(GL_FRAMEBUFFER, _sceneFbo);
    glViewport(0, 0, size.x, size.y);
    glClearColor(settings.background.r, settings.background.g, settings.background.b, 1.0f);
    glDepthMask(GL_TRUE);
    glClear(GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT);
    if (list.hasCamera) {
      ScenePass(list, settings, fit);
      BillboardPass(list);
    }

    _kept.hasCamera = list.hasCamera;
    _kept.view = list.view;
    _kept.projection = list.projection;
    _kept.eye = list.eye;
    _kept.items = list.items;
    _kept.billboards = list.billboards;
    _kept.shadowFocus = list.shadowFocus;
    _keptSettings = settings;
    _keptSize = size;
    _keptScale = _shadowScale;
    _keptValid = true;
  }

  bool SameScene(const DrawList& list, const SceneSettings& settings) const {
    return list.hasCamera == _kept.hasCamera && list.view == _kept.view && list.projection == _kept.projection &&
           list.eye == _kept.eye && list.items == _kept.items && list.billboards == _kept.billboards &&
           list.shadowFocus == _kept.shadowFocus && settings == _keptSettings;
  }

  // The light's view over the play: the points the camera frames, as seen from the sun, with a
  // margin; the map as small as keeps the texels as fine as the settings' map over their sphere,
  // or as a pixel of the picture at the play when that is coarser (finer shows no difference).
  // Without such points, the settings' sphere.
  // Whether the window's own buffer can take the scene's samples in one blit: it must have none
  // of its own, and on OpenGL ES (WebGL) the very format of the scene's. The desktop is told by
  // the first blit.
  static bool WindowTakesSamples() {
    glBindFramebuffer(GL_FRAMEBUFFER, 0);
    GLint samples = 0;
    glGetIntegerv(GL_SAMPLES, &samples);
    if (samples > 0) return false;
    if (epoxy_is_desktop_gl()) return true;
    GLint bits[4] = {0, 0, 0, 0};
    const GLenum sizes[4] = {GL_FRAMEBUFFER_ATTACHMENT_RED_SIZE, GL_FRAMEBUFFER_ATTACHMENT_GREEN_SIZE,
                             GL_FRAMEBUFFER_ATTACHMENT_BLUE_SIZE, GL_FRAMEBUFFER_ATTACHMENT_ALPHA_SIZE};
    for (int i = 0; i < 4; ++i) glGetFramebufferAttachmentParameteriv(GL_FRAMEBUFFER, GL_BACK, sizes[i], &bits[i]);
    // A query the context does not answer leaves an error behind: not the first frame's.
    while (glGetError() != GL_NO_ERROR) {
    }
    return bits[0] == 8 && bits[1] == 8 && bits[2] == 8 && bits[3] == 8;
  }

  static ShadowFit FitShadow(const DrawList& list, const SceneSettings& settings, glm::ivec2 size, float scale) {
    const glm::vec3 toLight = -glm::normalize(settings.lightDirection);
    const float r = std::max(settings.shadowRadius, 0.5f);
    const int authored = std::clamp(static_cast<int>(static_cast<float>(settings.shadowMapSize) * scale), 64, 4096);
    float texelWorld = 2.0f * r / static_cast<float>(authored);
    const glm::vec3 up = std::abs(toLight.y) > 0.99f ? glm::vec3(0, 0, 1) : glm::vec3(0, 1, 0);
    ShadowFit fit;
    glm::vec3 center = settings.shadowCenter;
    glm::vec2 low(-r), high(r);
    // The sun stands as far off as the sphere's radius, or the play's when that is larger.
    float depth = r;
    if (!list.shadowFocus.empty()) {
      glm::vec3 a = list.shadowFocus.front(), b = a;
      for (const glm::vec3& p : list.shadowFocus) {
        a = glm::min(a, p);
        b = glm::max(b, p);
      }
      center = 0.5f * (a + b);
      depth = std::max(r, 0.5f * glm::length(b - a) + 1.0f);
      const float focal = list.projection[1][1] * 0.5f * static_cast<float>(size.y);
      const float distance = -(list.view * glm::vec4(center, 1.0f)).z;
      if (focal > 0.0f && distance > 0.0f) texelWorld = std::max(texelWorld, 0.75f * distance / (focal * scale));
    }
    const glm::mat4 view = glm::lookAt(center + toLight * (2.0f * depth), center, up);
    fit.size = glm::ivec2(authored);
    if (!list.shadowFocus.empty()) {
      constexpr float kMargin = 0.5f;
      low = glm::vec2(std::numeric_limits<float>::max());
      high = -low;
      for (const glm::vec3& p : list.shadowFocus) {
        const glm::vec2 q(view * glm::vec4(p, 1.0f));
        low = glm::min(low, q);
        high = glm::max(high, q);
      }
      low -= kMargin;
      high += kMargin;
      // Whole blocks of texels, so that the map keeps its size while the play shifts a little.
      const glm::vec2 texels = (high - low) / texelWorld;
      fit.size = glm::clamp(glm::ivec2(glm::ceil(texels / 64.0f)) * 64, glm::ivec2(64), glm::ivec2(4096));
      const glm::vec2 mid = 0.5f * (low + high);
      const glm::vec2 half = glm::vec2(fit.size) * (0.5f * texelWorld);
      low = mid - half;
      high = mid + half;
    }
    const float range = 4.0f * depth;
    fit.lightViewProjection = glm::ortho(low.x, high.x, low.y, high.y, 0.01f, range) * view;
    fit.texel = 1.0f / glm::vec2(fit.size);
    fit.bias = 2.0f * texelWorld / range;
    fit.texelWorld = texelWorld;
    return fit;
  }

  // The items of one pass as instances in runs of one mesh, each round mesh as fine as its size
  // on the pass's picture asks. `pixels(item, diameter)` is that size in pixels.
  struct InstanceSet {
    std::vector<Ordered> order;
    std::vector<Instance> instances;
    std::vector<InstanceRun> runs;
    GLuint buffer = 0;
  };

  template <class Pixels>
  void PrepareInstances(const DrawList& list, InstanceSet& set, const Pixels& pixels, bool casters = false,
                        const glm::mat4& lightViewProjection = glm::mat4(1.0f)) {
    set.order.clear();
    const glm::mat4& view = list.view;
    for (std::size_t i = 0; i < list.items.size(); ++i) {
      const DrawItem& item = list.items[i];
      const glm::vec3 extent(glm::length(glm::vec3(item.model[0])), glm::length(glm::vec3(item.model[1])),
                             glm::length(glm::vec3(item.model[2])));
      const bool scenery = std::max({extent.x, extent.y, extent.z}) > kSceneryExtent;
      // Slabs (the floor, walls) lie under and behind the play and cast on nothing in it; what the
      // map does not cover casts nowhere it counts.
      const int large = (extent.x > kSceneryExtent) + (extent.y > kSceneryExtent) + (extent.z > kSceneryExtent);
      if (casters && (large >= 2 || !InLight(lightViewProjection, item.model[3], 0.5f * glm::length(extent)))) continue;
      const float distance = -(view * item.model[3]).z;
      MeshKey key = item.mesh;
      if (key.primitive != Primitive::Box) key.detail = DetailFor(pixels(item, std::max(extent.x, extent.z)));
      set.order.push_back({scenery, MeshFor(key), distance, i});
    }
    std::sort(set.order.begin(), set.order.end(), [](const Ordered& a, const Ordered& b) {
      if (a.scenery != b.scenery) return !a.scenery;
      if (a.mesh != b.mesh) return a.mesh < b.mesh;
      return a.distance < b.distance;
    });
    set.instances.clear();
    set.runs.clear();
    for (const Ordered& o : set.order) {
      const DrawItem& item = list.items[o.item];
      Instance instance;
      for (int c = 0; c < 4; ++c) instance.model[c] = item.model[c];
      const glm::mat3 normals = glm::transpose(glm::inverse(glm::mat3(item.model)));
      for (int c = 0; c < 3; ++c) instance.normal[c] = normals[c];
      instance.color = Linear(glm::vec3(item.color));
      if (set.runs.empty() || set.runs.back().mesh != o.mesh)
        set.runs.push_back({o.mesh, static_cast<GLint>(set.instances.size()), 0});
      ++set.runs.back().count;
      set.instances.push_back(instance);
    }
    if (set.buffer == 0) glGenBuffers(1, &set.buffer);
    glBindBuffer(GL_ARRAY_BUFFER, set.buffer);
    glBufferData(GL_ARRAY_BUFFER, static_cast<GLsizeiptr>(set.instances.size() * sizeof(Instance)),
                 set.instances.data(), GL_STREAM_DRAW);
  }

  static bool InLight(const glm::mat4& lightViewProjection, const glm::vec4& center, float radius) {
    const glm::vec4 p = lightViewProjection * center;
    // The light's projection is orthographic: a world length is the same in clip space
    // everywhere, along each axis.
    const float rx = radius * glm::length(glm::vec3(lightViewProjection[0][0], lightViewProjection[1][0],
                                                    lightViewProjection[2][0]));
    const float ry = radius * glm::length(glm::vec3(lightViewProjection[0][1], lightViewProjection[1][1],
                                                    lightViewProjection[2][1]));
    return std::abs(p.x) <= 1.0f + rx && std::abs(p.y) <= 1.0f + ry;
  }

  // Segments about four pixels long around the outline: finer shows no difference, coarser
  // shows corners.
  static std::uint8_t DetailFor(float diameterPixels) {
    const float segments = 3.14159f * diameterPixels / 4.0f;
    // The coarsest mesh with as many (32, 16, 12, 8 around).
    if (segments > 16.0f) return 0;
    if (segments > 12.0f) return 1;
    if (segments > 8.0f) return 2;
    return 3;
  }

  void DrawRuns(const InstanceSet& set) {
    const auto stride = static_cast<GLsizei>(sizeof(Instance));
    for (const InstanceRun& run : set.runs) {
      const GpuMesh& mesh = _meshes[run.mesh];
      glBindVertexArray(mesh.vao);
      glBindBuffer(GL_ARRAY_BUFFER, set.buffer);
      const std::size_t base = static_cast<std::size_t>(run.first) * sizeof(Instance);
      const auto at = [&](GLuint index, GLint count, std::size_t offset) {
        glVertexAttribPointer(index, count, GL_FLOAT, GL_FALSE, stride, reinterpret_cast<void*>(base + offset));
      };
      for (GLuint c = 0; c < 4; ++c) at(2 + c, 4, offsetof(Instance, model) + c * sizeof(glm::vec4));
      for (GLuint c = 0; c < 3; ++c) at(6 + c, 3, offsetof(Instance, normal) + c * sizeof(glm::vec3));
      at(9, 3, offsetof(Instance, color));
      glDrawElementsInstanced(GL_TRIANGLES, mesh.count, GL_UNSIGNED_INT, nullptr, run.count);
    }
    glBindVertexArray(0);
  }

  void ShadowPass(const glm::mat4& lightViewProjection) {
    glBindFramebuffer(GL_FRAMEBUFFER, _shadowFbo);
    glViewport(0, 0, _shadowSize.x, _shadowSize.y);
    glDepthMask(GL_TRUE);
    glClear(GL_DEPTH_BUFFER_BIT);
    glEnable(GL_DEPTH_TEST);
    glDepthFunc(GL_LESS);
    // Cups are open and thin: both faces cast, pushed back a little against acne.
    glDisable(GL_CULL_FACE);
    glEnable(GL_POLYGON_OFFSET_FILL);
    glPolygonOffset(1.5f, 3.0f);
    glUseProgram(_depth);
    glUniformMatrix4fv(_depthU.viewProjection, 1, GL_FALSE, glm::value_ptr(lightViewProjection));
    DrawRuns(_shadowSet);
    glDisable(GL_POLYGON_OFFSET_FILL);
  }

  void ScenePass(const DrawList& list, const SceneSettings& settings, const ShadowFit& fit) {
    const glm::vec3 toLight = -glm::normalize(settings.lightDirection);
    glEnable(GL_DEPTH_TEST);
    glDepthFunc(GL_LESS);
    glEnable(GL_CULL_FACE);
    glCullFace(GL_BACK);
    // The camera's view keeps its +x on the right, a mirror of OpenGL's: front faces turn clockwise.
    glFrontFace(GL_CW);
    glUseProgram(_lit);
    const glm::mat4 viewProjection = list.projection * list.view;
    glUniformMatrix4fv(_litU.viewProjection, 1, GL_FALSE, glm::value_ptr(viewProjection));
    glUniformMatrix4fv(_litU.lightViewProjection, 1, GL_FALSE, glm::value_ptr(fit.lightViewProjection));
    glUniform3fv(_litU.toLight, 1, glm::value_ptr(toLight));
    const glm::vec3 light = Linear(settings.lightColor) * settings.lightIntensity;
    glUniform3fv(_litU.lightColor, 1, glm::value_ptr(light));
    const glm::vec3 sky = Linear(settings.skyAmbient) * settings.ambientIntensity;
    const glm::vec3 ground = Linear(settings.groundAmbient) * settings.ambientIntensity;
    glUniform3fv(_litU.skyAmbient, 1, glm::value_ptr(sky));
    glUniform3fv(_litU.groundAmbient, 1, glm::value_ptr(ground));
    glUniform3fv(_litU.eye, 1, glm::value_ptr(list.eye));
    glUniform2fv(_litU.shadowTexel, 1, glm::value_ptr(fit.texel));
    glUniform1f(_litU.shadowBias, fit.bias);
    glActiveTexture(GL_TEXTURE0);
    glBindTexture(GL_TEXTURE_2D, _shadowTexture);
    glUniform1i(_litU.shadowMap, 0);
    DrawRuns(_sceneSet);
    glFrontFace(GL_CCW);
  }

  void BillboardPass(const DrawList& list) {
    if (list.billboards.empty()) return;
    _billboardVertices.clear();
    const glm::vec2 corners[6] = {{-1, -1}, {1, -1}, {1, 1}, {-1, -1}, {1, 1}, {-1, 1}};
    for (const Billboard& b : list.billboards)
      for (const glm::vec2& c : corners) _billboardVertices.push_back({b.position, c, b.size, b.color});
    glBindBuffer(GL_ARRAY_BUFFER, _billboardBuffer);
    glBufferData(GL_ARRAY_BUFFER, static_cast<GLsizeiptr>(_billboardVertices.size() * sizeof(BillboardVertex)),
                 _billboardVertices.data(), GL_STREAM_DRAW);
    glUseProgram(_billboard);
    const glm::mat4 viewProjection = list.projection * list.view;
    // The camera's right and up in the world: the view matrix's first two rows.
    const glm::vec3 right(list.view[0][0], list.view[1][0], list.view[2][0]);
    const glm::vec3 up(list.view[0][1], list.view[1][1], list.view[2][1]);
    glUniformMatrix4fv(_billboardU.viewProjection, 1, GL_FALSE, glm::value_ptr(viewProjection));
    glUniform3fv(_billboardU.right, 1, glm::value_ptr(right));
    glUniform3fv(_billboardU.up, 1, glm::value_ptr(up));
    glDisable(GL_CULL_FACE);
    glEnable(GL_BLEND);
    glBlendFunc(GL_SRC_ALPHA, GL_ONE_MINUS_SRC_ALPHA);
    glDepthMask(GL_FALSE);
    glBindVertexArray(_billboardVao);
    glDrawArrays(GL_TRIANGLES, 0, static_cast<GLsizei>(_billboardVertices.size()));
    glDepthMask(GL_TRUE);
    glDisable(GL_BLEND);
  }

  // The version is that of the pixels last uploaded under this name.
  struct UiGlTexture {
    GLuint name = 0;
    std::uint64_t version = 0;
  };

  void InitUi() {
    glGenVertexArrays(1, &_uiVao);
    glGenBuffers(1, &_uiBuffer);
    glBindVertexArray(_uiVao);
    glBindBuffer(GL_ARRAY_BUFFER, _uiBuffer);
    // Index and float count must agree with the locations declared in the ui.vert source.
    const auto attribute = [](GLuint index, GLint count, std::size_t offset) {
      glEnableVertexAttribArray(index);
      glVertexAttribPointer(index, count, GL_FLOAT, GL_FALSE, static_cast<GLsizei>(sizeof(UiVertex)),
                            reinterpret_cast<void*>(offset));
    };
    attribute(0, 2, offsetof(UiVertex, position));
    attribute(1, 2, offsetof(UiVertex, uv));
    attribute(2, 4, offsetof(UiVertex, color));
    attribute(3, 2, offsetof(UiVertex, local));
    attribute(4, 2, offsetof(UiVertex, halfSize));
    attribute(5, 1, offsetof(UiVertex, radius));
    attribute(6, 1, offsetof(UiVertex, glyph));
    glBindVertexArray(0);
    // The UI shader multiplies colour by texel, so one white texel lets plain rectangles use the
    // same program and keep their colour.
    const unsigned char white[4] = {255, 255, 255, 255};
    glGenTextures(1, &_white);
    glBindTexture(GL_TEXTURE_2D, _white);
    glTexImage2D(GL_TEXTURE_2D, 0, GL_RGBA8, 1, 1, 0, GL_RGBA, GL_UNSIGNED_BYTE, white);
    // The default minifying filter wants mipmaps; without them the texture would be incomplete and
    // not sample as white.
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, GL_NEAREST);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, GL_NEAREST);
  }

  // Cached by id, and changed pixels are noticed only through a new version. An update writes into
  // the storage of the first upload, so an id must keep its width, height and channel count. No
  // texture or no pixels gives the white texel.
  GLuint TextureFor(const UiTexture* texture) {
    if (texture == nullptr || texture->pixels.empty()) return _white;
    UiGlTexture& gl = _uiTextures[texture->id];
    if (gl.name != 0 && gl.version == texture->version) return gl.name;
    const bool fresh = gl.name == 0;
    if (fresh) glGenTextures(1, &gl.name);
    gl.version = texture->version;
    glBindTexture(GL_TEXTURE_2D, gl.name);
    // Rows are tightly packed: a one-channel image 5 wide has rows of 5 bytes, which the default
    // alignment of 4 would step over as 8.
    glPixelStorei(GL_UNPACK_ALIGNMENT, 1);
    const bool field = texture->channels == 1;
    if (fresh)
      glTexImage2D(GL_TEXTURE_2D, 0, field ? GL_R8 : GL_RGBA8, texture->width, texture->height, 0, field ? GL_RED : GL_RGBA,
                   GL_UNSIGNED_BYTE, texture->pixels.data());
    else
      glTexSubImage2D(GL_TEXTURE_2D, 0, 0, 0, texture->width, texture->height, field ? GL_RED : GL_RGBA, GL_UNSIGNED_BYTE,
                      texture->pixels.data());
    glPixelStorei(GL_UNPACK_ALIGNMENT, 4);
    // Pictures are drawn smaller than they are made: mipmaps keep them smooth. A distance field
    // is sampled as it is.
    if (!field) glGenerateMipmap(GL_TEXTURE_2D);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, field ? GL_LINEAR : GL_LINEAR_MIPMAP_LINEAR);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, GL_LINEAR);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_S, GL_CLAMP_TO_EDGE);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_T, GL_CLAMP_TO_EDGE);
    return gl.name;
  }

  void UiPass(const UiDrawList& ui, GLuint target, glm::ivec2 size) {
    if (ui.vertices.empty()) return;
    glBindFramebuffer(GL_FRAMEBUFFER, target);
    glViewport(0, 0, size.x, size.y);
    glDisable(GL_DEPTH_TEST);
    glDisable(GL_CULL_FACE);
    glDepthMask(GL_FALSE);
    glEnable(GL_BLEND);
    glBlendFuncSeparate(GL_SRC_ALPHA, GL_ONE_MINUS_SRC_ALPHA, GL_ONE, GL_ONE_MINUS_SRC_ALPHA);
    glUseProgram(_ui);
    glUniform2f(_uiU.screen, static_cast<float>(size.x), static_cast<float>(size.y));
    glUniform1i(_uiU.texture, 0);
    glActiveTexture(GL_TEXTURE0);
    glBindVertexArray(_uiVao);
    glBindBuffer(GL_ARRAY_BUFFER, _uiBuffer);
    glBufferData(GL_ARRAY_BUFFER, static_cast<GLsizeiptr>(ui.vertices.size() * sizeof(UiVertex)), ui.vertices.data(),
                 GL_STREAM_DRAW);
    for (const UiBatch& batch : ui.batches) {
      glBindTexture(GL_TEXTURE_2D, TextureFor(batch.texture));
      glDrawArrays(GL_TRIANGLES, static_cast<GLint>(batch.first), static_cast<GLsizei>(batch.count));
    }
    glBindVertexArray(0);
    glDisable(GL_BLEND);
    glDepthMask(GL_TRUE);
  }

  std::size_t MeshFor(const MeshKey& key) {
    for (std::size_t i = 0; i < _meshes.size(); ++i)
      if (_meshes[i].key == key) return i;
    const MeshData data = BuildMesh(key);
    std::vector<float> interleaved;
    interleaved.reserve(data.positions.size() * 6);
    for (std::size_t i = 0; i < data.positions.size(); ++i) {
      const glm::vec3& p = data.positions[i];
      const glm::vec3& n = data.normals[i];
      interleaved.insert(interleaved.end(), {p.x, p.y, p.z, n.x, n.y, n.z});
    }
    GpuMesh mesh;
    mesh.key = key;
    mesh.count = static_cast<GLsizei>(data.indices.size());
    glGenVertexArrays(1, &mesh.vao);
    glGenBuffers(1, &mesh.vertices);
    glGenBuffers(1, &mesh.indices);
    glBindVertexArray(mesh.vao);
    glBindBuffer(GL_ARRAY_BUFFER, mesh.vertices);
    glBufferData(GL_ARRAY_BUFFER, static_cast<GLsizeiptr>(interleaved.size() * sizeof(float)), interleaved.data(),
                 GL_STATIC_DRAW);
    glBindBuffer(GL_ELEMENT_ARRAY_BUFFER, mesh.indices);
    glBufferData(GL_ELEMENT_ARRAY_BUFFER, static_cast<GLsizeiptr>(data.indices.size() * sizeof(std::uint32_t)),
                 data.indices.data(), GL_STATIC_DRAW);
    glEnableVertexAttribArray(0);
    glVertexAttribPointer(0, 3, GL_FLOAT, GL_FALSE, 6 * sizeof(float), nullptr);
    glEnableVertexAttribArray(1);
    glVertexAttribPointer(1, 3, GL_FLOAT, GL_FALSE, 6 * sizeof(float), reinterpret_cast<void*>(3 * sizeof(float)));
    // The instance's attributes, pointed into the instance buffer at each draw.
    for (GLuint index = 2; index <= 9; ++index) {
      glEnableVertexAttribArray(index);
      glVertexAttribDivisor(index, 1);
    }
    glBindVertexArray(0);
    _meshes.push_back(mesh);
    return _meshes.size() - 1;
  }

  // False when the targets at this size were found incomplete (the failure is logged once);
  // new ones are made unchecked.
  bool EnsureTargets(glm::ivec2 size, int samples) {
    if (size == _size && samples == _samples && _sceneFbo != 0) return _targetsOk;
    _size = size;
    _samples = samples;
    MakeTargets(size, samples);
    _targetsOk = true;
    _targetsChecked = false;
    _uncheckedFrames = 0;
    return true;
  }

  bool Checked() const { return (_targetsChecked || _sceneFbo == 0) && (_shadowChecked || _shadowFbo == 0); }

  // The targets made since the last check, checked; false when the scene's had to be made
  // again (with fewer samples, or not at all), so that what was drawn into them is gone.
  bool CheckTargets() {
    bool kept = true;
    if (!_targetsChecked && _sceneFbo != 0) {
      _targetsChecked = true;
      if (TargetsStatus() != GL_FRAMEBUFFER_COMPLETE) {
        kept = false;
        _targetsOk = MakeCheckedTargets(_size, _samples);
      }
    }
    if (!_shadowChecked && _shadowFbo != 0) {
      _shadowChecked = true;
      glBindFramebuffer(GL_FRAMEBUFFER, _shadowFbo);
      const GLenum status = glCheckFramebufferStatus(GL_FRAMEBUFFER);
      glBindFramebuffer(GL_FRAMEBUFFER, 0);
      _shadowOk = status == GL_FRAMEBUFFER_COMPLETE;
      if (!_shadowOk)
        Fail("the shadow map's framebuffer of " + std::to_string(_shadowSize.x) + " by " +
             std::to_string(_shadowSize.y) + " pixels is incomplete (status " + Hex(status) + ")");
    }
    return kept;
  }

  // Made and checked at once, as many samples as asked or fewer where the context cannot have
  // them (a driver may take the count and still leave the framebuffer incomplete).
  bool MakeCheckedTargets(glm::ivec2 size, int samples) {
    for (int tried = samples; tried >= 1; tried = tried > 1 ? tried / 2 : 0) {
      // Errors from before are told as such, not taken for this storage's.
      CheckErrors();
      MakeTargets(size, tried);
      const GLenum status = TargetsStatus();
      if (status == GL_FRAMEBUFFER_COMPLETE) {
        if (tried != samples)
          Tell("the scene's framebuffer cannot have " + std::to_string(samples) + "x multisampling here; drawing with " +
               std::to_string(tried) + "x");
        return true;
      }
      if (tried == 1)
        Fail("the scene's framebuffer of " + std::to_string(size.x) + " by " + std::to_string(size.y) +
             " pixels is incomplete (status " + Hex(status) + ")");
    }
    return false;
  }

  // The scene's multisampled target and the one it resolves into, unchecked.
  void MakeTargets(glm::ivec2 size, int samples) {
    DropTargets();
    _keptValid = false;
    _directSeen = false;  // new targets, the window's buffer asked again
    const GLsizei s = samples > 1 ? samples : 0;
    glGenRenderbuffers(1, &_sceneColor);
    glBindRenderbuffer(GL_RENDERBUFFER, _sceneColor);
    glRenderbufferStorageMultisample(GL_RENDERBUFFER, s, GL_RGBA8, size.x, size.y);
    glGenRenderbuffers(1, &_sceneDepth);
    glBindRenderbuffer(GL_RENDERBUFFER, _sceneDepth);
    glRenderbufferStorageMultisample(GL_RENDERBUFFER, s, GL_DEPTH_COMPONENT24, size.x, size.y);
    glGenFramebuffers(1, &_sceneFbo);
    glBindFramebuffer(GL_FRAMEBUFFER, _sceneFbo);
    glFramebufferRenderbuffer(GL_FRAMEBUFFER, GL_COLOR_ATTACHMENT0, GL_RENDERBUFFER, _sceneColor);
    glFramebufferRenderbuffer(GL_FRAMEBUFFER, GL_DEPTH_ATTACHMENT, GL_RENDERBUFFER, _sceneDepth);
    glGenRenderbuffers(1, &_resolveColor);
    glBindRenderbuffer(GL_RENDERBUFFER, _resolveColor);
    glRenderbufferStorage(GL_RENDERBUFFER, GL_RGBA8, size.x, size.y);
    glGenFramebuffers(1, &_resolveFbo);
    glBindFramebuffer(GL_FRAMEBUFFER, _resolveFbo);
    glFramebufferRenderbuffer(GL_FRAMEBUFFER, GL_COLOR_ATTACHMENT0, GL_RENDERBUFFER, _resolveColor);
    glBindFramebuffer(GL_FRAMEBUFFER, 0);
  }

  // The first status of the two that is not complete. An unsupported count may also show only
  // as an error from the storage call; an error from a frame drawn since is taken for one too,
  // and the targets made again, checked at once, tell which it was.
  GLenum TargetsStatus() {
    glBindFramebuffer(GL_FRAMEBUFFER, _sceneFbo);
    GLenum status = glCheckFramebufferStatus(GL_FRAMEBUFFER);
    glBindFramebuffer(GL_FRAMEBUFFER, _resolveFbo);
    if (status == GL_FRAMEBUFFER_COMPLETE) status = glCheckFramebufferStatus(GL_FRAMEBUFFER);
    glBindFramebuffer(GL_FRAMEBUFFER, 0);
    if (status == GL_FRAMEBUFFER_COMPLETE && glGetError() != GL_NO_ERROR) status = GL_FRAMEBUFFER_UNSUPPORTED;
    return status;
  }

  // Setting the names to 0 lets this run again without effect and makes EnsureTargets build anew.
  void DropTargets() {
    glDeleteFramebuffers(1, &_sceneFbo);
    glDeleteFramebuffers(1, &_resolveFbo);
    glDeleteRenderbuffers(1, &_sceneColor);
    glDeleteRenderbuffers(1, &_sceneDepth);
    glDeleteRenderbuffers(1, &_resolveColor);
    _sceneFbo = _resolveFbo = _sceneColor = _sceneDepth = _resolveColor = 0;
  }

  // False when the map at this size was found incomplete; a new one is made unchecked.
  bool EnsureShadow(glm::ivec2 size) {
    if (size == _shadowSize && _shadowFbo != 0) return _shadowOk;
    DropShadow();
    _shadowSize = size;
    _shadowOk = true;
    _shadowChecked = false;
    _uncheckedFrames = 0;
    glGenTextures(1, &_shadowTexture);
    glBindTexture(GL_TEXTURE_2D, _shadowTexture);
    glTexImage2D(GL_TEXTURE_2D, 0, GL_DEPTH_COMPONENT24, size.x, size.y, 0, GL_DEPTH_COMPONENT, GL_UNSIGNED_INT,
                 nullptr);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, GL_LINEAR);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, GL_LINEAR);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_S, GL_CLAMP_TO_EDGE);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_T, GL_CLAMP_TO_EDGE);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_COMPARE_MODE, GL_COMPARE_REF_TO_TEXTURE);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_COMPARE_FUNC, GL_LEQUAL);
    glGenFramebuffers(1, &_shadowFbo);
    glBindFramebuffer(GL_FRAMEBUFFER, _shadowFbo);
    glFramebufferTexture2D(GL_FRAMEBUFFER, GL_DEPTH_ATTACHMENT, GL_TEXTURE_2D, _shadowTexture, 0);
    const GLenum none = GL_NONE;
    glDrawBuffers(1, &none);
    glReadBuffer(GL_NONE);
    glBindFramebuffer(GL_FRAMEBUFFER, 0);
    return true;
  }

  // What went wrong, said once however many frames it goes on: the first failure stands for
  // the renderer's state, and GL errors are told once too.
  void Fail(const std::string& what) {
    if (!_failure.empty()) return;
    _failure = what;
    Log::Error("renderer: " + what);
  }
  void Tell(const std::string& what) {
    if (_told.insert(what).second) Log::Info("renderer: " + what);
  }
  void CheckErrors() {
    const GLenum error = glGetError();
    if (error == GL_NO_ERROR) return;
    while (glGetError() != GL_NO_ERROR) {
    }
    if (_glErrorTold) return;
    _glErrorTold = true;
    Log::Error("renderer: OpenGL error " + Hex(error) + " while drawing a frame (told once)");
  }

  void DropShadow() {
    glDeleteFramebuffers(1, &_shadowFbo);
    glDeleteTextures(1, &_shadowTexture);
    _shadowFbo = _shadowTexture = 0;
  }

  InstanceSet _sceneSet;
  InstanceSet _shadowSet;
  // The last frame drawn straight into the window, kept to draw again for a read-back.
  DrawList _last;
  SceneSettings _lastSettings;
  bool _lastDirect = false;
  bool _keepPicture = false;
  bool _directOk = true;
  bool _directSeen = false;  // a frame has gone straight into the window and been checked
  static constexpr unsigned kFramesPerErrorCheck = 120;
  unsigned _framesSinceErrorCheck = 0;
  // The scene in the samples now, to know when it need not be drawn again.
  DrawList _kept;
  SceneSettings _keptSettings;
  glm::ivec2 _keptSize{0};
  float _keptScale = 1.0f;
  bool _keptValid = false;
  std::optional<QualityController> _quality;
  bool _holdQuality = false;
  float _shadowScale = 1.0f;
  float _lastShadowScale = 1.0f;
  bool _timePasses = false;
  GlPassTimes _passTimes;
  Clock::time_point _passStart;
  GLuint _lit = 0;
  GLuint _depth = 0;
  GLuint _billboard = 0;
  GLuint _ui = 0;
  LitUniforms _litU;
  DepthUniforms _depthU;
  BillboardUniforms _billboardU;
  UiUniforms _uiU;
  std::string _failure;
  std::unordered_set<std::string> _told;
  bool _glErrorTold = false;
  bool _targetsOk = false;
  bool _shadowOk = false;
  bool _targetsChecked = false;
  bool _shadowChecked = false;
  static constexpr int kFramesBeforeCheck = 10;
  int _uncheckedFrames = 0;  // drawn since the newest target was made
  GLuint _uiVao = 0;
  GLuint _uiBuffer = 0;
  GLuint _white = 0;
  std::unordered_map<std::uint64_t, UiGlTexture> _uiTextures;
  std::vector<GpuMesh> _meshes;
  GLuint _billboardVao = 0;
  GLuint _billboardBuffer = 0;
  std::vector<BillboardVertex> _billboardVertices;
  int _maxSamples = 1;
  glm::ivec2 _size{0};
  int _samples = 0;
  GLuint _sceneFbo = 0;
  GLuint _sceneColor = 0;
  GLuint _sceneDepth = 0;
  GLuint _resolveFbo = 0;
  GLuint _resolveColor = 0;
  glm::ivec2 _shadowSize{0};
  GLuint _shadowFbo = 0;
  GLuint _shadowTexture = 0;
};

}  // namespace

GlRendererResult MakeGlRenderer(const GlRendererOptions& options) { return MakeGlRenderer(gl::ShaderSources(), options); }

GlRendererResult MakeGlRenderer(const std::vector<gl::ShaderSource>& shaders, const GlRendererOptions& options) {
  GlRendererResult result;
  const int version = epoxy_gl_version();
  const bool desktop = epoxy_is_desktop_gl();
  if ((desktop && version < 33) || (!desktop && version < 30)) {
    result.error = "OpenGL 3.3 or OpenGL ES 3.0 is needed; the context has " + std::to_string(version / 10) + "." +
                   std::to_string(version % 10);
    return result;
  }
  auto renderer = std::make_unique<GlRenderer>(options);
  if (!renderer->Init(shaders, result.error)) return result;
  result.renderer = std::move(renderer);
  return result;
}

}  // namespace engine
