"""The benchmarks' statistics and how their figures are written: medians,
quartiles, the pass of paired runs, and the verdicts against targets."""
from __future__ import annotations


def median(values: list[float]) -> float:
    values = sorted(values)
    n = len(values)
    return values[n // 2] if n % 2 else (values[n // 2 - 1] + values[n // 2]) / 2


def quartile(values: list[float], q: int) -> float:
    values = sorted(values)
    return values[min(len(values) - 1, (len(values) * q) // 4)]


def spread(values: list[float]) -> dict:
    return {"median": median(values), "min": min(values), "max": max(values)}


def pass_of(times: dict[str, list[float]]) -> dict:
    """The pass of paired runs: the median of the differences, with their
    quartiles as its range (the extremes are those of two start-ups)."""
    diffs = times["pass"]
    return {"median": median(diffs), "min": quartile(diffs, 1), "max": quartile(diffs, 3),
            "whole": median(times["whole"]), "start": median(times["empty"])}


def combined(cells: list[dict]) -> dict:
    """Figures of several batches of passes as one: the median of their
    medians, the least and most of all passes."""
    return {"median": median([c["median"] for c in cells]),
            "min": min(c["min"] for c in cells), "max": max(c["max"] for c in cells)}


def ms(seconds: float) -> str:
    value = seconds * 1000
    return f"{value:.0f}" if abs(value) >= 100 else f"{value:.1f}"


def figure(result: dict, unit: str = "ms") -> str:
    if unit == "s":
        return f"{result['median']:.1f} s ({result['min']:.1f}–{result['max']:.1f})"
    return f"{ms(result['median'])} ms ({ms(result['min'])}–{ms(result['max'])})"


def verdict(met: bool) -> str:
    return "met" if met else "missed"


def pass_verdict(pass_seconds: float, limit_seconds: float) -> str:
    """A pass at no more than its limit is met, but only while it is seen at
    all: a median of no more than zero says the start-ups' noise hid it."""
    if pass_seconds <= 0:
        return "not resolved (the pass is lost in the start-up's noise)"
    return verdict(pass_seconds <= limit_seconds)
