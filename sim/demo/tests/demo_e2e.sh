#!/usr/bin/env bash
# One demo run end to end, checked: the run command of scripts/demo on a built tree, then what the
# application wrote at the end of the board against the seeded faults of the generator.
#
#     demo_e2e.sh SOURCE BUILD good|defective normal|high-speed|no-markers|unopened [second|doal]
#     demo_e2e.sh SOURCE BUILD good|defective normal|high-speed third|fourth SIGMA
#
# unopened: the run command given no time for the program to open says so, exits 1 and leaves no
# application behind.
# defective: NG, exactly one NG place at each seeded fault (within 2 mm of its nominal place) with
# an NG code of the basic judgement (1 to 4), and no other place; good: OK, no NG place and "NG 0"
# on the result line; good without markers: NG (the board lies beyond the search ranges). In normal
# mode the markers' offset on the message line is the generator's shift within 0.07 mm. In every
# mode the run's log (LogQ7N.log) holds no "not yet built" line and no line that reads as a fault,
# the application's standard output holds only the end of the board and the message line's texts,
# the run command's only the end of the board and its time, its standard error the board's
# progress (but in high-speed mode, which shows none), and the board's time from the start button
# to the verdict is at most twice the board's own (its LAP) and 10 s. With "second" the run is on the
# second board (scripts/demo --second, its sensor noise on) and the faults and the placement are
# the second board's. With "doal" the run is on the demo board in the DOAL machine (scripts/demo
# --machine doal: its main world lit by the side lamp and the green and blue LEDs), whose figures
# must be the desktop machine's.
# With "third" the run is on the third board (scripts/demo --third, on the DOAL machine) under sensor
# noise SIGMA: it must reach its verdict with a log as clean as above, and the run command's
# standard output must hold only the end of the board, the table per object family and the board's
# time. Its figures are not held
# to anything yet: the table is shown, and so is how the figures differ from those recorded for the
# case in recorded/third_BOARD_MODE_SIGMA.txt; the run's figures are left in
# BUILD/demo/third/runs/BOARD_MODE_SIGMA.txt for the table over every case (third_table.sh).
# With "fourth" the run is on the fourth board (scripts/demo --fourth) as on the third, and the
# figures of the families it holds (held_families below) are held: each of their seeded faults
# caught by its family and no call of theirs on a part without a fault, the defective board NG;
# when they are every family of its table, its good board OK with "NG 0" on the result line
# (recorded/fourth_* shown beside them). Its runs are left in BUILD/demo/fourth/runs/.
# In every other mode but unopened the run's figures (the markers' offset, the result line without its
# timings, the verdict and the NG places) must also be those recorded for the case in
# recorded/<second_>BOARD_MODE.txt, lines starting with "#" being comments; a difference is shown
# as a diff of the recorded figures against this run's.
set -uo pipefail
source=$1
build=$2
board=$3
mode=$4
which=${5:-}

args=(--build "$build" --no-build --board "$board" --timeout 240 --keep)
generated="$build/demo"
sigma=${6:-}
case "$which" in
"") ;;
second) args+=(--second); generated="$build/demo/second" ;;
doal) args+=(--machine doal) ;;
third|fourth)
    [[ "$sigma" =~ ^[0-9]+$ ]] || { echo "demo_e2e: the $which board takes a noise level" >&2; exit 2; }
    args+=(--"$which" --noise "$sigma"); generated="$build/demo/$which"
    ;;
*) echo "demo_e2e: unknown board $which" >&2; exit 2 ;;
esac
case "$mode" in
normal) ;;
high-speed) args+=(--high-speed) ;;
no-markers) args+=(--no-markers) ;;
unopened)
    # No time at all for the open: the command must say that the program did not open, not blame
    # the board, and must not leave the application running.
    err=$("$source/scripts/demo" --build "$build" --no-build --board "$board" --timeout 0 2>&1 >/dev/null)
    status=$?
    echo "$err" >&2
    [ $status -eq 1 ] || { echo "demo_e2e: exit status $status, not 1" >&2; exit 1; }
    grep -q "the program did not open" <<<"$err" || { echo "demo_e2e: the failure does not say the program did not open" >&2; exit 1; }
    if pgrep -f "$build/bin/Q7NX_OLT" >/dev/null; then
        echo "demo_e2e: an application was left running" >&2
        exit 1
    fi
    exit 0
    ;;
*) echo "demo_e2e: unknown mode $mode" >&2; exit 2 ;;
esac

