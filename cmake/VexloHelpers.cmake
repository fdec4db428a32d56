# Build settings shared by every target, and one helper to declare a test program.

set(VEXLO_WINDOWS ${WIN32})
if(WIN32)
  # Windows binaries carry the C++ runtime inside them: no MinGW DLL beside them.
  add_link_options(-static -static-libgcc -static-libstdc++)
endif()

add_compile_options(-Wall -Wextra -Wpedantic -Wshadow -Wconversion -Wno-sign-conversion)
# GCC 12 reports -Wrestrict for ordinary std::string concatenation in optimised builds (a known false
# positive of that release); it would drown real warnings.
if(CMAKE_CXX_COMPILER_ID STREQUAL "GNU" AND CMAKE_CXX_COMPILER_VERSION VERSION_LESS 13)
  add_compile_options(-Wno-restrict)
endif()

if(VEXLO_SANITIZE)
  add_compile_options(-fsanitize=address,undefined -fno-omit-frame-pointer -fno-sanitize-recover=all)
  add_link_options(-fsanitize=address,undefined)
endif()

# The fuzz tree (scripts/build.sh fuzz): clang with libFuzzer's coverage, AddressSanitizer and
# UndefinedBehaviorSanitizer on every object; the fuzz targets link libFuzzer itself (fuzz/).
if(VEXLO_FUZZ)
  if(NOT CMAKE_CXX_COMPILER_ID STREQUAL "Clang")
    message(FATAL_ERROR "VEXLO_FUZZ needs clang (scripts/build.sh fuzz)")
  endif()
  add_compile_options(-fsanitize=fuzzer-no-link,address,undefined -fno-omit-frame-pointer
                      -fno-sanitize-recover=all)
  add_link_options(-fsanitize=address,undefined)
endif()

# GoogleTest: the system's on Linux, built from Debian's source package for Windows.
if(VEXLO_TESTS)
  if(WIN32)
    set(gtest_force_shared_crt OFF CACHE BOOL "" FORCE)
    set(INSTALL_GTEST OFF CACHE BOOL "" FORCE)
    set(BUILD_GMOCK OFF CACHE BOOL "" FORCE)
    add_subdirectory(/usr/src/googletest ${CMAKE_BINARY_DIR}/googletest EXCLUDE_FROM_ALL SYSTEM)
    if(NOT TARGET GTest::gtest_main)
      add_library(GTest::gtest ALIAS gtest)
      add_library(GTest::gtest_main ALIAS gtest_main)
    endif()
  else()
    find_package(GTest REQUIRED)
  endif()
endif()

# vexlo_add_test(NAME SOURCES... [LIBS ...]): one GoogleTest program, run by ctest natively or, in
# the Windows builds, under the toolchain's emulator (wine64, or emulated 32-bit Wine for i686).
# A cross build without an emulator builds no test program at all; a tree that sets VEXLO_UNIT_TESTS
# (the i686 toolchain) builds only the programs it names.
function(vexlo_add_test name)
  if(CMAKE_CROSSCOMPILING AND NOT CMAKE_CROSSCOMPILING_EMULATOR)
    return()
  endif()
  if(DEFINED VEXLO_UNIT_TESTS AND NOT name IN_LIST VEXLO_UNIT_TESTS)
    return()
  endif()
  cmake_parse_arguments(T "" "" "SOURCES;LIBS" ${ARGN})
  add_executable(${name} ${T_SOURCES})
  if(WIN32 AND CMAKE_SIZEOF_VOID_P EQUAL 4)
    target_sources(${name} PRIVATE ${PROJECT_SOURCE_DIR}/tests/common/quiet_debug_output_i686.cpp)
  endif()
  # Chinese literals in tests are GBK bytes, like the texts the plugin exchanges.
  vexlo_gbk_sources(${T_SOURCES})
  target_link_libraries(${name} PRIVATE ${T_LIBS} GTest::gtest_main)
  target_include_directories(${name} PRIVATE ${PROJECT_SOURCE_DIR})
  add_test(NAME ${name} COMMAND ${name} --gtest_brief=1)
  set_tests_properties(${name} PROPERTIES ENVIRONMENT "VEXLO_SOURCE_DIR=${PROJECT_SOURCE_DIR}")
endfunction()

# Texts in UTF-8 source that must reach the binary as GBK bytes: compile those files with GCC's
# execution character set (the only place where the conversion happens).
function(vexlo_gbk_sources)
  set_source_files_properties(${ARGN} PROPERTIES COMPILE_OPTIONS "-finput-charset=UTF-8;-fexec-charset=GBK")
endfunction()

# vexlo_gbk_translation_unit(VAR SOURCE): what to build for a source whose UTF-8 texts must reach
# the binary as GBK. GCC compiles it with the GBK execution character set; clang has no other
# execution character set, so a clang tree gets the object GCC makes of it (no sanitizer or coverage
# there: it holds nothing but constant texts).
function(vexlo_gbk_translation_unit var source)
  get_filename_component(source ${source} ABSOLUTE)
  if(NOT CMAKE_CXX_COMPILER_ID STREQUAL "Clang")
    vexlo_gbk_sources(${source})
    set(${var} ${source} PARENT_SCOPE)
    return()
  endif()
  find_program(VEXLO_GCC_CXX NAMES g++-12 g++ REQUIRED)
  get_filename_component(name ${source} NAME_WE)
  set(object ${CMAKE_CURRENT_BINARY_DIR}/${name}.gbk${CMAKE_CXX_OUTPUT_EXTENSION})
  add_custom_command(
    OUTPUT ${object}
    COMMAND ${VEXLO_GCC_CXX} -std=c++20 -fPIC -O2 -finput-charset=UTF-8 -fexec-charset=GBK
            -I${PROJECT_SOURCE_DIR} -MD -MF ${object}.d -c ${source} -o ${object}
    DEPENDS ${source}
    DEPFILE ${object}.d
    COMMENT "Compiling ${name} with GCC (GBK texts)"
    VERBATIM)
  set_source_files_properties(${object} PROPERTIES EXTERNAL_OBJECT TRUE GENERATED TRUE)
  set(${var} ${object} PARENT_SCOPE)
endfunction()

# vexlo_layer_sources(VAR DIR): the sources of one layer folder. Files ending in _test.cpp are tests;
# files ending in _windows.cpp build only for Windows and files ending in _posix.cpp only elsewhere,
# which is how a platform implementation is chosen (no #ifdef above the platform seam).
function(vexlo_layer_sources var dir)
  file(GLOB all CONFIGURE_DEPENDS ${dir}/*.cpp)
  set(out)
  foreach(f ${all})
    if(f MATCHES "_test\\.cpp$")
      continue()
    elseif(f MATCHES "_windows\\.cpp$" AND NOT WIN32)
      continue()
    elseif(f MATCHES "_posix\\.cpp$" AND WIN32)
      continue()
    endif()
    list(APPEND out ${f})
  endforeach()
  set(${var} ${out} PARENT_SCOPE)
endfunction()

# vexlo_layer_tests(VAR DIR): the unit tests beside the sources of one layer folder.
function(vexlo_layer_tests var dir)
  file(GLOB all CONFIGURE_DEPENDS ${dir}/*_test.cpp)
  set(out)
  foreach(f ${all})
    if(f MATCHES "_windows_test\\.cpp$" AND NOT WIN32)
      continue()
    elseif(f MATCHES "_posix_test\\.cpp$" AND WIN32)
      continue()
    endif()
    list(APPEND out ${f})
  endforeach()
  set(${var} ${out} PARENT_SCOPE)
endfunction()
