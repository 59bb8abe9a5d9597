# The platform log library, liblog (Debian: android-liblog-dev, kept in
# <libdir>/android, below the usual library paths), found once for the
# library, the tools and the element:
#   SOFTRKV_LIBLOG                   the library to link, by path
#   SOFTRKV_LIBLOG_DIR               its directory (the library's RUNPATH)
#   SOFTRKV_LIBLOG_SONAME            its soname, for the hosts that look its
#                                    calls up in the loaded liblog
#   SOFTRKV_LIBLOG_INCLUDE_DIR       where android/log.h is, if anywhere
#   SOFTRKV_LIBLOG_HAS_SET_LOGGER    it takes a logger (1 or 0)
#   SOFTRKV_LIBLOG_HAS_MIN_PRIORITY  it takes a minimum priority (1 or 0)
# and SOFTRKV_USE_PLATFORM_LOG_FOUND, for softrkv_optional_dependency's FIND.
include(CheckSymbolExists)
include(CMakePushCheckState)

macro(softrkv_find_platform_log)
  find_library(SOFTRKV_LIBLOG NAMES log PATH_SUFFIXES android)
  find_path(SOFTRKV_LIBLOG_INCLUDE_DIR android/log.h PATH_SUFFIXES android)
  set(SOFTRKV_LIBLOG_HAS_SET_LOGGER 0)
  set(SOFTRKV_LIBLOG_HAS_MIN_PRIORITY 0)
  if(SOFTRKV_LIBLOG)
    set(SOFTRKV_USE_PLATFORM_LOG_FOUND TRUE)
    get_filename_component(SOFTRKV_LIBLOG_DIR "${SOFTRKV_LIBLOG}" DIRECTORY)
    # The soname the file states (liblog.so links to it; Debian:
    # liblog.so.0), else the name of the file it links to.
    get_filename_component(_liblog_real "${SOFTRKV_LIBLOG}" REALPATH)
    set(SOFTRKV_LIBLOG_SONAME "")
    file(READ_ELF "${_liblog_real}" SONAME SOFTRKV_LIBLOG_SONAME)
    if(NOT SOFTRKV_LIBLOG_SONAME)
      get_filename_component(SOFTRKV_LIBLOG_SONAME "${_liblog_real}" NAME)
    endif()
    # The calls a host may look up, where the header declares them (their
    # types come from it).
    if(SOFTRKV_LIBLOG_INCLUDE_DIR)
      cmake_push_check_state(RESET)
      set(CMAKE_REQUIRED_INCLUDES "${SOFTRKV_LIBLOG_INCLUDE_DIR}")
      set(CMAKE_REQUIRED_LIBRARIES "${SOFTRKV_LIBLOG}")
      set(CMAKE_REQUIRED_QUIET ON)
      check_symbol_exists(__android_log_set_logger android/log.h
                          SOFTRKV_LIBLOG_SET_LOGGER_DECLARED)
      check_symbol_exists(__android_log_set_minimum_priority android/log.h
                          SOFTRKV_LIBLOG_MIN_PRIORITY_DECLARED)
      cmake_pop_check_state()
      if(SOFTRKV_LIBLOG_SET_LOGGER_DECLARED)
        set(SOFTRKV_LIBLOG_HAS_SET_LOGGER 1)
      endif()
      if(SOFTRKV_LIBLOG_MIN_PRIORITY_DECLARED)
        set(SOFTRKV_LIBLOG_HAS_MIN_PRIORITY 1)
      endif()
    endif()
  endif()
endmacro()
