# Shared by the scripts: repository root, build folder, page build.
root=$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)
build_dir=${HARROWMERE_BUILD_DIR:-$root/build}
jobs=$(nproc 2>/dev/null || echo 2)

build_page() {
  [[ -f $root/package.json ]] || return 0
  (cd "$root" && { [[ -d node_modules && node_modules/.package-lock.json -nt package-lock.json ]] || npm ci --no-audit --no-fund; } && npm run --silent build)
}

# Every target, or only the ones named.
build_native() {
  cmake -S "$root" -B "$build_dir" -DCMAKE_BUILD_TYPE=${HARROWMERE_BUILD_TYPE:-RelWithDebInfo} >/dev/null
  local targets=()
  for t in "$@"; do targets+=(--target "$t"); done
  cmake --build "$build_dir" -j "$jobs" "${targets[@]}"
}
