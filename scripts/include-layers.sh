#!/bin/sh
# Prints which client folder includes which (with the number of #include lines) and fails
# when a folder includes one at its own layer or above. Layers, lowest first; folders not made
# yet may stay listed.
#   scripts/include-layers.sh [source root]
set -eu
cd "${1:-$(dirname "$0")/..}"
LAYERS="core script net config assets worldmap battle animation netlog boot"

edges=$(grep -rHE '^[[:space:]]*#[[:space:]]*include[[:space:]]*"client/' client |
  sed -E 's#^client/([^/]+)/[^:]*:.*"client/([^/]+)/.*#\1 \2#' |
  awk -v layers="$LAYERS" '
    BEGIN { n = split(layers, l, " "); for (i = 1; i <= n; i++) rank[l[i]] = i }
    $1 != $2 { count[$1 " -> " $2]++; from[$1 " -> " $2] = $1; to[$1 " -> " $2] = $2 }
    END {
      bad = 0
      for (e in count) {
        f = from[e]; t = to[e]; mark = ""
        if (!(f in rank)) { mark = "  <- folder not in the layer list"; bad = 1 }
        else if (!(t in rank)) { mark = "  <- folder not in the layer list"; bad = 1 }
        else if (rank[t] >= rank[f]) { mark = "  <- includes a layer above"; bad = 1 }
        printf "%-24s %3d%s\n", e, count[e], mark
      }
      exit bad
    }') && status=0 || status=$?
printf '%s\n' "$edges" | sort
exit "$status"
