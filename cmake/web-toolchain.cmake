# The browser build: emscripten's own toolchain, then what the game's sources need with its
# clang 14 and libc++ 13. Used by scripts/web and the "web" preset.
if(DEFINED ENV{EMSCRIPTEN_ROOT})
  set(_cupmatch_emscripten "$ENV{EMSCRIPTEN_ROOT}")
else()
  set(_cupmatch_emscripten /usr/share/emscripten)
endif()
include("${_cupmatch_emscripten}/cmake/Modules/Platform/Emscripten.cmake")

# try/catch must work (the content loader catches the JSON parser's errors): wasm's own
# exceptions are the smallest way there. libc++ 13 has coroutines only as experimental.
set(CMAKE_CXX_FLAGS_INIT "-fwasm-exceptions -Wno-deprecated-experimental-coroutine")
set(CMAKE_EXE_LINKER_FLAGS_INIT "-fwasm-exceptions")
