#!/bin/sh
# Runs a command in a mount namespace of its own, in which every --hide folder is empty and every
# --overlay folder takes the command's writes into a layer under <scratch>: the command cannot
# read the hidden folders, and what it changes in the overlaid ones no other process sees.
#   private_mounts.sh <scratch> [--hide <folder>]... [--overlay <folder>]... -- <command> [args...]
# Exits 77 (skipped) where this machine allows no mount namespace.
set -eu
if [ -z "${VELM_PRIVATE_MOUNTS:-}" ]; then
  for user in "" --map-root-user; do
    if unshare $user --mount true 2>/dev/null; then
      VELM_PRIVATE_MOUNTS=1 exec unshare $user --mount sh "$0" "$@"
    fi
  done
  echo "no mount namespace here, so the command cannot run on its own (skipped)"
  exit 77
fi
unset VELM_PRIVATE_MOUNTS
scratch=$1
shift
layer=0
while [ "$1" != "--" ]; do
  case $1 in
    --hide) mount -t tmpfs -o size=64k velm_hidden "$2" ;;
    --overlay)
      layer=$((layer + 1))
      mkdir -p "$scratch/layer$layer/upper" "$scratch/layer$layer/work"
      mount -t overlay velm_overlay \
        -o "lowerdir=$2,upperdir=$scratch/layer$layer/upper,workdir=$scratch/layer$layer/work" "$2" ;;
    *) echo "private_mounts.sh: unknown argument $1"; exit 2 ;;
  esac
  shift 2
done
shift
exec "$@"
