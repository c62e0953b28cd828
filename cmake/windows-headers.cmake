# The header-only libraries of the Linux machine, seen by the Windows
# build through a folder that holds them alone (host-headers.cmake): the
# JSON headers and simdjson's header.
include(${CMAKE_SOURCE_DIR}/cmake/host-headers.cmake)
stichel_host_header(nlohmann/json.hpp nlohmann nlohmann-json3-dev)
stichel_host_header(simdjson.h simdjson.h libsimdjson-dev)
add_library(nlohmann_json::nlohmann_json INTERFACE IMPORTED)
target_include_directories(nlohmann_json::nlohmann_json SYSTEM INTERFACE ${stichel_host_headers})
set(nlohmann_json_FOUND TRUE)
set(STICHEL_SIMDJSON_INCLUDE_DIR ${stichel_host_headers} CACHE PATH "simdjson.h's folder")
