# The stitch player of the gallery's sheets (src/tools/sheet_player_script.h):
# the web page's WebAssembly module and player, which the page's build
# with Emscripten writes as one script, sheet-player.js, held by
# stichel-gallery as text (cmake/embed-script.mjs).
#
#   STICHEL_GALLERY_PLAYER       AUTO (where Emscripten is installed), ON or OFF
#   STICHEL_SHEET_PLAYER_SCRIPT  a sheet-player.js built already, taken in
#                                place of building one (the Windows build
#                                takes the web page's build's)
#
# Sets stichel_sheet_player_source, the source that holds the script or
# says that there is none, and stichel_gallery_has_player, 1 or 0.
set(STICHEL_GALLERY_PLAYER AUTO CACHE STRING
    "Build the stitch player into the gallery's sheets: AUTO (where Emscripten is installed), ON, OFF")
set_property(CACHE STICHEL_GALLERY_PLAYER PROPERTY STRINGS AUTO ON OFF)
set(STICHEL_SHEET_PLAYER_SCRIPT "" CACHE FILEPATH
    "The sheet player's script, built already, in place of building it with Emscripten")

set(stichel_sheet_player_source ${CMAKE_SOURCE_DIR}/src/tools/no_sheet_player_script.cpp)
set(stichel_gallery_has_player 0)
set(stichel_without_player
    "stichel-gallery is built without the stitch player: each sheet has a picture of its own")
if(STICHEL_GALLERY_PLAYER STREQUAL "OFF")
  message(STATUS "${stichel_without_player} (STICHEL_GALLERY_PLAYER is OFF)")
  return()
endif()

find_program(STICHEL_PLAYER_NODE node)
set(stichel_player_depends "")
if(STICHEL_SHEET_PLAYER_SCRIPT)
  set(stichel_player_script ${STICHEL_SHEET_PLAYER_SCRIPT})
else()
  find_program(STICHEL_EMCMAKE emcmake)
  if(NOT STICHEL_EMCMAKE OR NOT STICHEL_PLAYER_NODE)
    if(STICHEL_GALLERY_PLAYER STREQUAL "ON")
      message(FATAL_ERROR "Emscripten or Node.js not found, which build the stitch player: "
                          "install emscripten and nodejs (Debian), or set STICHEL_GALLERY_PLAYER=OFF")
    endif()
    message(STATUS "${stichel_without_player} (Emscripten not found: install emscripten)")
    return()
  endif()
  # The page's build, of its own, in the build folder: it is built again
  # with the tools, taking only what changed. Emscripten's compiler runs
  # Debian's Node.js modules, which another Node.js first on PATH finds
  # through NODE_PATH.
  include(ExternalProject)
  cmake_host_system_information(RESULT stichel_processors QUERY NUMBER_OF_LOGICAL_CORES)
  set(stichel_player_build ${CMAKE_BINARY_DIR}/sheet-player)
  set(stichel_player_script ${stichel_player_build}/sheet-player.js)
  set(stichel_emscripten_env ${CMAKE_COMMAND} -E env NODE_PATH=/usr/share/nodejs)
  ExternalProject_Add(sheet_player_build
    SOURCE_DIR ${CMAKE_SOURCE_DIR}
    BINARY_DIR ${stichel_player_build}
    CONFIGURE_COMMAND ${stichel_emscripten_env} ${STICHEL_EMCMAKE} ${CMAKE_COMMAND}
                      -S <SOURCE_DIR> -B <BINARY_DIR> -DCMAKE_BUILD_TYPE=Release
    # On all processors, as a build of its own, not a part of the outer
    # make's jobs.
    BUILD_COMMAND ${stichel_emscripten_env} --unset=MAKEFLAGS --unset=MFLAGS --unset=MAKELEVEL
                  ${CMAKE_COMMAND} --build <BINARY_DIR> --target sheet_player
                  -j ${stichel_processors}
    INSTALL_COMMAND ""
    BUILD_ALWAYS TRUE
    # Built for stichel-gallery, not for every target.
    EXCLUDE_FROM_ALL TRUE
    BUILD_BYPRODUCTS ${stichel_player_script})
  set(stichel_player_depends sheet_player_build)
endif()
if(NOT STICHEL_PLAYER_NODE)
  message(FATAL_ERROR "Node.js not found, which puts the stitch player's script into "
                      "stichel-gallery: install nodejs (Debian)")
endif()

set(stichel_sheet_player_source ${CMAKE_BINARY_DIR}/generated/sheet_player_script.cpp)
set(stichel_gallery_has_player 1)
add_custom_command(
  OUTPUT ${stichel_sheet_player_source}
  COMMAND ${STICHEL_PLAYER_NODE} ${CMAKE_SOURCE_DIR}/cmake/embed-script.mjs ${stichel_player_script}
          tools/sheet_player_script.h stichel::tool sheet_player_script
          ${stichel_sheet_player_source}
  DEPENDS ${stichel_player_script} ${CMAKE_SOURCE_DIR}/cmake/embed-script.mjs
          ${stichel_player_depends}
  COMMENT "Putting the stitch player's script into stichel-gallery"
  VERBATIM)
message(STATUS "stichel-gallery's sheets have the stitch player (${stichel_player_script})")
