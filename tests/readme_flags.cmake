# The README's one-line build of the program must carry the timing flags
# that every other build gets: a user who builds without CMake would
# otherwise time loops whose speed hangs on their address.
#   cmake -DSOURCE_DIR=... -P readme_flags.cmake
include(${SOURCE_DIR}/cmake/timing_flags.cmake)
file(STRINGS ${SOURCE_DIR}/README.md commands REGEX "^    g\\+\\+ .* -o tarea$")
list(LENGTH commands count)
if(NOT count EQUAL 1)
  message(FATAL_ERROR "README.md: expected one g++ command that builds tarea, found ${count}")
endif()
foreach(flag IN LISTS BUSCAR_TIMING_FLAGS)
  string(FIND "${commands}" " ${flag} " at)
  if(at LESS 0)
    message(FATAL_ERROR "README.md's g++ command lacks the timing flag ${flag}: ${commands}")
  endif()
endforeach()
