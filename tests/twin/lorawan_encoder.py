#!/usr/bin/env python3
"""An independent LoRaWAN 1.0.x encoder (python3-cryptography) that made the frames of the twin's
tests. Run it to print them again; the tests hold the frames as fixed texts.

    python3 tests/twin/lorawan_encoder.py
"""
import base64
import struct

from cryptography.hazmat.primitives import cmac
from cryptography.hazmat.primitives.ciphers import Cipher, algorithms, modes


def aes(key, block):
    enc = Cipher(algorithms.AES(key), modes.ECB()).encryptor()
    return enc.update(block) + enc.finalize()


def aes_decrypt(key, block):
    dec = Cipher(algorithms.AES(key), modes.ECB()).decryptor()
    return dec.update(block) + dec.finalize()


def cmac4(key, msg):
    c = cmac.CMAC(algorithms.AES(key))
    c.update(msg)
    return c.finalize()[:4]


def crypt(key, direction, devaddr, fcnt, payload):
    out = bytearray()
    for i in range(0, len(payload), 16):
        a = bytes([1, 0, 0, 0, 0, direction]) + struct.pack("<II", devaddr, fcnt) + bytes([0, i // 16 + 1])
        s = aes(key, a)
        out += bytes(p ^ k for p, k in zip(payload[i:i + 16], s))
    return bytes(out)


def data_frame(mhdr, direction, devaddr, fcnt, port, payload, nwk, app, fopts=b""):
    key = nwk if port == 0 else app
    msg = bytes([mhdr]) + struct.pack("<I", devaddr) + bytes([len(fopts)]) + struct.pack("<H", fcnt & 0xFFFF) + fopts
    if port is not None:
        msg += bytes([port]) + crypt(key, direction, devaddr, fcnt, payload)
    b0 = bytes([0x49, 0, 0, 0, 0, direction]) + struct.pack("<II", devaddr, fcnt) + bytes([0, len(msg)])
    return msg + cmac4(nwk, b0 + msg)


def join_request(appkey, appeui, deveui, devnonce):
    msg = bytes([0]) + struct.pack("<QQH", appeui, deveui, devnonce)
    return msg + cmac4(appkey, msg)


def session_keys(appkey, appnonce, netid, devnonce):
    tail = struct.pack("<I", appnonce)[:3] + struct.pack("<I", netid)[:3] + struct.pack("<H", devnonce) + bytes(7)
    return aes(appkey, bytes([1]) + tail), aes(appkey, bytes([2]) + tail)


def h(b):
    return b.hex()


if __name__ == "__main__":
    nwk = bytes.fromhex("5A2C6B3E8F1D4A7B9C0E2F4A6B8D0C06")
    app = bytes.fromhex("C3D4E5F60718293A4B5C6D7E8F900106")
    print("valve2 port1 01 00e1 fcnt0   ", h(data_frame(0x40, 0, 0x260B1006, 0, 1, bytes.fromhex("0100e1"), nwk, app)))
    print("valve2 port1 fcnt 70001      ", h(data_frame(0x40, 0, 0x260B1006, 70001, 1, bytes.fromhex("0200f0"), nwk, app)))
    print("valve2 port0 fcnt1           ", h(data_frame(0x40, 0, 0x260B1006, 1, 0, bytes.fromhex("0203"), nwk, app)))
    print("valve2 fopts port1 fcnt2     ",
          h(data_frame(0x80, 0, 0x260B1006, 2, 1, bytes.fromhex("0300e2"), nwk, app, fopts=bytes.fromhex("0203"))))
    appkey1 = bytes.fromhex("2B7E151628AED2A6ABF7158809CF4F01")
    jr = join_request(appkey1, 0x70B3D57ED0000000, 0x70B3D57ED0001001, 0x1234)
    print("office1 join devnonce 1234   ", h(jr))
    n, a = session_keys(appkey1, 0x000001, 0x000000, 0x1234)
    print("office1 session keys         ", h(n), h(a))
    print("office1 port2 0915 37 0456 01", h(data_frame(0x40, 0, 0x260B1001, 0, 2, bytes.fromhex("0915370456"+"01"), n, a)))
    print("   base64                    ", base64.b64encode(data_frame(0x40, 0, 0x260B1001, 0, 2, bytes.fromhex("091537045601"), n, a)).decode())
