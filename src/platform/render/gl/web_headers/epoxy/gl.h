#pragma once
// In the browser the renderer's OpenGL is WebGL2, which is OpenGL ES 3.0 and needs no function
// loader: this stands in for libepoxy's header so that the desktop renderer builds unchanged.
#include <GLES3/gl3.h>

#include <cstdio>

inline bool epoxy_is_desktop_gl() { return false; }

// 30 for "OpenGL ES 3.0 (WebGL 2.0 ...)", as libepoxy counts; 0 when the string says nothing.
inline int epoxy_gl_version() {
  const auto* text = reinterpret_cast<const char*>(glGetString(GL_VERSION));
  int major = 0;
  int minor = 0;
  if (text == nullptr || std::sscanf(text, "OpenGL ES %d.%d", &major, &minor) != 2) return 0;
  return major * 10 + minor;
}
