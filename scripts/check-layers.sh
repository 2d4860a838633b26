#!/usr/bin/env bash
# Fails when a folder includes a folder above it. The layers, lowest first,
# are the ones CMakeLists.txt builds (ZENTROVEL_LAYERS); a folder may include
# its own headers and those of every layer below it. tests/<layer> keeps to
# the same rule, and tests/support may use any layer.
set -euo pipefail
cd "$(dirname "$0")/.."

read -r -a layers < <(sed -n 's/^set(ZENTROVEL_LAYERS \(.*\))$/\1/p' CMakeLists.txt)
[ ${#layers[@]} -gt 0 ] || { echo "check-layers: no ZENTROVEL_LAYERS in CMakeLists.txt" >&2; exit 2; }
declare -A rank
for i in "${!layers[@]}"; do rank[${layers[$i]}]=$i; done

status=0
while IFS= read -r -d '' file; do
  # src/<layer>/... or tests/<layer>/...; a subfolder (app/qt) belongs to its layer.
  rel=${file#src/}; rel=${rel#tests/}
  own=${rel%%/*}
  [ -n "${rank[$own]+x}" ] || continue
  lineno=0
  while IFS= read -r line; do
    lineno=$((lineno + 1))
    [[ $line =~ ^[[:space:]]*#[[:space:]]*include[[:space:]]+\"([a-z_]+)/ ]] || continue
    used=${BASH_REMATCH[1]}
    [ "$used" = support ] && continue
    if [ -z "${rank[$used]+x}" ]; then
      echo "$file:$lineno: includes \"$used/...\", which is no layer" >&2; status=1
    elif [ "${rank[$used]}" -gt "${rank[$own]}" ]; then
      echo "$file:$lineno: layer '$own' includes '$used', a layer above it" >&2; status=1
    fi
  done <"$file"
done < <(find src tests -type f \( -name '*.h' -o -name '*.cpp' \) -print0 | sort -z)

[ "$status" -eq 0 ] && echo "layers: every include points down (${layers[*]})"
exit "$status"
