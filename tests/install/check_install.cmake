# cmake -P script behind the install.consumers test (arguments: see
# tests/install/CMakeLists.txt).
cmake_minimum_required(VERSION 3.25)

# Staged as a package build stages it: DESTDIR under the configured prefix,
# so the pkg-config file's configured paths are checked as they are.
set(root "${WORK_DIR}/root")
set(prefix "${root}${PREFIX}")
if(IS_ABSOLUTE "${LIBDIR}")
  set(libdir "${root}${LIBDIR}")
else()
  set(libdir "${prefix}/${LIBDIR}")
endif()
string(REPLACE "|" ";" emulator "${EMULATOR}")
set(warnings -Wall -Wextra -Wpedantic -Werror)
string(REPLACE "|" ";" consumer_flags "${CONSUMER_FLAGS}")

function(run what)
  execute_process(COMMAND ${ARGN} RESULT_VARIABLE rc OUTPUT_VARIABLE out
                  ERROR_VARIABLE err)
  if(NOT rc EQUAL 0)
    message(FATAL_ERROR "${what} failed (${rc}):\n${out}\n${err}")
  endif()
  set(run_output "${out}" PARENT_SCOPE)
endfunction()

# Installed files carry no RUNPATH to their own directory, so programs run
# against the staged tree find it through LD_LIBRARY_PATH (the stand-in log
# sink, a dependency of the library, too).
function(run_consumer what exe)
  run("${what}" "${CMAKE_COMMAND}" -E env "LD_LIBRARY_PATH=${libdir}"
      ${emulator} "${exe}")
  if(NOT run_output MATCHES "consumer: Version:${VERSION}\\.")
    message(FATAL_ERROR "${what} printed: ${run_output}")
  endif()
  message(STATUS "${what}: ${run_output}")
endfunction()

# ---- Install into a fresh prefix -------------------------------------------
file(REMOVE_RECURSE "${WORK_DIR}")
file(MAKE_DIRECTORY "${WORK_DIR}")
set(config_args "")
if(CONFIG)
  set(config_args --config "${CONFIG}")
endif()
run("cmake --install" "${CMAKE_COMMAND}" -E env "DESTDIR=${root}"
    "${CMAKE_COMMAND}" --install "${BUILD_DIR}" ${config_args})

# The Runtime component is the shared library and nothing else (plus the
# stand-in log sink where no liblog was found).
set(runtime_root "${WORK_DIR}/runtime")
run("cmake --install --component Runtime" "${CMAKE_COMMAND}" -E env
    "DESTDIR=${runtime_root}" "${CMAKE_COMMAND}" --install "${BUILD_DIR}"
    --component Runtime ${config_args})
file(GLOB_RECURSE runtime_files LIST_DIRECTORIES false RELATIVE "${runtime_root}"
     "${runtime_root}/*")
foreach(f IN LISTS runtime_files)
  get_filename_component(name "${f}" NAME)
  if(NOT name MATCHES "^libsoftrkv(-log)?\\.so\\.[0-9]")
    message(FATAL_ERROR "Runtime component holds ${f}")
  endif()
endforeach()
if(NOT runtime_files MATCHES "libsoftrkv\\.so\\.${VERSION}")
  message(FATAL_ERROR "Runtime component lacks the library: ${runtime_files}")
endif()

# ---- What the tree holds ----------------------------------------------------
string(REGEX MATCH "^[0-9]+" major "${VERSION}")
set(regular_files
    "${prefix}/${INCLUDEDIR}/softrkv.h"
    "${libdir}/libsoftrkv.so.${VERSION}"
    "${libdir}/pkgconfig/softrkv.pc"
    "${libdir}/cmake/softrkv/softrkvConfig.cmake"
    "${libdir}/cmake/softrkv/softrkvConfigVersion.cmake"
    "${libdir}/cmake/softrkv/softrkvTargets.cmake")
if(EXPECT_CONVERTER)
  list(APPEND regular_files "${prefix}/${BINDIR}/softrkv")
