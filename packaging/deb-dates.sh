# What packaging/check-reproducible and scripts/check-release read of a
# .deb's dates. Sourced; expects dpkg-deb, ar, tar and gzip.
# shellcheck shell=sh

# deb_dates_are DEB SECONDS: every archive member, every file of the package
# and the manual page carry that time, in UTC.
deb_dates_are() {
    expected_ar=$(date -u -d "@$2" '+%b %-d %H:%M %Y')
    expected_tar=$(date -u -d "@$2" '+%Y-%m-%d %H:%M:%S')
    expected_day=$(date -u -d "@$2" '+%Y-%m-%d')
    dates_ok=yes
    ar_dates=$(TZ=UTC0 ar tv "$1" | awk '{ print $4, $5, $6, $7 }' | sort -u)
    control_dates=$(dpkg-deb --ctrl-tarfile "$1" | TZ=UTC0 tar -tv --full-time | awk '{ print $4, $5 }' | sort -u)
    data_dates=$(dpkg-deb --fsys-tarfile "$1" | TZ=UTC0 tar -tv --full-time | awk '{ print $4, $5 }' | sort -u)
    man_date=$(dpkg-deb --fsys-tarfile "$1" | tar -xOf - ./usr/share/man/man6/sdl-vexa.6.gz | gzip -dc |
               awk '$1 == ".TH" { print $4; exit }')
    for pair in "archive members|$ar_dates|$expected_ar" "control files|$control_dates|$expected_tar" \
                "package files|$data_dates|$expected_tar" "manual page|$man_date|$expected_day"; do
        part=${pair%%|*}
        rest=${pair#*|}
        actual=${rest%%|*}
        expected=${rest#*|}
        if [ "$actual" != "$expected" ]; then
            printf 'error: the %s of %s are dated\n%s\ninstead of %s\n' "$part" "$1" "$actual" "$expected" >&2
            dates_ok=no
        fi
    done
    [ "$dates_ok" = yes ]
}
