#ifndef BENCH_NO_THREADS_SEAM_H
#define BENCH_NO_THREADS_SEAM_H

// While on, every pthread_create of buscar fails.
void failThreadStarts(bool fail);

#endif
