#!/usr/bin/env bash
# The demo generator run twice gives the same pictures, programs, fault lists and preference file,
# byte for byte, for the demo board and the second board (its dates come from a fixed clock, the
# second board's layout from a fixed seed).
#
#     demo_gen_repeat.sh GENERATOR
set -euo pipefail
gen=$1
a=$(mktemp -d)
b=$(mktemp -d)
trap 'rm -rf "$a" "$b"' EXIT
"$gen" "$a" >/dev/null 2>&1
"$gen" "$b" >/dev/null 2>&1
for f in good.png defective.png demo.q7n demo-hs.q7n demo-nomark.q7n faults.txt placement.txt \
    root/Library/Preferences/ParaPreferenceQ7N second/good.png second/defective.png second/demo.q7n \
    second/demo-hs.q7n second/faults.txt second/placement.txt third/nominal.png third/nominal-surface.png \
    third/good.png third/good-surface.png third/defective.png third/defective-surface.png third/faults.txt \
    third/objects.txt third/placement.txt; do
    cmp "$a/$f" "$b/$f"
done
