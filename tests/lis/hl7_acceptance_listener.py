#!/usr/bin/env python3
"""An HL7 listener that is not ours: MLLP on TCP, each message parsed by the python3-hl7
library, checked (PID-3, PID-5, one numeric OBX per result with value, units, range and
flag), acknowledged with the library's own ACK (AA, or AE when a check fails) and written
as one JSON line to the output file.

Usage: hl7_acceptance_listener.py --out FILE [--port N] [--count N]
Prints "LISTENING <port>" once it accepts connections (port 0: any free port).
"""
import argparse
import json
import socket
import sys

import hl7

START, END, TRAILER = b"\x0b", b"\x1c", b"\x0d"


def segments(message, name):
    """The segments of that name; the library raises KeyError when there is none."""
    try:
        return message.segments(name)
    except KeyError:
        return []


def check(message):
    """The message as a dictionary and the list of what is wrong with it."""
    errors = []
    out = {"type": message["MSH.F9.R1.C1"] + "^" + message["MSH.F9.R1.C2"],
           "control_id": message["MSH.F10"], "charset": message["MSH.F18"] if len(message.segment("MSH")) > 18 else ""}
    pids = segments(message, "PID")
    if pids:
        pid = pids[0]
        out["pid3"] = message["PID.F3.R1.C1"]
        out["pid3_type"] = message["PID.F3.R1.C5"]
        out["pid5"] = [message["PID.F5.R1.C%d" % c] for c in (1, 2, 3)]
        out["birth"] = str(pid[7]) if len(pid) > 7 else ""
        out["sex"] = str(pid[8]) if len(pid) > 8 else ""
    else:
        out["pid3"], out["pid5"] = "", ["", "", ""]
    obrs = segments(message, "OBR")
    out["study"] = str(obrs[0][3]) if obrs and len(obrs[0]) > 3 else ""
    out["obx"] = []
    for i, s in enumerate(segments(message, "OBX"), start=1):
        fields = [str(s[n]) if len(s) > n else "" for n in range(12)]
        obx = {"set_id": fields[1], "type": fields[2], "code": str(s[3][0][0]) if len(s) > 3 else "",
               "text": message.unescape(str(s[3][0][1])) if len(s) > 3 and len(s[3][0]) > 1 else "",
               "value": message.unescape(fields[5]), "units": message.unescape(fields[6]),
               "range": message.unescape(fields[7]), "flag": fields[8], "status": fields[11]}
        if obx["set_id"] != str(i):
            errors.append("OBX %d: set id %r" % (i, obx["set_id"]))
        if obx["type"] == "NM":
            try:
                float(obx["value"])
            except ValueError:
                errors.append("OBX %d: value %r is not a number" % (i, obx["value"]))
            if obx["flag"] not in ("H", "L", "N", ""):
                errors.append("OBX %d: flag %r" % (i, obx["flag"]))
        if obx["status"] not in ("F", "C"):
            errors.append("OBX %d: status %r" % (i, obx["status"]))
        out["obx"].append(obx)
    if out["type"] != "ORU^R01":
        errors.append("type %s" % out["type"])
    if not out["pid3"]:
        errors.append("PID-3 empty")
    if not out["pid5"][0]:
        errors.append("PID-5 surname empty")
    if not out["obx"]:
        errors.append("no OBX")
    out["errors"] = errors
    return out, errors


def serve(conn, out, state):
    buf = b""
    while True:
        data = conn.recv(65536)
        if not data:
            return
        buf += data
        while True:
            start = buf.find(START)
            end = buf.find(END + TRAILER, start + 1)
            if start < 0 or end < 0:
                break
            text = buf[start + 1:end].decode("utf-8")
            buf = buf[end + 2:]
            try:
                message = hl7.parse(text)
                record, errors = check(message)
                ack = message.create_ack("AE" if errors else "AA", message_id="ACK%d" % (state["n"] + 1))
            except Exception as e:  # anything the library refuses is reported, not fatal
                record, ack = {"errors": ["unparsed: %s" % e]}, None
            state["n"] += 1
            out.write(json.dumps(record, ensure_ascii=False) + "\n")
            out.flush()
            if ack is not None:
                conn.sendall(START + str(ack).encode("utf-8") + END + TRAILER)


def main():
    p = argparse.ArgumentParser()
    p.add_argument("--out", required=True)
    p.add_argument("--port", type=int, default=0)
    p.add_argument("--count", type=int, default=0)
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
                serve(conn, out, state)
    return 0


if __name__ == "__main__":
    sys.exit(main())
