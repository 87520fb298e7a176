#!/usr/bin/env bash
# Installs, from Debian's package archive, whatever the build and the tests
# need and this machine lacks. Safe to run again: present packages are kept.
set -euo pipefail

packages=(
  cmake ninja-build g++ python3      # host build and test drivers
  googletest libgtest-dev            # unit tests (sources for the cross build)
  clang libclang-rt-14-dev           # libFuzzer targets
  g++-mingw-w64-x86-64-posix         # the Windows product
  wine wine64                        # running it and its tests
  bsdutils                           # `script`, for console tests
  wixl msitools                      # MSI packages: building and reading them
  osslsigncode openssl               # Authenticode signing, test certificates
  python3-pefile                     # reading the .exe's resources in tests
)
if [[ "${1:-}" == "--bench" ]]; then packages+=(hyperfine time); fi

missing=()
for package in "${packages[@]}"; do
  if ! dpkg-query -W -f='${Status}' "$package" 2>/dev/null | grep -q 'install ok installed'; then
    missing+=("$package")
  fi
done
if ((${#missing[@]})); then
  echo "installing: ${missing[*]}"
  sudo_cmd=()
  if [[ $(id -u) -ne 0 ]]; then sudo_cmd=(sudo); fi
  # Another apt run (an unattended upgrade, a second shell) may hold the
  # package lock for a while: wait for it rather than fail.
  apt_options=(-o DPkg::Lock::Timeout=600)
  "${sudo_cmd[@]}" apt-get "${apt_options[@]}" update -q
  DEBIAN_FRONTEND=noninteractive "${sudo_cmd[@]}" apt-get "${apt_options[@]}" \
    install -y -q "${missing[@]}"
fi
