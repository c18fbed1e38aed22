#!/usr/bin/env bash
# SPDX-License-Identifier: GPL-3.0-or-later
# Copyright (C) 2026 The ALTORA terminal suite developers
# The bus tests leave the bus they were started from alone. This test's own private bus plays
# a desktop's session bus with a terminal on it (a listener that owns a terminal's name); the
# bus tests run under it as ctest runs them, each in its own world. Fails if the listener
# hears any call, or sees any program connect, while they run, or if any of them fails: so a
# suite may run the bus tests through this test alone (scripts/test does) and lose nothing.
# Usage: test_outer_bus_silent.sh BUS_LISTENER CTEST BUILD_DIR
set -uo pipefail
# It starts its desktop bus itself rather than ask run-test for one (--bus), so that it does not
# carry the bus label: `ctest -LE '^bus$'` then runs every test once, the bus tests in here.
if [ -z "${QUORVEL_OUTER_BUS:-}" ]; then
    command -v dbus-run-session >/dev/null || { echo "FAIL: dbus-run-session is not installed"; exit 1; }
    exec env QUORVEL_OUTER_BUS=1 dbus-run-session -- "$0" "$@"
fi
listener="$1" ctest="$2" build="$3"
log="$TMPDIR/heard.log"
name="com.norvane.ControlMessages.Quorvel_2_USB.p$$"

"$listener" "$name" >"$log" &
listener_pid=$!
trap 'kill "$listener_pid" 2>/dev/null; wait "$listener_pid" 2>/dev/null' EXIT

wait_for_line() { # pattern, in tenths of a second
    for _ in $(seq 1 "$2"); do
        grep -qE "$1" "$log" && return 0
        kill -0 "$listener_pid" 2>/dev/null || return 1
        sleep 0.1
    done
    return 1
}
wait_for_line "^ready $name\$" 100 || { echo "FAIL: the listener did not take $name"; exit 1; }

# The listener's ears work: a call as a broadcast makes it is heard.
dbus-send --session --print-reply --dest="$name" /ControlMessages \
    com.norvane.ControlMessages.Deliver string:Probe >/dev/null \
    || { echo "FAIL: the probe call got no answer"; exit 1; }
wait_for_line "^call .* com\.norvane\.ControlMessages\.Deliver Probe\$" 50 \
    || { echo "FAIL: the listener did not hear the probe"; cat "$log"; exit 1; }
heard_before="$(wc -l <"$log")"

# Every test that asks for a bus, except this one, on a bus of its own inside this one.
"$ctest" --test-dir "$build" -L '^bus$' -E '^test_outer_bus_silent$' --output-on-failure \
    -j "$(nproc)" >"$TMPDIR/ctest.log" 2>&1
ctest_status=$?
ran="$(grep -cE '^ *[0-9]+/[0-9]+ Test +#' "$TMPDIR/ctest.log")"
if [ "$ctest_status" -eq 0 ]; then
    tail -n 20 "$TMPDIR/ctest.log"
else
    cat "$TMPDIR/ctest.log"
fi
sleep 0.5 # what a leftover program might still send
kill "$listener_pid" 2>/dev/null
wait "$listener_pid" 2>/dev/null

status=0
if [ "$ran" -eq 0 ]; then
    echo "FAIL: no bus test ran"
    status=1
fi
heard="$(tail -n +"$((heard_before + 1))" "$log")"
if [ -n "$heard" ]; then
    echo "FAIL: the bus the tests were started from was reached:"
    echo "$heard"
    status=1
else
    echo "ok: $ran bus tests ran; $name heard nothing and no program connected"
fi
if [ "$ctest_status" -ne 0 ]; then
    echo "FAIL: bus tests failed under the outer bus (their output is above)"
    status=1
fi
exit "$status"