endif()
foreach(f IN LISTS regular_files)
  if(NOT EXISTS "${f}" OR IS_SYMLINK "${f}" OR IS_DIRECTORY "${f}")
    message(FATAL_ERROR "not installed as a file: ${f}")
  endif()
endforeach()
# name -> what the link must point at
set(links "libsoftrkv.so.${major}=libsoftrkv.so.${VERSION}"
          "libsoftrkv.so=libsoftrkv.so.${major}")
foreach(pair IN LISTS links)
  string(REPLACE "=" ";" pair "${pair}")
  list(GET pair 0 name)
  list(GET pair 1 target)
  if(NOT IS_SYMLINK "${libdir}/${name}")
    message(FATAL_ERROR "not installed as a link: ${libdir}/${name}")
  endif()
  file(READ_SYMLINK "${libdir}/${name}" got)
  if(NOT got STREQUAL target)
    message(FATAL_ERROR "${name} points at ${got}, not ${target}")
  endif()
endforeach()
execute_process(COMMAND "${CMAKE_COMMAND}" -E compare_files
                        "${SOURCE_HEADER}" "${prefix}/${INCLUDEDIR}/softrkv.h"
                RESULT_VARIABLE differs)
if(differs)
  message(FATAL_ERROR "installed header differs from the generated softrkv.h")
endif()

# No RUNPATH but the platform liblog's directory (on the library only).
set(elf_files "${libdir}/libsoftrkv.so.${VERSION}")
if(EXPECT_CONVERTER)
  list(APPEND elf_files "${prefix}/${BINDIR}/softrkv")
endif()
foreach(f IN LISTS elf_files)
  run("readelf -d ${f}" "${READELF}" -d "${f}")
  string(REGEX MATCHALL "\\((RPATH|RUNPATH)\\)[^\n]*\\[[^]\n]*\\]" paths
         "${run_output}")
  foreach(entry IN LISTS paths)
    string(REGEX REPLACE ".*\\[(.*)\\]" "\\1" path "${entry}")
    if(NOT f MATCHES "libsoftrkv" OR NOT path STREQUAL LIBLOG_DIR)
      message(FATAL_ERROR "${f} carries ${entry}")
    endif()
  endforeach()
endforeach()

# The installed converter runs against the installed library.
if(EXPECT_CONVERTER)
  run("installed softrkv --help" "${CMAKE_COMMAND}" -E env
      "LD_LIBRARY_PATH=${libdir}" ${emulator} "${prefix}/${BINDIR}/softrkv"
      --help)
  if(NOT run_output MATCHES "Usage: softrkv")
    message(FATAL_ERROR "installed softrkv --help printed: ${run_output}")
  endif()
endif()

# ---- Version compatibility of the CMake package (SameMajorVersion) ----------
# requested version -> compatible?
set(requests "${major}.0=TRUE" "${VERSION}=TRUE" "${major}.99=FALSE"
             "1.0=FALSE" "3.0=FALSE")
foreach(pair IN LISTS requests)
  string(REPLACE "=" ";" pair "${pair}")
  list(GET pair 0 PACKAGE_FIND_VERSION)
  list(GET pair 1 want)
  string(REPLACE "." ";" fields "${PACKAGE_FIND_VERSION}")
  list(GET fields 0 PACKAGE_FIND_VERSION_MAJOR)
  list(GET fields 1 PACKAGE_FIND_VERSION_MINOR)
  set(PACKAGE_FIND_VERSION_RANGE FALSE)
  set(PACKAGE_VERSION_COMPATIBLE FALSE)
  include("${libdir}/cmake/softrkv/softrkvConfigVersion.cmake")
  if(NOT PACKAGE_VERSION_COMPATIBLE STREQUAL want)
    message(FATAL_ERROR "version ${PACKAGE_FIND_VERSION} requested: "
                        "compatible is ${PACKAGE_VERSION_COMPATIBLE}, "
                        "want ${want}")
  endif()
endforeach()

