# One switch for every optional dependency (libavformat, alsa-lib,
# GStreamer, the platform liblog):
#   AUTO (the default)  uses it where it is found;
#   ON                  requires it: configure fails without it;
#   OFF                 never looks for it.
# In a cross build pkg-config must read the target's .pc files only (the
# toolchain file sees to it; Debian's cross builds use the target's
# pkg-config), so that no host library is taken for the target's.
#
#   softrkv_optional_dependency(<switch> <description>
#       MISSING <what to install>
#       [PKG_CONFIG <prefix> <module>...]  # pkg_check_modules(<prefix> ...)
#       [FIND <macro>])                    # sets <switch>_FOUND itself
#
# Sets <switch>_FOUND (TRUE or FALSE) in the caller's scope; with
# PKG_CONFIG also pkg-config's <prefix>_* and PkgConfig::<prefix>. A macro,
# so that what the check finds stays in the caller's scope.
macro(softrkv_optional_dependency _sod_switch _sod_description)
  cmake_parse_arguments(_sod "" "MISSING;FIND" "PKG_CONFIG" ${ARGN})
  set(${_sod_switch} AUTO CACHE STRING
      "${_sod_description}: AUTO, ON (required) or OFF")
  set_property(CACHE ${_sod_switch} PROPERTY STRINGS AUTO ON OFF)
  string(TOUPPER "${${_sod_switch}}" _sod_value)
  if(_sod_value STREQUAL "AUTO")
    set(_sod_mode AUTO)
  elseif("${${_sod_switch}}")
    set(_sod_mode ON)
  elseif(_sod_value MATCHES "^(OFF|0|NO|FALSE|N)$")
    set(_sod_mode OFF)
  else()
    message(FATAL_ERROR "softrkv: ${_sod_switch} is '${${_sod_switch}}': "
                        "AUTO, ON or OFF")
  endif()
  set(${_sod_switch}_FOUND FALSE)
  if(NOT _sod_mode STREQUAL "OFF")
    if(_sod_PKG_CONFIG)
      list(POP_FRONT _sod_PKG_CONFIG _sod_prefix)
      find_package(PkgConfig QUIET)
      if(PKG_CONFIG_FOUND)
        pkg_check_modules(${_sod_prefix} QUIET IMPORTED_TARGET
                          ${_sod_PKG_CONFIG})
      endif()
      if(${_sod_prefix}_FOUND)
        set(${_sod_switch}_FOUND TRUE)
      endif()
    endif()
    if(_sod_FIND)
      cmake_language(CALL ${_sod_FIND})
    endif()
    if(NOT ${_sod_switch}_FOUND AND _sod_mode STREQUAL "ON")
      message(FATAL_ERROR "softrkv: ${_sod_switch}=ON, but ${_sod_MISSING} "
                          "is not found")
    endif()
  endif()
endmacro()
