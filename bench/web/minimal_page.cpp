// The least a WebGL2 page can be, built with the same emscripten as the game: a context on the
// canvas, cleared and presented each frame, and the first frame's time where the game's page
// puts it (window.cupmatchFirstFrameMs). bench/web/start.mjs measures the game against it.
#include <emscripten/emscripten.h>
#include <emscripten/html5.h>
#include <GLES3/gl3.h>

namespace {
int frames = 0;

void Frame() {
  glClearColor(0.125f, 0.157f, 0.188f, 1.0f);
  glClear(GL_COLOR_BUFFER_BIT);
  if (frames++ == 0) EM_ASM(window.cupmatchFirstFrameMs = performance.now(););
}
}  // namespace

int main() {
  EmscriptenWebGLContextAttributes attributes;
  emscripten_webgl_init_context_attributes(&attributes);
  // The context the game asks for (src/platform/window/web/web_window.cpp).
  attributes.majorVersion = 2;
  attributes.antialias = EM_FALSE;
  attributes.depth = EM_FALSE;
  attributes.stencil = EM_FALSE;
  attributes.alpha = EM_FALSE;
  attributes.powerPreference = EM_WEBGL_POWER_PREFERENCE_HIGH_PERFORMANCE;
  attributes.enableExtensionsByDefault = EM_FALSE;
  EMSCRIPTEN_WEBGL_CONTEXT_HANDLE context = emscripten_webgl_create_context("#canvas", &attributes);
  if (context <= 0) return 1;
  emscripten_webgl_make_context_current(context);
  emscripten_set_main_loop(Frame, 0, 0);
  return 0;
}
