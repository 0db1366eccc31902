# Flags for every build of code that is timed or judged. On current
# processors a loop's speed depends on where the linker puts it (the
# alignment of its entry relative to the fetch and micro-op cache lines):
# the same source can run half again as slow at one address as at the next.
# Aligning every loop makes equal code equally fast wherever it lands, so
# that a speedup measures the routine and not its layout.
set(BUSCAR_TIMING_FLAGS -falign-loops=64)
