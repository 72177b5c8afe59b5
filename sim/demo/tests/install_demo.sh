#!/usr/bin/env bash
# The installation at work: `cmake --install` of the build into a scratch prefix puts the
# application, the simulators, the resources and the companion programs where the programs look
# for them, with the desktop entry and its icon; then the third demo board's good twin runs from
# there (scripts/demo on the installed programs: the simulated machine from the installed
# simulators, the application reading its resources and starting its add-in from the prefix) and
# its marking and code are read: no call of the OCR or the code objects on the good board.
#
#     install_demo.sh SOURCE BUILD
set -uo pipefail
source=$1
build=$2

fail() {
    echo "install_demo: $*" >&2
    exit 1
}

scratch=$(mktemp -d "${TMPDIR:-/tmp}/q7n-install.XXXXXX")
trap 'rm -rf "$scratch"' EXIT
prefix="$scratch/prefix"
cmake --install "$build" --prefix "$prefix" >"$scratch/install.log" 2>&1 ||
    { tail -n 20 "$scratch/install.log" >&2; fail "cmake --install failed"; }

for f in bin/Q7NX_OLT bin/q7n_machine_sim bin/q7n_demo_gen \
    share/q7n/resources/VelkoraAddin.app/Contents/MacOS/VelkoraAddin \
    share/q7n/resources/measurementq7n.app/Contents/MacOS/measurementq7n; do
    [ -x "$prefix/$f" ] || fail "$f is not installed as a program"
done
[ -d "$prefix/share/q7n/resources/STR#" ] || fail "the resources are not installed under share/q7n/resources"
desktop="$prefix/share/applications/q7n.desktop"
[ -f "$desktop" ] || fail "no desktop entry"
exec_line=$(sed -n 's/^Exec=//p' "$desktop")
icon=$(sed -n 's/^Icon=//p' "$desktop")
[ -x "$prefix/bin/${exec_line%% *}" ] || fail "the desktop entry starts \"$exec_line\", not an installed program"
ls "$prefix/share/icons/hicolor/"*/apps/"$icon".* >/dev/null 2>&1 || fail "no icon \"$icon\" under share/icons/hicolor"

# scripts/demo takes a build folder: one whose bin/ is the prefix's and whose demo/ is the
# build's generated boards. Nothing may reach back into the build: no resource folder named.
run="$scratch/run"
mkdir -p "$run"
ln -s "$prefix/bin" "$run/bin"
ln -s "$(cd "$build" && pwd)/demo" "$run/demo"
unset Q7N_RESOURCES
export LSAN_OPTIONS="suppressions=$source/scripts/lsan-fontconfig.supp${LSAN_OPTIONS:+:$LSAN_OPTIONS}"
out=$("$source/scripts/demo" --build "$run" --no-build --third --board good --timeout 240 --keep 2>"$scratch/demo.err")
status=$?
cat "$scratch/demo.err" >&2
printf '%s\n' "$out"
[ $status -eq 0 ] || fail "the demo run from the installation ended with $status"
work=$(sed -n 's/^run folder: //p' "$scratch/demo.err")
[ -n "$work" ] && [ -d "$work" ] || fail "the demo kept no run folder"
trap 'rm -rf "$scratch" "$work"' EXIT
# The kept run's picture of the board with its NG places framed.
picture=$(sed -n 's/^NG places picture: //p' "$scratch/demo.err")
[ -n "$picture" ] && [ "$(head -c 8 "$picture" | od -An -tx1 | tr -d ' \n')" = 89504e470d0a1a0a ] ||
    fail "the kept run has no PNG picture of its NG places (\"$picture\")"

# Read codes and marking: the families of the add-in call nothing on the good board.
table=$("$prefix/bin/q7n_demo_gen" --table "$build/demo/third" good <<<"$out") || fail "no table made"
for family in ocr code; do
    line=$(grep -E "^  $family +caught " <<<"$table") || fail "the table has no $family line"
    [[ "$line" =~ false\ calls\ 0$ ]] || fail "the $family objects called a good part: $line"
done
echo "install_demo: the installed programs ran the third board and read its codes and marking"
