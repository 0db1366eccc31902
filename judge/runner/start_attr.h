// What a routine's attribute of a thread start asks of the kernel, vetted
// before the start: glibc's pthread_create blocks every signal and then
// sets a new thread's processors or scheduling by system calls that the
// runner's filter traps, and a trapped call with its signal blocked ends
// the process, a crash that would be the judge's. So an attribute that
// narrows the processors within the caller's own, or that restates the
// caller's scheduling, is dropped from the start (which then succeeds
// without that effect, as the same calls made after the start do); one that
// widens them or changes the scheduling names the call it would make.
#ifndef JUDGE_START_ATTR_H
#define JUDGE_START_ATTR_H

#include <pthread.h>

namespace startattr {

struct Vetted {
  pthread_attr_t plain;  // the attribute to start with, when own is set
  bool own;              // plain was made here and must be destroyed
  bool detached;         // the routine asked for a detached thread
  long refused;          // the system call that the attribute would make
                         // and the filter refuses; 0: none
};

// Vets attr (nullptr: the defaults) into v. Returns 0 when the thread may
// be started with use(attr, v), joinable whatever attr says; an error
// number when the start must fail as pthread_create would fail (an empty
// set of processors) or when v.refused is set.
int vet(const pthread_attr_t* attr, Vetted& v);

// The attribute to start with once vet returned 0.
const pthread_attr_t* use(const pthread_attr_t* attr, const Vetted& v);

// Destroys what vet made, if anything.
void release(Vetted& v);

}  // namespace startattr

#endif
