#!/usr/bin/env bash
# The table per object family of the third board over every noise level: for each level the runs
# of both twins in both modes that the e2e cases left in BUILD/demo/third/runs/, each told as the
# demo tells it (faults caught of seeded, false calls). Prints; holds the figures to nothing. A
# case that left no run is said so.
#
#     third_table.sh BUILD
set -uo pipefail
build=$1
third="$build/demo/third"
gen="$build/bin/q7n_demo_gen"
[ -x "$gen" ] || { echo "third_table: $gen is missing" >&2; exit 1; }
for sigma in 0 3 6; do
    for mode in normal high-speed; do
        for board in defective good; do
            run="$third/runs/${board}_${mode}_${sigma}.txt"
            echo "sigma $sigma, $mode, $board board:"
            if [ ! -f "$run" ]; then
                echo "  no run (the case q7n_demo_e2e_third_${board}_${mode}_${sigma} has not run)"
                continue
            fi
            grep -xE "OK|NG" "$run" | sed 's/^/  verdict /'
            "$gen" --table "$third" "$board" <"$run" | sed 's/^/  /' || exit 1
        done
    done
done
