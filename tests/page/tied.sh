#!/bin/sh
# Starts the browser NAMESORT_TIED_PROGRAM in place of this script, tied to the process that
# started it: the kernel ends the browser when that process ends, even by SIGKILL, which runs no
# handler of its own that could close the browser.
exec setpriv --pdeathsig KILL -- "$NAMESORT_TIED_PROGRAM" "$@"
