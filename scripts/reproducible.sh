# The check that a build is reproducible, sourced by packaging/check-reproducible
# (the .deb), windows/check-reproducible (the Windows zip) and
# scripts/check-release (the whole release), which set:
#   what        the build's name, for the messages: "the .deb"
#   build_in    a function: build_in SOURCE builds in that source tree
#   made_in     a function: made_in SOURCE prints the file that build made
#   check_dates a function: check_dates FILE SECONDS, status 0 when every date
#               in FILE is that time
# and may set:
#   shown_in    a function: shown_in FILE prints what diffoscope compares
#               when two builds differ; FILE itself unless it is set
# It builds the current commit twice, from two clones in folders of different
# lengths, one after the other, under different umasks and with no
# SOURCE_DATE_EPOCH: the two must be the same byte for byte, and dated with
# the newest changelog entry. A third build, with SOURCE_DATE_EPOCH set, must
# be dated with that instead. When the two differ, it shows diffoscope's
# report of them, installing diffoscope-minimal then.
# shellcheck shell=sh disable=SC2154 # what and root come from the script that sources this

work=$(mktemp -d "${TMPDIR:-/tmp}/sdl-vexa-reproducible.XXXXXX")
trap 'rm -rf "$work"' EXIT
trap 'exit 129' HUP
trap 'exit 130' INT
trap 'exit 143' TERM

# A clone holds the commit and nothing else; a tree that is no git checkout
# is copied instead, without its build folder.
if commit=$(git -C "$root" rev-parse --verify -q HEAD 2>/dev/null); then
    echo "building $what of commit $commit twice"
    if [ -n "$(git -C "$root" status --porcelain 2>/dev/null)" ]; then
        echo "note: changes that are not committed are not part of these builds"
    fi
else
    commit=
    echo "not a git checkout: building $what of copies of $root twice"
fi
copy_source() {
    if [ -n "$commit" ]; then
        git -c init.defaultBranch=check clone -q "$root" "$1"
        git -C "$1" checkout -q --detach "$commit"
    else
        mkdir "$1"
        (cd "$root" && tar --exclude=./build -cf - .) | tar -C "$1" -xf -
    fi
}

# build NAME SOURCE [UMASK]: the build's output goes to a log, shown only
# when the build fails.
build() {
    log="$work/$1.log"
    if ! (umask "${3:-022}" && build_in "$2") >"$log" 2>&1; then
        cat "$log" >&2
        echo "error: the $1 build failed" >&2
        exit 1
    fi
    built=$(made_in "$2")
}

short="$work/a"
long="$work/a-second-clone-in-a-folder-with-a-longer-path"
copy_source "$short"
copy_source "$long"
(
    unset SOURCE_DATE_EPOCH
    build first "$short" 022
    first=$built
    build second "$long" 077
    second=$built

    first_sum=$(sha256sum <"$first" | cut -d' ' -f1)
    second_sum=$(sha256sum <"$second" | cut -d' ' -f1)
    echo "sha256 $first_sum  first build, in $short"
    echo "sha256 $second_sum  second build, in $long"
    if [ "$first_sum" != "$second_sum" ]; then
        # Only a mismatch needs diffoscope, so only a mismatch installs it.
        if ! "$root/scripts/ensure-packages" diffoscope >&2; then
            echo "error: the two builds differ, and diffoscope, which would show how, is missing" >&2
            exit 1
        fi
        echo "error: the two builds differ; diffoscope's report of the first (-) and the second (+):" >&2
        if ! command -v shown_in >/dev/null 2>&1; then shown_in() { echo "$1"; }; fi
        diffoscope --no-progress --text - "$(shown_in "$first")" "$(shown_in "$second")" >&2 || true
        exit 1
    fi
    changelog_time=$(dpkg-parsechangelog -l "$short/packaging/changelog" -S Timestamp)
    check_dates "$first" "$changelog_time"
    echo "the two builds are identical and dated with the newest changelog entry"
)

# Any time other than the changelog's shows that the builder's wins.
chosen_time=1700000000
(
    SOURCE_DATE_EPOCH=$chosen_time
    export SOURCE_DATE_EPOCH
    build third "$short"
    check_dates "$built" "$chosen_time"
)
echo "with SOURCE_DATE_EPOCH=$chosen_time, $what is dated with that"
