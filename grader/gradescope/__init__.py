"""The course platform's autograder package: package.py writes it, run.py grades one submission there."""
