"""The class grader's tests: python3 -m unittest discover -s grader/tests -t ."""
