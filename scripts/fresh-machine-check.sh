#!/usr/bin/env bash
# Checks that a fresh Debian 12 passes the README's quick start. Makes a minimal Debian 12 root
# (debootstrap's minbase, plus ca-certificates, sudo and git, and the /etc/hosts and package
# sources a cloud image has), clones this repository's committed HEAD into a copy of it, enters the
# copy in private mount and PID namespaces (pivot_root, not chroot: the web engine's sandbox makes
# user namespaces, which the kernel refuses inside a chroot) with fresh /proc, /sys, /tmp, /run and
# /dev/shm and no display, and runs scripts/run.sh and then scripts/test.sh there, each bounded:
#   as root, in one copy;
#   as "kova", a user with passwordless sudo and no login session (a cloud image's default user),
#   in another.
# Prints pass or fail and the time of each, and whether a run left /.flatpak-info in the root.
#
# Needs root on this machine and the network (deb.debian.org). Long and CPU-heavy: every build uses
# every core. The roots live in --work (default /var/tmp/kova-fresh-check, about 12 GB for both);
# the pristine base is kept there and reused, the copies are made anew for each check and removed
# after a pass (kept after a failure, for a look inside).
#
#   scripts/fresh-machine-check.sh [--as root|user|both] [--only run|test] [--work DIR] [--rev REV]
#
# Each command holds the machine's build lock (/tmp/kova-build.lock; scripts/test.sh also the
# suite lock, /tmp/kova-suite.lock) while it runs, so that it is the only build on the machine;
# KOVA_FRESH_NO_LOCK=1 takes none.
set -euo pipefail

repo="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"
self="$repo/scripts/fresh-machine-check.sh"
mirror=http://deb.debian.org/debian
run_limit=2700   # scripts/run.sh: installs about 500 packages, builds the release program, runs it
test_limit=5400  # scripts/test.sh: CI's own bound

# ------------------------------------------------------------------------------------------------
# Inside the namespaces (the script calls itself): make the root the root, then run one command.
if [ "${1:-}" = "--inside" ]; then
  root=$2 who=$3 limit=$4 command=$5
  mount --make-rprivate /
  mount --bind "$root" "$root"
  mount -t proc -o nosuid,nodev,noexec proc "$root/proc"
  mount -t sysfs -o nosuid,nodev,noexec,ro sysfs "$root/sys"
  mount --rbind /dev "$root/dev"
  mount -t tmpfs -o nosuid,nodev,mode=1777 tmpfs "$root/dev/shm"
  mount -t tmpfs -o nosuid,nodev,mode=1777 tmpfs "$root/tmp"
  mount -t tmpfs -o nosuid,nodev,mode=0755 tmpfs "$root/run"
  mkdir -p "$root/run/lock"
  cd "$root"
  mkdir -p .old-root
  pivot_root . .old-root
  cd /
  umount -l /.old-root
  rmdir /.old-root
  if [ "$who" = root ]; then
    home=/root
    as=()
  else
    home=/home/$who
    as=(setpriv --reuid="$who" --regid="$who" --init-groups)
  fi
  # The environment of a fresh login without a desktop: no display, no session bus, no runtime
  # directory. This shell stays the namespace's first process, which reaps what is left to it.
  "${as[@]}" env -i HOME="$home" USER="$who" LOGNAME="$who" SHELL=/bin/bash LANG=C.UTF-8 TERM=dumb \
    PATH=/usr/local/sbin:/usr/local/bin:/usr/sbin:/usr/bin:/sbin:/bin \
    bash -c 'cd "$HOME/kova-desktop" && exec timeout --kill-after=60 "$1" $2' bash "$limit" "$command" || status=$?
  # The root's /tmp ends with this namespace: what the command left there is listed before it goes.
  echo "left in /tmp: $(cd /tmp && find . -maxdepth 1 -mindepth 1 -printf '%f ' | head -c 2000)"
  exit "${status:-0}"
fi

# ------------------------------------------------------------------------------------------------
# On this machine.
as_whom=both
only=both
work=/var/tmp/kova-fresh-check
rev=HEAD
while [ $# -gt 0 ]; do
  case "$1" in
    --as) as_whom=$2; shift 2 ;;
    --only) only=$2; shift 2 ;;
    --work) work=$2; shift 2 ;;
    --rev) rev=$2; shift 2 ;;
    *) echo "usage: $0 [--as root|user|both] [--only run|test] [--work DIR] [--rev REV]" >&2; exit 2 ;;
  esac
done
case "$as_whom" in root | user | both) ;; *) echo "--as: root, user or both" >&2; exit 2 ;; esac
case "$only" in run | test | both) ;; *) echo "--only: run, test or both" >&2; exit 2 ;; esac
if [ "$(id -u)" -ne 0 ]; then
  echo "fresh-machine-check: needs root (debootstrap, mount namespaces)" >&2
  exit 2
fi
commit=$(git -C "$repo" rev-parse --verify "$rev^{commit}")

stamp() { date -u +%H:%M:%S; }
say() { echo "[$(stamp)] $*"; }

if ! command -v debootstrap >/dev/null; then
  say "installing debootstrap"
  env DEBIAN_FRONTEND=noninteractive apt-get install -y -qq debootstrap >/dev/null
fi

