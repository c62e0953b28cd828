# The machine's header-only libraries, for a build for another system (the
# Windows programs, the web page): each is seen through a folder that holds
# them alone, stichel_host_headers, so that none of the machine's other
# headers (its C library's) can take the place of the target's own.
set(stichel_host_headers ${CMAKE_BINARY_DIR}/host-headers)
file(MAKE_DIRECTORY ${stichel_host_headers})

# Links `entry`, a header or a folder of them, from the machine's folder
# that holds `header` into stichel_host_headers; where none holds it, the
# configuration stops, naming Debian's `package`.
function(stichel_host_header header entry package)
  string(MAKE_C_IDENTIFIER "${entry}" name)
  find_path(stichel_host_${name} ${header} PATHS /usr/include /usr/local/include
            NO_CMAKE_FIND_ROOT_PATH)
  if(NOT stichel_host_${name})
    message(FATAL_ERROR "${header} not found: install ${package} (Debian)")
  endif()
  file(CREATE_LINK ${stichel_host_${name}}/${entry} ${stichel_host_headers}/${entry} SYMBOLIC)
endfunction()
