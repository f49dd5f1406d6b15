#!/usr/bin/env python3
"""How often addresses pasted as people paste them are put under their own divisions, and their office first,
through the batch command and through the client (first_rows against a running service):

    pasted_reach.py SAMPLE BATCH_COMMAND [FIRST_ROWS URL DATA]

SAMPLE is pasted_sample.py's output; the data is the command's default. Prints, per kind and over the
pasted kinds, the share of lines whose first answer lies in the same province, city and county as the
office, whose first row is an office with the office's postcode, and those whose first row lies outside
the province the address names.
"""
import subprocess
import sys
from collections import defaultdict

PASTED = ("labels", "shop-export", "name-phone-before", "name-phone-behind", "country", "postcode-beside",
          "pasted-second-box", "pasted-third-box")


def read_sample(path):
    with open(path, encoding="utf-8") as f:
        return [line.rstrip("\n").split("\t") for line in f]


def by_command(sample, command):
    queries = "".join("\t".join(line[1:4]) + "\n" for line in sample)
    done = subprocess.run([command], input=queries.encode(), capture_output=True)
    answers = [line.split("\t") for line in done.stdout.decode().splitlines()]
    return [(a[2], a[3], a[4], a[1]) for a in answers]


def by_client(sample, first_rows, url, data):
    """The first row's divisions, found from its place text and postcode in the data."""
    queries = "".join("\t".join(line[1:4]) + "\n" for line in sample)
    done = subprocess.run([first_rows, url], input=queries.encode(), capture_output=True, check=True)
    where = defaultdict(list)
    with open(data, encoding="utf-8") as f:
        for line in f:
            if not line.startswith("#"):
                province, city, county, place, code = line.rstrip("\n").split("\t")
                where[(code, place)].append((province, city, county))
    answers = []
    for line in done.stdout.decode().splitlines():
        listed, code = line.split("\t")
        found = ("", "", "")
        # A row that names its divisions leads with them; the place follows the first blank then.
        for place in (listed, listed.split(" ", 1)[-1]):
            if where.get((code, place)):
                found = where[(code, place)][0]
                break
        answers.append((*found, code))
    return answers


def report(title, sample, answers):
    totals = defaultdict(lambda: [0, 0, 0, 0, 0, 0])
    for line, answer in zip(sample, answers):
        kind, want = line[0], line[4:8]
        for key in (kind, "all pasted" if kind in PASTED else "all whole"):
            t = totals[key]
            t[0] += 1
            t[1] += answer[0] == want[0]
            t[2] += answer[0] == want[0] and answer[1] == want[1]
            t[3] += answer[0] == want[0] and answer[1] == want[1] and answer[2] == want[2]
            t[4] += answer[3] == want[3]
            t[5] += answer[0] != "" and answer[0] != want[0]
    print(f"{title}: kind, lines, province %, city %, county %, office's code first %, outside its province")
    for key, (n, p, c, k, code, outside) in sorted(totals.items()):
        print(f"  {key:20s} {n:5d} {100 * p / n:6.1f} {100 * c / n:6.1f} {100 * k / n:6.1f} {100 * code / n:6.1f}"
              f" {outside:4d}")


def main():
    sample = read_sample(sys.argv[1])
    report("command", sample, by_command(sample, sys.argv[2]))
    if len(sys.argv) == 6:
        report("client", sample, by_client(sample, sys.argv[3], sys.argv[4], sys.argv[5]))


if __name__ == "__main__":
    main()
