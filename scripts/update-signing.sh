#!/usr/bin/env bash
# Keys and signatures for update packages (OpenSSL 3, Ed25519).
#
#   update-signing.sh keygen KEY.pem
#       Makes a new private key (readable by you only) and prints the public
#       key as the launcher's Config.ini wants it:
#         [Advanced]
#         UpdatePublicKey=<printed value>
#   update-signing.sh sign KEY.pem FOLDER
#       Signs the package in FOLDER (Launcher.z01, Launcher.z02, ... and
#       Launcher.zip, in that order) and writes FOLDER/Launcher.zip.sig.
set -euo pipefail

usage() { sed -n '2,12p' "$0" | sed 's/^# \{0,1\}//'; exit 2; }

[ $# -ge 2 ] || usage
case "$1" in
keygen)
  key=$2
  [ ! -e "$key" ] || { echo "$key exists already; not overwritten" >&2; exit 1; }
  (umask 077 && openssl genpkey -algorithm ed25519 -out "$key")
  openssl pkey -in "$key" -pubout -outform DER | tail -c 32 | base64 -w0
  echo
  ;;
sign)
  [ $# -eq 3 ] || usage
  key=$2
  folder=$3
  [ -f "$folder/Launcher.zip" ] || { echo "$folder/Launcher.zip not found" >&2; exit 1; }
  message=$(mktemp)
  trap 'rm -f "$message" "$message.sig"' EXIT
  n=1
  while :; do
    part=$(printf '%s/Launcher.z%02d' "$folder" "$n")
    [ -f "$part" ] || break
    cat -- "$part" >>"$message"
    n=$((n + 1))
  done
  cat -- "$folder/Launcher.zip" >>"$message"
  openssl pkeyutl -sign -rawin -inkey "$key" -in "$message" -out "$message.sig"
  base64 -w0 "$message.sig" >"$folder/Launcher.zip.sig"
  echo "signed $((n - 1)) part(s) and Launcher.zip: $folder/Launcher.zip.sig"
  ;;
*) usage ;;
esac
