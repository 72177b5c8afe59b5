#!/usr/bin/env bash
# Many boards on the simulated machine, one after the other in one application, as a line runs
# them: high-speed programs, sensor noise (so that NG parts are judged again and the boards differ)
# and the operator's review after every NG board, answered by the automatic review, so that the
# stage visits the NG places (in one setting every object) again. A watchdog takes the backtrace
# of every thread of the application when a board has not ended within its time, and fails with it.
#
#     demo_stress.sh SOURCE BUILD
#
# Q7N_STRESS_BOARDS: the boards of each setting below (2 unless told; say 200 for a long run).
# Q7N_STRESS_BOARD_SECONDS: how long one board may take from the start button to its verdict (60).
# Q7N_STRESS_NOISE: the sensor noise of every setting instead of its own. Above about 15 the
# markers of a board are lost now and then, and the alert that says so waits for an operator: the
# watchdog then fails the board and says that an alert is open.
#
# Each setting is one machine simulator and one application, started as scripts/demo starts them;
# the start button is pressed again once the board before has shown its verdict and then its
# result line again. Every board must end with a verdict, the application must stay up and end
# well on SIGTERM within 30 seconds: idle after every setting but the last, and in the middle of
# the review of one more board after the last.
set -uo pipefail
source=$1
build=$2
boards=${Q7N_STRESS_BOARDS:-2}
patience=${Q7N_STRESS_BOARD_SECONDS:-60}
[[ "$boards" =~ ^[1-9][0-9]*$ ]] || { echo "demo_stress: Q7N_STRESS_BOARDS takes a whole number" >&2; exit 2; }
[[ "$patience" =~ ^[1-9][0-9]*$ ]] || { echo "demo_stress: Q7N_STRESS_BOARD_SECONDS takes whole seconds" >&2; exit 2; }

bin=$(cd "$build/bin" && pwd)
demo=$(cd "$build/demo" && pwd)
for f in "$bin/Q7NX_OLT" "$bin/q7n_machine_sim" "$bin/q7n_demo_gen" "$demo/root/Library/Preferences"; do
    [ -e "$f" ] || { echo "demo_stress: $f is missing (build Q7NX_OLT q7n_machine_sim q7n_demo)" >&2; exit 1; }
done

# The settings: board folder, picture, program, noise, preference words. 854=1 reviews on the
# computer after an NG board, 1574=1 lets the automatic review decide every place; 1686=2 puts
# every object, good or NG, to the review. A folder drawn:SEED:MISSING is a board drawn as the
# second board from another seed with MISSING more parts missing (q7n_demo_gen --drawn): seed 7
# with 13 more gives 15 to 17 NG parts of 62.
settings=(
    "second defective demo-hs.q7n 10 854=1 1574=1"
    "drawn:7:13 defective demo-hs.q7n 12 854=1 1574=1"
    ". defective demo-hs.q7n 12 854=1 1574=1"
    ". defective demo-hs.q7n 8 854=1 1574=1 1686=2"
)

work=""
sim_pid=""
app_pid=""
# Ends the process of this pid with SIGTERM within the seconds given, else kills it (this pid
# only); its exit status.
stop() {
    local pid=$1 wait_s=$2 status=0
    kill -TERM "$pid" 2>/dev/null || true
    for _ in $(seq $((wait_s * 10))); do kill -0 "$pid" 2>/dev/null || break; sleep 0.1; done
    if kill -0 "$pid" 2>/dev/null; then
        echo "demo_stress: process $pid did not end on SIGTERM within $wait_s seconds; killed" >&2
        kill -KILL "$pid" 2>/dev/null || true
    fi
    wait "$pid" 2>/dev/null || status=$?
    return $status
}
cleanup() {
    [ -n "$app_pid" ] && { stop "$app_pid" 30 || true; }
    [ -n "$sim_pid" ] && { stop "$sim_pid" 10 || true; }
    [ -n "$work" ] && rm -rf "$work"
    app_pid=""
    sim_pid=""
    work=""
}
trap cleanup EXIT
fail() {
    echo "demo_stress: $*" >&2
    exit 1
}

# Every thread's stack of the application: gdb's when it is there, else the kernel's view.
backtraces() {
    local pid=$1
    if command -v gdb >/dev/null 2>&1; then
        timeout 120 gdb -p "$pid" -batch -ex "set pagination off" -ex "thread apply all bt" 2>&1 |
            grep -vE "^(\[New LWP|warning: )" || true
    else
        for task in /proc/"$pid"/task/*; do
            echo "thread ${task##*/} ($(cat "$task/comm" 2>/dev/null)) waits in $(cat "$task/wchan" 2>/dev/null)"
            cat "$task/stack" 2>/dev/null || true
        done
    fi
}

verdicts() { grep -cxE "OK|NG" "$work/app.out" 2>/dev/null || true; }

# The machine refuses a run until the computer has been up 90 seconds.
up=$(cut -d. -f1 /proc/uptime)
[ "$up" -ge 91 ] || sleep $((91 - up))

