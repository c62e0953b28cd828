# The header-only libraries of the Linux machine, seen by the Windows
# build through a folder that holds them alone (the machine's include
# folder would bring its C library's headers): the JSON headers and
# simdjson's header.
find_path(stichel_host_nlohmann nlohmann/json.hpp NO_CMAKE_FIND_ROOT_PATH)
find_path(stichel_host_simdjson simdjson.h NO_CMAKE_FIND_ROOT_PATH)
if(NOT stichel_host_nlohmann)
  message(FATAL_ERROR "nlohmann/json.hpp not found: install nlohmann-json3-dev (Debian)")
endif()
if(NOT stichel_host_simdjson)
  message(FATAL_ERROR "simdjson.h not found: install libsimdjson-dev (Debian)")
endif()
set(stichel_host_headers ${CMAKE_BINARY_DIR}/host-headers)
file(MAKE_DIRECTORY ${stichel_host_headers})
file(CREATE_LINK ${stichel_host_nlohmann}/nlohmann ${stichel_host_headers}/nlohmann SYMBOLIC)
file(CREATE_LINK ${stichel_host_simdjson}/simdjson.h ${stichel_host_headers}/simdjson.h SYMBOLIC)
add_library(nlohmann_json::nlohmann_json INTERFACE IMPORTED)
target_include_directories(nlohmann_json::nlohmann_json SYSTEM INTERFACE ${stichel_host_headers})
set(nlohmann_json_FOUND TRUE)
set(STICHEL_SIMDJSON_INCLUDE_DIR ${stichel_host_headers} CACHE PATH "simdjson.h's folder")