# ---- Consumer through pkg-config -------------------------------------------
if(NOT PKG_CONFIG)
  message(FATAL_ERROR "pkg-config not found")
endif()
set(pc_env "${CMAKE_COMMAND}" -E env "PKG_CONFIG_LIBDIR=${libdir}/pkgconfig"
           "PKG_CONFIG_PATH=" "PKG_CONFIG_SYSROOT_DIR=${root}" "${PKG_CONFIG}")
run("pkg-config --modversion" ${pc_env} --modversion softrkv)
string(STRIP "${run_output}" modversion)
if(NOT modversion STREQUAL VERSION)
  message(FATAL_ERROR "pkg-config reports ${modversion}, want ${VERSION}")
endif()
run("pkg-config --cflags --libs" ${pc_env} --cflags --libs softrkv)
separate_arguments(pc_flags UNIX_COMMAND "${run_output}")
set(pc_exe "${WORK_DIR}/consumer-pkg-config")
run("pkg-config consumer build" "${C_COMPILER}" ${warnings} ${consumer_flags}
    "${CONSUMER_DIR}/consumer.c" ${pc_flags} "-Wl,-rpath-link,${libdir}"
    -o "${pc_exe}")
run_consumer("pkg-config consumer" "${pc_exe}")

# ---- pkg-config file of an install to another prefix ------------------------
# `cmake --install --prefix P` must give a softrkv.pc that points at P, not at
# the configured prefix.
set(other "${WORK_DIR}/other-prefix")
run("cmake --install --prefix" "${CMAKE_COMMAND}" --install "${BUILD_DIR}"
    --prefix "${other}" --component Development ${config_args})
if(IS_ABSOLUTE "${LIBDIR}")
  set(other_libdir "${LIBDIR}")
else()
  set(other_libdir "${other}/${LIBDIR}")
endif()
run("pkg-config of --prefix install" "${CMAKE_COMMAND}" -E env
    "PKG_CONFIG_LIBDIR=${other_libdir}/pkgconfig" "PKG_CONFIG_PATH="
    "PKG_CONFIG_SYSROOT_DIR=" "${PKG_CONFIG}" --cflags --libs softrkv)
string(STRIP "${run_output}" other_flags)
set(want_flags "-I${other}/${INCLUDEDIR} -L${other_libdir} -lsoftrkv")
if(NOT other_flags STREQUAL want_flags)
  message(FATAL_ERROR "pkg-config after --prefix ${other}: ${other_flags}, "
                      "want ${want_flags}")
endif()
# The staged install above kept the configured prefix.
file(STRINGS "${libdir}/pkgconfig/softrkv.pc" staged_prefix REGEX "^prefix=")
if(NOT staged_prefix STREQUAL "prefix=${PREFIX}")
  message(FATAL_ERROR "staged softrkv.pc says ${staged_prefix}, want prefix=${PREFIX}")
endif()

# ---- Consumer through find_package(softrkv) ---------------------------------
set(cm_build "${WORK_DIR}/consumer-cmake")
set(cm_args -S "${CONSUMER_DIR}" -B "${cm_build}" -G "${GENERATOR}"
            -DCMAKE_BUILD_TYPE=Release "-DCMAKE_PREFIX_PATH=${prefix}"
            -DCMAKE_COMPILE_WARNING_AS_ERROR=ON)
if(TOOLCHAIN)
  list(APPEND cm_args "-DCMAKE_TOOLCHAIN_FILE=${TOOLCHAIN}")
else()
  list(APPEND cm_args "-DCMAKE_C_COMPILER=${C_COMPILER}")
endif()
string(JOIN " " c_flags ${warnings} ${consumer_flags})
run("find_package consumer configure" "${CMAKE_COMMAND}" ${cm_args}
    "-DCMAKE_C_FLAGS=${c_flags}")
run("find_package consumer build" "${CMAKE_COMMAND}" --build "${cm_build}")
run_consumer("find_package consumer" "${cm_build}/softrkv_consumer")
