# CMake's toolchain for the game on 64-bit Windows, built on Debian with
# Debian's mingw-w64 cross compilers (scripts/windows installs them and
# passes this file with SDL_VEXA_WINDOWS_SDL, the folder SDL.dll was built
# into).
set(CMAKE_SYSTEM_NAME Windows)
set(CMAKE_SYSTEM_PROCESSOR x86_64)
set(SDL_VEXA_MINGW x86_64-w64-mingw32)

set(CMAKE_C_COMPILER ${SDL_VEXA_MINGW}-gcc)
set(CMAKE_CXX_COMPILER ${SDL_VEXA_MINGW}-g++)
set(CMAKE_RC_COMPILER ${SDL_VEXA_MINGW}-windres)
set(CMAKE_STRIP ${SDL_VEXA_MINGW}-strip CACHE FILEPATH "")

# Libraries and headers come from the cross compiler's own folder and SDL's,
# never from this machine's; programs the build runs are this machine's.
set(CMAKE_FIND_ROOT_PATH /usr/${SDL_VEXA_MINGW} ${SDL_VEXA_WINDOWS_SDL})
set(CMAKE_FIND_ROOT_PATH_MODE_PROGRAM NEVER)
set(CMAKE_FIND_ROOT_PATH_MODE_LIBRARY ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_INCLUDE ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_PACKAGE ONLY)

# pkg-config reads SDL's sdl.pc and no .pc of this machine's.
set(ENV{PKG_CONFIG_LIBDIR} "${SDL_VEXA_WINDOWS_SDL}/lib/pkgconfig:/usr/${SDL_VEXA_MINGW}/lib/pkgconfig")
list(APPEND CMAKE_TRY_COMPILE_PLATFORM_VARIABLES SDL_VEXA_WINDOWS_SDL)
