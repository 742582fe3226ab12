"""The layout checks' common ending: one line per problem, a summary, the exit status."""


def finish(problems, summary):
    for p in problems:
        print(p)
    print(f"{summary}, {len(problems)} problems")
    return 1 if problems else 0
