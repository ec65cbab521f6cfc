#!/usr/bin/env python3
"""Reports a braced temporary passed as an argument inside a co_await expression, such as
`co_await load(LoadRequest{.offset = 1}, fetch)` or `co_await ask(this, {.message = text})`, and a conditional
choosing between objects there (`co_await show(this, business ? kBusiness : kRegular)`), and a co_await that is
itself a branch of a conditional (`stack ? co_await exitPin(stack) : std::nullopt`), whose result g++ 12 destroys
twice as well.

g++ 12 destroys such a temporary twice (or before the awaited task has read it): memory is corrupted at the
next turn of the event loop. A named local moved into the call is safe. The awaited object itself
(`co_await Wait{this}`) is no argument and is not reported.

Usage: co_await_braced_temporaries.py FILE...   (prints file:line: message, exits 1 when it found any)
"""

import os
import re
import sys

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
from coroutine_reference_params import blank_comments_and_literals  # noqa: E402

# An argument that is a type name (possibly qualified or templated) followed by a brace: after "(" or ",".
BRACED_ARGUMENT = re.compile(r"[(,]\s*(?:[A-Za-z_]\w*::)*[A-Z]\w*(?:<[^<>;{}]*>)?\s*\{")
# A braced list with something in it as an argument of its own; an empty `{}` holds nothing to free.
BRACED_LIST_ARGUMENT = re.compile(r"[(,]\s*\{\s*[^\s}]")
# A conditional expression (a "?" and a ":" that is no part of "::").
CONDITIONAL = re.compile(r"\?(?!\?)[^;]*?(?<!:):(?!:)")


def statements_with_co_await(text):
    """Each co_await with its operand: up to the ";" that ends it, or the ")" that closes what encloses it (the
    condition of an if), so that a block after it is no part of it."""
    for match in re.finditer(r"\bco_await\b", text):
        depth = 0
        end = match.end()
        while end < len(text):
            c = text[end]
            if c in "([{":
                depth += 1
            elif c in ")]}":
                depth -= 1
                if depth < 0:
                    break
            elif c == ";" and depth == 0:
                break
            end += 1
        yield match.start(), text[match.end():end]


def inside_conditional(text, start):
    """Whether the co_await at `start` is a branch of a conditional: its statement has a "?" before it."""
    begin = max(text.rfind(";", 0, start), text.rfind("{", 0, start), text.rfind("}", 0, start)) + 1
    return re.search(r"\?(?!\?)", text[begin:start]) is not None


def main(paths):
    found = 0
    for path in paths:
        try:
            with open(path, encoding="utf-8") as handle:
                text = blank_comments_and_literals(handle.read())
        except (OSError, UnicodeDecodeError):
            continue
        for start, statement in statements_with_co_await(text):
            if BRACED_ARGUMENT.search(statement) or BRACED_LIST_ARGUMENT.search(statement):
                what = "a braced temporary inside co_await: name it and move it into the call"
            elif CONDITIONAL.search(statement):
                what = "a conditional's temporary inside co_await: name it and move it into the call"
            elif inside_conditional(text, start):
                what = "co_await as a conditional's branch: await it in a statement of its own"
            else:
                continue
            line = text.count("\n", 0, start) + 1
            print("%s:%d: %s" % (path, line, what))
            found += 1
    return 1 if found else 0


if __name__ == "__main__":
    sys.exit(main(sys.argv[1:]))
