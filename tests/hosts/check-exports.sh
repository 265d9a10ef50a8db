#!/bin/sh
# Usage: check-exports.sh LIBRARY SYMBOL...
# Fails unless the library's dynamic symbol table defines exactly the given symbols.
set -eu
library=$1
shift
expected=$(printf '%s\n' "$@" | sort)
actual=$(nm -D --defined-only "$library" | awk '{ print $NF }' | sort)
if [ "$actual" != "$expected" ]; then
    echo "exported by $library:"
    echo "$actual"
    echo "expected:"
    echo "$expected"
    exit 1
fi
echo "only $* exported"
