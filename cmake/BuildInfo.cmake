# Supplies the build-information inputs: commit id, dirty-file count,
# last-change line, build time and builder name.
#
# A tree exported from a checkout (scripts/package.sh builds from such a copy)
# carries them in .softrkv-source: the commit id, the dirty-file count and the
# last-change line, one a line, as git gave them in the checkout. Otherwise
# they come from git; outside a git checkout (or without git) the commit id is
# forty zeros, the dirty-file count 0 and the last-change line
# "Date:   unknown".
# The build time is SOURCE_DATE_EPOCH when set (string(TIMESTAMP) reads it;
# debhelper sets it from debian/changelog), so that two builds of one tree
# give the same bytes; else the time of the configure that first saw these
# commit, dirty-file count and last-change line: a configure that finds them
# as they were keeps it, so that a build with nothing changed rebuilds and
# relinks nothing.

set(SOFTRKV_BUILDER_NAME "softrkv" CACHE STRING
    "Builder name reported by the library's build information")

set(SOFTRKV_COMMIT_ID "0000000000000000000000000000000000000000")
set(SOFTRKV_DIRTY_FILES 0)
set(SOFTRKV_LAST_CHANGED "Date:   unknown")

set(_source_info "${PROJECT_SOURCE_DIR}/.softrkv-source")
if(EXISTS "${_source_info}")
  file(STRINGS "${_source_info}" _lines)
  list(LENGTH _lines _count)
  if(NOT _count EQUAL 3)
    message(FATAL_ERROR "${_source_info}: want 3 lines (commit id, dirty "
                        "files, last change), found ${_count}")
  endif()
  list(GET _lines 0 SOFTRKV_COMMIT_ID)
  list(GET _lines 1 SOFTRKV_DIRTY_FILES)
  list(GET _lines 2 SOFTRKV_LAST_CHANGED)
  if(NOT SOFTRKV_COMMIT_ID MATCHES "^[0-9a-f]+$"
     OR NOT SOFTRKV_DIRTY_FILES MATCHES "^[0-9]+$")
    message(FATAL_ERROR "${_source_info}: not a commit id and a count")
  endif()
  set_property(DIRECTORY APPEND PROPERTY CMAKE_CONFIGURE_DEPENDS
               "${_source_info}")
else()
  find_package(Git QUIET)
endif()
if(GIT_FOUND AND NOT EXISTS "${_source_info}")
  execute_process(
    COMMAND "${GIT_EXECUTABLE}" rev-parse --verify HEAD
    WORKING_DIRECTORY "${PROJECT_SOURCE_DIR}"
    OUTPUT_VARIABLE _commit OUTPUT_STRIP_TRAILING_WHITESPACE
    RESULT_VARIABLE _commit_rc ERROR_QUIET)
  if(_commit_rc EQUAL 0 AND _commit MATCHES "^[0-9a-f]+$")
    set(SOFTRKV_COMMIT_ID "${_commit}")
    execute_process(
      COMMAND "${GIT_EXECUTABLE}" status --porcelain --untracked-files=no
      WORKING_DIRECTORY "${PROJECT_SOURCE_DIR}"
      OUTPUT_VARIABLE _status ERROR_QUIET)
    string(REGEX MATCHALL "[^\n]+" _dirty_lines "${_status}")
    list(LENGTH _dirty_lines SOFTRKV_DIRTY_FILES)
    execute_process(
      COMMAND "${GIT_EXECUTABLE}" log -1 --format=%ad --date=default
      WORKING_DIRECTORY "${PROJECT_SOURCE_DIR}"
      OUTPUT_VARIABLE _date OUTPUT_STRIP_TRAILING_WHITESPACE ERROR_QUIET)
    set(SOFTRKV_LAST_CHANGED "Date:   ${_date}")

    # Re-run configuration when the checked-out revision moves.
    execute_process(
      COMMAND "${GIT_EXECUTABLE}" rev-parse --absolute-git-dir
      WORKING_DIRECTORY "${PROJECT_SOURCE_DIR}"
      OUTPUT_VARIABLE _git_dir OUTPUT_STRIP_TRAILING_WHITESPACE ERROR_QUIET)
    foreach(_f HEAD index)
      if(EXISTS "${_git_dir}/${_f}")
        set_property(DIRECTORY APPEND PROPERTY CMAKE_CONFIGURE_DEPENDS
                     "${_git_dir}/${_f}")
      endif()
    endforeach()
  endif()
endif()

# " Mon 08 Jun 2026 12:24:23 PM UTC"; CMake has no %p, so AM/PM by hand.
set(_time_key "${SOFTRKV_COMMIT_ID} ${SOFTRKV_DIRTY_FILES} ${SOFTRKV_LAST_CHANGED}")
if(DEFINED ENV{SOURCE_DATE_EPOCH}
   OR NOT _time_key STREQUAL "${SOFTRKV_BUILD_TIME_KEY}")
  string(TIMESTAMP _hour "%H" UTC)
  if(_hour LESS 12)
    set(_ampm "AM")
  else()
    set(_ampm "PM")
  endif()
  string(TIMESTAMP _time " %a %d %b %Y %I:%M:%S ${_ampm} UTC" UTC)
  # Kept only for a build without SOURCE_DATE_EPOCH: one with it must not
  # hand its time to a later one without.
  if(DEFINED ENV{SOURCE_DATE_EPOCH})
    unset(SOFTRKV_BUILD_TIME_KEY CACHE)
  else()
    set(SOFTRKV_BUILD_TIME_KEY "${_time_key}" CACHE INTERNAL
        "Build inputs the kept build time belongs to")
  endif()
  set(SOFTRKV_BUILD_TIME_KEPT "${_time}" CACHE INTERNAL
      "Build time of the last configure that changed the build inputs")
endif()
set(SOFTRKV_BUILD_TIME "${SOFTRKV_BUILD_TIME_KEPT}")

# The texts become C string literals: escape what would end them.
foreach(_var SOFTRKV_LAST_CHANGED SOFTRKV_BUILD_TIME SOFTRKV_BUILDER_NAME)
  string(REPLACE "\\" "\\\\" _escaped "${${_var}}")
  string(REPLACE "\"" "\\\"" _escaped "${_escaped}")
  string(REPLACE "\n" " " _escaped "${_escaped}")
  set(${_var}_C "${_escaped}")
endforeach()

configure_file("${PROJECT_SOURCE_DIR}/src/buildinfo/build_inputs.h.in"
               "${PROJECT_BINARY_DIR}/generated/build_inputs.h" @ONLY)
