#!/usr/bin/env bash
# A fixed fuzz run keeps the same inputs on every run of one tree: nothing a harness gives
# the code under test comes from the process id, the clock or chance. The harnesses
# (fuzz/*.cpp, fuzz/*.h) call none of them (comments and string literals left out); their
# work files go to the folder of fuzz/FuzzScratch.h, whose name scripts/fuzz fixes for
# its fixed runs (the only file here allowed a private folder of random name, for runs by
# hand and replays). Every harness that writes a file names it in that folder.
set -uo pipefail
root="$(cd "$(dirname "${BASH_SOURCE[0]}")/../.." && pwd)"
failed=0
banned='\b(getpid|getppid|gettid|time|clock|clock_gettime|gettimeofday|localtime|rand|srand|random|rand_r|drand48|random_device|system_clock|steady_clock|high_resolution_clock|mkstemp|mkstemps|mkdtemp|tmpnam|tempnam|tmpfile)\b'
for file in "$root"/fuzz/*.cpp "$root"/fuzz/*.h; do
  [ "$(basename "$file")" = FuzzScratch.h ] && continue
  # Comments and literals out (line by line: block comments, // comments, "..." and '.').
  hits=$(perl -0pe 's{/\*.*?\*/}{ }gs; s{//[^\n]*}{}g; s{"(?:\\.|[^"\\\n])*"}{""}g; s{'"'"'(?:\\.|[^'"'"'\\\n])'"'"'}{0}g' "$file" |
         grep -nE "$banned")
  if [ -n "$hits" ]; then
    echo "FAILED: ${file#$root/} uses the process id, the clock or chance:" >&2
    echo "$hits" >&2
    failed=1
  fi
  # An address printed ("%p") differs from run to run.
  if grep -q '%p' "$file"; then
    echo "FAILED: ${file#$root/} prints an address" >&2
    failed=1
  fi
  # A harness that opens a file by name takes the name from the scratch folder.
  if grep -qE '\bfopen\(|ofstream|QFile [a-z]+\(|KvFileSpec\(' "$file" && ! grep -q 'FuzzScratchFolder(' "$file"; then
    echo "FAILED: ${file#$root/} writes a file outside the scratch folder" >&2
    failed=1
  fi
done
# Every target fixes, before its first input, what the code under test would otherwise
# take from the clock or chance: the engine's clock (fuzz/FuzzSupport.h) or Qt's hash
# seed (fuzz/FuzzQt.h, the program's targets).
for file in "$root"/fuzz/*.cpp; do
  if ! grep -qE '^#include "(FuzzSupport|FuzzQt)\.h"' "$file"; then
    echo "FAILED: ${file#$root/} includes neither fuzz/FuzzSupport.h nor fuzz/FuzzQt.h" >&2
    failed=1
  fi
done
for pair in 'FuzzSupport.h:KvSystem::FixClock(true,' 'FuzzQt.h:QHashSeed::setDeterministicGlobalSeed()'; do
  if ! grep -qF "${pair#*:}" "$root/fuzz/${pair%%:*}" 2>/dev/null; then
    echo "FAILED: fuzz/${pair%%:*} no longer fixes ${pair#*:}" >&2
    failed=1
  fi
done
# The fixed runs of scripts/fuzz name the folder inside the run's own folder.
if ! grep -q 'ORVIK_FUZZ_SCRATCH="$fixed/scratch"' "$root/scripts/fuzz"; then
  echo "FAILED: scripts/fuzz gives its fixed runs no scratch folder of fixed name" >&2
  failed=1
fi
[ "$failed" = 0 ] && echo "ok: the fuzz harnesses name nothing from the process id, the clock or chance"
exit "$failed"
