# Shared by the scripts: repository root, build folder, page build.
root=$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)
build_dir=${HARROWMERE_BUILD_DIR:-$root/build}
jobs=$(nproc 2>/dev/null || echo 2)

# Everything the page build reads (the type check included), as names, sizes and times: a
# change to any of them, a new file or a removed one changes the text.
page_inputs() {
  local inputs=(index.html src public tests/e2e/browser bench/page package.json package-lock.json
    node_modules/.package-lock.json tsconfig.json vite.config.ts tailwind.config.js postcss.config.js)
  (
    cd "$root"
    local present=()
    for input in "${inputs[@]}"; do [[ -e $input ]] && present+=("$input"); done
    find "${present[@]}" -type f -printf '%p %s %T@\n' | LC_ALL=C sort
  )
}
page_output() {
  [[ -f $root/dist/index.html ]] || return 0
  (cd "$root/dist" && find . -type f -printf '%p %s %T@\n' | LC_ALL=C sort)
}

# Builds the page only when what it is built from changed since the last build of dist/, and
# changes only the files of dist/ whose bytes differ: the program embeds dist/, so an untouched
# file spares it a rebuild. The build goes to a folder of its own first, so a failed one
# leaves dist/ as it was.
build_page() {
  [[ -f $root/package.json ]] || return 0
  (
    cd "$root"
    [[ -d node_modules && node_modules/.package-lock.json -nt package-lock.json ]] || npm ci --no-audit --no-fund
    local cache=node_modules/.cache/harrowmere
    mkdir -p "$cache"
    # Two scripts at once (scripts/run beside scripts/test) build it once, one after the other.
    exec 9>"$cache/page.lock"
    flock 9
    local stamp=$cache/page.stamp
    local now
    now=$({ page_inputs; echo --; page_output; } | sha256sum)
    [[ -f $stamp && $(<"$stamp") == "$now" ]] && return 0
    local out=$cache/page-out
    npm run --silent build -- --outDir "$root/$out" --emptyOutDir --logLevel warn
    [[ -f $out/index.html ]] || { echo "The page build wrote no index.html; dist/ is left as it was." >&2; return 1; }
    mkdir -p dist
    local f
    while IFS= read -r -d '' f; do
      if ! cmp -s "$out/$f" "dist/$f"; then
        mkdir -p "dist/$(dirname "$f")"
        cp "$out/$f" "dist/$f.new"
        mv -f "dist/$f.new" "dist/$f"
      fi
    done < <(cd "$out" && find . -type f -print0)
    while IFS= read -r -d '' f; do
      [[ -e $out/$f ]] || rm -f "dist/$f"
    done < <(cd dist && find . -type f -print0)
    find dist -mindepth 1 -type d -empty -delete
    { page_inputs; echo --; page_output; } | sha256sum >"$stamp"
  )
}

# Runs the command while it holds the build folder's lock: two builds at once in one folder
# (scripts/run beside scripts/test, or beside a package being made) would write the same files
# at the same time. The lock goes with the command's end.
with_build_lock() {
  local dir=$1
  shift
  mkdir -p "$dir"
  (
    exec 8>"$dir/.build.lock"
    if ! flock -n 8; then
      echo "Waiting for another build in $dir to end" >&2
      flock 8
    fi
    "$@"
  )
}

# Every target, or only the ones named. The build folder is configured only when it is new or
# asked for another build type: configuring again costs seconds, and the build itself configures
# again whenever a CMakeLists.txt changed. A new folder is made for Ninja, which finds that
# nothing changed in a fraction of a second where make takes seconds (scripts/run waits for
# that); a folder made for make stays so.
build_native() { with_build_lock "$build_dir" build_native_now "$@"; }
build_native_now() {
  local type=${HARROWMERE_BUILD_TYPE:-RelWithDebInfo}
  if [[ ! -f $build_dir/CMakeCache.txt ]]; then
    cmake -S "$root" -B "$build_dir" -G Ninja -DCMAKE_BUILD_TYPE="$type" >/dev/null
  elif ! grep -qx "CMAKE_BUILD_TYPE:STRING=$type" "$build_dir/CMakeCache.txt"; then
    cmake -S "$root" -B "$build_dir" -DCMAKE_BUILD_TYPE="$type" >/dev/null
  fi
  local targets=()
  for t in "$@"; do targets+=(--target "$t"); done
  cmake --build "$build_dir" -j "$jobs" "${targets[@]}"
}
