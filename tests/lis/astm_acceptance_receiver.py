#!/usr/bin/env python3
"""An ASTM receiver that is not ours, written from the framing rules of E1381 (LIS1-A) and the
record rules of E1394 (LIS2-A2): ENQ is answered ACK; each frame STX FN text ETB|ETX C1 C2 CR LF
must carry the next frame number (1..7, then 0) and the modulo-256 sum of the bytes from FN up
to and including ETB/ETX as two upper-case hex digits, else it is answered NAK; at EOT the
records (text split at CR) are written as one JSON line to the output file.

Usage: astm_acceptance_receiver.py --out FILE [--port N] [--count N] [--nak-once]
Prints "LISTENING <port>" once it accepts connections (port 0: any free port).
"""
import argparse
import json
import socket
import sys

ENQ, ACK, NAK, EOT, STX, ETX, ETB, CR, LF = 0x05, 0x06, 0x15, 0x04, 0x02, 0x03, 0x17, 0x0D, 0x0A


def unescape(value, d):
    """&F& &S& &R& &E& back to the delimiters they stand for."""
    e = d["escape"]
    for code, char in (("F", d["field"]), ("S", d["component"]), ("R", d["repeat"]), ("E", e)):
        value = value.replace(e + code + e, char)
    return value


def split_record(record, d):
    """Fields of a record, each a list of repeats, each a list of components (unescaped)."""
    return [[[unescape(c, d) for c in rep.split(d["component"])] for rep in field.split(d["repeat"])]
            for field in record.split(d["field"])]


def summarize(records, frames, naks):
    d = {"field": "|", "repeat": "\\", "component": "^", "escape": "&"}
    out = {"records": records, "frames": frames, "naks": naks, "errors": [], "results": []}
    for r in records:
        if r.startswith("H") and len(r) >= 5:
            d = {"field": r[1], "repeat": r[2], "component": r[3], "escape": r[4]}
            out["message_id"] = r.split(d["field"])[2] if r.count(d["field"]) >= 2 else ""
            continue
        f = split_record(r, d)
        kind = f[0][0][0]
        value = lambda n, c=1: f[n - 1][0][c - 1] if len(f) >= n and len(f[n - 1][0]) >= c else ""
        if kind == "P":
            out["patient_id"] = value(3)
            out["name"] = [value(6, 1), value(6, 2), value(6, 3)]
            out["birth"] = value(8)
            out["sex"] = value(9)
        elif kind == "O":
            out["study"] = value(3)
        elif kind == "R":
            out["results"].append({"seq": value(2), "code": value(3, 4), "text": value(3, 5), "value": value(4),
                                   "units": value(5), "range": value(6), "flag": value(7), "status": value(9)})
        elif kind == "L":
            out["terminated"] = True
    if not out.get("terminated"):
        out["errors"].append("no L record")
    return out


def serve(conn, out, args, state):
    buf = bytearray()
    expected, text, frames, naks, in_transfer = 1, b"", 0, 0, False
    nak_pending = args.nak_once
    while True:
        data = conn.recv(65536)
        if not data:
            return
        buf += data
        while buf:
            b = buf[0]
            if b == ENQ:
                del buf[0]
                expected, text, frames, naks, in_transfer = 1, b"", 0, 0, True
                conn.sendall(bytes([ACK]))
            elif b == EOT:
                del buf[0]
                if in_transfer:
                    records = [r.decode("utf-8") for r in text.split(b"\r") if r]
                    out.write(json.dumps(summarize(records, frames, naks), ensure_ascii=False) + "\n")
                    out.flush()
                    state["n"] += 1
                in_transfer = False
            elif b == STX:
                end = buf.find(b"\r\n")
                if end < 0:
                    break  # the rest of the frame is still on its way
                frame = bytes(buf[1:end])
                del buf[:end + 2]
                good = len(frame) >= 4 and frame[-3] in (ETX, ETB)
                if good:
                    body, given = frame[:-2], frame[-2:].decode("ascii", "replace")
                    good = ("%02X" % (sum(body) % 256)) == given and body[0:1] == str(expected).encode()
                if good and nak_pending:
                    nak_pending, good = False, False
                if not good:
                    naks += 1
                    conn.sendall(bytes([NAK]))
                    continue
                text += body[1:-1]
                frames += 1
                expected = (expected + 1) % 8
                conn.sendall(bytes([ACK]))
            else:
                del buf[0]  # noise between frames


def main():
    p = argparse.ArgumentParser()
    p.add_argument("--out", required=True)
    p.add_argument("--port", type=int, default=0)
    p.add_argument("--count", type=int, default=0)
    p.add_argument("--nak-once", action="store_true", help="refuse the first frame once")
    args = p.parse_args()
    server = socket.socket(socket.AF_INET, socket.SOCK_STREAM)
    server.setsockopt(socket.SOL_SOCKET, socket.SO_REUSEADDR, 1)
    server.bind(("127.0.0.1", args.port))
    server.listen(4)
    print("LISTENING %d" % server.getsockname()[1], flush=True)
    state = {"n": 0}
    with open(args.out, "a", encoding="utf-8") as out:
        while not args.count or state["n"] < args.count:
            conn, _ = server.accept()
            with conn:
                serve(conn, out, args, state)
    return 0


if __name__ == "__main__":
    sys.exit(main())