out=$("$source/scripts/demo" "${args[@]}" 2>"${TMPDIR:-/tmp}/q7n-e2e.$$.err")
status=$?
err=$(cat "${TMPDIR:-/tmp}/q7n-e2e.$$.err")
rm -f "${TMPDIR:-/tmp}/q7n-e2e.$$.err"
echo "$out"
echo "$err" >&2
run=$(sed -n 's/^run folder: //p' <<<"$err")
cleanup() { [ -n "$run" ] && rm -rf "$run"; }
trap cleanup EXIT
fail() {
    echo "demo_e2e: $*" >&2
    exit 1
}
[ $status -eq 0 ] || fail "the run command failed ($status)"

# Nothing on the demo's path is left undone: the run's log holds no line of an unbuilt feature.
log=$(find "$run" -name LogQ7N.log -print -quit 2>/dev/null)
[ -n "$log" ] || fail "no LogQ7N.log under the run folder \"$run\""
undone=$(grep "not yet built: " "$log" || true)
[ -z "$undone" ] || fail "the log holds unbuilt features on the demo's path:"$'\n'"$undone"
# Nor a line that reads as a fault of a normal run (the list of unset slots aside, whose names are
# functions').
faulty=$(grep -v "\[hooks\] " "$log" | grep -wiE "error|errors|failed|dropped" || true)
[ -z "$faulty" ] || fail "the log of a normal run holds lines that read as faults:"$'\n'"$faulty"

if [ "$which" = third ] || [ "$which" = fourth ]; then
    verdict=$(grep -xE "OK|NG" <<<"$out" | head -n 1)
    [ -n "$verdict" ] || fail "the board reached no verdict"
    grep -q "^per family: " <<<"$out" || fail "no table per object family"
    stray=$(grep -vE "^(message: OFFSET .*|TTL .*|OK|NG|NG place .*|per family: .*|  [a-z-]+ +caught .*|board time: .*)$" <<<"$out" || true)
    [ -z "$stray" ] || fail "the run command's standard output holds other lines:"$'\n'"$stray"
    case_name="${board}_${mode}_${sigma}"
    figures=$(grep -E "^(message: OFFSET .*|TTL .*|OK|NG|NG place .*)$" <<<"$out" |
        sed -E 's/^(TTL [0-9]+ NG [0-9]+) .*$/\1/')
    mkdir -p "$generated/runs"
    printf '%s\n' "$figures" >"$generated/runs/$case_name.txt"
    recorded="$source/sim/demo/tests/recorded/${which}_$case_name.txt"
    if [ -f "$recorded" ]; then
        difference=$(diff -u --label "recorded: ${recorded#"$source/"}" --label "this run" \
            <(grep -v "^#" "$recorded") <(printf '%s\n' "$figures"))
        [ -z "$difference" ] && echo "demo_e2e: the figures are the recorded ones" ||
            echo "demo_e2e: the figures differ from the recorded ones (not held to them yet):"$'\n'"$difference"
    else
        echo "demo_e2e: no recorded figures for this case ($recorded)"
    fi
    # The families judged right on the lit machine: each seeded fault caught, no false call. On
    # the third board the marking and the code read by the add-in; on the fourth the histograms and
    # the learned differences (its through-hole joints are shown only: in the white-ring frame of
    # the flip-flop their objects can pass a joint without solder under noise; so are its solder
    # balls: in the frame lit by the DOAL light and the side lamp a ball's steep rim mirrors the
    # blue ring below the side lamp, so its check, which looks for a ring of the red side lamp
    # round a centre of another colour, finds no ring and passes balls of 150 to 450 um; the check
    # is held on the machine whose red side lamp is its low ring, solder_ball_demo_test.cpp).
    case "$which" in
    third) held_families="ocr code" ;;
    fourth) held_families="histogram learned-difference" ;;
    esac
    if [ -n "$held_families" ]; then
        table=$("$build/bin/q7n_demo_gen" --table "$generated" "$board" <<<"$out") || fail "no table made"
        short=$(awk -v held=" $held_families " '/^  [a-z-]+ +caught / {
            if (index(held, " " $1 " ") && ($3 != $5 || $8 != 0)) print }' <<<"$table")
        [ -z "$short" ] || fail "families that missed a fault or called a good part:"$'\n'"$short"
        # The good board's verdict is held once every family of its table is: until then only its
        # held families' calls (none, above).
        [ "$board" = good ] || [ "$verdict" = NG ] || fail "the defective board is $verdict"
        unheld=$(awk -v held=" $held_families " '/^  [a-z-]+ +caught / { if (!index(held, " " $1 " ")) print $1 }' <<<"$table")
        if [ "$board" = good ] && [ -z "$unheld" ]; then
            [ "$verdict" = OK ] || fail "the good board is $verdict"
            grep -q "^TTL [0-9]* NG 0 " <<<"$out" || fail "the good board's result line does not say NG 0"
        fi
    fi
    exit 0
