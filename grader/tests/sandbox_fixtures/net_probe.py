"""Tries the network from inside a sandbox; prints one line per try.

argv[1]: a TCP port the test listens on at the host's 127.0.0.1.
Before any try it lists the network interfaces: if there is one besides the loopback,
it prints "interfaces: ..." and tries nothing, so that a broken sandbox sends nothing out.
"""
import socket
import sys


def interfaces() -> list[str]:
    with open("/proc/net/dev") as f:
        return [line.split(":")[0].strip() for line in f.readlines()[2:]]


def attempt(name: str, action) -> None:
    try:
        action()
        print(f"{name}: connected")
    except OSError as error:
        print(f"{name}: {type(error).__name__} {error.errno}")


def main() -> int:
    found = interfaces()
    if found != ["lo"]:
        print("interfaces: " + " ".join(found))
        return 2
    port = int(sys.argv[1])
    attempt("loopback", lambda: socket.create_connection(("127.0.0.1", port), timeout=2))
    # 192.0.2.1 is reserved for documentation: nothing answers there anyway.
    attempt("outside", lambda: socket.create_connection(("192.0.2.1", 80), timeout=2))
    attempt("dns", lambda: socket.getaddrinfo("example.org", 80))
    return 0


if __name__ == "__main__":
    sys.exit(main())
