# Run with cmake -DWORK_DIR=DIR -P: reads changelogs written here through
# sdl_vexa_read_changelog and fails on the first figure that is not GNU
# date's or text that is not what AppStream should get.
include("${CMAKE_CURRENT_LIST_DIR}/changelog.cmake")

set(failures 0)
macro(expect what actual expected)
  if(NOT "${actual}" STREQUAL "${expected}")
    message(SEND_ERROR "${what}:\n  got      '${actual}'\n  expected '${expected}'")
    math(EXPR failures "${failures} + 1")
  endif()
endmacro()

# Both signs of the zone offset, a one-digit day, a leap day and an offset
# that moves the time across a day, a month or a year: the seconds are those
# of the whole date as written, the release's day the one its author wrote.
set(cases
    "Tue, 22 Dec 2026 03:55:00 +0000|1797911700|2026-12-22"
    "Thu, 29 Feb 2024 23:59:59 +0000|1709251199|2024-02-29"
    "Sat, 1 Jan 2000 00:00:00 +0100|946681200|2000-01-01"
    "Mon, 1 Mar 2100 12:00:00 -0930|4107619800|2100-03-01"
    "Thu, 1 Jan 1970 00:00:00 +0000|0|1970-01-01"
    "Tue, 28 Feb 2023 18:30:00 +0530|1677589200|2023-02-28")
set(changelog "${WORK_DIR}/changelog")
foreach(case IN LISTS cases)
  string(REPLACE "|" ";" case "${case}")
  list(GET case 0 date)
  list(GET case 1 epoch)
  list(GET case 2 day)
  file(WRITE "${changelog}" "sdl-vexa (2.0) unstable; urgency=medium\n\n  * A change.\n\n"
                            " -- Someone <someone@example.org>  ${date}\n")
  sdl_vexa_read_changelog("${changelog}")
  expect("seconds of ${date}" "${SDL_VEXA_CHANGELOG_EPOCH}" "${epoch}")
  string(REGEX MATCH "date=\"[^\"]*\"" release_date "${SDL_VEXA_RELEASES_XML}")
  expect("release date of ${date}" "${release_date}" "date=\"${day}\"")
endforeach()

# Two entries, newest first; items that run over several lines and hold
# characters special to XML or to CMake's lists.
file(WRITE "${changelog}" [=[
sdl-vexa (1.1.0) unstable; urgency=medium

  * Faster & fairer: the <ball> starts slower; [really]
  * A second item that runs
    over two lines.

 -- Someone <someone@example.org>  Wed, 3 Feb 2027 10:00:00 +0000

sdl-vexa (1.0.0) unstable; urgency=medium

  * First release.

 -- Someone Else <else@example.org>  Tue, 22 Dec 2026 03:55:00 +0000
]=])
sdl_vexa_read_changelog("${changelog}")
expect("newest version" "${SDL_VEXA_CHANGELOG_VERSION}" "1.1.0")
expect("newest time" "${SDL_VEXA_CHANGELOG_EPOCH}" "1801648800")
expect("releases" "${SDL_VEXA_RELEASES_XML}" [=[
    <release version="1.1.0" date="2027-02-03">
      <description>
        <ul>
          <li>Faster &amp; fairer: the &lt;ball&gt; starts slower; [really]</li>
          <li>A second item that runs over two lines.</li>
        </ul>
      </description>
    </release>
    <release version="1.0.0" date="2026-12-22">
      <description>
        <ul>
          <li>First release.</li>
        </ul>
      </description>
    </release>
]=])

if(failures)
  message(FATAL_ERROR "${failures} mismatches")
endif()
