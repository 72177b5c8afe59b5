#!/usr/bin/env bash
# Every program of the system on its command line, as a script or an operator calls it: --help
# prints the usage on standard output and ends with 0, starting nothing; an unknown option gets one
# line on standard error that names it and points at --help, and ends with 2. The application also
# answers --version, and without a display it ends with a non-zero status and a line naming the
# file when a program named on its command line does not open.
#
#     programs_command_line.sh SOURCE APPLICATION PROGRAM...
set -uo pipefail
source=$1
app=$2
shift 2

failures=0
fail() {
    echo "programs_command_line: $*" >&2
    failures=$((failures + 1))
}

scratch=$(mktemp -d "${TMPDIR:-/tmp}/q7n-cli.XXXXXX")
trap 'rm -rf "$scratch"' EXIT
# Every run in a folder root of its own, so that nothing lands in the user's folders; a program
# that starts its work would leave its log or its ports there.
export Q7N_ROOT="$scratch/root"
mkdir -p "$Q7N_ROOT"
export QT_QPA_PLATFORM=offscreen
# The font library's blocks kept to the end of the application's process are not ours.
export LSAN_OPTIONS="suppressions=$source/scripts/lsan-fontconfig.supp${LSAN_OPTIONS:+:$LSAN_OPTIONS}"

for program in "$app" "$@"; do
    name=$(basename "$program")
    "$program" --help >"$scratch/out" 2>"$scratch/err" </dev/null
    status=$?
    [ $status -eq 0 ] || fail "$name --help ended with $status"
    head -n 1 "$scratch/out" | grep -q "^usage: " || fail "$name --help does not print its usage on standard output"
    [ ! -s "$scratch/err" ] || fail "$name --help wrote on standard error: $(head -n 3 "$scratch/err")"
    [ -z "$(ls -A "$Q7N_ROOT")" ] || fail "$name --help started its work: $(ls -A "$Q7N_ROOT" | tr '\n' ' ')"

    "$program" --no-such-option >"$scratch/out" 2>"$scratch/err" </dev/null
    status=$?
    [ $status -eq 2 ] || fail "$name --no-such-option ended with $status, not 2"
    [ ! -s "$scratch/out" ] || fail "$name --no-such-option wrote on standard output"
    [ "$(wc -l <"$scratch/err")" -eq 1 ] && grep -q -- "--no-such-option.*--help" "$scratch/err" ||
        fail "$name --no-such-option does not give one line naming it and --help: $(head -n 3 "$scratch/err")"
    [ -z "$(ls -A "$Q7N_ROOT")" ] || fail "$name --no-such-option started its work"
done

version=$("$app" --version 2>"$scratch/err")
status=$?
[ $status -eq 0 ] || fail "--version ended with $status"
[[ "$version" =~ ^Q7NX_OLT\ [0-9]+\.[0-9]+\.[0-9]+\ \(build\ [^\)]+\)$ ]] || fail "--version printed \"$version\""

# A program file that is not there, without a display: the application starts, finds that the
# program does not open, says which and ends on its own with a failure status.
missing="$scratch/no such folder/board.q7n"
(cd "$scratch" && exec timeout 300 "$app" "$missing") >"$scratch/out" 2>"$scratch/err" </dev/null
status=$?
[ $status -ne 0 ] || fail "a missing program ended the application with 0"
[ $status -ne 124 ] || fail "the application did not end within 300 s after a missing program"
grep -qF "$missing" "$scratch/err" || fail "the failure does not name the missing program: $(tail -n 5 "$scratch/err")"
grep -q "exitAppl(" "$Q7N_ROOT/Library/Logs/LogQ7N.log" 2>/dev/null ||
    fail "the application did not end through its own shut-down"

[ $failures -eq 0 ] || exit 1
echo "programs_command_line: $(($# + 1)) programs answer --help and unknown options"
