"""The session keyring, for the test that keeps the caller's keys out of the sandbox.

    python3 keyring.py hold TEXT ARGV...   joins a new session keyring (the caller's stays as
                                           it is), puts a key holding TEXT in it, runs ARGV
    python3 keyring.py show                prints the payload of every key of the session
                                           keyring, one a line
"""

import ctypes
import os
import sys

# The system calls' numbers: x86-64, then the generic table (64-bit ARM, RISC-V).
NUMBERS = {"x86_64": (248, 250), "aarch64": (217, 219), "riscv64": (217, 219)}
KEYCTL_JOIN_SESSION_KEYRING, KEYCTL_READ = 1, 11
KEY_SPEC_SESSION_KEYRING = -3


def main() -> None:
    if os.uname().machine not in NUMBERS:
        sys.exit(f"keyring.py: no system call numbers for {os.uname().machine}")
    add_key, keyctl = NUMBERS[os.uname().machine]
    libc = ctypes.CDLL(None, use_errno=True)
    libc.syscall.restype = ctypes.c_long

    def call(*args: object) -> int:
        return libc.syscall(*[ctypes.c_long(a) if isinstance(a, int) else a for a in args])

    if sys.argv[1] == "hold":
        text = sys.argv[2].encode()
        call(keyctl, KEYCTL_JOIN_SESSION_KEYRING, ctypes.c_void_p(None))
        if call(add_key, b"user", b"sandbox-test", text, len(text), KEY_SPEC_SESSION_KEYRING) < 0:
            sys.exit(f"keyring.py: add_key: {os.strerror(ctypes.get_errno())}")
        os.execvp(sys.argv[3], sys.argv[3:])
    ids = ctypes.create_string_buffer(4096)
    size = call(keyctl, KEYCTL_READ, KEY_SPEC_SESSION_KEYRING, ids, 4096)
    for i in range(0, max(size, 0), 4):
        payload = ctypes.create_string_buffer(256)
        got = call(keyctl, KEYCTL_READ, int.from_bytes(ids.raw[i:i + 4], "little"), payload, 256)
        if got > 0:
            print(payload.raw[:got].decode("utf-8", "replace"))


if __name__ == "__main__":
    main()
