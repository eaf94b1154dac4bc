"""build/hop compares names without case as hopi386.exe does: the case table
that the POSIX build carries (platform/case_table.cpp) is the rule that
hopi386.exe builds at run time, dumped under Wine by the same calls and
turned into runs as scripts/make-case-table.py writes them."""

import subprocess
import sys
from pathlib import Path

REPO = Path(__file__).resolve().parents[2]


def test_the_posix_case_table_is_nts_rule_as_wine_gives_it(wine_bed):
    r = subprocess.run([sys.executable, str(REPO / "scripts" / "make-case-table.py"), "--check"],
                       env=wine_bed.env, capture_output=True, timeout=600)
    assert r.returncode == 0, (r.stdout, r.stderr)
