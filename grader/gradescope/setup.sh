#!/usr/bin/env bash
# The autograder package's setup, run once by the course platform when it
# builds the image, as root: installs what the judge's kit needs from the
# image's own packages (apt-get), then builds the kit in the project the
# package holds. Needs Ubuntu 24.04 (CMake 3.25 or later, g++ 12 or later);
# on 22.04 it stops and says so.
#
# ROOT is /autograder, or the folder BUSCAR_AUTOGRADER_ROOT names; the package
# lies unpacked in ROOT/source. apt-get runs only when a tool is missing, and
# never with BUSCAR_SETUP_NO_APT=1 (the tools must then be there).
set -euo pipefail
root=${BUSCAR_AUTOGRADER_ROOT:-/autograder}
project=$root/source/project

say() { echo "setup.sh: $*" >&2; }

# bwrap too: each run tries it, and grades on the judge's own confinement
# when the container cannot start it (see docs/grading.md).
missing=()
for tool in g++ cmake ninja python3 objcopy nm c++filt taskset setpriv prlimit bwrap; do
  command -v "$tool" >/dev/null || missing+=("$tool")
done
if ((${#missing[@]})); then
  if [[ ${BUSCAR_SETUP_NO_APT:-} == 1 ]]; then
    say "missing: ${missing[*]} (and BUSCAR_SETUP_NO_APT=1 forbids apt-get)"
    exit 1
  fi
  export DEBIAN_FRONTEND=noninteractive
  apt-get update -q
  apt-get install -y -q --no-install-recommends g++ cmake ninja-build python3 binutils \
    util-linux bubblewrap
fi

# The project's CMake files and presets need CMake 3.25 and g++ 12: Ubuntu
# 24.04 has 3.28 and 13, 22.04 only 3.22 and 11.
cmake_version=$(cmake --version | sed -n '1s/^cmake version \([0-9][0-9.]*\).*/\1/p')
if ! printf '3.25\n%s\n' "$cmake_version" | sort -V -C; then
  say "CMake $cmake_version is too old: the judge needs CMake 3.25 or later. Choose the Ubuntu 24.04 base image (22.04 has CMake 3.22)."
  exit 1
fi
gxx_major=$(g++ -dumpversion | cut -d. -f1)
if ((gxx_major < 12)); then
  say "g++ $gxx_major is too old: the judge needs g++ 12 or later. Choose the Ubuntu 24.04 base image (22.04 has g++ 11)."
  exit 1
fi

# The kit, as ./grade builds it (grader/kit.py), once: every run uses it.
cd "$project"
cmake --preset grader
cmake --build --preset grader
test -x build/grader/judge/judge

if python3 grader/sandbox.py --check; then
  say "bubblewrap runs here: the students' code will run in its sandbox."
else
  say "bubblewrap cannot start here: if the same holds when grading, the students' code runs on the judge's own confinement (seccomp, Landlock, no_new_privs); see docs/grading.md."
fi
