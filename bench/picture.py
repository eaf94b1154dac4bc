"""The picture of build/bench/report.png: the panels that the sections draw,
each from the result it returned, laid out side by side."""
from __future__ import annotations

import os
import time
from pathlib import Path

COLOURS = {"wine": "#c0392b", "inside": "#e67e22", "native": "#2471a3", "grep": "#7f8c8d",
           "dir": "#7f8c8d"}


def draw(path: Path, panels: list[tuple]) -> None:
    """panels (draw(ax, result), result) in two columns, saved to path;
    nothing when there are none."""
    if not panels:
        return
    import matplotlib
    matplotlib.use("Agg")
    import matplotlib.pyplot as plt

    columns = min(2, len(panels))
    lines_of = (len(panels) + columns - 1) // columns
    fig, axes = plt.subplots(lines_of, columns, figsize=(6.8 * columns, 5.2 * lines_of),
                             squeeze=False)
    axes = [ax for line in axes for ax in line]
    for ax in axes[len(panels):]:
        ax.axis("off")
    for ax, (panel, result) in zip(axes, panels):
        panel(ax, result)
    fig.suptitle(f"hop benchmarks, {time.strftime('%Y-%m-%d %H:%M')}, {os.cpu_count()} CPUs")
    fig.tight_layout()
    fig.savefig(path, dpi=110)
    plt.close(fig)


def bars_with_values(ax, values: list[float], tints: list[str], text: str, size: int,
                     errors=None, capsize: int = 4, lift: int = 3) -> None:
    """Bars of values, each with its value written above it (text formats it)."""
    bars = ax.bar(range(len(values)), values, color=tints,
                  **({"yerr": list(zip(*errors)), "capsize": capsize} if errors else {}))
    for bar, value in zip(bars, values):
        ax.annotate(text.format(value), (bar.get_x() + bar.get_width() / 2, value),
                    ha="center", va="bottom", fontsize=size, xytext=(0, lift),
                    textcoords="offset points")
