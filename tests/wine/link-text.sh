# shellcheck shell=bash
# Sourced by bash scripts that build orvex links for folders under Wine.

# /tmp/x is Z:\tmp\x inside Wine.
windows_path() { printf 'Z:%s' "${1//\//\\}"; }

# Every byte but the unreserved ones percent-encoded, as a page would.
percent_encode() {
  local LC_ALL=C text=$1 out='' c i
  for ((i = 0; i < ${#text}; i++)); do
    c=${text:i:1}
    case $c in
      [A-Za-z0-9._~-]) out+=$c ;;
      *) printf -v c '%%%02X' "'$c"; out+=$c ;;
    esac
  done
  printf '%s' "$out"
}
