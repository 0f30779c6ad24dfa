# The Windows build's tests: its zip unpacked, the .exe's version resource
# and the window tests on the zip's game under Wine. A file of its own, so
# that the docs check can configure it alone, with no mingw-w64, to list the
# names of these tests; included by CMakeLists.txt beside it, whose zip and
# tools it tests.
include(${PROJECT_SOURCE_DIR}/tests/harness/harness.cmake)
# The zip unpacked as a player unpacks it, for the tests to run what it
# holds and nothing else, into a folder of the project's
# (scripts/project-folder), which it empties first.
set(unpacked ${CMAKE_CURRENT_BINARY_DIR}/unpacked)
add_test(NAME windows.unzip
  COMMAND sh -c "sh \"$0\" fresh \"$1\" \"the folder the Windows tests unpack the zip into\" && exec \"$2\" -q \"$3\" -d \"$1\""
    ${PROJECT_SOURCE_DIR}/scripts/project-folder ${unpacked} ${UNZIP} ${zip})
set_tests_properties(windows.unzip PROPERTIES FIXTURES_SETUP windows_zip)
# What Explorer shows under Properties, Details, as the .exe holds it.
add_test(NAME windows.version_information
  COMMAND sh -c "\"$0\" -el \"$1\" | grep -qxF \"$2\" && \"$0\" -el \"$1\" | grep -qxF \"$3\""
    ${MINGW_STRINGS} ${unpacked}/sdl-vexa.exe ${SDL_VEXA_COPYRIGHT} ${PROJECT_VERSION})
set_tests_properties(windows.version_information PROPERTIES FIXTURES_REQUIRED windows_zip)

# The prefix every game on Wine has its own copy of, made once for every
# build of this tree; where Wine is missing, it and the Wine tests skip.
add_test(NAME wine.prefix COMMAND ${VEXA_PYTHON3} ${VEXA_HARNESS} wine-prefix)
set_tests_properties(wine.prefix PROPERTIES FIXTURES_SETUP wine_prefix SKIP_RETURN_CODE 77 TIMEOUT 300)

# The window tests of the Linux game, on the zip's game under Wine: every
# class but Scoring, whose first point comes in a frame fixed through the
# tests' preload library, which only Linux's loader preloads.
execute_process(COMMAND ${VEXA_PYTHON3} ${VEXA_HARNESS} providers windows
  OUTPUT_VARIABLE providers OUTPUT_STRIP_TRAILING_WHITESPACE COMMAND_ERROR_IS_FATAL ANY)
string(REPLACE "\n" ";" providers "${providers}")
set(script ${PROJECT_SOURCE_DIR}/tests/window/window_test.py)
vexa_script_classes(classes ${script})
list(REMOVE_ITEM classes Scoring)
foreach(provider IN LISTS providers)
  foreach(class IN LISTS classes)
    add_test(NAME window.${provider}.${class} COMMAND ${VEXA_PYTHON3} ${script} -v ${class})
    set_tests_properties(window.${provider}.${class} PROPERTIES
      TIMEOUT 120 SKIP_RETURN_CODE 77 FIXTURES_REQUIRED "windows_zip;wine_prefix"
      ENVIRONMENT "VEXA_PROVIDER=${provider};VEXA_GAME=${unpacked}/sdl-vexa.exe;VEXA_SCREENSHOTS=${CMAKE_CURRENT_BINARY_DIR}/screenshots")
  endforeach()
endforeach()
