"""Shared fixtures of the end-to-end tests: each bed module defines its own
(winebed.py: wine_bed, wine; dosbed.py: its DOSBox fixtures)."""

from winebed import wine, wine_bed  # noqa: F401

try:
    from dosbed import *  # noqa: F401,F403
except ModuleNotFoundError as missing:
    if missing.name != "dosbed":
        raise
