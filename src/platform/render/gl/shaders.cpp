/*
 * Keeps the GLSL text of four vertex and fragment pairs, the tables that name them, and the step
 * that turns a text into its desktop form. Programs() refers to shaders by name and Shader()
 * resolves such a name against ShaderSources(), so the strings in both tables must agree. The
 * texts lean on each other too: a fragment input needs a vertex output of the same name and type.
 * Both tables are built at first use and stay unchanged afterwards.
 */
#include "platform/render/gl/shaders.h"

#include "platform/core/assert.h"

namespace engine::gl {
namespace {

// Lit, shadowed surfaces in linear light, written out gamma-encoded: colours come in as
// authored (sRGB) and leave the same way.
const char* kLitVertex = R"(#version 300 es
precision highp float;
layout(location = 0) in vec3 aPosition;
layout(location = 1) in vec3 aNormal;
// Per instance: its placement, the matrix for its normals, its colour in linear light.
layout(location = 2) in vec4 aModel0;
layout(location = 3) in vec4 aModel1;
layout(location = 4) in vec4 aModel2;
layout(location = 5) in vec4 aModel3;
layout(location = 6) in vec3 aNormal0;
layout(location = 7) in vec3 aNormal1;
layout(location = 8) in vec3 aNormal2;
layout(location = 9) in vec3 aColor;
uniform mat4 uViewProjection;
uniform mat4 uLightViewProjection;
out vec3 vNormal;
out vec3 vWorld;
out vec4 vLightSpace;
out vec3 vColor;
void main() {
  vec4 world = mat4(aModel0, aModel1, aModel2, aModel3) * vec4(aPosition, 1.0);
  vWorld = world.xyz;
  vNormal = mat3(aNormal0, aNormal1, aNormal2) * aNormal;
  vLightSpace = uLightViewProjection * world;
  vColor = aColor;
  gl_Position = uViewProjection * world;
}
)";

// Lit() maps the light's clip space from -1..1 to 0..1 and averages four depth comparisons half a
// texel off centre, which grades the shadow's edge. The bias grows as the surface turns from the
// light: facing 1 uses uShadowBias once, facing 0.5 twice. A surface turned away skips the lookup
// and keeps ambient light alone. Ambient follows the normal's height: y of 1 takes the sky, -1 the
// ground, 0 half of each. uToLight must have unit length, since it is used without normalizing.
const char* kLitFragment = R"(#version 300 es
precision highp float;
precision highp sampler2DShadow;
in vec3 vNormal;
in vec3 vWorld;
in vec4 vLightSpace;
in vec3 vColor;
uniform vec3 uToLight;
uniform vec3 uLightColor;
uniform vec3 uSkyAmbient;
uniform vec3 uGroundAmbient;
uniform vec3 uEye;
uniform sampler2DShadow uShadowMap;
uniform vec2 uShadowTexel;
// Depth to pull a surface towards the light against acne: two texels of the map, in its depth.
uniform float uShadowBias;
out vec4 fragColor;

float Lit(float facing) {
  vec3 p = vLightSpace.xyz / vLightSpace.w * 0.5 + 0.5;
  // Outside the map nothing casts a shadow (ES has no border colour to say so).
  if (p.x <= 0.0 || p.x >= 1.0 || p.y <= 0.0 || p.y >= 1.0 || p.z >= 1.0) return 1.0;
  float bias = uShadowBias * (1.0 + 2.0 * (1.0 - facing));
  float sum = 0.0;
  sum += texture(uShadowMap, vec3(p.xy + vec2(-0.5, -0.5) * uShadowTexel, p.z - bias));
  sum += texture(uShadowMap, vec3(p.xy + vec2(0.5, -0.5) * uShadowTexel, p.z - bias));
  sum += texture(uShadowMap, vec3(p.xy + vec2(-0.5, 0.5) * uShadowTexel, p.z - bias));
  sum += texture(uShadowMap, vec3(p.xy + vec2(0.5, 0.5) * uShadowTexel, p.z - bias));
  return sum * 0.25;
}

void main() {
  vec3 n = normalize(vNormal);
  vec3 albedo = vColor;
  float facing = dot(n, uToLight);
  float diffuse = max(facing, 0.0);
  float light = diffuse > 0.0 ? Lit(facing) : 0.0;
  vec3 ambient = mix(uGroundAmbient, uSkyAmbient, n.y * 0.5 + 0.5);
  vec3 toEye = normalize(uEye - vWorld);
  vec3 halfway = normalize(uToLight + toEye);
  float shine = pow(max(dot(n, halfway), 0.0), 64.0) * 0.12 * light;
  vec3 color = albedo * (ambient + uLightColor * diffuse * light) + uLightColor * shine;
  fragColor = vec4(pow(clamp(color, 0.0, 1.0), vec3(1.0 / 2.2)), 1.0);
}
)";

