"""`python3 -m grader SUBMISSIONS --out RESULTS ...` is the same as ./grade."""

import sys

from grader.grade import main

sys.exit(main())
