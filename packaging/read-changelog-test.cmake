# Run with cmake -DWORK_DIR=DIR -P: writes changelogs into DIR, reads each
# through sdl_vexa_read_changelog and reports every figure that differs from
# what the package must carry: the newest entry's version and time, and each
# release's day and items as AppStream gets them.
include("${CMAKE_CURRENT_LIST_DIR}/changelog.cmake")

set(failures 0)
macro(expect what actual expected)
  if(NOT "${actual}" STREQUAL "${expected}")
    message(SEND_ERROR "${what}:\n  got      '${actual}'\n  expected '${expected}'")
    math(EXPR failures "${failures} + 1")
  endif()
endmacro()

set(changelog "${WORK_DIR}/changelog")
macro(read_one_entry date)
  file(WRITE "${changelog}" "sdl-vexa (2.0) unstable; urgency=medium\n\n  * A change.\n\n"
                            " -- Someone <someone@example.org>  ${date}\n")
  sdl_vexa_read_changelog("${changelog}")
endmacro()

# The release is dated by the day its author wrote, whatever the zone: an
# offset that moves the time into another day, month or year in UTC leaves
# it alone, and a one-digit day gets its leading zero.
set(days
    "Tue, 22 Dec 2026 03:55:00 +0000|2026-12-22"
    "Thu, 29 Feb 2024 23:59:59 +0000|2024-02-29"
    "Sat, 1 Jan 2000 00:00:00 +0100|2000-01-01"
    "Mon, 1 Mar 2100 12:00:00 -0930|2100-03-01"
    "Tue, 28 Feb 2023 18:30:00 +0530|2023-02-28"
    "Thu, 1 Jan 1970 00:00:00 +0000|1970-01-01")
foreach(case IN LISTS days)
  string(REPLACE "|" ";" case "${case}")
  list(GET case 0 date)
  list(GET case 1 day)
  read_one_entry("${date}")
  string(REGEX MATCH "date=\"[^\"]*\"" release_date "${SDL_VEXA_RELEASES_XML}")
  expect("release date of ${date}" "${release_date}" "date=\"${day}\"")
endforeach()

# The seconds are date(1)'s; what is the project's own is handing it the
# whole date as written. Each of these offsets is an hour or more, so a zone
# dropped or read the wrong way round shows.
set(seconds
    "Sat, 1 Jan 2000 00:00:00 +0100|946681200"
    "Mon, 1 Mar 2100 12:00:00 -0930|4107619800")
foreach(case IN LISTS seconds)
  string(REPLACE "|" ";" case "${case}")
  list(GET case 0 date)
  list(GET case 1 epoch)
  read_one_entry("${date}")
  expect("seconds of ${date}" "${SDL_VEXA_CHANGELOG_EPOCH}" "${epoch}")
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
