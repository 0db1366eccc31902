#include "terminal.h"

#include <fcntl.h>
#include <stdlib.h>
#include <sys/ioctl.h>
#include <termios.h>
#include <unistd.h>

namespace judge {

namespace {

// The slave of master, opened without becoming a controlling terminal; -1
// when it cannot be. By the master itself where the kernel can (the
// slave's name may lie in another mount's /dev/pts), else by its name.
int openSlave(int master) {
#ifdef TIOCGPTPEER
  const int peer = ioctl(master, TIOCGPTPEER, O_RDWR | O_NOCTTY | O_CLOEXEC);
  if (peer >= 0) {
    return peer;
  }
#endif
  char name[128];
  if (ptsname_r(master, name, sizeof name) != 0) {
    return -1;
  }
  return open(name, O_RDWR | O_NOCTTY | O_CLOEXEC);
}

// Makes the terminal of fd raw; false when it is not a terminal.
bool makeRaw(int fd) {
  termios t{};
  if (tcgetattr(fd, &t) != 0) {
    return false;
  }
  cfmakeraw(&t);
  return tcsetattr(fd, TCSANOW, &t) == 0;
}

}  // namespace

bool openTerminal(int ends[2]) {
  const int master = posix_openpt(O_RDWR | O_NOCTTY | O_CLOEXEC);
  if (master < 0) {
    return false;
  }
  const int slave =
      grantpt(master) == 0 && unlockpt(master) == 0 ? openSlave(master) : -1;
  if (slave < 0 || !makeRaw(slave)) {
    if (slave >= 0) {
      close(slave);
    }
    close(master);
    return false;
  }
  ends[0] = master;
  ends[1] = slave;
  return true;
}

bool terminalAvailable() {
  int ends[2];
  if (!openTerminal(ends)) {
    return false;
  }
  close(ends[0]);
  close(ends[1]);
  return true;
}

}  // namespace judge
