# Finds every library listed in packages.txt, so that a new dependency is one line there.
file(STRINGS "${CMAKE_CURRENT_LIST_DIR}/packages.txt" _cupmatch_package_lines)
foreach(_line IN LISTS _cupmatch_package_lines)
  string(STRIP "${_line}" _line)
  if(_line STREQUAL "" OR _line MATCHES "^#")
    continue()
  endif()
  string(REGEX REPLACE "[ \t]+" ";" _fields "${_line}")
  list(LENGTH _fields _count)
  if(_count LESS 2)
    message(FATAL_ERROR "packages.txt: malformed line '${_line}'")
  endif()
  list(GET _fields 1 _name)
  if(_name STREQUAL "-")
    continue()
  endif()
  if(_name MATCHES "^pkg:(.+)$")
    find_package(PkgConfig REQUIRED)
    pkg_check_modules(${CMAKE_MATCH_1} REQUIRED IMPORTED_TARGET ${CMAKE_MATCH_1})
    continue()
  endif()
  set(_args "")
  if(_count GREATER 2)
    list(SUBLIST _fields 2 -1 _args)
  endif()
  find_package(${_name} ${_args} REQUIRED)
endforeach()

# Debian's BulletConfig.cmake sets only variables, with paths relative to BULLET_ROOT_DIR and bare
# library names, and no imported target: wrap them in one. Its BULLET_LIBRARIES also names
# BulletInverseDynamics, which the package does not ship, so we take the three rigid-body
# libraries we use. Imported include directories are system ones, so Bullet's own warnings stay
# out of our -Werror build.
if(BULLET_FOUND AND NOT TARGET Bullet::Bullet)
  add_library(Bullet::Bullet INTERFACE IMPORTED)
  set(_bullet_libraries "")
  foreach(_lib IN ITEMS BulletDynamics BulletCollision LinearMath)
    find_library(CUPMATCH_BULLET_${_lib} NAMES ${_lib} PATHS "${BULLET_ROOT_DIR}/${BULLET_LIBRARY_DIRS}"
                 NO_DEFAULT_PATH REQUIRED)
    list(APPEND _bullet_libraries "${CUPMATCH_BULLET_${_lib}}")
  endforeach()
  set_target_properties(Bullet::Bullet PROPERTIES
    INTERFACE_INCLUDE_DIRECTORIES "${BULLET_ROOT_DIR}/${BULLET_INCLUDE_DIR}"
    INTERFACE_COMPILE_DEFINITIONS "${BULLET_DEFINITIONS}"
    INTERFACE_LINK_LIBRARIES "${_bullet_libraries}")
endif()
