#!/usr/bin/env bash
# Removes FOLDER once process PID has ended, however it ended; returns at once:
#   scripts/remove-when-gone.sh PID FOLDER
# For a test script's temporary folder: ctest ends a test at its time limit by killing the test's
# process tree with SIGKILL, so no trap of the script runs and its folder stayed in the temporary
# folder for good. The remover is a process outside that tree (handed to init at once), which
# waits for PID to end and then removes the folder, and ends.
set -euo pipefail
if [ "$#" -ne 2 ]; then
  echo "usage: $0 PID FOLDER" >&2
  exit 2
fi
# A pidfd tells when that very process ends, though its number may go to another one afterwards.
exec setsid --fork python3 -c '
import os, select, shutil, sys
try:
    select.select([os.pidfd_open(int(sys.argv[1]))], [], [])
except ProcessLookupError:
    pass
shutil.rmtree(sys.argv[2], ignore_errors=True)
' "$1" "$2" </dev/null >/dev/null 2>&1
