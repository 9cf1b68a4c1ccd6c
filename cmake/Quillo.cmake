# qx_library(<target> [SHARED] [DEPS <targets>...])
#   A static library made of every source file in the current folder
#   (subfolders are libraries of their own). The folder's parent is the
#   include root, so code includes "foundation/log.h", "plugin/wave/wav.h".
#   SHARED makes a shared library in build/lib with every symbol visible:
#   the platform frameworks that a host and the plug-in module both use,
#   which must exist once in the process.
function(qx_library target)
  cmake_parse_arguments(ARG "SHARED" "" "DEPS" ${ARGN})
  file(GLOB sources CONFIGURE_DEPENDS
    ${CMAKE_CURRENT_SOURCE_DIR}/*.cpp ${CMAKE_CURRENT_SOURCE_DIR}/*.c)
  set_property(GLOBAL APPEND PROPERTY QX_LIBRARIES ${target})
  if(sources AND ARG_SHARED)
    add_library(${target} SHARED ${sources})
    set_target_properties(${target} PROPERTIES
      CXX_VISIBILITY_PRESET default VISIBILITY_INLINES_HIDDEN OFF
      LIBRARY_OUTPUT_DIRECTORY ${CMAKE_BINARY_DIR}/lib)
    target_include_directories(${target} PUBLIC ${PROJECT_SOURCE_DIR})
    target_link_libraries(${target} PUBLIC ${ARG_DEPS})
  elseif(sources)
    add_library(${target} STATIC ${sources})
    target_precompile_headers(${target} REUSE_FROM qx_libpch)
    # The engine's render: the voices, their oscillators and filters.
    file(RELATIVE_PATH folder ${PROJECT_SOURCE_DIR} ${CMAKE_CURRENT_SOURCE_DIR})
    if(folder MATCHES "^(sampler|plugin|plugin/dsp|plugin/synth)$")
      target_compile_options(${target} PRIVATE ${qx_profile_options})
    endif()
    target_include_directories(${target} PUBLIC ${PROJECT_SOURCE_DIR})
    target_link_libraries(${target} PUBLIC ${ARG_DEPS})
  else()
    add_library(${target} INTERFACE)
    target_include_directories(${target} INTERFACE ${PROJECT_SOURCE_DIR})
    target_link_libraries(${target} INTERFACE ${ARG_DEPS})
  endif()
endfunction()

# qx_test(<name> [DEPS <targets>...] [LABELS <labels>...])
#   One GoogleTest binary of every *.cpp in the current tests folder.
function(qx_test name)
  cmake_parse_arguments(ARG "" "" "DEPS;LABELS" ${ARGN})
  file(GLOB sources CONFIGURE_DEPENDS ${CMAKE_CURRENT_SOURCE_DIR}/*.cpp)
  if(NOT sources)
    return()
  endif()
  add_executable(${name} ${sources})
  set_target_properties(${name} PROPERTIES RUNTIME_OUTPUT_DIRECTORY ${CMAKE_BINARY_DIR}/tests)
  target_include_directories(${name} PRIVATE ${PROJECT_SOURCE_DIR})
  target_link_libraries(${name} PRIVATE ${ARG_DEPS} qx_testsupport GTest::gtest GTest::gmock)
  # The checked builds compile test code unoptimised: it is mostly the
  # expansion of test macros, which optimising doubles the compile time of
  # while the code under test, in the libraries, keeps its optimisation.
  if(QX_SANITIZE OR QX_TSAN)
    target_compile_options(${name} PRIVATE -O0)
  endif()
  if(TARGET qx_testpch)
    target_precompile_headers(${name} REUSE_FROM qx_testpch)
  endif()
  target_compile_definitions(${name} PRIVATE
    QX_BIN_DIR="${CMAKE_BINARY_DIR}/bin"
    QX_BUNDLE_DIR="${QX_BUNDLE_DIR}"
    QX_SOURCE_DIR="${PROJECT_SOURCE_DIR}")
  if("threads" IN_LIST ARG_LABELS)
    add_dependencies(threads_tests ${name})
  endif()
  # The suites are named when ctest starts (cmake/QxSuites.cmake), so a
  # new test needs no new configure.
  set(include_file ${CMAKE_CURRENT_BINARY_DIR}/${name}_suites.cmake)
  file(GENERATE OUTPUT ${include_file} CONTENT
    "set(QX_TEST_BINARY [==[$<TARGET_FILE:${name}>]==])
set(QX_TEST_DIR [==[${CMAKE_CURRENT_BINARY_DIR}]==])
set(QX_TEST_LABELS [==[${ARG_LABELS}]==])
include([==[${PROJECT_SOURCE_DIR}/cmake/QxSuites.cmake]==])
")
  set_property(DIRECTORY APPEND PROPERTY TEST_INCLUDE_FILES ${include_file})
endfunction()

# qx_bundle_resources(<files>...): files to copy into the bundle's
# Contents/Resources folder. Call it before the bundle folder is processed.
function(qx_bundle_resources)
  foreach(f ${ARGN})
    get_filename_component(abs ${f} ABSOLUTE)
    set_property(GLOBAL APPEND PROPERTY QX_BUNDLE_RESOURCES ${abs})
  endforeach()
endfunction()
