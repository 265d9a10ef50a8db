#!/bin/sh
# Runs the OSC host test's case of a name service that never answers, in a mount namespace of its
# own whose resolver asks a port on loopback that the test binds and never reads.
#   silent-name-service.sh <osc_host_test> <scratch folder>
set -eu
test_binary=$1
scratch=$2

# Making a mount namespace needs root (or a user namespace); without it there is nothing to run.
unshare -m true 2>/dev/null || { echo "cannot make a mount namespace here"; exit 77; }

mkdir -p "$scratch"
printf 'nameserver 127.77.0.53\noptions timeout:30 attempts:1\n' >"$scratch/resolv.conf"

exec unshare -m sh -c 'mount --bind "$1" /etc/resolv.conf &&
    CORVANE_SILENT_NAME_SERVER=127.77.0.53 exec "$2" --gtest_also_run_disabled_tests \
        --gtest_filter=OscHostTest.DISABLED_AFeedbackNameThatIsNeverAnsweredHoldsUpNothing' \
    sh "$scratch/resolv.conf" "$test_binary"
