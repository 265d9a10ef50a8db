#!/bin/sh
# Runs an OSC host test case as if its datagrams came from another computer: in a network
# namespace of its own, whose loopback device also carries a documentation address (192.0.2.1).
# Nothing leaves the namespace.
#   private-network.sh <osc_host_test> <gtest filter>
set -eu
test_binary=$1
filter=$2

# Making a network namespace needs root (or a user namespace); without it there is nothing to run.
unshare -n true 2>/dev/null || { echo "cannot make a network namespace here"; exit 77; }
command -v ip >/dev/null || { echo "ip (iproute2) is missing"; exit 77; }

exec unshare -n sh -c 'ip link set lo up && ip address add 192.0.2.1/32 dev lo &&
    CORVANE_PRIVATE_ADDRESS=192.0.2.1 exec "$1" --gtest_also_run_disabled_tests --gtest_filter="$2"' \
    sh "$test_binary" "$filter"
