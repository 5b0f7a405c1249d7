#!/usr/bin/env bash
# The core's folders are layers: platform/ < files/ < tiles/ < (export/,
# relief/, points/, fetch/) < (profile/, terrain/) < serve/. A file includes from its own folder
# and from the layers below it, never from above nor from a sibling. Prints
# every include that breaks the order, and fails if there is one.

set -euo pipefail
core=${1:-$(dirname "$0")/../../Common}
declare -A level=([platform]=0 [files]=1 [tiles]=2 [export]=3 [relief]=3 [points]=3 [fetch]=3 [terrain]=4 [profile]=4 [serve]=5)
bad=0
for dir in "$core"/*/; do
  from=$(basename "$dir")
  if [[ -z ${level[$from]+x} ]]; then
    echo "Common/$from/ has no place in the layers: give it one here and in docs/ARCHITECTURE.md"
    bad=1
    continue
  fi
  while IFS=: read -r file line text; do
    to=$(sed -E 's/^#include "([a-z]+)\/.*/\1/' <<<"$text")
    [[ -z ${level[$to]+x} || $to == "$from" ]] && continue
    if (( level[$to] >= level[$from] )); then
      echo "${file#"$core"/}:$line: $from/ includes $to/: $text"
      bad=1
    fi
  done < <(grep -n '^#include "[a-z]*/' "$dir"*.h "$dir"*.cpp 2>/dev/null | sed -E 's/^([^:]+):([0-9]+):/\1:\2:/')
done
if (( bad )); then exit 1; fi
echo "Every include in Common/ goes down the layers"
