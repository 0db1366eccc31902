// The padding that moves a placement's loop: LAYOUT_PAD bytes of nops, in
// the text section, ahead of everything the including unit defines. Every
// compiler emits file-scope assembly before the unit's functions, so the
// loop's address moves with LAYOUT_PAD as it would with the size of a
// routine that a linker put before it.
#ifndef BENCH_LAYOUT_LAYOUT_PAD_H
#define BENCH_LAYOUT_LAYOUT_PAD_H

#ifndef LAYOUT_PAD
#define LAYOUT_PAD 0
#endif

#define LAYOUT_STRINGIFY(x) #x
#define LAYOUT_SKIP(bytes) ".text\n.skip " LAYOUT_STRINGIFY(bytes) ", 0x90\n"

// No padding at all is no directive: assemblers warn about a zero count.
#if LAYOUT_PAD > 0
asm(LAYOUT_SKIP(LAYOUT_PAD));
#endif

#endif
