# Shared by scripts/run and scripts/test: repository root, ccache settings.
ROOT=$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)
export CCACHE_BASEDIR="$ROOT"          # relative paths: a clone elsewhere still hits the cache
export CCACHE_NOHASHDIR=1
export CCACHE_SLOPPINESS=${CCACHE_SLOPPINESS:-pch_defines,time_macros,include_file_mtime,include_file_ctime}
export CCACHE_MAXSIZE=${CCACHE_MAXSIZE:-10G}
# Parallel jobs of the build, ctest and the fuzzers; a caller's JOBS wins (JOBS=3 scripts/test)
# when it is a positive number (0 or text would start every job at once).
# The default: the processors this process may use (its CPU affinity: nproc, told to leave
# OMP_NUM_THREADS and OMP_THREAD_LIMIT aside, which the engine does not read), fewer under
# a cgroup CPU quota (cpu.max of cgroup v2, cpu.cfs_quota_us / cpu.cfs_period_us of v1, of
# the group and every group above it), as the engine counts its threads. (ORVIK_PROC_CGROUP and
# ORVIK_CGROUP_ROOT stand in for /proc/self/cgroup and /sys/fs/cgroup in the tests.)
# A number of a quota file as the engine reads it (decimal: leading zeros are no octal;
# blanks, tabs, CR and LF around it are skipped); nothing for text that is no whole number
# or one beyond 64 bits, which then sets no quota.
orvik_decimal() {
  local n=$1
  n=${n#"${n%%[!$' \t\r\n']*}"}
  n=${n%"${n##*[!$' \t\r\n']}"}
  case "$n" in "" | *[!0-9]*) return 0 ;; esac
  while [[ $n == 0?* ]]; do n=${n#0}; done
  if [ "${#n}" -gt 19 ] || { [ "${#n}" -eq 19 ] && [[ $n > 9223372036854775807 ]]; }; then return 0; fi
  echo "$n"
}
orvik_quota_cores() {
  local line rest controllers path dir mount quota period cores limit=0 root=${ORVIK_CGROUP_ROOT:-/sys/fs/cgroup}
  local -a mounts
  while IFS= read -r line; do
    rest=${line#*:}
    controllers=${rest%%:*}
    path=${rest#*:}
    # A parent step (a component that is "..") goes nowhere: the root group, as the engine
    # reads it; ".." inside a name ("/a..b", "/..batch", "/x../y") is a name.
    case "/$path/" in */../*) path=/ ;; esac
    if [ -z "$controllers" ]; then
      mounts=("$root" "$root/unified")
    elif [[ ",$controllers," == *,cpu,* ]]; then
      mounts=("$root/cpu" "$root/cpu,cpuacct" "$root/cpuacct,cpu")
    else
      continue
    fi
    for mount in "${mounts[@]}"; do
      dir=$path
      while :; do
        dir=${dir%/}
        # v2: "quota period" in cpu.max ("max" when unlimited); v1: one file each.
        quota= period=
        if [ -z "$controllers" ]; then
          read -r quota period 2>/dev/null <"$mount$dir/cpu.max" || true
        else
          quota=$(cat "$mount$dir/cpu.cfs_quota_us" 2>/dev/null || true)
          period=$(cat "$mount$dir/cpu.cfs_period_us" 2>/dev/null || true)
        fi
        quota=$(orvik_decimal "$quota") period=$(orvik_decimal "$period")
        if [ -n "$quota" ] && [ -n "$period" ] && [ "$period" -gt 0 ] && [ "$quota" -gt 0 ]; then
          cores=$(( quota / period + (quota % period != 0) ))
          if [ "$limit" -eq 0 ] || [ "$cores" -lt "$limit" ]; then limit=$cores; fi
        fi
        [ -n "$dir" ] || break
        dir=${dir%/*}
      done
    done
  done <"${ORVIK_PROC_CGROUP:-/proc/self/cgroup}" 2>/dev/null
  echo "$limit"
}
# A count written with blanks or leading zeros (" 3", "03") is that count; any other
# value ("abc", "2.5", "-1", "0") is named on stderr with the count used instead.
orvik_jobs=${JOBS:-}
orvik_jobs=${orvik_jobs#"${orvik_jobs%%[![:space:]]*}"}
orvik_jobs=${orvik_jobs%"${orvik_jobs##*[![:space:]]}"}
while [[ $orvik_jobs == 0?* ]]; do orvik_jobs=${orvik_jobs#0}; done
case "$orvik_jobs" in
  "" | *[!0-9]* | 0)
    orvik_default=$(env -u OMP_NUM_THREADS -u OMP_THREAD_LIMIT nproc 2>/dev/null || echo 2)
    quota=$(orvik_quota_cores)
    if [ "${quota:-0}" -gt 0 ] && [ "$quota" -lt "$orvik_default" ]; then orvik_default=$quota; fi
    if [ -n "${JOBS:-}" ]; then
      echo "JOBS=\"$JOBS\" is not a positive whole number; using $orvik_default jobs" >&2
    fi
    JOBS=$orvik_default
    unset quota orvik_default ;;
  *) JOBS=$orvik_jobs ;;
esac
unset orvik_jobs
