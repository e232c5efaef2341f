#!/usr/bin/env bash
# The include rules the compiler cannot keep: SDL, libepoxy and GL, Bullet, OpenAL and emscripten sit on
# the default include path, so any file could include them; and the engine's area folders share
# one target, so any could include another. This reads every source and header (compiled or not)
# and names each include that breaks a rule, by file and line.
#   check_includes.sh [ROOT]   ROOT: the source tree (default: this script's)
set -euo pipefail
root=${1:-$(cd "$(dirname "$0")/../.." && pwd)}
cd "$root"

# The engine's area folders, lowest first: an area includes only itself and those before it.
layers="core io audio physics rig ui render window engine"
# Backend folders: their own targets, on the whole engine; no other file of src/ includes them.
backends="physics/bullet render/gl window/sdl window/web audio/openal"

mapfile -d '' files < <(find src app tests bench fuzz -type f \
  \( -name '*.h' -o -name '*.hpp' -o -name '*.cpp' -o -name '*.cc' -o -name '*.c' -o -name '*.inl' \) \
  -print0 2>/dev/null | sort -z)
[ ${#files[@]} -gt 0 ] || { echo "check_includes: no sources under $root" >&2; exit 2; }

awk -v layers="$layers" -v backends="$backends" '
function fail(message) { printf "%s:%d: %s\n", FILENAME, FNR, message; bad++ }
function under(prefix) { return index(FILENAME, prefix) == 1 }
# The backend folder a path of src/platform (without that prefix) lies in, or "".
function backend_of(path,   b) { for (b in backend) if (index(path, b "/") == 1) return b; return "" }
BEGIN {
  n = split(layers, order, " ")
  for (i = 1; i <= n; i++) rank[order[i]] = i
  split(backends, list, " ")
  for (i in list) backend[list[i]] = 1
  gsub(" ", " < ", layers)
}
/^[ \t]*#[ \t]*include[ \t]*[<"]/ {
  line = $0
  sub(/^[ \t]*#[ \t]*include[ \t]*/, "", line)
  quote = substr(line, 1, 1)
  target = substr(line, 2)
  sub(quote == "<" ? ">.*" : "\".*", "", target)
  shown = quote target (quote == "<" ? ">" : "\"")

  # Libraries each wrapped by one backend.
  if (target ~ /^SDL2?\// || target ~ /^SDL(_[A-Za-z0-9_]+)?\.h$/) {
    # A test of the SDL backend itself may make the events SDL makes.
    if (!under("src/platform/window/sdl/") && FILENAME !~ /^tests\/.*sdl_[a-z_]*_test\.cpp$/)
      fail(shown ": SDL is included only in src/platform/window/sdl/")
  } else if (target ~ /^(epoxy|GL|GLES[0-9]*|EGL|KHR)\//) {
    # The minimal page is what the game page is timed against: WebGL2 without the engine.
    if (!under("src/platform/render/gl/") && FILENAME != "bench/web/minimal_page.cpp") fail(shown ": OpenGL and libepoxy are included only in src/platform/render/gl/")
  } else if (target ~ /^(BulletCollision|BulletDynamics|BulletSoftBody|LinearMath|Bullet3[A-Za-z]*)\// ||
             target ~ /^bt[A-Z][A-Za-z0-9]*\.h$/) {
    # The probes of tests/build include it on purpose; the bare world is what the benchmarks measure against,
    # Bullet without the engine.
    if (!under("src/platform/physics/bullet/") && !under("tests/build/") && FILENAME != "bench/bare_bullet_world.h")
      fail(shown ": Bullet is included only in src/platform/physics/bullet/")
  } else if (target ~ /^AL\//) {
    if (!under("src/platform/audio/openal/")) fail(shown ": OpenAL is included only in src/platform/audio/openal/")
  } else if (target ~ /^emscripten(\/|\.h$)/ || target == "html5.h") {
    if (!under("src/platform/window/web/") && !under("app/web_") && FILENAME != "bench/web/minimal_page.cpp")
      fail(shown ": emscripten is included only in src/platform/window/web/ and app/web_*")
  }

  if (quote != "\"") next
  if (under("src/platform/") && target ~ /(^|\/)\.\.\//) { fail(shown ": the engine includes by path from src/, not by ../"); next }
  if (index(target, "platform/") != 1) next
  to = substr(target, 10)
  to_area = to; sub(/\/.*/, "", to_area)
  to_backend = backend_of(to)
  if (!(to_area in rank)) { fail(shown ": " to_area " is not an area of the engine (" layers ")"); next }

  if (under("src/platform/")) {
    from = substr(FILENAME, 14)
    from_area = from; sub(/\/.*/, "", from_area)
    from_backend = backend_of(from)
    if (!(from_area in rank)) { fail("the folder " from_area " is not an area of the engine (" layers "): add it to the order"); next }
    if (to_backend != "" && to_backend != from_backend)
      fail(shown ": src/platform/" to_backend "/ is a backend; only its own files include it")
    else if (from_backend == "" && rank[to_area] > rank[from_area])
      fail(shown ": " from_area " includes " to_area ", which is not below it (" layers ")")
  } else if (under("src/") && !under("src/assembly/") && to_backend != "") {
    # src/assembly makes the game on its backends; the rest of src/ sees the engine alone.
    fail(shown ": game code is on the engine only, not on its backend src/platform/" to_backend "/")
  }
}
END {
  if (bad) { printf "%d include(s) break the layers (tests/build/check_includes.sh)\n", bad; exit 1 }
}
' "${files[@]}"
echo "check_includes: ${#files[@]} files keep to their layers"
