"""Runs ARGV... as this user in a user namespace of its own whose limit of user namespaces
is 0 (user.max_user_namespaces, kept per user namespace): there, as on a machine whose
limit is reached, bwrap cannot make the one it needs. The namespace is this program's
alone: the machine's own settings stay as they are.

    python3 no_userns.py COMMAND ARGS...
"""

import ctypes
import os
import sys

CLONE_NEWUSER = 0x10000000


def main() -> None:
    uid, gid = os.geteuid(), os.getegid()
    libc = ctypes.CDLL(None, use_errno=True)
    if libc.unshare(CLONE_NEWUSER) != 0:
        sys.exit(f"no_userns.py: unshare: {os.strerror(ctypes.get_errno())}")
    # The same uid inside: the program stays an ordinary user, with every capability in this
    # namespace until it runs ARGV, enough to set the namespace's own limit.
    for name, text in (("setgroups", "deny"), ("uid_map", f"{uid} {uid} 1"),
                       ("gid_map", f"{gid} {gid} 1")):
        with open(f"/proc/self/{name}", "w", encoding="ascii") as f:
            f.write(text)
    with open("/proc/sys/user/max_user_namespaces", "w", encoding="ascii") as f:
        f.write("0")
    os.execvp(sys.argv[1], sys.argv[1:])


if __name__ == "__main__":
    main()
