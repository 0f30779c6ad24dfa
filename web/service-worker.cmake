# Writes the page's service worker: cmake -DTEMPLATE=... -DOUTPUT=...
# -DVERSION=... -P service-worker.cmake -- FILE...
#
# The worker keeps FILE... and names its cache after them: the project's
# version and the start of the SHA-256 of their listing by sha256sum, in
# the order of their names, so that any change to any of them is a new
# build to the browser. By hand, in an installed page folder:
#   LC_ALL=C ls | grep -vx service-worker.js | xargs sha256sum | sha256sum

set(files)
set(listed FALSE)
math(EXPR last "${CMAKE_ARGC} - 1")
foreach(i RANGE 1 ${last})
  if(listed)
    list(APPEND files "${CMAKE_ARGV${i}}")
  elseif("${CMAKE_ARGV${i}}" STREQUAL "--")
    set(listed TRUE)
  endif()
endforeach()

set(by_name)
foreach(file IN LISTS files)
  get_filename_component(name "${file}" NAME)
  list(APPEND by_name "${name}|${file}")
endforeach()
list(SORT by_name)

set(listing "")
set(names "")
foreach(entry IN LISTS by_name)
  string(REPLACE "|" ";" entry "${entry}")
  list(GET entry 0 name)
  list(GET entry 1 file)
  file(SHA256 "${file}" hash)
  string(APPEND listing "${hash}  ${name}\n")
  list(APPEND names "\"${name}\"")
endforeach()
string(SHA256 id "${listing}")
string(SUBSTRING "${id}" 0 16 id)

set(BUILD "${VERSION}-${id}")
list(JOIN names ", " FILES)
configure_file("${TEMPLATE}" "${OUTPUT}" @ONLY)
