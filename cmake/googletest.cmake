# GoogleTest: the installed package, or else built from its sources, as
# Debian's googletest package installs them (a cross build can only use
# those). Without either the tests are left out, and the program still builds.
set(BUSCAR_GTEST_SOURCE_DIR /usr/src/googletest CACHE PATH
  "GoogleTest sources, used when no installed GoogleTest is found")

find_package(GTest QUIET)
if(NOT GTest_FOUND AND EXISTS ${BUSCAR_GTEST_SOURCE_DIR}/googletest/CMakeLists.txt)
  set(INSTALL_GTEST OFF CACHE BOOL "" FORCE)
  add_subdirectory(${BUSCAR_GTEST_SOURCE_DIR}/googletest
    ${CMAKE_BINARY_DIR}/googletest EXCLUDE_FROM_ALL SYSTEM)
endif()
if(NOT TARGET GTest::gtest_main)
  message(STATUS "GoogleTest not found: the tests are not built.")
endif()
