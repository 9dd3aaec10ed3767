#!/usr/bin/env python3
# SPDX-License-Identifier: MIT
"""Writes the seed corpus of the reply intake fuzz targets.

Usage: fuzz/make_corpus.py [directory]   (default: fuzz/corpus/reply_intake)

Most seeds are reply JSON texts: the harness sends each one as it is and,
Base64-encoded with this machine's host identifier put into "ack", as a reply
that can be listed. The .b64 seeds are datagrams exactly as they go on the
wire. Regression seeds of past findings live in the same folder under
names starting with "regression-"; this script leaves them alone.
"""
import base64
import json
import os
import sys

HOST = "0123456789AB"  # replaced by the harness with the real host identifier


def ack(**changes):
    a = {"cmd": "config get device", "deviceid": "0", "hostid": HOST, "seq": 1,
         "status": "success"}
    a.update(changes)
    return a


def device(chip="lq8200a_32m", devtype="encoder", **changes):
    d = {"id": 7, "alias": "Hall TX", "devaddr": "10.0.0.7", "devmac": "02:00:00:00:00:07",
         "version": "V1.10.4", "devtype": devtype, "chip": chip,
         "devnetmask": "255.255.255.0", "devgateway": "10.0.0.254", "httpport": 80}
    d.update(changes)
    return d


def text(top):
    return json.dumps(top, separators=(",", ":"), ensure_ascii=False).encode()


def reply(device_object, **ack_changes):
    return text({"ack": ack(**ack_changes), "device": device_object})


def raw_reply(device_text):
    """A reply whose device object is given as raw JSON text."""
    return b'{"ack":' + text(ack()) + b',"device":' + device_text + b"}"


def nested(levels, opening, closing, inner=b"1"):
    return opening * levels + inner + closing * levels


def seeds():
    yield "valid-tx.json", reply(device())
    yield "valid-rx.json", reply(device(chip="lq7100a_16m", devtype="decoder", id=8))
    yield "valid-rx-no-devtype.json", reply({k: v for k, v in device().items() if k != "devtype"})
    yield "valid-wtx.json", reply(device(chip="lq8200awx_32m", id=9))
    yield "unclassified.json", reply(device(chip="lq8200awx_32m", devtype="decoder"))
    yield "wrong-host.b64", base64.b64encode(reply(device(), hostid="000000000000"))
    yield "failed-status.json", reply(device(), status="fail")
    yield "wrong-cmd.json", reply(device(), cmd="config set device")
    yield "no-ack.json", text({"device": device()})
    yield "empty-ack.json", text({"ack": {}, "device": device()})
    yield "device-array.json", text({"ack": ack(), "device": [device()]})
    yield "device-string.json", text({"ack": ack(), "device": "10.0.0.7"})
    yield "top-array.json", text([{"ack": ack(), "device": device()}])
    yield "trailing-zeros.json", reply(device()) + b"\0\0tail"
    yield "trailing-zeros.b64", base64.b64encode(reply(device(), hostid="") + b"\0\0\0")
    wrapped = base64.encodebytes(reply(device(), hostid="")).replace(b"\n", b"\r\n")
    yield "line-breaks.b64", wrapped + b"\0=="
    yield "not-base64.bin", bytes(range(256))
    yield "deep-array-500.json", raw_reply(b'{"id":1,"extra":' + nested(500, b"[", b"]") + b"}")
    # Qt's parser takes 1024 levels in all; the reply and device objects are two.
    yield "deep-array-at-limit.json", raw_reply(b'{"id":2,"x":' + nested(1022, b"[", b"]") + b"}")
    yield "deep-array-over-limit.json", raw_reply(b'{"id":3,"x":' + nested(1023, b"[", b"]") + b"}")
    yield "deep-object.json", raw_reply(b'{"id":4,"x":' + nested(300, b'{"a":', b"}") + b"}")
    yield "long-alias.json", reply(device(alias="A" * 2700))
    yield "long-multibyte.json", reply(device(alias="\u00fc\u4e2d" * 400))
    yield "numbers-32bit.json", raw_reply(b'{"id":2147483647,"httpport":-2147483648,"alias":"n"}')
    yield "numbers-beyond.json", raw_reply(
        b'{"id":2147483648,"httpport":-2147483649,"a":1e300,"b":1.5,"c":9007199254740993,'
        b'"d":-0.0,"e":123456789012345678901234567890,"f":5e-324}')
    yield "number-overflow.json", raw_reply(b'{"id":1e400}')
    yield "invalid-utf8.json", raw_reply(b'{"alias":"bad \xff\xfe byte"}')
    yield "overlong-utf8.json", raw_reply(b'{"alias":"\xc0\x80 \xed\xa0\x80"}')
    yield "surrogate-escape.json", raw_reply(b'{"alias":"\\ud800 lone","version":"\\udfff"}')
    yield "control-chars.json", raw_reply(
        b'{"alias":"a\x01b\x1f","version":"\\u0000\\u0007\\n\\t\\u007f","devaddr":"10.0.0.7\\r"}')
    yield "rtl-marks.json", reply(device(alias="\u202eXT llaH\u202c", devaddr="10.0.0.7\u200f",
                                         devmac="\u200f02:00:00:00:00:07"))
    yield "hostile-devaddr.json", reply(device(devaddr="010.0.0.7", httpport=65536))
    yield "address-line-feed.json", reply(device(devaddr="10.0.0.7\n"))
    yield "link-injection.json", reply(device(devaddr="10.0.0.7@evil.example/x?y#z"))
    yield "wrong-types.json", reply(device(id="7", alias=7, devaddr={"ip": "10.0.0.7"},
                                           httpport=[80], devmac=None))
    yield "duplicate-keys.json", raw_reply(b'{"alias":"first","alias":"second","id":1}')
    yield "duplicate-container-keys.json", raw_reply(
        b'{"alias":"first","extra":{"a":1},"extra":2,"tags":[],"tags":["x"],"id":1}')


def main():
    here = os.path.dirname(os.path.abspath(__file__))
    out = sys.argv[1] if len(sys.argv) > 1 else os.path.join(here, "corpus", "reply_intake")
    os.makedirs(out, exist_ok=True)
    for name, data in seeds():
        if len(data) > 4096:
            sys.exit(f"{name}: {len(data)} bytes, more than a datagram holds")
        with open(os.path.join(out, name), "wb") as f:
            f.write(data)


if __name__ == "__main__":
    main()
