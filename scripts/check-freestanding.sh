#!/bin/sh
# Fails when a shared source (outside platform/) includes anything but the
# project's own headers and the freestanding C++ headers, or has conditional
# compilation, and when a file includes a header above its own floor
# (platform/ < base/ < treedb/ < handoff/ < frontend/).
cd "$(dirname "$0")/.." || exit 2
bad=$(grep -nE '^[[:space:]]*#[[:space:]]*include[[:space:]]*<' base/*.cpp base/*.h frontend/*.cpp frontend/*.h \
        treedb/*.cpp treedb/*.h handoff/*.cpp handoff/*.h 2>/dev/null |
      grep -vE '<(cstddef|cstdint|cstdarg|climits|cfloat|limits|type_traits)>')
if [ -n "$bad" ]; then
  echo "hosted library used in shared sources:" >&2
  echo "$bad" >&2
  exit 1
fi
bad=$(grep -nE '^[[:space:]]*#[[:space:]]*(if|ifdef|ifndef|elif)' base/*.cpp base/*.h frontend/*.cpp frontend/*.h \
        treedb/*.cpp treedb/*.h handoff/*.cpp handoff/*.h 2>/dev/null)
if [ -n "$bad" ]; then
  echo "conditional compilation outside platform/:" >&2
  echo "$bad" >&2
  exit 1
fi
floor() {
  case "$1" in
    platform/*) echo 0 ;; base/*) echo 1 ;; treedb/*) echo 2 ;; handoff/*) echo 3 ;; frontend/*) echo 4 ;;
    *) echo 9 ;;
  esac
}
bad=""
for file in platform/*.cpp platform/*.h base/*.cpp base/*.h treedb/*.cpp treedb/*.h \
            handoff/*.cpp handoff/*.h frontend/*.cpp frontend/*.h; do
  own=$(floor "$file")
  for header in $(sed -n 's/^[[:space:]]*#[[:space:]]*include[[:space:]]*"\([a-z]*\/[^"]*\)".*/\1/p' "$file"); do
    [ "$(floor "$header")" -le "$own" ] || bad="$bad
$file includes $header"
  done
done
if [ -n "$bad" ]; then
  echo "a header above the file's own floor:$bad" >&2
  exit 1
fi
exit 0
