"""What a Python oracle does when a module it needs is missing: the same rule
as tests/support/Oracles.h. Under CI (CI=true) or with SK_REQUIRE_ORACLES=1
the check fails, naming the Debian package that scripts/install-deps.sh
installs; elsewhere it is skipped (exit 77, CTest's skip code here)."""
import os
import sys


def oracles_required():
    return os.environ.get("CI") == "true" or os.environ.get("SK_REQUIRE_ORACLES") == "1"


def missing(what, package):
    """Ends the check for a missing oracle module; never returns."""
    message = "%s is missing (scripts/install-deps.sh installs the package %s)" % (what, package)
    if oracles_required():
        print(message + " (oracles are required here)", file=sys.stderr)
        sys.exit(1)
    print(message)
    sys.exit(77)
