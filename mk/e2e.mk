# End-to-end tests: the real programs under Wine (tests/e2e/winebed.py) and
# DOSBox (tests/e2e/dosbed.py), and build/hop in bash, zsh and fish
# (tests/e2e/test_posix_shells.py), driven by pytest.

.PHONY: test-e2e
test-e2e: all
	scripts/ensure-deps.sh test shells import
	/usr/bin/python3 -m pytest -q tests/e2e
