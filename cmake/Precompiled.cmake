# Precompiled headers for the project's own targets.
#
# Most of a build's time goes into parsing the same Qt and standard headers
# in every file (three quarters of a typical file's compile time, measured
# with -fsyntax-only). Compiling them once per target roughly halves a build
# from scratch, which is what CI does on every run.
#
# heliodex_precompile_headers() is called once, after every target is
# defined: it walks the targets of the source tree and gives each one with at
# least three source files the precompiled header; test programs get the one
# with the test frameworks. A target with fewer files would spend more on the
# header than it saves.
#
# The header only adds includes: a file still compiles without it
# (HELIODEX_PCH=OFF). clang-tidy, which the test command runs over the
# changed files, compiles them without it, and so checks that each of them
# includes what it uses.

function(_heliodex_collect_targets dir out)
  get_property(targets DIRECTORY ${dir} PROPERTY BUILDSYSTEM_TARGETS)
  get_property(subdirs DIRECTORY ${dir} PROPERTY SUBDIRECTORIES)
  foreach(sub IN LISTS subdirs)
    _heliodex_collect_targets(${sub} sub_targets)
    list(APPEND targets ${sub_targets})
  endforeach()
  set(${out} ${targets} PARENT_SCOPE)
endfunction()

function(heliodex_precompile_headers)
  _heliodex_collect_targets(${PROJECT_SOURCE_DIR} targets)
  foreach(target IN LISTS targets)
    get_target_property(type ${target} TYPE)
    if(NOT type MATCHES "^(STATIC_LIBRARY|EXECUTABLE|MODULE_LIBRARY|SHARED_LIBRARY)$")
      continue()
    endif()
    get_target_property(sources ${target} SOURCES)
    list(FILTER sources INCLUDE REGEX "\\.cpp$")
    list(LENGTH sources count)
    if(count LESS 3)
      continue()
    endif()
    get_target_property(links ${target} LINK_LIBRARIES)
    if("heliodex_testsupport" IN_LIST links)
      target_precompile_headers(${target} PRIVATE ${PROJECT_SOURCE_DIR}/cmake/precompiled_tests.h)
    else()
      target_precompile_headers(${target} PRIVATE ${PROJECT_SOURCE_DIR}/cmake/precompiled.h)
    endif()
  endforeach()
endfunction()
