#!/usr/bin/env bash
# sign.sh --pkcs12 FILE --password-file FILE [--timestamp-url URL] FILE...
#
# Signs Windows programs and Windows Installer packages in place with an
# Authenticode signature (SHA-256) made by osslsigncode, from:
#
#   --pkcs12 FILE         the code-signing certificate and its key, a
#                         PKCS#12 (.p12/.pfx) file
#   --password-file FILE  a file holding that file's password
#   --timestamp-url URL   optional: an RFC 3161 time-stamping server, so
#                         that the signature stays valid after the
#                         certificate expires
#
# The password is read by osslsigncode from its file (-readpass) and goes
# nowhere else: not on a command line, not into the environment, the tree or
# any output. package.sh calls this for the .exe and the packages.
set -euo pipefail

usage() {
  echo "usage: $0 --pkcs12 FILE --password-file FILE [--timestamp-url URL] FILE..." >&2
  exit 2
}
pkcs12="" password_file="" timestamp_url=""
while (($#)); do
  case $1 in
    --pkcs12) (($# >= 2)) || usage; pkcs12=$2; shift 2 ;;
    --password-file) (($# >= 2)) || usage; password_file=$2; shift 2 ;;
    --timestamp-url) (($# >= 2)) || usage; timestamp_url=$2; shift 2 ;;
    --) shift; break ;;
    -*) usage ;;
    *) break ;;
  esac
done
(($# > 0)) || usage
for option in pkcs12 password_file; do
  name=--${option//_/-}
  if [[ -z "${!option}" ]]; then
    echo "sign.sh: $name is missing" >&2
    exit 2
  fi
  if [[ ! -r "${!option}" ]]; then
    echo "sign.sh: $name names no readable file" >&2
    exit 2
  fi
done

options=(-pkcs12 "$pkcs12" -readpass "$password_file" -h sha256 -n orvex-launcher)
if [[ -n "$timestamp_url" ]]; then
  options+=(-ts "$timestamp_url")
fi

signed=
trap '[[ -z $signed ]] || rm -f -- "$signed"' EXIT
for file in "$@"; do
  # Written beside the original and moved over it only once complete.
  signed=$file.signing
  rm -f -- "$signed"
  if ! osslsigncode sign "${options[@]}" -in "$file" -out "$signed" >/dev/null; then
    echo "sign.sh: could not sign $file" >&2
    exit 1
  fi
  mv -f -- "$signed" "$file"
  echo "signed: $file"
done
