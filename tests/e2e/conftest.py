"""Shared fixtures of the end-to-end tests: each bed module defines its own
(winebed.py: wine_bed, wine; dosbed.py: its DOSBox fixtures)."""

import importlib.util

from winebed import wine, wine_bed  # noqa: F401

if importlib.util.find_spec("dosbed") is not None:
    from dosbed import *  # noqa: F401,F403
