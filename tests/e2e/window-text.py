#!/usr/bin/python3
"""Reads what the monitor shows the way a screen reader does, through the accessibility bus
(AT-SPI). A hidden window is not on the bus: only what is shown can be read.

  window-text.py counters   the main window's counters: each is a caption label
                            ("NF-e Autorizadas =") followed by its value label ("1.234");
                            prints "caption|value", the value as a plain number
  window-text.py boxes      the texts of the message boxes shown, one per line
Exits 1 when the application, or what was asked for, is not on the bus.
"""
import re
import sys

import pyatspi

APPLICATION = "tavlin Monitor de DANFE"
BOX_ROLES = (pyatspi.ROLE_ALERT, pyatspi.ROLE_DIALOG)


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


def counters(app):
    texts = labels(app, [])
    found = []
    for caption, value in zip(texts, texts[1:]):
        if caption.endswith(" =") and re.fullmatch(r"[\d.,\s\u00a0]+", value or ""):
            found.append("%s|%d" % (caption[:-2].strip(), int(re.sub(r"\D", "", value))))
    return found


def boxes(app):
    found = []
    for i in range(app.childCount):
        window = app.getChildAtIndex(i)
        if window is not None and window.getRole() in BOX_ROLES:
            found.extend(text for text in labels(window, []) if text)
    return found


def main():
    read = {"counters": counters, "boxes": boxes}.get(sys.argv[1] if len(sys.argv) > 1 else "")
    if read is None:
        print("usage: window-text.py counters|boxes", file=sys.stderr)
        return 2
    desktop = pyatspi.Registry.getDesktop(0)
    for i in range(desktop.childCount):
        app = desktop.getChildAtIndex(i)
        if app is None or app.name != APPLICATION:
            continue
        found = read(app)
        if not found:
            print("window-text: %r shows no %s" % (APPLICATION, sys.argv[1]), file=sys.stderr)
            return 1
        for line in found:
            print(line)
        return 0
    print("window-text: %r is not on the accessibility bus" % APPLICATION, file=sys.stderr)
    return 1


if __name__ == "__main__":
    sys.exit(main())
