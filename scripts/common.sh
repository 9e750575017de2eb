# Shared by scripts/run and scripts/test: repository root, ccache settings.
ROOT=$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)
export CCACHE_BASEDIR="$ROOT"          # relative paths: a clone elsewhere still hits the cache
export CCACHE_NOHASHDIR=1
export CCACHE_SLOPPINESS=${CCACHE_SLOPPINESS:-pch_defines,time_macros,include_file_mtime,include_file_ctime}
export CCACHE_MAXSIZE=${CCACHE_MAXSIZE:-10G}
# Parallel jobs of the build, ctest and the fuzzers; a caller's JOBS wins (JOBS=3 scripts/test)
# when it is a positive number (0 or text would start every job at once).
case "${JOBS:-}" in
  "" | *[!0-9]* | 0*) JOBS=$(nproc 2>/dev/null || echo 2) ;;
esac