// Reads the position and instance matrix at the lit shader's locations, 0 and 2 to 5, so one
// vertex layout can feed both. For a shadow map, uViewProjection has to be the matrix the lit
// shader gets as uLightViewProjection, or the depths compared there would not belong together.
const char* kDepthVertex = R"(#version 300 es
precision highp float;
layout(location = 0) in vec3 aPosition;
layout(location = 2) in vec4 aModel0;
layout(location = 3) in vec4 aModel1;
layout(location = 4) in vec4 aModel2;
layout(location = 5) in vec4 aModel3;
uniform mat4 uViewProjection;
void main() {
  gl_Position = uViewProjection * (mat4(aModel0, aModel1, aModel2, aModel3) * vec4(aPosition, 1.0));
}
)";

// The colour is only a filler: the depth comes from gl_Position and is written without help from
// here.
const char* kDepthFragment = R"(#version 300 es
precision mediump float;
out vec4 fragColor;
void main() {
  fragColor = vec4(1.0);
}
)";

// Round dots that face the camera, soft at the rim, blended over the scene.
const char* kBillboardVertex = R"(#version 300 es
precision highp float;
layout(location = 0) in vec3 aCenter;
layout(location = 1) in vec2 aCorner;
layout(location = 2) in float aSize;
layout(location = 3) in vec4 aColor;
uniform mat4 uViewProjection;
uniform vec3 uRight;
uniform vec3 uUp;
out vec2 vCorner;
out vec4 vColor;
void main() {
  vCorner = aCorner;
  vColor = aColor;
  vec3 world = aCenter + (aCorner.x * uRight + aCorner.y * uUp) * (0.5 * aSize);
  gl_Position = uViewProjection * vec4(world, 1.0);
}
)";

// r is 0 at the centre and 1 at the rim. The alpha is kept whole up to 0.6 and then fades, so r of
// 0.8 halves it. The colour is not multiplied by alpha, so blending has to weight it by the source
// alpha.
const char* kBillboardFragment = R"(#version 300 es
precision mediump float;
in vec2 vCorner;
in vec4 vColor;
out vec4 fragColor;
void main() {
  float r = length(vCorner);
  if (r > 1.0) discard;
  fragColor = vec4(vColor.rgb, vColor.a * (1.0 - smoothstep(0.6, 1.0, r)));
}
)";

// The UI over the scene, in screen pixels: colours and pictures in rectangles with smooth round
// corners, and glyphs from a distance-field atlas, sharp at any size.
const char* kUiVertex = R"(#version 300 es
precision highp float;
layout(location = 0) in vec2 aPosition;
layout(location = 1) in vec2 aUv;
layout(location = 2) in vec4 aColor;
layout(location = 3) in vec2 aLocal;
layout(location = 4) in vec2 aHalfSize;
layout(location = 5) in float aRadius;
layout(location = 6) in float aGlyph;
uniform vec2 uScreen;
out vec2 vUv;
out vec4 vColor;
out vec2 vLocal;
out vec2 vHalfSize;
out float vRadius;
out float vGlyph;
void main() {
  vUv = aUv;
  vColor = aColor;
  vLocal = aLocal;
  vHalfSize = aHalfSize;
  vRadius = aRadius;
  vGlyph = aGlyph;
  gl_Position = vec4(aPosition / uScreen * 2.0 - 1.0, 0.0, 1.0);
}
)";