mkdir -p "$work"
base="$work/base"
if [ ! -f "$work/base.complete" ]; then
  say "making a minbase Debian 12 root with ca-certificates, sudo and git in $base"
  rm -rf "$base"
  timeout 1800 debootstrap --variant=minbase --include=ca-certificates,sudo,git bookworm "$base" "$mirror" \
    >"$work/debootstrap.log" 2>&1 || { echo "debootstrap failed; see $work/debootstrap.log" >&2; exit 1; }
  # What a cloud image has and debootstrap leaves out: the loopback names and the updates.
  printf '127.0.0.1\tlocalhost\n::1\t\tlocalhost ip6-localhost ip6-loopback\n' >"$base/etc/hosts"
  cat >"$base/etc/apt/sources.list" <<EOF
deb $mirror bookworm main
deb $mirror bookworm-updates main
deb ${mirror%/debian}/debian-security bookworm-security main
EOF
  touch "$work/base.complete"
fi

# A fresh copy of the base for one identity, with the repository cloned into its home.
prepare() {
  local who=$1 root="$work/root-as-$1" home
  rm -rf "$root"
  cp -a "$base" "$root"
  cp /etc/resolv.conf "$root/etc/resolv.conf"
  # The root shares this machine's host name, which a cloud image's /etc/hosts names (sudo looks it up).
  hostname >"$root/etc/hostname"
  printf '127.0.1.1\t%s\n' "$(hostname)" >>"$root/etc/hosts"
  if [ "$who" = root ]; then
    home=/root
  else
    home=/home/$who
    chroot "$root" useradd --create-home --shell /bin/bash "$who"
    echo "$who ALL=(ALL) NOPASSWD:ALL" >"$root/etc/sudoers.d/$who"
    chmod 0440 "$root/etc/sudoers.d/$who"
  fi
  git clone --quiet --no-checkout "$repo" "$root$home/kova-desktop"
  git -C "$root$home/kova-desktop" checkout --quiet -B main "$commit"
  if [ "$who" != root ]; then chroot "$root" chown -R "$who:$who" "$home/kova-desktop"; fi
  # What the home holds before the runs: anything else afterwards was left there by them.
  (cd "$root$home" && find . -maxdepth 1 -mindepth 1 | sort) >"$work/home-before-$who"
}

results=()
failed=0
# Runs one of the README's commands in the root of `who`, bounded, under the machine's locks.
step() {
  local who=$1 command=$2 limit=$3 root="$work/root-as-$1" start end status=0 locks=()
  if [ "${KOVA_FRESH_NO_LOCK:-}" != 1 ]; then
    [ "$command" = scripts/test.sh ] && locks+=(flock /tmp/kova-suite.lock)
    locks+=(flock /tmp/kova-build.lock)
  fi
  say "$who: $command (at most ${limit} s; log $work/$who-${command#scripts/}.log)"
  start=$(date +%s)
  "${locks[@]}" unshare --mount --pid --fork --kill-child -- "$self" --inside "$root" "$who" "$limit" "$command" \
    >"$work/$who-${command#scripts/}.log" 2>&1 </dev/null || status=$?
  end=$(date +%s)
  local verdict=pass
  [ "$status" -eq 0 ] || verdict="FAIL (exit $status)"
  if [ -e "$root/.flatpak-info" ]; then
    verdict="$verdict, left /.flatpak-info"
    [ "$status" -eq 0 ] && status=1
  fi
  # The root's namespaces cannot reach this machine's /, but other programs on the machine can:
  # one that appears meanwhile is reported, not counted against the step.
  if [ "$host_flatpak_info" = absent ] && [ -e /.flatpak-info ]; then
    verdict="$verdict (meanwhile this machine's / got a /.flatpak-info)"
    host_flatpak_info=appeared
  fi
  [ "$status" -eq 0 ] || failed=1
  results+=("$(printf '%-5s %-16s %-40s %5d s' "$who" "$command" "$verdict" $((end - start)))")
  say "$who: $command: $verdict after $((end - start)) s"
  say "$who: $command: $(grep '^left in /tmp: ' "$work/$who-${command#scripts/}.log" | tail -n 1 | cut -c1-400)"
  [ "$status" -eq 0 ] || tail -n 30 "$work/$who-${command#scripts/}.log" | sed 's/^/    /'
}

# What the runs left in the home, outside the clone (the data of a tool, a cache): listed, not judged.
leftovers() {
  local who=$1 root="$work/root-as-$1" home
  [ "$who" = root ] && home=/root || home=/home/$who
  local after
  after=$(cd "$root$home" && find . -maxdepth 1 -mindepth 1 | sort | comm -13 "$work/home-before-$who" - | tr '\n' ' ')
  say "$who: new in $home besides the clone: ${after:-nothing}"
}

identities=()
case "$as_whom" in root) identities=(root) ;; user) identities=(kova) ;; both) identities=(root kova) ;; esac
host_flatpak_info=absent
[ -e /.flatpak-info ] && host_flatpak_info=present
say "checking $commit of $repo"
for who in "${identities[@]}"; do
  prepare "$who"
  if [ "$only" != test ]; then step "$who" scripts/run.sh "$run_limit"; fi
  if [ "$only" != run ]; then step "$who" scripts/test.sh "$test_limit"; fi
  leftovers "$who"
done

echo
echo "fresh Debian 12 roots, commit $(git -C "$repo" rev-parse --short "$commit"):"
printf '  %s\n' "${results[@]}"
if [ -e /.flatpak-info ]; then echo "  note: this machine's / has a /.flatpak-info"; fi
if [ "$failed" -eq 0 ]; then
  for who in "${identities[@]}"; do rm -rf "$work/root-as-$who"; done
else
  echo "  the roots are kept in $work for a look inside"
fi
exit "$failed"
