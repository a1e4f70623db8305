# shellcheck shell=bash disable=SC2154,SC2034
# Sourced by the benchmarks (after they set $root): builds quarvel-probe in
# the given folder and sets $probe to it.
#
#   quarvel_probe_build DIR [cmake option...]
#
# A folder without the probe yet is configured first (Release, no tests, no
# app, plus the options given); a folder that has one is only brought up to
# date, so a build folder passed in keeps its own configuration.
quarvel_probe_build() {
  local build=$1
  shift
  if [[ ! -x "$build/bench/quarvel-probe" ]]; then
    cmake -S "$root" -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=Release \
      -DQUARVEL_BUILD_TESTS=OFF -DQUARVEL_BUILD_APP=OFF "$@" >/dev/null
  fi
  cmake --build "$build" -j "${QUARVEL_JOBS:-$(nproc)}" --target quarvel-probe >/dev/null
  probe="$build/bench/quarvel-probe"
}
