"""The class grader: grades a folder of students' routines with the judge."""
