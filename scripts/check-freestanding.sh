#!/bin/sh
# Fails when a shared source (outside platform/) includes anything but the
# project's own headers and the freestanding C++ headers.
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
exit 0
