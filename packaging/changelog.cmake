# sdl_vexa_read_changelog(FILE) reads a Debian changelog, for the game the
# one record of its releases, and sets
#   SDL_VEXA_CHANGELOG_VERSION  the newest entry's version
#   SDL_VEXA_CHANGELOG_EPOCH    the newest entry's time, in seconds since 1970
#   SDL_VEXA_RELEASES_XML       every entry as an AppStream <release>, newest
#                               first, its items as a list
# Everything else that names a release or a date takes it from here, so the
# changelog is the only file a new release has to touch besides the version.
function(sdl_vexa_read_changelog changelog)
  file(READ "${changelog}" text)

  # Every line is to be one element of a CMake list, so ; [ and ], which
  # would split or join elements, stand in for themselves as control
  # characters until an item is written out, XML-escaped.
  string(ASCII 1 semicolon)
  string(ASCII 2 open_bracket)
  string(ASCII 3 close_bracket)
  string(REPLACE ";" "${semicolon}" text "${text}")
  string(REPLACE "[" "${open_bracket}" text "${text}")
  string(REPLACE "]" "${close_bracket}" text "${text}")
  string(REPLACE "\n" ";" lines "${text}")

  set(months Jan Feb Mar Apr May Jun Jul Aug Sep Oct Nov Dec)
  set(SDL_VEXA_CHANGELOG_VERSION)
  set(SDL_VEXA_CHANGELOG_EPOCH)
  set(SDL_VEXA_RELEASES_XML)
  set(version)
  set(items)
  set(item)
  set(number 0)
  foreach(line IN LISTS lines)
    math(EXPR number "${number} + 1")
    if(line MATCHES "^sdl-vexa \\(([^)]+)\\) ")
      set(version "${CMAKE_MATCH_1}")
      set(items)
      set(item)
    elseif(line MATCHES "^  \\* (.*)$")
      if(item)
        list(APPEND items "${item}")
      endif()
      set(item "${CMAKE_MATCH_1}")
    elseif(line MATCHES "^   +(.*)$" AND item)
      string(APPEND item " ${CMAKE_MATCH_1}")
    elseif(line MATCHES "^ -- .+>  ([A-Z][a-z][a-z], ([0-9]?[0-9]) ([A-Z][a-z][a-z]) ([0-9][0-9][0-9][0-9]) [0-9][0-9]:[0-9][0-9]:[0-9][0-9] [+-][0-9][0-9][0-9][0-9])$"
           AND version)
      set(written "${CMAKE_MATCH_1}")
      set(day ${CMAKE_MATCH_2})
      set(year ${CMAKE_MATCH_4})
      list(FIND months "${CMAKE_MATCH_3}" month)
      if(month LESS 0)
        message(FATAL_ERROR "${changelog}:${number}: no such month: ${CMAKE_MATCH_3}")
      endif()
      math(EXPR month "${month} + 1")
      if(item)
        list(APPEND items "${item}")
      endif()

      # The date as its author wrote it names the release; only the newest
      # entry's time is needed in seconds.
      math(EXPR date "${year} * 10000 + ${month} * 100 + ${day}")
      string(REGEX REPLACE "^(....)(..)(..)$" "\\1-\\2-\\3" date "${date}")
      string(APPEND SDL_VEXA_RELEASES_XML
             "    <release version=\"${version}\" date=\"${date}\">\n"
             "      <description>\n        <ul>\n")
      foreach(entry IN LISTS items)
        string(REPLACE "&" "&amp;" entry "${entry}")
        string(REPLACE "<" "&lt;" entry "${entry}")
        string(REPLACE ">" "&gt;" entry "${entry}")
        string(REPLACE "${semicolon}" ";" entry "${entry}")
        string(REPLACE "${open_bracket}" "[" entry "${entry}")
        string(REPLACE "${close_bracket}" "]" entry "${entry}")
        string(APPEND SDL_VEXA_RELEASES_XML "          <li>${entry}</li>\n")
      endforeach()
      string(APPEND SDL_VEXA_RELEASES_XML "        </ul>\n      </description>\n    </release>\n")

      if(NOT SDL_VEXA_CHANGELOG_VERSION)
        set(SDL_VEXA_CHANGELOG_VERSION "${version}")
        execute_process(COMMAND date -u -d "${written}" +%s
          OUTPUT_VARIABLE SDL_VEXA_CHANGELOG_EPOCH OUTPUT_STRIP_TRAILING_WHITESPACE
          RESULT_VARIABLE failed)
        if(failed)
          message(FATAL_ERROR "${changelog}:${number}: date cannot read '${written}'")
        endif()
      endif()
      set(version)
      set(items)
      set(item)
    endif()
  endforeach()

  if(NOT SDL_VEXA_CHANGELOG_VERSION)
    message(FATAL_ERROR "${changelog} holds no complete entry: a header line "
                        "'sdl-vexa (VERSION) ...' and a closing ' -- NAME <ADDRESS>  DATE' line")
  endif()
  set(SDL_VEXA_CHANGELOG_VERSION "${SDL_VEXA_CHANGELOG_VERSION}" PARENT_SCOPE)
  set(SDL_VEXA_CHANGELOG_EPOCH "${SDL_VEXA_CHANGELOG_EPOCH}" PARENT_SCOPE)
  set(SDL_VEXA_RELEASES_XML "${SDL_VEXA_RELEASES_XML}" PARENT_SCOPE)
endfunction()

# sdl_vexa_source_date_epoch(OUT) sets OUT to the time, in seconds since
# 1970, that a build stamps on what it makes: the builder's choice in
# SOURCE_DATE_EPOCH, as reproducible-builds.org asks, and otherwise the
# newest release's, so that the same source gives the same files whenever
# it is built. Expects sdl_vexa_read_changelog to have run.
function(sdl_vexa_source_date_epoch out)
  if(DEFINED ENV{SOURCE_DATE_EPOCH})
    if(NOT "$ENV{SOURCE_DATE_EPOCH}" MATCHES "^[0-9]+$")
      message(FATAL_ERROR "SOURCE_DATE_EPOCH is not a count of seconds: '$ENV{SOURCE_DATE_EPOCH}'")
    endif()
    set(${out} "$ENV{SOURCE_DATE_EPOCH}" PARENT_SCOPE)
  else()
    set(${out} "${SDL_VEXA_CHANGELOG_EPOCH}" PARENT_SCOPE)
  endif()
endfunction()
