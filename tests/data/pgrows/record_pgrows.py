#!/usr/bin/env python3
"""Records a result of the test server (scripts/pg-test-server.sh) as the
engine's recorded-result bytes: the column types from the catalogue, the
values in the server's binary form (COPY ... FORMAT binary sends each value as
a binary result does). Usage: record_pgrows.py <good-file> <damaged-file>
(the damaged one sends the first row's int4 in 2 bytes); PGHOST etc. from
pg-env.sh."""
import struct
import subprocess
import sys
import tempfile

QUERY = """SELECT 1::int2 AS i2, -70000::int4 AS i4, 5000000000::int8 AS i8,
  1.5::float4 AS f4, -2.25::float8 AS f8, 12345.678::numeric(10,3) AS num,
  true AS b, DATE '2024-02-29' AS d, TIME '12:30:00' AS t,
  TIMESTAMP '2024-02-29 12:30:00' AS ts, TIMESTAMPTZ '2024-02-29 12:30:00+00' AS tz,
  'text'::text AS tx, 'ab'::char(4) AS ch, 'vc'::varchar(8) AS vc, 'nm'::name AS nm,
  '\\x00ff10'::bytea AS bt
UNION ALL SELECT NULL, NULL, NULL, NULL, NULL, NULL, NULL, NULL, NULL, NULL, NULL,
  NULL, NULL, NULL, NULL, NULL"""


def main():
    with tempfile.TemporaryDirectory() as tmp:
        script = ("CREATE TEMP TABLE sk_recorded AS " + QUERY + ";\n"
                  "\\o " + tmp + "/cols.txt\n"
                  "SELECT attname, atttypid, atttypmod FROM pg_attribute WHERE attrelid = "
                  "'sk_recorded'::regclass AND attnum > 0 ORDER BY attnum;\n"
                  "\\o\n"
                  "\\copy sk_recorded TO '" + tmp + "/copy.bin' (FORMAT binary)\n")
        subprocess.run(["psql", "-X", "-q", "-At", "-v", "ON_ERROR_STOP=1", "-d", "postgres"],
                       input=script.encode(), check=True)
        cols = [line.split("|") for line in open(tmp + "/cols.txt").read().splitlines() if line]
        copy = open(tmp + "/copy.bin", "rb").read()
    out = bytearray(b"SKPGROWS") + struct.pack(">H", len(cols))
    for name, oid, mod in cols:
        out += struct.pack(">IiBB", int(oid), int(mod), 1, len(name)) + name.encode()
    at = 11 + 8  # signature, flags, extension length
    at += struct.unpack_from(">I", copy, at - 4)[0]
    rows = bytearray()
    damaged = bytearray()  # the same rows, the first row's int4 sent in 2 bytes
    count = 0
    while True:
        (n,) = struct.unpack_from(">h", copy, at)
        at += 2
        if n == -1:
            break
        count += 1
        for field in range(n):
            (length,) = struct.unpack_from(">i", copy, at)
            at += 4
            value = copy[at:at + max(length, 0)]
            at += max(length, 0)
            rows += struct.pack(">i", length) + value
            if count == 1 and field == 1:
                damaged += struct.pack(">i", 2) + value[2:]
            else:
                damaged += struct.pack(">i", length) + value
    open(sys.argv[1], "wb").write(out + struct.pack(">I", count) + rows)
    open(sys.argv[2], "wb").write(out + struct.pack(">I", count) + damaged)


if __name__ == "__main__":
    main()
