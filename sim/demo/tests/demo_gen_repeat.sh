#!/usr/bin/env bash
# The demo generator run twice gives the same pictures, programs, fault list and preference file,
# byte for byte (its dates come from a fixed clock).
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
    root/Library/Preferences/ParaPreferenceQ7N; do
    cmp "$a/$f" "$b/$f"
done
