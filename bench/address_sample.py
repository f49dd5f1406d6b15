#!/usr/bin/env python3
"""Draws post offices at random from the raw records and writes what a person would type for them, with the
postcodes an answer's first row may have, for address_reach:

    address_sample.py RECORDS.json.gz POST_OFFICES.tsv SEED COUNT > sample.tsv

Lines: kind, province box, city box, county box, the codes the first row may have (comma-separated).
Kinds: whole-in-first-box (省+市+区县+address pasted into the first box), boxes (省, 市, 区县+address),
no-province (市+区县+address in the first box), other-number (the house number changed: any office of the
same county on the same road), postcode (six digits; the last field is then how many offices have it).
"""
import gzip
import json
import random
import re
import sys
from collections import defaultdict

CLOSED = "（撤销）"
NUMBER = re.compile(r"[0-9]+")


def main():
    records_path, data_path, seed, count = sys.argv[1], sys.argv[2], int(sys.argv[3]), int(sys.argv[4])
    with gzip.open(records_path, "rt", encoding="utf-8") as f:
        records = [r for r in json.load(f) if CLOSED not in r["name"] and r["address"].strip()]
    offices = defaultdict(list)  # (province, city, county) of 2023 -> [(place, code)]
    by_code = defaultdict(int)
    filed = {}  # code, office name -> 2023 county
    with open(data_path, encoding="utf-8") as f:
        for line in f:
            if line.startswith("#"):
                continue
            province, city, county, place, code = line.rstrip("\n").split("\t")
            offices[(province, city, county)].append((place, code))
            by_code[code] += 1
            filed.setdefault((code, place.rsplit(" ", 1)[-1]), (province, city, county))

    rng = random.Random(seed)
    out = sys.stdout
    for record in rng.sample(records, count):
        province, city, area = (record[k].strip() for k in ("province", "city", "area"))
        address = record["address"].split("|")[0].strip()
        code = record["code"].strip()
        out.write(f"whole-in-first-box\t{province}{city}{area}{address}\t\t\t{code}\n")
        out.write(f"boxes\t{province}\t{city}\t{area}{address}\t{code}\n")
        out.write(f"no-province\t{city}{area}{address}\t\t\t{code}\n")
        number = NUMBER.search(address)
        county = filed.get((code, record["name"].strip()))
        if number and county:
            road = address[: number.start()]
            for prefix in (province, city, area):
                road = road.removeprefix(prefix)
            changed = address[: number.start()] + str(int(number.group()) + 7) + address[number.end():]
            codes = sorted({c for place, c in offices[county] if road and road in place})
            if len(road) >= 2 and codes:
                out.write(f"other-number\t{province}{city}{area}{changed}\t\t\t{','.join(codes)}\n")
        out.write(f"postcode\t\t\t{code}\t{by_code[code]}\n")


if __name__ == "__main__":
    main()