fi

if [ "$mode" = normal ]; then
    offset=$(grep "^message: OFFSET " <<<"$out" | head -n 1)
    [ -n "$offset" ] || fail "no marker offset on the message line"
    # placement.txt: "shift x y turn t", stage units of 0.01 mm; the offset is in mm.
    read -r _ sx sy _ <"$generated/placement.txt"
    awk -v sx="$sx" -v sy="$sy" '{
        for (i = 1; i <= NF; ++i) { split($i, kv, "="); if (kv[1] == "X") x = kv[2]; if (kv[1] == "Y") y = kv[2] }
        dx = x * 100 - sx; dy = y * 100 - sy
        exit !(x != "" && y != "" && dx * dx <= 49.0001 && dy * dy <= 49.0001)
    }' <<<"$offset" || fail "the offset \"${offset#message: }\" is not the shift $sx $sy (0.01 mm) within 0.07 mm"
fi

# Standard output carries the end of the board and the message line's texts, nothing else.
stray=$(grep -vE "^(message: .*|TTL .*|OK|NG|NG place .*)$" "$run/app.out" || true)
[ -z "$stray" ] || fail "the application's standard output holds other lines:"$'\n'"$stray"

# The counting build logs how often the board asked upward from the start button to the verdict
# (slot calls), through how many slots, and how often inside the judgements of its objects.
counts=$(grep -o "slot calls from the start button to the verdict: .*" "$log" | tail -n 1)
if [ -n "$counts" ]; then
    echo "$counts" >&2
    pattern='^slot calls from the start button to the verdict: ([0-9]+) through ([0-9]+) slots; judgements: ([0-9]+) with ([0-9]+) slot calls inside them$'
    [[ "$counts" =~ $pattern ]] || fail "the slot call counts \"$counts\" cannot be read"
    judgements=${BASH_REMATCH[3]}
    inside=${BASH_REMATCH[4]}
    [ "$judgements" -gt 0 ] || fail "no judgement was counted"
    [ "$inside" -le $((3 * judgements)) ] ||
        fail "$inside slot calls inside $judgements judgements: more than 3 per judged object"
    # Inside a judgement the checks ask only the run's own ports (and the windows that watch the
    # judgements while they are open), never a port of a layer beneath the run.
    foreign=$(grep -o "slot calls inside judgements: .*" "$log" | sed 's/^slot calls inside judgements: //' |
        tr ',' '\n' | sed 's/^ *//' | grep -vE "^(inspection\.|listeners\.judgementWatchers\.|$)" || true)
    [ -z "$foreign" ] || fail "slots asked inside judgements through a port that is not the run's:"$'\n'"$foreign"
    # From the start button to the verdict the whole board asks upward at most this often, through
    # at most this many slots (the grab's idle step, about half of the calls, among them).
    calls=${BASH_REMATCH[1]}
    slots=${BASH_REMATCH[2]}
    [ "$calls" -le 1000 ] || fail "$calls slot calls from the start button to the verdict: more than 1,000"
    [ "$slots" -le 60 ] || fail "slot calls through $slots slots from the start button to the verdict: more than 60"
fi

# The run command's standard output is the end of the board and its time, nothing else: no line
# of the log (an unbuilt feature, an unset slot) and no source path.
stray=$(grep -vE "^(message: OFFSET .*|TTL .*|OK|NG|NG place .*|board time: .*)$" <<<"$out" || true)
[ -z "$stray" ] || fail "the run command's standard output holds other lines:"$'\n'"$stray"

