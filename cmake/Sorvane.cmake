# sorvane_library(<name> DEPS <libs...>): a static library of every .cpp/.h below the current folder.
function(sorvane_library name)
  cmake_parse_arguments(ARG "" "" "DEPS" ${ARGN})
  file(GLOB_RECURSE sources CONFIGURE_DEPENDS
       ${CMAKE_CURRENT_SOURCE_DIR}/*.cpp ${CMAKE_CURRENT_SOURCE_DIR}/*.h ${CMAKE_CURRENT_SOURCE_DIR}/*.ui)
  list(FILTER sources EXCLUDE REGEX "/main\\.cpp$")
  # A folder's windows (ui/ with a CMakeLists.txt of its own) are a second library on top of its logic.
  if(EXISTS ${CMAKE_CURRENT_SOURCE_DIR}/ui/CMakeLists.txt)
    list(FILTER sources EXCLUDE REGEX "^${CMAKE_CURRENT_SOURCE_DIR}/ui/")
  endif()
  if(NOT sources)
    set(sources ${CMAKE_SOURCE_DIR}/cmake/empty.cpp)
  endif()
  add_library(${name} STATIC ${sources})
  target_include_directories(${name} PUBLIC ${CMAKE_SOURCE_DIR})
  target_link_libraries(${name} PUBLIC ${ARG_DEPS})
  if(SORVANE_FUZZ)
    target_compile_options(${name} PRIVATE -fsanitize=fuzzer-no-link,address,undefined)
  endif()
endfunction()

# sorvane_test(<name> SOURCES <files...> LIBS <libs...> [RESOURCE_LOCK <lock>] [TIMEOUT <seconds>] [PLATFORM <p>]): one
# GoogleTest program; CTest lists each of its cases as a test of its own ("<name>.<Suite>.<Case>", so a
# skipped case shows as skipped), run on the offscreen platform with a private home (tests/common/test_main.cpp).
# RESOURCE_LOCK keeps every case of the program apart from every other test holding the same lock.
# PLATFORM gives the offscreen platform its options (its screens), e.g. "offscreen:configfile=<file>".
include(GoogleTest)
function(sorvane_test name)
  cmake_parse_arguments(ARG "" "RESOURCE_LOCK;TIMEOUT;PLATFORM" "SOURCES;LIBS" ${ARGN})
  add_executable(${name} ${ARG_SOURCES})
  target_link_libraries(${name} PRIVATE sorvane_test_main ${ARG_LIBS})
  if(NOT ARG_TIMEOUT)
    set(ARG_TIMEOUT 600)
  endif()
  # A program built with AddressSanitizer runs two to three times slower.
  if(SORVANE_ASAN)
    math(EXPR ARG_TIMEOUT "${ARG_TIMEOUT} * 3")
  endif()
  if(NOT ARG_PLATFORM)
    set(ARG_PLATFORM offscreen)
  endif()
  set(properties ENVIRONMENT "QT_QPA_PLATFORM=${ARG_PLATFORM}" TIMEOUT ${ARG_TIMEOUT})
  if(ARG_RESOURCE_LOCK)
    list(APPEND properties RESOURCE_LOCK ${ARG_RESOURCE_LOCK})
  endif()
  # The cases are listed when CTest runs, so that building never runs a test program.
  gtest_discover_tests(${name} TEST_PREFIX "${name}." DISCOVERY_MODE PRE_TEST DISCOVERY_TIMEOUT 60
                       PROPERTIES ${properties})
endfunction()
