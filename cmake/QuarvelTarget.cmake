# Shared compile settings for every Quarvel target.

# scripts/configure turns this on: each library of the engine and the app,
# and each engine test program, compiles as units of eight files, which parse
# the standard and Qt headers and instantiate the same templates once per unit
# instead of once per file.
# By hand the build stays one file per unit, which finds a file that misses
# an include of its own.
option(QUARVEL_UNITY_BUILD "Compile the libraries and the engine tests in units of eight files" OFF)

# quarvel_sources(target out_var [PER_FOLDER] [SOURCES file...]): the given
# .cpp files, by default every .cpp of the current folder, or with
# QUARVEL_UNITY_BUILD the units that include them, eight to a unit in name
# order. PER_FOLDER starts a new unit with each folder and takes a folder's
# own files together before its subfolders', so that files between two
# subfolders do not make units of one or two: the app's and the widget tests'
# folders each keep small helpers of their own under one name, which meet
# only in a unit.
# A unit names its files relative to the source root, so ccache reuses its
# object in another clone of the same sources. AUTOMOC sees only the units: a
# target that has it lists its headers, and a .cpp that holds a Q_OBJECT
# class of its own stays out of the units.
function(quarvel_sources target out_var)
  cmake_parse_arguments(ARG "PER_FOLDER" "" "SOURCES" ${ARGN})
  if(ARG_SOURCES)
    set(sources ${ARG_SOURCES})
  else()
    file(GLOB_RECURSE sources CONFIGURE_DEPENDS ${CMAKE_CURRENT_SOURCE_DIR}/*.cpp)
  endif()
  list(SORT sources)
  if(ARG_PER_FOLDER)
    set(folders "")
    foreach(source IN LISTS sources)
      get_filename_component(source_folder ${source} DIRECTORY)
      list(APPEND folders ${source_folder})
    endforeach()
    list(REMOVE_DUPLICATES folders)
    list(SORT folders)
    set(by_folder "")
    foreach(folder IN LISTS folders)
      foreach(source IN LISTS sources)
        get_filename_component(source_folder ${source} DIRECTORY)
        if(source_folder STREQUAL folder)
          list(APPEND by_folder ${source})
        endif()
      endforeach()
    endforeach()
    set(sources ${by_folder})
  endif()
  if(NOT QUARVEL_UNITY_BUILD)
    set(${out_var} ${sources} PARENT_SCOPE)
    return()
  endif()
  set(units "")
  set(text "")
  set(count 0)
  set(folder "")
  foreach(source IN LISTS sources)
    get_filename_component(source_folder ${source} DIRECTORY)
    if(count EQUAL 8 OR (ARG_PER_FOLDER AND count GREATER 0 AND NOT source_folder STREQUAL folder))
      _quarvel_write_unit()
    endif()
    set(folder ${source_folder})
    file(RELATIVE_PATH relative ${PROJECT_SOURCE_DIR} ${source})
    string(APPEND text "#include \"${relative}\"\n")
    math(EXPR count "${count} + 1")
  endforeach()
  if(count GREATER 0)
    _quarvel_write_unit()
  endif()
  set(${out_var} ${units} PARENT_SCOPE)
endfunction()

# Writes the unit that quarvel_sources has gathered in text and starts the next.
macro(_quarvel_write_unit)
  list(LENGTH units index)
  set(unit ${CMAKE_CURRENT_BINARY_DIR}/Units/${target}_${index}.cpp)
  # Written only when it changes, so that configuring again rebuilds nothing.
  file(CONFIGURE OUTPUT ${unit} CONTENT "${text}")
  list(APPEND units ${unit})
  set(text "")
  set(count 0)
endmacro()

# What a target built from quarvel_sources needs to compile its units.
function(quarvel_units target)
  if(QUARVEL_UNITY_BUILD)
    target_include_directories(${target} PRIVATE ${PROJECT_SOURCE_DIR})
    # Inside a unit every file reads as an included one, so a class of a .cpp
    # that holds a type of that file's anonymous namespace would warn; the
    # one-file build keeps the check.
    target_compile_options(${target} PRIVATE -Wno-subobject-linkage)
  endif()
endfunction()

function(quarvel_configure_target target)
  target_compile_options(${target} PRIVATE -Wall -Wextra -Wpedantic)
  if(QUARVEL_WARNINGS_AS_ERRORS)
    target_compile_options(${target} PRIVATE -Werror)
  endif()
  if(QUARVEL_SANITIZE)
    target_compile_options(${target} PRIVATE -fsanitize=${QUARVEL_SANITIZE} -fno-omit-frame-pointer)
    target_link_options(${target} PRIVATE -fsanitize=${QUARVEL_SANITIZE})
  endif()
endfunction()

# quarvel_library(Name DEPENDS dep...): a plain C++ engine library built from
# every .cpp in its folder; headers are included as "Name/Header.h".
function(quarvel_library name)
  cmake_parse_arguments(ARG "" "" "DEPENDS" ${ARGN})
  quarvel_sources(${name} sources)
  add_library(${name} STATIC ${sources})
  target_include_directories(${name} PUBLIC ${PROJECT_SOURCE_DIR}/Sources)
  target_link_libraries(${name} PUBLIC ${ARG_DEPENDS})
  quarvel_configure_target(${name})
  quarvel_units(${name})
endfunction()

# quarvel_test(Name DEPENDS dep... [LABELS label...]): one GoogleTest program
# built from every .cpp in the folder, registered with CTest.
function(quarvel_test name)
  cmake_parse_arguments(ARG "" "" "DEPENDS;LABELS" ${ARGN})
  quarvel_sources(${name} sources)
  add_executable(${name} ${sources})
  target_link_libraries(${name} PRIVATE ${ARG_DEPENDS} GTest::gmock GTest::gtest_main Threads::Threads)
  target_include_directories(${name} PRIVATE ${PROJECT_SOURCE_DIR}/Tests)
  quarvel_configure_target(${name})
  quarvel_units(${name})
  if(ARG_LABELS)
    gtest_discover_tests(${name} DISCOVERY_TIMEOUT 60 PROPERTIES LABELS "${ARG_LABELS}")
  else()
    gtest_discover_tests(${name} DISCOVERY_TIMEOUT 60)
  endif()
endfunction()

# The tests that spend their time waiting, on a mount that answers 30 s late
# or on a reading's grace and budgets, not on a processor. They carry the
# label "waits", and scripts/test-suite runs them beside the others.
set(QUARVEL_WAITING_TESTS "*OnAStalledMount*:StalledMountCases.*:*Stuck*Ends*")

# quarvel_discover_tests(Program LABELS label... [ENVIRONMENT var=value]):
# registers a GoogleTest program's tests with CTest, the waiting ones with
# the label "waits" besides the others.
function(quarvel_discover_tests program)
  cmake_parse_arguments(ARG "" "ENVIRONMENT" "LABELS" ${ARGN})
  set(environment)
  if(ARG_ENVIRONMENT)
    set(environment ENVIRONMENT "${ARG_ENVIRONMENT}")
  endif()
  gtest_discover_tests(${program} DISCOVERY_TIMEOUT 60 TEST_FILTER "-${QUARVEL_WAITING_TESTS}"
    PROPERTIES ${environment} LABELS "${ARG_LABELS}")
  gtest_discover_tests(${program} DISCOVERY_TIMEOUT 60 TEST_FILTER "${QUARVEL_WAITING_TESTS}"
    TEST_LIST ${program}_WAITING PROPERTIES ${environment})
  # Two labels are a list, which the discovery's generated script would split
  # into two properties: they are set in a script of ours, which CTest reads
  # after the discovered tests.
  set(labels "${CMAKE_CURRENT_BINARY_DIR}/${program}_waiting_labels.cmake")
  file(WRITE "${labels}" "if(${program}_WAITING)
  set_tests_properties(\${${program}_WAITING} PROPERTIES LABELS \"${ARG_LABELS};waits\")
endif()
")
  set_property(DIRECTORY APPEND PROPERTY TEST_INCLUDE_FILES "${labels}")
endfunction()
