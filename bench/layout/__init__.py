"""The layout benchmark: a loop's speed at 16 placements (layout_bench.py)."""
