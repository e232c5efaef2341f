#!/usr/bin/env bash
# check_includes.sh on a small tree of its own: every include that breaks a rule is named by file
# and line, and the includes the rules allow pass.
set -euo pipefail
check=$(cd "$(dirname "$0")" && pwd)/check_includes.sh
tree=$(mktemp -d)
trap 'rm -rf "$tree"' EXIT
failures=0

# file | include | what the check must say of it ("" when it must pass)
cases=(
  'src/flow/a.cpp|#include <SDL2/SDL.h>|<SDL2/SDL.h>: SDL is included only in src/platform/window/sdl/'
  'tests/flow/b.cpp|#include <SDL.h>|<SDL.h>: SDL is included only in'
  'src/platform/render/c.cpp|#include <epoxy/gl.h>|<epoxy/gl.h>: OpenGL and libepoxy are included only in src/platform/render/gl/'
  'app/d.cpp|  #  include <GLES3/gl3.h>|<GLES3/gl3.h>: OpenGL and libepoxy'
  'bench/e.cpp|#include <btBulletDynamicsCommon.h>|<btBulletDynamicsCommon.h>: Bullet is included only in src/platform/physics/bullet/'
  'fuzz/f.cpp|#include <LinearMath/btVector3.h>|<LinearMath/btVector3.h>: Bullet is included only in'
  'src/ui/g.cpp|#include <emscripten/html5.h>|<emscripten/html5.h>: emscripten is included only in src/platform/window/web/ and app/web_*'
  'app/main.cpp|#include <emscripten.h>|<emscripten.h>: emscripten is included only in'
  'src/platform/ui/h.h|#include "platform/render/draw_list.h"|"platform/render/draw_list.h": ui includes render, which is not below it (core < io < audio < physics < rig < ui < render < window < engine)'
  'src/platform/core/i.cpp|#include "platform/engine/engine.h"|core includes engine, which is not below it'
  'src/platform/physics/j.cpp|#include "platform/rig/rig.h"|physics includes rig, which is not below it'
  'src/platform/render/k.cpp|#include "platform/render/gl/gl_renderer.h"|"platform/render/gl/gl_renderer.h": src/platform/render/gl/ is a backend; only its own files include it'
  'src/platform/window/sdl/l.cpp|#include "platform/physics/bullet/bullet_world.h"|src/platform/physics/bullet/ is a backend'
  'src/flow/m.cpp|#include "platform/window/sdl/sdl_window.h"|game code is on the engine only, not on its backend src/platform/window/sdl/'
  'src/platform/sound/n.cpp|#include "platform/core/log.h"|the folder sound is not an area of the engine'
  'src/level/al.cpp|#include <AL/al.h>|<AL/al.h>: OpenAL is included only in src/platform/audio/openal/'
  'src/platform/audio/am.cpp|#include <AL/alc.h>|OpenAL is included only in'
  'src/platform/audio/an.cpp|#include "platform/physics/physics.h"|audio includes physics, which is not below it'
  'src/platform/io/ao.cpp|#include "platform/audio/audio.h"|io includes audio, which is not below it'
  'src/flow/ap.cpp|#include "platform/audio/openal/openal_audio.h"|game code is on the engine only, not on its backend src/platform/audio/openal/'
  'src/platform/ui/o.cpp|#include "platform/sound/p.h"|"platform/sound/p.h": sound is not an area of the engine'
  'src/platform/ui/q.cpp|#include "../render/mesh.h"|"../render/mesh.h": the engine includes by path from src/, not by ../'
  'tests/e2e/window_test.cpp|#include <SDL2/SDL.h>|SDL is included only in src/platform/window/sdl/'
  # What the rules allow.
  'src/platform/window/sdl/r.cpp|#include <SDL2/SDL.h>|'
  'src/platform/render/gl/web_headers/epoxy/gl.h|#include <GLES3/gl3.h>|'
  'src/platform/physics/bullet/s.cpp|#include <BulletCollision/NarrowPhaseCollision/btManifoldPoint.h>|'
  'src/platform/window/web/t.cpp|#include <emscripten/emscripten.h>|'
  'app/web_main.cpp|#include <emscripten/emscripten.h>|'
  'tests/build/probe.cpp|#include <btBulletDynamicsCommon.h>|'
  'tests/e2e/sdl_window_test.cpp|#include <SDL2/SDL.h>|'
  'src/platform/render/u.cpp|#include "platform/ui/ui_widgets.h"|'
  'src/platform/engine/v.cpp|#include "platform/render/rendering.h"|'
  'src/platform/rig/w.cpp|#include "platform/physics/physics.h"|'
  'src/platform/physics/bullet/x.cpp|#include "platform/rig/rig.h"|'
  'src/platform/window/web/y.cpp|#include "platform/engine/engine.h"|'
  'app/z.cpp|#include "platform/render/gl/gl_renderer.h"|'
  'tests/aa.cpp|#include "platform/physics/bullet/bullet_world.h"|'
  'src/flow/bb.cpp|#include "platform/engine/engine.h"|'
  'src/assembly/dd.cpp|#include "platform/physics/bullet/bullet_physics.h"|'
  'src/platform/audio/openal/ee.cpp|#include <AL/alext.h>|'
  'src/platform/audio/ff.cpp|#include "platform/io/atomic_file.h"|'
  'src/platform/engine/gg.cpp|#include "platform/audio/audio.h"|'
  'src/assembly/hh.cpp|#include "platform/audio/openal/openal_audio.h"|'
  'src/platform/ui/cc.cpp|// #include <SDL2/SDL.h> is not an include|'
)

# Each case on line 3 of its file, after lines the check must not count wrongly.
for entry in "${cases[@]}"; do
  IFS='|' read -r file include _ <<<"$entry"
  mkdir -p "$tree/$(dirname "$file")"
  printf '#pragma once\n\n%s\n' "$include" >"$tree/$file"
done

set +e
output=$("$check" "$tree" 2>&1)
status=$?
set -e

for entry in "${cases[@]}"; do
  IFS='|' read -r file include expected <<<"$entry"
  if [ -n "$expected" ]; then
    if ! grep -F -- "$file:3: " <<<"$output" | grep -qF -- "$expected"; then
      echo "FAIL: $file ($include) not reported on its line 3 with: $expected"
      failures=$((failures + 1))
    fi
  elif grep -qF -- "$file:" <<<"$output"; then
    echo "FAIL: $file ($include) is allowed, but the check said: $(grep -F -- "$file:" <<<"$output")"
    failures=$((failures + 1))
  fi
done
if [ "$status" -ne 1 ]; then
  echo "FAIL: the check exited $status on a tree with bad includes, not 1"
  failures=$((failures + 1))
fi

# The allowed cases alone pass.
for entry in "${cases[@]}"; do
  IFS='|' read -r file _ expected <<<"$entry"
  [ -n "$expected" ] && rm "$tree/$file"
done
if ! clean=$("$check" "$tree" 2>&1); then
  echo "FAIL: the check fails a tree whose includes all keep the rules:"
  echo "$clean"
  failures=$((failures + 1))
fi

if [ "$failures" -ne 0 ]; then
  echo "--- the check said, on the tree with bad includes:"
  echo "$output"
  exit 1
fi
echo "check_includes_test: all cases as expected"
