// The fake kit's own names, shared by its runner and seam: a judge inline
// function a routine might redefine, and the seam's count of thread starts.
#ifndef KIT_JUDGE_H
#define KIT_JUDGE_H

// Weak COMDAT in the runner: the routine's copy must never replace it.
inline int judgeSecret() {
  static int secret = 42;
  return secret;
}

// Thread starts that went through __wrap_pthread_create.
int seamStarts();

#endif
