# What every build that runs tests through the harness needs of it, the web
# build's included: the Python that runs it, and the classes of a test
# script, as the harness lists them.

# Debian's python3, which scripts/test installs, before any that a version
# manager may have put first on PATH.
find_program(VEXA_PYTHON3 NAMES python3 HINTS /usr/bin REQUIRED)
set(VEXA_HARNESS ${CMAKE_CURRENT_LIST_DIR}/vexa_harness.py CACHE INTERNAL "")

# vexa_script_classes(OUT SCRIPT) sets OUT to the classes of SCRIPT that hold
# tests, so that a class added to the script runs with no change in CMake;
# a change to the script configures the build anew.
function(vexa_script_classes out script)
  set_property(DIRECTORY APPEND PROPERTY CMAKE_CONFIGURE_DEPENDS ${script})
  execute_process(COMMAND ${VEXA_PYTHON3} ${VEXA_HARNESS} classes ${script}
    OUTPUT_VARIABLE classes OUTPUT_STRIP_TRAILING_WHITESPACE COMMAND_ERROR_IS_FATAL ANY)
  string(REPLACE "\n" ";" classes "${classes}")
  if(NOT classes)
    message(FATAL_ERROR "${script} holds no test class")
  endif()
  set(${out} ${classes} PARENT_SCOPE)
endfunction()
