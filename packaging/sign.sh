#!/usr/bin/env bash
# sign.sh FILE...
#
# Signs Windows programs and Windows Installer packages in place with an
# Authenticode signature (SHA-256) made by osslsigncode, from:
#
#   ORVEX_SIGN_PKCS12         the code-signing certificate and its key, a
#                             PKCS#12 (.p12/.pfx) file
#   ORVEX_SIGN_PASSWORD_FILE  a file holding that file's password
#   ORVEX_SIGN_TIMESTAMP_URL  optional: an RFC 3161 time-stamping server, so
#                             that the signature stays valid after the
#                             certificate expires
#
# The password is read by osslsigncode from its file (-readpass) and goes
# nowhere else: not on a command line, not into the environment, the tree or
# any output. package.sh calls this for the .exe and the packages.
set -euo pipefail

if (($# == 0)); then
  echo "usage: $0 FILE..." >&2
  exit 2
fi
for variable in ORVEX_SIGN_PKCS12 ORVEX_SIGN_PASSWORD_FILE; do
  if [[ -z "${!variable:-}" ]]; then
    echo "sign.sh: $variable is not set" >&2
    exit 2
  fi
  if [[ ! -r "${!variable}" ]]; then
    echo "sign.sh: $variable names no readable file" >&2
    exit 2
  fi
done

options=(-pkcs12 "$ORVEX_SIGN_PKCS12" -readpass "$ORVEX_SIGN_PASSWORD_FILE"
         -h sha256 -n orvex-launcher)
if [[ -n "${ORVEX_SIGN_TIMESTAMP_URL:-}" ]]; then
  options+=(-ts "$ORVEX_SIGN_TIMESTAMP_URL")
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
