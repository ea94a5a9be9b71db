# The libraries of the project and the arrows between them, in one place:
# each may link (and include the headers of) only the libraries listed for
# it, all of them below it. setsort_check_layers(), called once every target
# exists, fails the configure step when a target links a library it may not;
# the CTest checks Layers.* (tests/layers/) show that an include that points
# up does not compile and that no source names another library's private
# header. docs/architecture.md draws the same table.
set(setsort_layers base sort io formats analysis runs charts cli testing)
set(setsort_layer_below_base "")
set(setsort_layer_below_sort base)
set(setsort_layer_below_io base)
set(setsort_layer_below_formats base sort io)
set(setsort_layer_below_analysis base sort)
set(setsort_layer_below_runs base sort analysis)
set(setsort_layer_below_charts base sort analysis)
set(setsort_layer_below_cli base sort)
set(setsort_layer_below_testing base sort io formats)
# The programs' modules, the Python module, and what tests, benchmarks and
# fuzzers may use.
set(setsort_layer_below_setsorter base sort io formats cli)
set(setsort_layer_below_setscanner base sort io formats cli)
set(setsort_layer_below_ksweep base sort io formats analysis runs charts cli)
set(setsort_layer_below_python base sort analysis runs charts)

# Adds the library setsort_<name> from the sources given, its public headers
# in <name>/include (included as "setsort/<name>/..."), its private ones in
# <name>/src, linking the libraries below it that it names in LINKS (each
# must be in its row of the table above). Its objects are compiled once, as
# setsort_<name>_objects, so that an installed library can be made of them
# too.
function(setsort_library name)
  cmake_parse_arguments(arg "" "" "SOURCES;LINKS" ${ARGN})
  add_library(setsort_${name}_objects OBJECT ${arg_SOURCES})
  set_target_properties(setsort_${name}_objects PROPERTIES
    POSITION_INDEPENDENT_CODE ON CXX_VISIBILITY_PRESET hidden VISIBILITY_INLINES_HIDDEN ON)
  target_include_directories(setsort_${name}_objects
    PUBLIC $<BUILD_INTERFACE:${CMAKE_CURRENT_SOURCE_DIR}/include>
    PRIVATE ${CMAKE_CURRENT_SOURCE_DIR}/src)
  target_compile_features(setsort_${name}_objects PUBLIC cxx_std_20)
  set(links "")
  foreach(below IN LISTS arg_LINKS)
    list(APPEND links setsort_${below})
  endforeach()
  target_link_libraries(setsort_${name}_objects PUBLIC ${links} PRIVATE setsort_warnings setsort_version)
  add_library(setsort_${name} STATIC)
  target_link_libraries(setsort_${name} PUBLIC setsort_${name}_objects)
endfunction()

# Installs library name's objects as setsort::<name> (libsetsort-<name>,
# static or shared as BUILD_SHARED_LIBS says), its public headers beside
# it, linking the installed library named by LINKS (setsort_lib for the
# core, setsort_<lib>_lib for another).
function(setsort_installed_library name)
  cmake_parse_arguments(arg "" "LINKS" "" ${ARGN})
  add_library(setsort_${name}_lib $<TARGET_OBJECTS:setsort_${name}_objects>)
  add_library(setsort::${name} ALIAS setsort_${name}_lib)
  set_target_properties(setsort_${name}_lib PROPERTIES
    EXPORT_NAME ${name} OUTPUT_NAME setsort-${name}
    VERSION ${PROJECT_VERSION} SOVERSION ${PROJECT_VERSION_MAJOR}
    # A shared build finds the libraries it links beside itself, wherever the
    # prefix is: a program that links only this one loads them too.
    INSTALL_RPATH "$ORIGIN")
  target_include_directories(setsort_${name}_lib PUBLIC
    $<BUILD_INTERFACE:${CMAKE_CURRENT_SOURCE_DIR}/include>
    $<INSTALL_INTERFACE:${CMAKE_INSTALL_INCLUDEDIR}>)
  target_link_libraries(setsort_${name}_lib PUBLIC ${arg_LINKS})
  install(TARGETS setsort_${name}_lib EXPORT setsortTargets
    ARCHIVE DESTINATION ${CMAKE_INSTALL_LIBDIR}
    LIBRARY DESTINATION ${CMAKE_INSTALL_LIBDIR}
    RUNTIME DESTINATION ${CMAKE_INSTALL_BINDIR})
  install(DIRECTORY include/setsort DESTINATION ${CMAKE_INSTALL_INCLUDEDIR})
endfunction()

# Fails the configure step when a target of layer name links a library of
# the project that its row does not list.
function(setsort_check_target target name)
  get_target_property(direct ${target} LINK_LIBRARIES)
  get_target_property(interface ${target} INTERFACE_LINK_LIBRARIES)
  foreach(linked IN LISTS direct interface)
    if(NOT linked MATCHES "^setsort_(base|sort|io|formats|analysis|runs|charts|cli|testing)(_objects)?$")
      continue()
    endif()
    set(lower ${CMAKE_MATCH_1})
    if(NOT lower STREQUAL name AND NOT lower IN_LIST setsort_layer_below_${name})
      message(FATAL_ERROR "${target} links setsort_${lower}, which is not below ${name} "
                          "(${name} may link: ${setsort_layer_below_${name}}); see docs/architecture.md")
    endif()
  endforeach()
endfunction()

function(setsort_check_layers)
  foreach(name IN LISTS setsort_layers)
    if(TARGET setsort_${name})
      setsort_check_target(setsort_${name} ${name})
      setsort_check_target(setsort_${name}_objects ${name})
    endif()
  endforeach()
  foreach(program IN ITEMS setsorter setscanner ksweep)
    if(TARGET ${program}_lib)
      setsort_check_target(${program}_lib ${program})
    endif()
  endforeach()
  if(TARGET setsort_python)
    setsort_check_target(setsort_python python)
  endif()
endfunction()