total=0
for setting in "${settings[@]}"; do
    read -r folder board program noise words <<<"$setting"
    words=${setting#* * * * }
    noise=${Q7N_STRESS_NOISE:-$noise}
    work=$(mktemp -d "${TMPDIR:-/tmp}/q7n-stress.XXXXXX")
    set_dir=$demo/$folder
    if [[ "$folder" =~ ^drawn:([0-9]+):([0-9]+)$ ]]; then
        set_dir=$work/board
        "$bin/q7n_demo_gen" --drawn "$set_dir" "${BASH_REMATCH[1]}" "${BASH_REMATCH[2]}" >"$work/gen.out" 2>&1 ||
            fail "the board $folder was not drawn: $(cat "$work/gen.out")"
    fi
    mkdir -p "$work/Library"
    cp -r "$demo/root/Library/Preferences" "$work/Library/"
    # shellcheck disable=SC2086 # the words are separate arguments
    "$bin/q7n_demo_gen" --prefer "$work" $words >"$work/gen.out" 2>&1 ||
        fail "the preference words \"$words\" were not written: $(cat "$work/gen.out")"
    "$bin/q7n_machine_sim" 198-DEMO --camera "$work/camera.sock" --board-image "$set_dir/$board.png" \
        --noise "$noise" >"$work/sim.out" 2>"$work/sim.err" &
    sim_pid=$!
    for _ in $(seq 100); do [ -s "$work/sim.out" ] && break; sleep 0.1; done
    port=$(head -n 1 "$work/sim.out")
    [ -n "$port" ] || fail "the machine simulator did not start: $(cat "$work/sim.err")"
    "$bin/q7n_demo_gen" --machine "$work" "$port" "$work/camera.sock" >>"$work/gen.out" 2>&1 ||
        fail "the machine's user defaults were not written: $(cat "$work/gen.out")"
    log="$work/Library/Logs/LogQ7N.log"
    (cd "$work" && exec env Q7N_ROOT="$work" QT_QPA_PLATFORM=offscreen "$bin/Q7NX_OLT" "$set_dir/$program") \
        >"$work/app.out" 2>"$work/app.err" &
    app_pid=$!

    deadline=$((SECONDS + 240))
    until grep -aqE "\[File Operation\] (not )?opened:" "$log" 2>/dev/null; do
        kill -0 "$app_pid" 2>/dev/null || fail "the application ended before the program opened"
        [ $SECONDS -lt $deadline ] || fail "the program did not open within 240 seconds"
        sleep 0.1
    done
    grep -aq "\[File Operation\] not opened:" "$log" && fail "the program $program did not open"

    for n in $(seq "$boards"); do
        before=$(verdicts)
        kill -USR1 "$sim_pid"
        started=$SECONDS
        until [ "$(verdicts)" -gt "$before" ]; do
            kill -0 "$app_pid" 2>/dev/null ||
                fail "the application ended during board $n of \"$setting\"; the log ends:"$'\n'"$(tail -n 20 "$log")"
            if [ $((SECONDS - started)) -ge "$patience" ]; then
                echo "demo_stress: board $n of \"$setting\" did not end within $patience seconds; the log ends:" >&2
                tail -n 30 "$log" >&2
                echo "demo_stress: the application's threads:" >&2
                stacks=$(backtraces "$app_pid")
                echo "$stacks" >&2
                # An alert waits for an operator who never comes: not a hang of the run itself.
                grep -q "presentWithIdleStep" <<<"$stacks" &&
                    fail "board $n of \"$setting\" stopped at an alert that waits for the operator (see the stacks)"
                fail "board $n of \"$setting\" hung (boards ended before it: $total)"
            fi
            sleep 0.1
        done
        # The next press waits for the board's last output: the result line shown again after the
        # verdict and its NG places.
        until awk '/^(OK|NG)$/ { after = 0 } /^message: TTL / { after = 1 } END { exit !after }' "$work/app.out"; do
            kill -0 "$app_pid" 2>/dev/null || fail "the application ended after board $n of \"$setting\""
            [ $((SECONDS - started)) -lt "$patience" ] || fail "board $n of \"$setting\" showed no result line after its verdict"
            sleep 0.1
        done
        total=$((total + 1))
        echo "board $total ($folder $board, $program, noise $noise, $words) in $((SECONDS - started)) s: $(grep -aE "^TTL " "$work/app.out" | tail -n 1)" >&2
    done
    when="after"
    if [ "$setting" == "${settings[-1]}" ]; then
        # One more board, and the signal once its review is under way (the result line shown
        # before the review).
        lines=$(grep -c "^message: TTL " "$work/app.out")
        kill -USR1 "$sim_pid"
        started=$SECONDS
        until [ "$(grep -c "^message: TTL " "$work/app.out")" -gt "$lines" ]; do
            kill -0 "$app_pid" 2>/dev/null || fail "the application ended during the board cut short"
            [ $((SECONDS - started)) -lt "$patience" ] || fail "the board cut short did not reach its review"
            sleep 0.1
        done
        sleep 1
        when="in the review of a board of"
    fi
    status=0
    stop "$app_pid" 30 || status=$?
    app_pid=""
    [ $status -eq 0 ] || fail "the application ended with status $status on SIGTERM $when \"$setting\""
    stop "$sim_pid" 10 || true
    sim_pid=""
    rm -rf "$work"
    work=""
done
echo "demo_stress: $total boards ended" >&2
exit 0
