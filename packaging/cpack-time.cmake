# Read by cpack before it packages: without SOURCE_DATE_EPOCH it would date
# every file with the moment of packaging.
if(NOT DEFINED ENV{SOURCE_DATE_EPOCH})
  set(ENV{SOURCE_DATE_EPOCH} "${CPACK_SDL_VEXA_SOURCE_DATE_EPOCH}")
endif()
