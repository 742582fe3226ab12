# A run's printed lines, found by what they hold (the window tests' checks of their order).


def line_finder(path):
    """A function giving the index of the first line of PATH holding a text; it fails naming the text."""
    lines = open(path).read().splitlines()

    def at(text):
        for i, line in enumerate(lines):
            if text in line:
                return i
        raise AssertionError('no line with ' + text + ':\n' + '\n'.join(lines))
    return at
