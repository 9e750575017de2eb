#!/usr/bin/env bash
# The scripts' count of parallel jobs (scripts/common.sh): a caller's JOBS wins; the
# default is the processors this process may use, fewer under a cgroup CPU quota of the
# process's group or of a group above it (cgroup v2 cpu.max, v1 cfs quota).
set -uo pipefail
common="$(cd "$(dirname "${BASH_SOURCE[0]}")/../.." && pwd)/scripts/common.sh"
tree=$(mktemp -d)
trap 'rm -rf "$tree"' EXIT
failed=0
# The processors of the affinity mask, as the engine counts them (GNU nproc would follow
# OpenMP's variables).
processors=$(env -u OMP_NUM_THREADS -u OMP_THREAD_LIMIT nproc)
expect() { # what, expected, environment...
  local what=$1 want=$2
  shift 2
  local got
  got=$(env "$@" bash -c 'source "$1"; echo "$JOBS"' _ "$common")
  if [ "$got" != "$want" ]; then
    echo "FAILED: $what: JOBS $got, expected $want" >&2
    failed=1
  else
    echo "ok: $what: JOBS $got"
  fi
}
smaller() { if [ "$1" -lt "$processors" ]; then echo "$1"; else echo "$processors"; fi; }

expect "a caller's JOBS" 3 JOBS=3 ORVIK_CGROUP_ROOT="$tree/none"
expect "no quota" "$processors" JOBS= ORVIK_CGROUP_ROOT="$tree/none"
# OpenMP's variables are for OpenMP programs: the default does not follow them.
for omp in OMP_NUM_THREADS=64 OMP_NUM_THREADS=1 OMP_THREAD_LIMIT=2 "OMP_NUM_THREADS=64 OMP_THREAD_LIMIT=1"; do
  # shellcheck disable=SC2086
  expect "$omp" "$processors" JOBS= ORVIK_CGROUP_ROOT="$tree/none" $omp
done
expect "a count with leading zeros" 3 JOBS=03 ORVIK_CGROUP_ROOT="$tree/none"
expect "a count with blanks" 3 "JOBS= 3 " ORVIK_CGROUP_ROOT="$tree/none"
# Anything else takes the default and is named on stderr.
for bad in abc 2.5 -1 0 00; do
  expect "JOBS=$bad" "$processors" JOBS="$bad" ORVIK_CGROUP_ROOT="$tree/none" 2>/dev/null
  said=$(env JOBS="$bad" ORVIK_CGROUP_ROOT="$tree/none" bash -c 'source "$1"' _ "$common" 2>&1 >/dev/null)
  if [[ $said != *"JOBS=\"$bad\" is not a positive whole number; using $processors jobs"* ]]; then
    echo "FAILED: JOBS=$bad: stderr '$said'" >&2
    failed=1
  fi
done

# cgroup v2: a quota of 1.5 CPUs on the group above the process's group: 2 jobs.
mkdir -p "$tree/v2/ci/job"
echo "150000 100000" >"$tree/v2/ci/cpu.max"
echo "max 100000" >"$tree/v2/ci/job/cpu.max"
echo "0::/ci/job" >"$tree/v2.cgroup"
expect "cgroup v2 quota above the group" "$(smaller 2)" JOBS= ORVIK_CGROUP_ROOT="$tree/v2" \
  ORVIK_PROC_CGROUP="$tree/v2.cgroup"

# cgroup v1: 100000 of every 100000 us: 1 job; -1 above it (no limit).
mkdir -p "$tree/v1/cpu,cpuacct/box"
echo "-1" >"$tree/v1/cpu,cpuacct/cpu.cfs_quota_us"
echo "100000" >"$tree/v1/cpu,cpuacct/cpu.cfs_period_us"
echo "100000" >"$tree/v1/cpu,cpuacct/box/cpu.cfs_quota_us"
echo "100000" >"$tree/v1/cpu,cpuacct/box/cpu.cfs_period_us"
printf '4:memory:/box\n3:cpu,cpuacct:/box\n' >"$tree/v1.cgroup"
expect "cgroup v1 quota" 1 JOBS= ORVIK_CGROUP_ROOT="$tree/v1" ORVIK_PROC_CGROUP="$tree/v1.cgroup"

