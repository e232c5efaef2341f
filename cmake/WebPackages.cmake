# The libraries of the browser build. GLM, nlohmann-json and stb are Debian's header-only
# packages; their headers are reached through a folder of links, since /usr/include itself on the
# path would bring glibc's headers in. Bullet is the wasm build that scripts/web makes from
# Debian's source package, installed under CUPMATCH_WEB_BULLET_PREFIX.
set(CUPMATCH_WEB_BULLET_PREFIX "" CACHE PATH "Where the wasm build of Bullet is installed")
set(_links "${CMAKE_BINARY_DIR}/system-headers")
file(MAKE_DIRECTORY "${_links}")
foreach(_entry IN ITEMS glm nlohmann stb)
  if(NOT EXISTS "/usr/include/${_entry}")
    message(FATAL_ERROR "/usr/include/${_entry} is missing: scripts/install-deps installs it")
  endif()
  file(CREATE_LINK "/usr/include/${_entry}" "${_links}/${_entry}" SYMBOLIC)
endforeach()

add_library(glm::glm INTERFACE IMPORTED)
set_target_properties(glm::glm PROPERTIES INTERFACE_INCLUDE_DIRECTORIES "${_links}")
add_library(nlohmann_json::nlohmann_json INTERFACE IMPORTED)
set_target_properties(nlohmann_json::nlohmann_json PROPERTIES INTERFACE_INCLUDE_DIRECTORIES "${_links}")
add_library(PkgConfig::stb INTERFACE IMPORTED)
set_target_properties(PkgConfig::stb PROPERTIES INTERFACE_INCLUDE_DIRECTORIES "${_links}/stb")

if(NOT EXISTS "${CUPMATCH_WEB_BULLET_PREFIX}/include/bullet/btBulletDynamicsCommon.h")
  message(FATAL_ERROR "no wasm build of Bullet in CUPMATCH_WEB_BULLET_PREFIX ('${CUPMATCH_WEB_BULLET_PREFIX}'): "
                      "scripts/web builds one")
endif()
add_library(Bullet::Bullet INTERFACE IMPORTED)
set(_bullet_libraries "")
foreach(_lib IN ITEMS BulletDynamics BulletCollision LinearMath)
  list(APPEND _bullet_libraries "${CUPMATCH_WEB_BULLET_PREFIX}/lib/lib${_lib}.a")
endforeach()
set_target_properties(Bullet::Bullet PROPERTIES
  INTERFACE_INCLUDE_DIRECTORIES "${CUPMATCH_WEB_BULLET_PREFIX}/include/bullet"
  INTERFACE_LINK_LIBRARIES "${_bullet_libraries}")

# emscripten's own OpenAL over Web Audio: linked in, nothing fetched.
add_library(PkgConfig::openal INTERFACE IMPORTED)
set_target_properties(PkgConfig::openal PROPERTIES INTERFACE_LINK_OPTIONS "-lopenal")