// A glyph's outline lies where the atlas's red channel is 0.5, and fwidth sizes the soft edge to
// the screen; the 0.001 floor keeps smoothstep's two limits apart where the field is flat. Other
// rectangles multiply colour by texel, so a plain colour needs a white, opaque texel. With half
// size 50 by 20 and radius 8, the point (50, 0) gives q (8, -12), distance 0 and half coverage.
const char* kUiFragment = R"(#version 300 es
precision highp float;
in vec2 vUv;
in vec4 vColor;
in vec2 vLocal;
in vec2 vHalfSize;
in float vRadius;
in float vGlyph;
uniform sampler2D uTexture;
out vec4 fragColor;
void main() {
  vec4 texel = texture(uTexture, vUv);
  if (vGlyph > 0.5) {
    float d = texel.r;
    float w = max(fwidth(d) * 0.7, 0.001);
    fragColor = vec4(vColor.rgb, vColor.a * smoothstep(0.5 - w, 0.5 + w, d));
    return;
  }
  float edge = 1.0;
  if (vRadius > 0.0) {
    // Distance to the rounded rectangle's outline, in pixels: a one-pixel soft rim.
    vec2 q = abs(vLocal) - (vHalfSize - vec2(vRadius));
    float dist = length(max(q, 0.0)) + min(max(q.x, q.y), 0.0) - vRadius;
    edge = clamp(0.5 - dist, 0.0, 1.0);
  }
  fragColor = vec4(vColor.rgb * texel.rgb, vColor.a * texel.a * edge);
}
)";

}  // namespace

const std::vector<ShaderSource>& ShaderSources() {
  static const std::vector<ShaderSource> sources = {
      {"lit.vert", false, kLitVertex},         {"lit.frag", true, kLitFragment},
      {"depth.vert", false, kDepthVertex},     {"depth.frag", true, kDepthFragment},
      {"billboard.vert", false, kBillboardVertex}, {"billboard.frag", true, kBillboardFragment},
      {"ui.vert", false, kUiVertex},           {"ui.frag", true, kUiFragment},
  };
  return sources;
}

// Returns a reference into the static table, so it stays valid without a copy. The name must match
// exactly, extension included.
const ShaderSource& Shader(const std::string& name) {
  for (const ShaderSource& s : ShaderSources())
    if (s.name == name) return s;
  ENGINE_ASSERT(false, "no shader named " + name);
  return ShaderSources().front();
}

// A uniform listed here has to be used by its shaders, not just declared: the GLSL compiler may
// drop an unused one, and it then has no location to find.
const std::vector<ProgramSource>& Programs() {
  static const std::vector<ProgramSource> programs = {
      {"lit", "lit.vert", "lit.frag",
       {"uViewProjection", "uLightViewProjection", "uToLight", "uLightColor", "uSkyAmbient", "uGroundAmbient", "uEye",
        "uShadowMap", "uShadowTexel", "uShadowBias"}},
      {"depth", "depth.vert", "depth.frag", {"uViewProjection"}},
      {"billboard", "billboard.vert", "billboard.frag", {"uViewProjection", "uRight", "uUp"}},
      {"ui", "ui.vert", "ui.frag", {"uScreen", "uTexture"}},
  };
  return programs;
}

const ProgramSource& Program(const std::string& name) {
  for (const ProgramSource& p : Programs())
    if (p.name == name) return p;
  ENGINE_ASSERT(false, "no program named " + name);
  return Programs().front();
}

// The text must begin with its #version line, because whatever stands before the first newline is
// replaced.
std::string ForDesktop(const std::string& esText) {
  const std::size_t end = esText.find('\n');
  // The tail keeps its leading newline, so line numbers in a compile log still fit the ES text. A
  // text without a newline comes back as the version line alone.
  return "#version 330 core" + (end == std::string::npos ? std::string() : esText.substr(end));
}

}  // namespace engine::gl
