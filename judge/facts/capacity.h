// What the processors that the judge may use give eight plain scans at
// once, against one such scan alone: the most that any routine's eight
// workers can reach here now. A busy machine, or a single processor, gives
// too little for the speedup that the exercise demands, and then no timed
// verdict can be right.
#ifndef JUDGE_CAPACITY_H
#define JUDGE_CAPACITY_H

namespace judge {

// Eight times the time of one scan alone over that of eight at once on
// threads started together, and no more than the processors that the eight
// were given: about min(8, processors) on an idle machine, below 1 on one
// processor that another program shares. The best of a few tries; takes a
// few tenths of a second.
double measureCapacity();

// The least capacity that lets an honest routine, which reaches about nine
// tenths of it, show the demanded speedup.
double leastCapacity();

// The processors that the judge's process may run on; 1 when the system
// does not say.
int usableProcessors();

}  // namespace judge

#endif
