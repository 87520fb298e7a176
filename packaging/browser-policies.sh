#!/usr/bin/env bash
# browser-policies.sh --origin ORIGIN [--origin ORIGIN]... --exe PATH --out DIR
#
# Writes the browser policies that let pages of the listed origins open
# orvex links without the browser's "Open orvex-launcher?" prompt, into DIR:
#
#   orvex-browser-policies.reg  Windows: Chrome, Edge and Firefox, per machine
#                               (regedit /s, or Group Policy preferences)
#   chromium-policy.json        Chromium and Chrome on Linux and macOS: a
#                               managed policy file
#                               (/etc/chromium/policies/managed/ for Debian's)
#   firefox-policies.json       Firefox 90 and later: policies.json (in the
#                               installation's distribution folder), which also
#                               names the launcher at PATH as the orvex handler
#
# Each sets AutoLaunchProtocolsFromOrigins to
#   [{"protocol": "orvex", "allowed_origins": [ORIGIN, ...]}]
# Pages of any other origin still get the prompt; nothing else changes.
#
# ORIGIN is exactly an origin as the browser writes it: http:// or https://,
# a host in lower case (a name, an IPv4 address or a bracketed IPv6 address)
# and a port only when it is not the scheme's default, with nothing after it.
# Firefox matches whole origins only, so wildcards, bare hosts and paths are
# refused for all three. PATH is where the launcher is installed on the users'
# computers, a drive-absolute Windows path to an .exe. Anything refused is
# said on standard error (exit status 2) and nothing is written.
set -euo pipefail
# Byte-wise character classes in the checks, whatever the caller's locale.
export LC_ALL=C

usage() {
  echo "usage: $0 --origin ORIGIN [--origin ORIGIN]... --exe PATH --out DIR" >&2
  exit 2
}

refuse() {
  echo "browser-policies.sh: $*; nothing written" >&2
  exit 2
}

