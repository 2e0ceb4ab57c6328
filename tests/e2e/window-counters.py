#!/usr/bin/python3
"""Reads the counters off the monitor's main window the way a screen reader does, through
the accessibility bus (AT-SPI): each counter is a caption label ("NF-e Autorizadas =")
followed by its value label ("1.234"). Prints "caption|value" per counter, the value as a
plain number. The window must be shown (a hidden window is not on the bus).

  window-counters.py ["application name"]
Exits 1 when the application or its window is not found.
"""
import re
import sys

import pyatspi

APPLICATION = sys.argv[1] if len(sys.argv) > 1 else "tavlin Monitor de DANFE"


def labels(node, found):
    """The texts of every label under node, in the order the window lays them out."""
    try:
        if node.getRole() == pyatspi.ROLE_LABEL:
            found.append(node.name or "")
        for i in range(node.childCount):
            child = node.getChildAtIndex(i)
            if child is not None:
                labels(child, found)
    except Exception:  # a window closing while it is read: what was read stands
        pass
    return found


def main():
    desktop = pyatspi.Registry.getDesktop(0)
    for i in range(desktop.childCount):
        app = desktop.getChildAtIndex(i)
        if app is None or app.name != APPLICATION:
            continue
        texts = labels(app, [])
        counters = []
        for caption, value in zip(texts, texts[1:]):
            if caption.endswith(" =") and re.fullmatch(r"[\d.,\s\u00a0]+", value or ""):
                counters.append((caption[:-2].strip(), int(re.sub(r"\D", "", value))))
        if not counters:
            print("window-counters: the window of %r shows no counters" % APPLICATION, file=sys.stderr)
            return 1
        for caption, value in counters:
            print("%s|%d" % (caption, value))
        return 0
    print("window-counters: %r is not on the accessibility bus" % APPLICATION, file=sys.stderr)
    return 1


if __name__ == "__main__":
    sys.exit(main())
