"""Tests of the judge's Python tools."""
