# Prints the project's timing flags, as the build sets them for one compiler,
# so that the layout benchmark measures exactly what every build uses.
#   cmake -DCMAKE_CXX_COMPILER_ID=GNU -P print_timing_flags.cmake
include(${CMAKE_CURRENT_LIST_DIR}/../../cmake/timing_flags.cmake)
message(NOTICE "BUSCAR_TIMING_FLAGS=${BUSCAR_TIMING_FLAGS}")
