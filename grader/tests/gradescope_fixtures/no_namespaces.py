#!/usr/bin/env python3
"""Runs ARGV as root runs in a container that refuses namespaces: in a user
namespace of its own, which maps every uid and gid to itself (files keep
their owners), where user.max_user_namespaces is 0 (no namespace of that
kind can be made below it) and CAP_SYS_ADMIN is out of the bounding set, as
Docker leaves root (no other namespace either). Nothing outside changes:
the knob is the namespace's own. Needs root, for the maps. With
--no-landlock, a seccomp filter also answers ENOSYS to Landlock's calls, as
a kernel without it does.

  no_namespaces.py [--no-landlock] ARGV...
"""

import ctypes
import os
import struct
import sys

CLONE_NEWUSER = 0x10000000
PR_SET_NO_NEW_PRIVS, PR_SET_SECCOMP, SECCOMP_MODE_FILTER = 38, 22, 2
LANDLOCK_CALLS = (444, 445, 446)
ENOSYS = 38


def refuse_landlock(libc: ctypes.CDLL) -> None:
    """A seccomp filter: Landlock's calls fail with ENOSYS, all else is let through."""
    def op(code: int, jt: int, jf: int, k: int) -> bytes:
        return struct.pack("HBBI", code, jt, jf, k)
    n = len(LANDLOCK_CALLS)
    code = op(0x20, 0, 0, 0)   # load the call's number
    code += b"".join(op(0x15, n - i, 0, nr) for i, nr in enumerate(LANDLOCK_CALLS))   # jump to ENOSYS
    code += op(0x06, 0, 0, 0x7FFF0000) + op(0x06, 0, 0, 0x00050000 | ENOSYS)   # allow; errno
    buf = ctypes.create_string_buffer(code)
    prog = struct.pack("HxxxxxxQ", len(code) // 8, ctypes.addressof(buf))
    pbuf = ctypes.create_string_buffer(prog)
    word = ctypes.c_ulong
    if libc.prctl(PR_SET_NO_NEW_PRIVS, word(1), word(0), word(0), word(0)) != 0 or \
            libc.prctl(PR_SET_SECCOMP, word(SECCOMP_MODE_FILTER), word(ctypes.addressof(pbuf)), word(0), word(0)) != 0:
        raise OSError(ctypes.get_errno(), "seccomp")


def main(argv: list[str]) -> int:
    no_landlock = argv[:1] == ["--no-landlock"]
    argv = argv[1:] if no_landlock else argv
    ready_r, ready_w = os.pipe()
    helper = os.fork()
    if helper == 0:   # outside the namespace: only a process there may map every id
        os.close(ready_w)
        os.read(ready_r, 1)
        for name in ("uid_map", "gid_map"):
            with open(f"/proc/{os.getppid()}/{name}", "w") as f:
                f.write("0 0 4294967295\n")
        os._exit(0)
    os.close(ready_r)
    libc = ctypes.CDLL(None, use_errno=True)
    if libc.unshare(CLONE_NEWUSER) != 0:
        print(f"no_namespaces: unshare: {os.strerror(ctypes.get_errno())}", file=sys.stderr)
        return 125
    os.write(ready_w, b"x")
    _, status = os.waitpid(helper, 0)
    if status != 0:
        print("no_namespaces: the maps could not be written", file=sys.stderr)
        return 125
    with open("/proc/sys/user/max_user_namespaces", "w") as f:
        f.write("0\n")
    if no_landlock:
        refuse_landlock(libc)
    os.execvp("setpriv", ["setpriv", "--bounding-set=-sys_admin", "--", *argv])
    return 127


if __name__ == "__main__":
    sys.exit(main(sys.argv[1:]))
