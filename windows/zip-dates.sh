# What windows/check-reproducible and scripts/check-release read of the
# Windows zip's dates. Sourced by a script that sets work, a temporary
# folder of its own; expects zipinfo, unzip and mingw-w64's objdump.
# shellcheck shell=sh disable=SC2154 # work comes from the script that sources this

# windows_zip_dates_are ZIP SECONDS: every file in the zip and both programs' PE
# headers carry that time (the zip's own in UTC, to its 2 s).
windows_zip_dates_are() {
    expected_zip=$(date -u -d "@$(($2 / 2 * 2))" '+%Y%m%d.%H%M%S')
    expected_pe=$(date -u -d "@$2" '+%a %b %e %H:%M:%S %Y')
    zip_dates=$(TZ=UTC0 zipinfo -T "$1" | awk 'NF == 8 { print $7 }' | sort -u)
    unpacked="$work/unpacked"
    rm -rf "$unpacked"
    mkdir "$unpacked"
    unzip -q "$1" -d "$unpacked"
    pe_dates=$(for program in sdl-vexa.exe SDL.dll; do
        TZ=UTC0 x86_64-w64-mingw32-objdump -p "$unpacked/$program" | sed -n 's/^Time\/Date[[:space:]]*\([A-Z][a-z][a-z] \)/\1/p'
    done | sort -u)
    if [ "$zip_dates" != "$expected_zip" ] || [ "$pe_dates" != "$expected_pe" ]; then
        printf 'error: %s is dated\n%s\n(PE headers %s) instead of %s (%s)\n' \
            "$1" "$zip_dates" "$pe_dates" "$expected_zip" "$expected_pe" >&2
        exit 1
    fi
}
