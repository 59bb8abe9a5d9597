# AUTO uses a dependency where it is found, ON fails the configure step
# where it is missing, OFF never looks; anything else is refused.
#   cmake -DSOFTRKV_SOURCE_DIR=... -DWORK=... -P check_optional_dependency.cmake
set(_project "${CMAKE_CURRENT_LIST_DIR}/optional_dependency")
set(_failures 0)
function(configure name expect_rc expect_text)
  file(REMOVE_RECURSE "${WORK}/${name}")
  execute_process(
    COMMAND ${CMAKE_COMMAND} -S "${_project}" -B "${WORK}/${name}"
            -DSOFTRKV_SOURCE_DIR=${SOFTRKV_SOURCE_DIR} ${ARGN}
    RESULT_VARIABLE rc OUTPUT_VARIABLE out ERROR_VARIABLE err)
  set(all "${out}${err}")
  if((expect_rc EQUAL 0 AND NOT rc EQUAL 0) OR
     (NOT expect_rc EQUAL 0 AND rc EQUAL 0))
    message(SEND_ERROR "${name}: exit ${rc}, wanted ${expect_rc}:\n${all}")
  elseif(NOT all MATCHES "${expect_text}")
    message(SEND_ERROR "${name}: no '${expect_text}' in:\n${all}")
  else()
    message(STATUS "ok: ${name}")
  endif()
endfunction()

configure(auto 0 "ALWAYS_FOUND=TRUE ALWAYS_LOOKED=TRUE MISSING_DEP_FOUND=FALSE")
configure(on_found 0 "ALWAYS_FOUND=TRUE" -DALWAYS=ON)
configure(on_missing 1
  "MISSING_DEP=ON, but softrkv-no-such-module is not found" -DMISSING_DEP=ON)
configure(off 0 "ALWAYS_FOUND=FALSE ALWAYS_LOOKED= MISSING_DEP_FOUND=FALSE"
  -DALWAYS=OFF -DMISSING_DEP=OFF)
configure(false_is_off 0 "ALWAYS_FOUND=FALSE ALWAYS_LOOKED= " -DALWAYS=FALSE)
configure(other_value 1 "ALWAYS is 'maybe': AUTO, ON or OFF" -DALWAYS=maybe)
