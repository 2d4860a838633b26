#!/usr/bin/env bash
# Fails when a folder includes a folder above it. The layers, lowest first,
# are the ones CMakeLists.txt builds (ZENTROVEL_LAYERS); a folder may include
# its own headers and those of every layer below it. The front ends' folders
# under src/app are ordered the same way (ZENTROVEL_APP_LAYERS), where
# "cli|qt" are two folders side by side that may not use each other.
# tests/<layer>/... keeps to the same rules, and tests/support may use any
# layer.
set -euo pipefail
cd "$(dirname "$0")/.."

read_list() { sed -n "s/^set($1 \(.*\))\$/\1/p" CMakeLists.txt; }
read -r -a layers < <(read_list ZENTROVEL_LAYERS)
read -r -a app_layers < <(read_list ZENTROVEL_APP_LAYERS)
[ ${#layers[@]} -gt 0 ] || { echo "check-layers: no ZENTROVEL_LAYERS in CMakeLists.txt" >&2; exit 2; }
[ ${#app_layers[@]} -gt 0 ] || { echo "check-layers: no ZENTROVEL_APP_LAYERS in CMakeLists.txt" >&2; exit 2; }
declare -A rank app_rank
for i in "${!layers[@]}"; do rank[${layers[$i]}]=$i; done
for i in "${!app_layers[@]}"; do
  IFS='|' read -r -a siblings <<<"${app_layers[$i]}"
  for s in "${siblings[@]}"; do app_rank[$s]=$i; done
done

status=0
complain() { echo "$1" >&2; status=1; }

while IFS= read -r -d '' file; do
  # src/<layer>/... or tests/<layer>/...; src/app/<folder>/... also names its folder.
  rel=${file#src/}; rel=${rel#tests/}
  own=${rel%%/*}
  [ -n "${rank[$own]+x}" ] || continue
  own_app=""
  if [ "$own" = app ]; then
    sub=${rel#app/}
    own_app=${sub%%/*}
    if [ "$own_app" = "$sub" ] || [ -z "${app_rank[$own_app]+x}" ]; then
      complain "$file: lies in no folder of ZENTROVEL_APP_LAYERS"; continue
    fi
  fi
  lineno=0
  while IFS= read -r line; do
    lineno=$((lineno + 1))
    [[ $line =~ ^[[:space:]]*#[[:space:]]*include[[:space:]]+\"([a-z_]+)/([^\"]*)\" ]] || continue
    used=${BASH_REMATCH[1]}
    path=${BASH_REMATCH[2]}
    [ "$used" = support ] && continue
    if [ -z "${rank[$used]+x}" ]; then
      complain "$file:$lineno: includes \"$used/...\", which is no layer"
    elif [ "${rank[$used]}" -gt "${rank[$own]}" ]; then
      complain "$file:$lineno: layer '$own' includes '$used', a layer above it"
    elif [ "$used" = app ] && [ -n "$own_app" ]; then
      used_app=${path%%/*}
      if [ "$used_app" = "$path" ] || [ -z "${app_rank[$used_app]+x}" ]; then
        complain "$file:$lineno: includes \"app/$path\", which lies in no folder of ZENTROVEL_APP_LAYERS"
      elif [ "${app_rank[$used_app]}" -gt "${app_rank[$own_app]}" ]; then
        complain "$file:$lineno: app/$own_app includes app/$used_app, a folder above it"
      elif [ "${app_rank[$used_app]}" -eq "${app_rank[$own_app]}" ] && [ "$used_app" != "$own_app" ]; then
        complain "$file:$lineno: app/$own_app includes app/$used_app, a front end beside it"
      fi
    fi
  done <"$file"
done < <(find src tests -type f \( -name '*.h' -o -name '*.cpp' \) -print0 | sort -z)

[ "$status" -eq 0 ] && echo "layers: every include points down (${layers[*]}; app: ${app_layers[*]})"
exit "$status"