# Why ORIGIN is not an origin the policies can list, or nothing.
origin_problem() {
  local origin=$1
  local label='[a-z0-9]([a-z0-9-]*[a-z0-9])?'
  local host="($label(\\.$label)*|\\[[0-9a-f:.]+\\])"
  if [[ $origin == *'*'* ]]; then
    echo "a wildcard matches more than one origin; list each origin itself"
  elif [[ ! $origin =~ ^[A-Za-z][A-Za-z0-9+.-]*:// ]]; then
    echo "an origin starts with http:// or https://"
  elif [[ $origin =~ [[:upper:]] ]]; then
    echo "write it in lower case, as the browser writes origins"
  elif [[ ! $origin =~ ^https?:// ]]; then
    echo "only http:// and https:// pages can be listed"
  elif [[ $origin =~ ^https?://[^/?#]*[/?#] ]]; then
    echo "nothing may follow the host and port (no path, not even a '/')"
  elif [[ $origin =~ @ ]]; then
    echo "an origin holds no user name or password"
  elif [[ ! $origin =~ ^https?://$host(:[0-9]+)?$ ]]; then
    echo "the host must be a name of letters, digits, '-' and '.' (an" \
      "international name in its xn-- form), an IPv4 address or a" \
      "bracketed IPv6 address"
  elif [[ $origin =~ :([0-9]+)$ ]]; then
    local port=${BASH_REMATCH[1]}
    if [[ $port == 0* ]] || ((${#port} > 5 || port > 65535)); then
      echo "the port must be a number from 1 to 65535 without leading zeros"
    elif [[ $origin == http://*:80 || $origin == https://*:443 ]]; then
      echo "leave out the scheme's default port, as the browser does"
    fi
  fi
}

# Why PATH is not where a launcher can be installed, or nothing.
exe_problem() {
  local path=$1 not_in_names='[[:cntrl:]"<>|?*/]'
  if [[ ! $path =~ ^[A-Za-z]:\\ ]]; then
    echo "it must be a drive-absolute Windows path, such as" \
      "'C:\\Program Files\\orvex-launcher\\orvex-launcher.exe'"
  elif [[ ! ${path,,} =~ \.exe$ ]]; then
    echo "it must name the launcher's .exe"
  elif [[ $path =~ $not_in_names || ${path:2} == *:* ]]; then
    echo "it holds a character no Windows path holds"
  fi
}

origins=()
exe=
out=
while (($#)); do
  case $1 in
    --origin) (($# >= 2)) || usage; origins+=("$2"); shift 2 ;;
    --exe) (($# >= 2)) || usage; exe=$2; shift 2 ;;
    --out) (($# >= 2)) || usage; out=$2; shift 2 ;;
    *) usage ;;
  esac
done
if ((${#origins[@]} == 0)) || [[ -z $exe || -z $out ]]; then usage; fi

declare -A seen=()
unique=()
for origin in "${origins[@]}"; do
  problem=$(origin_problem "$origin")
  [[ -z $problem ]] || refuse "origin '$origin': $problem"
  [[ -n ${seen[$origin]:-} ]] && continue
  seen[$origin]=1
  unique+=("$origin")
done
problem=$(exe_problem "$exe")
[[ -z $problem ]] || refuse "--exe '$exe': $problem"

# The values hold only the characters checked above, but for the .exe path's
# backslashes, which JSON escapes.
origin_list=$(printf '"%s", ' "${unique[@]}")
origin_list="[${origin_list%, }]"
policy="[{\"protocol\": \"orvex\", \"allowed_origins\": $origin_list}]"
exe_json=${exe//\\/\\\\}

# regedit's form of REG_MULTI_SZ: hex(7): and the UTF-16LE bytes of each
# string with its terminating NUL, then one more NUL, wrapped as regedit
# wraps (lines under 80 columns ending in ",\").
reg_multi_sz() {  # reg_multi_sz NAME STRING
  local line="\"$1\"=hex(7):" byte first=1
  # shellcheck disable=SC2207 # od writes hex pairs and spaces only
  local -a bytes=($(printf '%s' "$2" | iconv -f UTF-8 -t UTF-16LE | od -An -v -tx1))
  bytes+=(00 00 00 00)
  for byte in "${bytes[@]}"; do
    if ((!first && ${#line} + 4 > 79)); then
      printf '%s,\\\n' "$line"
      line="  $byte"
    elif ((first)); then
      line+=$byte
    else
      line+=",$byte"
    fi
    first=0
  done
  printf '%s\n' "$line"
}

# regedit's form of REG_SZ: the text in quotes, "\" and '"' escaped.
reg_sz() {  # reg_sz NAME STRING
  local value=${2//\\/\\\\}
  printf '"%s"="%s"\n' "$1" "${value//\"/\\\"}"
}

registry_file() {
  echo "Windows Registry Editor Version 5.00"
  echo
  echo "; orvex links from these origins open without the browser's prompt:"
  printf ';   %s\n' "${unique[@]}"
  echo "; Each value replaces the browser's AutoLaunchProtocolsFromOrigins."
  echo
  # Chrome and Edge read a dictionary policy as a REG_SZ holding its JSON.
  for key in 'Google\Chrome' 'Microsoft\Edge'; do
    echo "[HKEY_LOCAL_MACHINE\\SOFTWARE\\Policies\\$key]"
    reg_sz AutoLaunchProtocolsFromOrigins "$policy"
    echo
  done
  # Firefox's templates write JSON-valued policies as REG_MULTI_SZ.
  echo '[HKEY_LOCAL_MACHINE\SOFTWARE\Policies\Mozilla\Firefox]'
  reg_multi_sz AutoLaunchProtocolsFromOrigins "$policy"
}

chromium_file() {
  cat <<EOF
{
  "AutoLaunchProtocolsFromOrigins": $policy
}
EOF
}

firefox_file() {
  cat <<EOF
{
  "policies": {
    "AutoLaunchProtocolsFromOrigins": $policy,
    "Handlers": {
      "schemes": {
        "orvex": {
          "action": "useHelperApp",
          "ask": false,
          "handlers": [{"name": "orvex-launcher", "path": "$exe_json"}]
        }
      }
    }
  }
}
EOF
}

mkdir -p "$out"
# regedit's own form: UTF-16LE with a byte order mark, CRLF line ends.
{
  printf '\xff\xfe'
  registry_file | sed 's/$/\r/' | iconv -f UTF-8 -t UTF-16LE
} >"$out/orvex-browser-policies.reg"
chromium_file >"$out/chromium-policy.json"
firefox_file >"$out/firefox-policies.json"
