# Reads the shared library's dynamic symbol table and SONAME and fails on
# any exported name missing or extra, or a wrong SONAME.
#   cmake -DLIB=<libsoftrkv.so> -DNM=<nm> -DREADELF=<readelf>
#         [-DSANITIZED=ON] -P check_exports.cmake
cmake_minimum_required(VERSION 3.25)

set(_functions
    analysis_ddp_frame check_ddp_header code_get_build_name_info
    code_get_build_time_info code_get_git_version_info
    code_get_last_chaned_time_info code_get_version_info
    code_get_version_serail ddp_decoder_cleanup ddp_decoder_init
    ddp_decoder_process print_version_info processframesoutput rkv_process)
set(_objects mFrameSet mRkv)
set(_soname libsoftrkv.so.2)

foreach(_var LIB NM READELF)
  if(NOT ${_var})
    message(FATAL_ERROR "check_exports: ${_var} not given")
  endif()
endforeach()
if(NOT EXISTS "${LIB}")
  message(FATAL_ERROR "check_exports: ${LIB} does not exist")
endif()

execute_process(COMMAND "${NM}" -D --defined-only "${LIB}"
                OUTPUT_VARIABLE _table RESULT_VARIABLE _rc
                ERROR_VARIABLE _err)
if(NOT _rc EQUAL 0)
  message(FATAL_ERROR "check_exports: ${NM} failed: ${_err}")
endif()

set(_faults "")
set(_seen "")
string(REGEX MATCHALL "[^\n]+" _lines "${_table}")
foreach(_line IN LISTS _lines)
  # "<address> <type> <name>"
  if(NOT _line MATCHES "^[0-9a-fA-F]+ ([A-Za-z]) ([^ ]+)$")
    list(APPEND _faults "unreadable line: ${_line}")
    continue()
  endif()
  set(_type "${CMAKE_MATCH_1}")
  set(_name "${CMAKE_MATCH_2}")
  if(_name IN_LIST _functions)
    if(NOT _type STREQUAL "T")
      list(APPEND _faults "${_name}: type ${_type}, want T (code)")
    endif()
  elseif(_name IN_LIST _objects)
    if(NOT _type MATCHES "^[BD]$")
      list(APPEND _faults "${_name}: type ${_type}, want B or D (data)")
    endif()
  elseif(SANITIZED AND _name MATCHES "^__odr_asan(\\.|_gen_)(.+)$"
         AND CMAKE_MATCH_2 IN_LIST _objects)
    # AddressSanitizer's one-definition-rule markers for exported objects.
    continue()
  else()
    list(APPEND _faults "extra export: ${_name} (${_type})")
    continue()
  endif()
  if(_name IN_LIST _seen)
    list(APPEND _faults "exported twice: ${_name}")
  endif()
  list(APPEND _seen "${_name}")
endforeach()
foreach(_name IN LISTS _functions _objects)
  if(NOT _name IN_LIST _seen)
    list(APPEND _faults "missing export: ${_name}")
  endif()
endforeach()

execute_process(COMMAND "${READELF}" -d "${LIB}"
                OUTPUT_VARIABLE _dynamic RESULT_VARIABLE _rc
                ERROR_VARIABLE _err)
if(NOT _rc EQUAL 0)
  message(FATAL_ERROR "check_exports: ${READELF} failed: ${_err}")
endif()
string(REGEX MATCHALL "Library soname: \\[[^]]*\\]" _sonames "${_dynamic}")
if(NOT _sonames STREQUAL "Library soname: [${_soname}]")
  list(APPEND _faults "SONAME: got '${_sonames}', want [${_soname}]")
endif()

if(_faults)
  list(JOIN _faults "\n  " _text)
  message(FATAL_ERROR "check_exports: ${LIB}:\n  ${_text}")
endif()
list(LENGTH _seen _count)
message(STATUS "check_exports: ${_count} names exported, SONAME ${_soname}")
