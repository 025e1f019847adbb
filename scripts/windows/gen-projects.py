#!/usr/bin/env python3
"""Writes project folders for comparing the Windows and Linux compilers byte for byte.

Usage: gen-projects.py TEMPLATE_DIR OUT_DIR
TEMPLATE_DIR holds ParGen.xml, KNX_SetAccess.xml and LoRaWAN_Gateway.xml (tests/fixtures/compiler/small).
Made in OUT_DIR:
  "Büro Zürich"  the template itself under a name with accents;
  "knx-full"     the KNX table at its limit (1024 rules), every field varied;
  "many-devices" 200 LoRaWAN devices copied from the template's first device, with fresh EUIs and addresses.
"""
import pathlib
import re
import shutil
import sys

template = pathlib.Path(sys.argv[1])
out = pathlib.Path(sys.argv[2])
out.mkdir(parents=True, exist_ok=True)


def copy_template(name):
    folder = out / name
    if folder.exists():
        shutil.rmtree(folder)
    folder.mkdir(parents=True)
    for f in ("ParGen.xml", "KNX_SetAccess.xml", "LoRaWAN_Gateway.xml"):
        shutil.copy(template / f, folder / f)
    return folder


copy_template("Büro Zürich")

# KNX at its limit.
folder = copy_template("knx-full")
knx = (folder / "KNX_SetAccess.xml").read_text(encoding="utf-8")
rows = re.findall(r"<row [^>]*/>", knx)
formats = ["None", "Swap16", "Swap32", "Swap All"]
new_rows = []
for i in range(1024):
    row = rows[i % len(rows)]
    row = re.sub(r'Destination_Address="[^"]*"', f'Destination_Address="{(i >> 8) % 32}/{(i >> 5) % 8}/{i % 256}"', row)
    row = re.sub(r'Source_Address="[^"]*"', f'Source_Address="1.1.{i % 256}"', row)
    row = re.sub(r'Position="[^"]*"', f'Position="{(i * 3) % 1500}"', row)
    row = re.sub(r'Format="[^"]*"', f'Format="{formats[i % 4]}"', row)
    row = re.sub(r'Mnemonic="[^"]*"', f'Mnemonic="rule {i} é"', row)
    new_rows.append(row)
knx = knx.replace("".join(rows), "".join(new_rows)) if "".join(rows) in knx else re.sub(
    r"<KNX_in_Write>.*</KNX_in_Write>", "<KNX_in_Write>" + "".join(new_rows) + "</KNX_in_Write>", knx, flags=re.S)
(folder / "KNX_SetAccess.xml").write_text(knx, encoding="utf-8")

# Many LoRaWAN devices.
folder = copy_template("many-devices")
lora = (folder / "LoRaWAN_Gateway.xml").read_text(encoding="utf-8")
first = re.search(r"<LoRaWAN_Device .*?</LoRaWAN_Device>", lora, flags=re.S).group(0)
devices = []
for i in range(200):
    d = re.sub(r'DeviceEUI="[^"]*"', f'DeviceEUI="00112233{i:08X}"', first)
    d = re.sub(r'DeviceAddress="[^"]*"', f'DeviceAddress="26{i:06X}"', d)
    d = re.sub(r'DeviceName="[^"]*"', f'DeviceName="Zähler-{i}"', d)
    devices.append(d)
lora = re.sub(r"<LoRaWAN_Devices_List>.*</LoRaWAN_Devices_List>",
              lambda _: "<LoRaWAN_Devices_List>" + "".join(devices) + "</LoRaWAN_Devices_List>", lora, flags=re.S)
(folder / "LoRaWAN_Gateway.xml").write_text(lora, encoding="utf-8")
print("\n".join(sorted(p.name for p in out.iterdir() if p.is_dir())))