# ".." inside a group's name is a name, not a parent step (as the engine reads it): the
# quota of 1 CPU on "/a..b", "/..batch" and "/x../y" counts; "/a/../b" is the root group
# (no quota there).
for group in "a..b" "..batch" "x../y"; do
  mkdir -p "$tree/v2/$group"
  echo "100000 100000" >"$tree/v2/$group/cpu.max"
  echo "0::/$group" >"$tree/dots.cgroup"
  expect "cgroup v2 group /$group with .. in its name" 1 JOBS= ORVIK_CGROUP_ROOT="$tree/v2" \
    ORVIK_PROC_CGROUP="$tree/dots.cgroup"
done
echo "0::/a..b/../a..b" >"$tree/up.cgroup"
expect "cgroup v2 path with a parent step" "$processors" JOBS= ORVIK_CGROUP_ROOT="$tree/v2" \
  ORVIK_PROC_CGROUP="$tree/up.cgroup"

# Numbers with leading zeros are decimal, as the engine reads them (not octal: 0300000 is
# 300000, and 0900000 is no arithmetic error); text that is no number, or a number beyond
# 64 bits, sets no quota. Asked directly, the count is given and the caller's shell goes on.
quota_case() { # what, cpu.max, expected quota
  mkdir -p "$tree/z/$1"
  echo "$2" >"$tree/z/$1/cpu.max"
  echo "0::/$1" >"$tree/z/$1.cgroup"
  expect "cgroup v2 cpu.max \"$2\"" "$(smaller "${3/#0/$processors}")" JOBS= \
    ORVIK_CGROUP_ROOT="$tree/z" ORVIK_PROC_CGROUP="$tree/z/$1.cgroup"
  local said
  said=$(ORVIK_CGROUP_ROOT="$tree/z" ORVIK_PROC_CGROUP="$tree/z/$1.cgroup" \
    bash -c 'source "$1"; orvik_quota_cores; echo went on' _ "$common" 2>&1)
  if [ "$said" != "$3"$'\n'"went on" ]; then
    echo "FAILED: orvik_quota_cores on cpu.max \"$2\": '$said', expected $3" >&2
    failed=1
  fi
}
quota_case lead3 "0300000 100000" 3
quota_case lead9 "0900000 100000" 9
quota_case period "300000 0100000" 3
quota_case huge "99999999999999999999 100000" 0
quota_case top "9223372036854775807 9223372036854775807" 1
mkdir -p "$tree/v1/cpu,cpuacct/zeros"
echo "0300000" >"$tree/v1/cpu,cpuacct/zeros/cpu.cfs_quota_us"
echo "0100000" >"$tree/v1/cpu,cpuacct/zeros/cpu.cfs_period_us"
echo "3:cpu,cpuacct:/zeros" >"$tree/v1zeros.cgroup"
expect "cgroup v1 quota with leading zeros" "$(smaller 3)" JOBS= ORVIK_CGROUP_ROOT="$tree/v1" \
  ORVIK_PROC_CGROUP="$tree/v1zeros.cgroup"
# Blanks, tabs and CR around a number are skipped, as the engine skips them, in the files
# of v1 as in cpu.max.
quota_case cr $'300000 100000\r' 3
for text in " 300000" $'300000\t' $'300000\r' $'\t0300000 '; do
  dir=$(printf %s "$text" | od -An -tx1 | tr -d ' \n')
  mkdir -p "$tree/v1/cpu,cpuacct/$dir"
  printf '%s\n' "$text" >"$tree/v1/cpu,cpuacct/$dir/cpu.cfs_quota_us"
  printf ' 100000\r\n' >"$tree/v1/cpu,cpuacct/$dir/cpu.cfs_period_us"
  echo "3:cpu,cpuacct:/$dir" >"$tree/$dir.cgroup"
  expect "cgroup v1 quota $(printf %q "$text")" "$(smaller 3)" JOBS= ORVIK_CGROUP_ROOT="$tree/v1" \
    ORVIK_PROC_CGROUP="$tree/$dir.cgroup"
done

# A caller's JOBS wins over a quota.
expect "a caller's JOBS under a quota" 5 JOBS=5 ORVIK_CGROUP_ROOT="$tree/v1" \
  ORVIK_PROC_CGROUP="$tree/v1.cgroup"
exit $failed