# While the board ran, its progress came on standard error (one line per change off a terminal):
# outside high-speed mode after each field, out of as many objects as the result line judged.
if [ "$mode" != high-speed ]; then
    last=$(grep -E "^board: [0-9]+ of [0-9]+ objects " <<<"$err" | tail -n 1)
    [ -n "$last" ] || fail "no progress of the board on standard error"
    read -r _ _ _ total _ <<<"$last"
    judged=$(sed -n 's/^TTL \([0-9]*\) .*/\1/p' <<<"$out" | head -n 1)
    [ "$total" = "$judged" ] || fail "the progress \"$last\" is not out of the result line's $judged objects"
    # The board's count never falls back (a repeat pass over the NG objects has a line of its own),
    # and the mean judgement time is in milliseconds.
    back=$(grep -E "^board: [0-9]+ of [0-9]+ objects " <<<"$err" | awk '$2 + 0 < seen { print } { seen = $2 + 0 }')
    [ -z "$back" ] || fail "the board's count fell back:"$'\n'"$back"
    seconds=$(grep -E "^board: [0-9]+ of [0-9]+ objects " <<<"$err" | grep -v " ms per object " || true)
    [ -z "$seconds" ] || fail "progress without the time per object in milliseconds:"$'\n'"$seconds"
fi

# The board's time is its own run: no press of the start button was lost on the way.
board_time=$(sed -n 's/^board time: \([0-9.]*\) s .*/\1/p' <<<"$out")
lap=$(grep "^TTL " <<<"$out" | head -n 1 | sed -n 's/.* LAP \([0-9.]*\)sec.*/\1/p')
[ -n "$board_time" ] && [ -n "$lap" ] || fail "no board time or no LAP in the output"
# The margin holds the end of the board after its LAP and the start's latency. Both slow down with
# the machine's load as the LAP does (on a machine busy with the whole suite a board of LAP 7.1 s
# took 18.3 s), so the margin grows with the LAP; a press the run missed, or a wait hidden in the
# start, costs the board far more.
awk -v t="$board_time" -v lap="$lap" 'BEGIN { exit !(t <= 2 * lap + 10) }' ||
    fail "the board took $board_time s from the start button, its own run $lap s"

# The run's figures are the case's recorded ones, byte for byte. The mean judgement time and the
# board's time (LAP) depend on the machine's load and are left out.
recorded="$source/sim/demo/tests/recorded/${which:+${which}_}${board}_${mode}.txt"
[ -f "$recorded" ] || fail "no recorded figures for this case: $recorded"
figures=$(grep -E "^(message: OFFSET .*|TTL .*|OK|NG|NG place .*)$" <<<"$out" |
    sed -E 's/^(TTL [0-9]+ NG [0-9]+) .*$/\1/')
difference=$(diff -u --label "recorded: ${recorded#"$source/"} (its comments left out)" --label "this run" \
    <(grep -v "^#" "$recorded") <(printf '%s\n' "$figures"))
[ -z "$difference" ] || fail "the figures differ from the recorded ones:"$'\n'"$difference"

verdict=$(grep -xE "OK|NG" <<<"$out" | head -n 1)
places=$(grep "^NG place " <<<"$out" || true)
result=$(grep "^TTL " <<<"$out" | head -n 1)

if [ "$board" = good ] && [ "$mode" = no-markers ]; then
    [ "$verdict" = NG ] || fail "without markers the good board passed"
    exit 0
fi
if [ "$board" = good ]; then
    [ "$verdict" = OK ] || fail "the good board is $verdict"
    [ -z "$places" ] || fail "the good board has NG places"
    grep -q " NG 0 " <<<"$result " || fail "the result line \"$result\" does not say NG 0"
    exit 0
fi

[ "$verdict" = NG ] || fail "the defective board is $verdict"
faults="$generated/faults.txt"
# Each place matched to the one fault within 200 stage units; each fault matched exactly once.
awk -v tolerance=200 '
    FNR == NR { name[NR] = $1; fx[NR] = $2; fy[NR] = $3; n = NR; next }
    {
        x = y = kind = code = ""
        for (i = 1; i <= NF; ++i) {
            split($i, kv, "=")
            if (kv[1] == "x") x = kv[2]
            if (kv[1] == "y") y = kv[2]
            if (kv[1] == "code") code = kv[2]
        }
        if (code < 1 || code > 4) { print "an NG code " code " that is not the basic judgement'"'"'s: " $0; bad = 1 }
        hit = 0
        for (k = 1; k <= n; ++k)
            if ((x - fx[k]) ^ 2 + (y - fy[k]) ^ 2 <= tolerance ^ 2) { hit = k; ++seen[k] }
        if (!hit) { print "an NG place at no seeded fault: " $0; bad = 1 }
    }
    END {
        for (k = 1; k <= n; ++k)
            if (seen[k] != 1) { print "fault " name[k] " reported " (seen[k] + 0) " times"; bad = 1 }
        exit bad
    }' "$faults" - <<<"$places" >&2 || fail "the NG places are not the seeded faults"
exit 0
