#!/usr/bin/env bash
# The fixed runs of scripts/fuzz give libFuzzer nothing that acts by the clock: each
# target's run is bounded by its number of inputs (-runs, never -max_total_time), a unit
# over -timeout and a run over -rss_limit_mb still fail, and no report of a slow unit,
# purge of the allocator or weighting by run time can change the heap, and with it the
# inputs kept, on a slow or busy machine. The script runs the targets against a stand-in
# executable that writes down its arguments, in a copy of the tree that holds the
# script, the targets' names, options and rows of fuzz/ci-runs, and three seeds each
# (one in a subfolder) instead of the seed corpora; every one of them reaches the target. The targets: every one with options of its own
# (fuzz/<target>.options: part of what is checked, as libFuzzer takes the last of a
# flag given twice) and the first one without. Each run has the stack limit of its own,
# whatever the caller's; the folder of the runs is this user's alone.
set -uo pipefail
root="$(cd "$(dirname "${BASH_SOURCE[0]}")/../.." && pwd)"
tree=$(mktemp -d)
trap 'rm -rf "$tree"' EXIT
failed=0
mkdir -p "$tree/bin" "$tree/build/fuzz" "$tree/args" "$tree/root/scripts" "$tree/root/fuzz/corpus"
cp "$root/scripts/fuzz" "$root/scripts/common.sh" "$tree/root/scripts/"
cp "$root"/fuzz/*.options "$root"/fuzz/*.dict "$root/fuzz/ci-runs" "$tree/root/fuzz/" 2>/dev/null
# The build is already there: cmake and ninja do nothing.
printf '#!/bin/sh\nexit 0\n' >"$tree/bin/cmake"
printf '#!/bin/sh\nexit 0\n' >"$tree/bin/ninja"
chmod +x "$tree/bin/cmake" "$tree/bin/ninja"
names=()
for src in "$root"/fuzz/*.cpp; do
  name=$(basename "$src" .cpp)
  [[ $name == fuzz_program_* ]] && continue
  if [ ! -f "$root/fuzz/$name.options" ]; then
    [ -n "${plain:-}" ] && continue
    plain=$name
  fi
  names+=("$name")
  : >"$tree/root/fuzz/$name.cpp"
  mkdir -p "$tree/root/fuzz/corpus/${name#fuzz_}/sub"
  printf 'one' >"$tree/root/fuzz/corpus/${name#fuzz_}/b"
  printf 'two' >"$tree/root/fuzz/corpus/${name#fuzz_}/a"
  printf 'three' >"$tree/root/fuzz/corpus/${name#fuzz_}/sub/a"
  # The stand-in writes down its arguments, the list of seeds it is given, its stack
  # limit, CPU-time limit, and the signals blocked and ignored.
  sed "s|@ARGS@|$tree/args/$name|g" >"$tree/build/fuzz/$name" <<'STANDIN'
#!/bin/bash
printf "%s\n" "$@" >"@ARGS@"
for a in "$@"; do
  case $a in -seed_inputs=@*) cp "${a#-seed_inputs=@}" "@ARGS@.list" ;; esac
done
ulimit -s >"@ARGS@.stack"
ulimit -t >"@ARGS@.cpu"
# What a program it starts inherits (dash would clear the mask of its own process).
grep -E '^Sig(Blk|Ign):' /proc/self/status | tr -d ' \t' >"@ARGS@.signals"
STANDIN
  chmod +x "$tree/build/fuzz/$name"
done
fuzz() { # fixed root, targets...
  local fixed=$1
  shift
  PATH="$tree/bin:$PATH" FUZZ_BUILD_DIR="$tree/build" FUZZ_REUSE_BUILD=1 \
    FUZZ_FIXED_ROOT="$fixed" FUZZ_EXPLORE= FUZZ_RUNS= JOBS=2 ${launch[@]+"${launch[@]}"} \
    bash "$tree/root/scripts/fuzz" "$@"
}
# The caller's stack limit is not the run's: it moves where the kernel maps the libraries
# (unlimited: another layout altogether), and with them the inputs kept. The run sets its
# own, and makes its folder for this user alone. Nor are the caller's CPU-time limit (it
# would end a run part-way on a slow machine), blocked signals (libFuzzer's -timeout is a
# SIGALRM: blocked, a hanging input passes) or ignored ones: every exec keeps them.
if ! ( ulimit -S -s unlimited 2>/dev/null || ulimit -S -s "$(ulimit -H -s)"
       ulimit -S -t 100000
       launch=(env --block-signal=ALRM --ignore-signal=USR1,TERM)
       umask 022; fuzz "$tree/fixed" "${names[@]}" ) >"$tree/out" 2>&1; then
  echo "FAILED: scripts/fuzz with stand-in targets:" >&2
  cat "$tree/out" >&2
  exit 1
fi
mode=$(stat -c %a "$tree/fixed")
[ "$mode" = 700 ] || { echo "FAILED: the folder of the fixed runs was made with mode $mode" >&2; failed=1; }
# The value libFuzzer uses: the last of the flag, or its default.
flag() { # file, flag, default
  local v
  v=$(grep -E "^-$2=" "$1" | tail -n 1)
  if [ -n "$v" ]; then echo "${v#*=}"; else echo "$3"; fi
}
for name in "${names[@]}"; do
  args="$tree/args/$name"
  if [ ! -f "$args" ]; then
    echo "FAILED: $name did not run" >&2; failed=1; continue
  fi
  runs=$(flag "$args" runs -1)
  timeout=$(flag "$args" timeout 1200)
  rss=$(flag "$args" rss_limit_mb 2048)
  slow=$(flag "$args" report_slow_units 10)
  purge=$(flag "$args" purge_allocator_interval 1)
  scaled=$(flag "$args" entropic_scale_per_exec_time 0)
  bad=()
  [ "$runs" -gt 0 ] || bad+=("no -runs")
  grep -qE '^-max_total_time=' "$args" && bad+=("a -max_total_time")
  [ "$timeout" -gt 0 ] || bad+=("no -timeout")
  [ "$rss" -gt 0 ] || bad+=("no -rss_limit_mb")
  # A unit slower than -report_slow_units but within -timeout is reported.
  [ "$slow" -gt "$timeout" ] || bad+=("slow units reported after $slow s")
  [ "$purge" = -1 ] || bad+=("the allocator purged every $purge s")
  [ "$scaled" = 0 ] || bad+=("inputs weighed by their run time")
  stack=$(cat "$args.stack" 2>/dev/null)
  [ "$stack" = 8192 ] || bad+=("a stack limit of $stack KB")
  cpu=$(cat "$args.cpu" 2>/dev/null)
  [ "$cpu" = unlimited ] || bad+=("a CPU-time limit of $cpu s")
  signals=$(cat "$args.signals" 2>/dev/null | paste -sd" " -)
  [ "$signals" = "SigBlk:0000000000000000 SigIgn:0000000000000000" ] \
    || bad+=("signals blocked and ignored: ${signals:-unknown}")
  # Every seed reaches the target, in the order of the seeds' names (libFuzzer splits
  # the list at commas alone; a name that is no file is skipped without a word).
  given=""
  if [ -f "$args.list" ]; then
    IFS=, read -r -d "" -a listed <"$args.list"
    for file in "${listed[@]}"; do
      if [ -f "$file" ]; then given+="$(cat "$file")|"; else given+="(no file $(printf %q "$file"))|"; fi
    done
  fi
  [ "$given" = "two|one|three|" ] || bad+=("the seeds given are ${given:-none}, not two|one|three|")
  if [ ${#bad[@]} -gt 0 ]; then
    echo "FAILED: $name: $(IFS=,; echo "${bad[*]}" | sed 's/,/, /g')" >&2
    failed=1
  fi
done
[ "$failed" = 0 ] && echo "ok: ${#names[@]} fixed fuzz runs are bounded by their inputs, none acts by the clock"

# The run takes a lock, deletes and makes folders and runs an executable in the folder of
# the fixed runs: a folder someone else could change (a link, one writable by others, one
# of another user) is refused, by name, before anything is done there; so are a hard stack
# limit below the run's own and a hard limit on CPU time.
one=${names[0]}
mkdir -m 0700 "$tree/real" "$tree/open-group" "$tree/open-all" "$tree/theirs"
ln -s "$tree/real" "$tree/link"
chmod 0770 "$tree/open-group"
chmod 0703 "$tree/open-all"
refused=(link open-group open-all)
# Only root can give a folder to another user.
if [ "$(id -u)" = 0 ] && chown nobody "$tree/theirs" 2>/dev/null; then refused+=(theirs); fi
for folder in "${refused[@]}" stack cpu; do
  rm -f "$tree/args/$one"
  if [ $folder = stack ]; then
    said=$( (ulimit -s 4096 && fuzz "$tree/stack" "$one") 2>&1) && status=0 || status=$?
    want="4096 KB"
  elif [ $folder = cpu ]; then
    said=$( (ulimit -t 100000 && fuzz "$tree/cpu" "$one") 2>&1) && status=0 || status=$?
    want="100000 s"
  else
    said=$(fuzz "$tree/$folder" "$one" 2>&1) && status=0 || status=$?
    want="$tree/$folder"
  fi
  if [ "$status" = 0 ] || [[ $said != *"$want"* ]] || [ -e "$tree/args/$one" ] \
     || [ -n "$(ls -A "$tree/real")" ] || [ -e "$tree/stack" ] || [ -e "$tree/cpu" ]; then
    echo "FAILED: the fixed run in $folder: exit $status, ran: $([ -e "$tree/args/$one" ] && echo yes || echo no):" >&2
    echo "$said" >&2
    failed=1
  else
    echo "ok: refused $folder: $(tail -n 1 <<<"$said")"
  fi
done
exit "$failed"
