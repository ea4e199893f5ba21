#!/usr/bin/env python3
"""The bench page printed in variants that take different roads through the
print path, each by a fresh engine, kept as OUT/<variant>.pwg, so that a
change that must leave the printed raster byte for byte the same can be
checked with cmp: save the variants before the change, print them again
after it, compare.

  raster_variants.py BUILD WORK OUT [FILTER]
      WORK is a folder prepared by `peer_bench.py BUILD --setup WORK`;
      FILTER keeps the variants whose name contains it. Prints each
      variant's wall time and peak resident memory.
  raster_variants.py --compare BEFORE AFTER
      says for each variant of AFTER whether BEFORE holds the same bytes;
      exit status 1 when one differs.

Variants: 300 and 720 dpi; 8 and 16 bits; the landscape photograph turned
onto the portrait sheet and unturned (letterboxed); driver-managed colour
(type 0) and colour matched to the media's profile (type 3); a 16-bit
TIFF (made from the photograph with vips when missing), a gray page, a
landscape page and a cropped photograph.
"""
import filecmp
import json
import os
import shutil
import subprocess
import sys
import time

HERE = os.path.dirname(os.path.abspath(__file__))
sys.path.insert(0, HERE)
import peer_bench as pb  # noqa: E402


def variants():
    for dpi in (300, 720):
        for bits in (8, 16):
            for turned in (True, False):
                for ctype in (0, 3):
                    yield "d%d_b%d_%s_c%d" % (dpi, bits, "turn" if turned else "flat", ctype), dict(
                        dpi=dpi, bits=bits, turned=turned, ctype=ctype, photo=config["photo"])
    yield "d300_tiff16_turn_c3", dict(dpi=300, bits=16, turned=True, ctype=3, photo=None, tiff=True)
    yield "d720_gray_turn_c1", dict(dpi=720, bits=8, turned=True, ctype=1, photo=config["photo"])
    yield "d300_land_c3", dict(dpi=300, bits=8, turned=False, ctype=3, photo=config["photo"], land=True)
    yield "d720_land16_c0", dict(dpi=720, bits=16, turned=True, ctype=0, photo=config["photo"], land=True)
    yield "d300_crop_c3", dict(dpi=300, bits=8, turned=True, ctype=3, photo=config["photo"], crop=True)


def tiff16(work, photo):
    """A 3000 x 2000 16-bit LZW TIFF of the photograph, made once."""
    path = os.path.join(work, "rgb16.tif")
    if not os.path.exists(path):
        half = os.path.join(work, "half.v")
        subprocess.run(["vips", "resize", photo, half, "0.5"], check=True)
        subprocess.run(["vips", "colourspace", half, path + "[compression=lzw]", "rgb16"], check=True)
        os.remove(half)
    return path


def run(name, v):
    if v.get("tiff"):
        v = dict(v, photo=tiff16(work, config["photo"]))
    folder = os.path.join(work, "var")
    pb.clear(folder)
    env = pb.engine_env(build, work)
    env["QUILLOT_RENDERHOST"] = pb.binary(build)
    dec = pb.decode_request(v["photo"], folder)
    page = config["pages"][str(v["dpi"])]
    # Decode first in its own engine to learn the size.
    eng = pb.renderhost.Engine(pb.binary(build), env)
    reply = eng.call("DecodeImage", dec)
    eng.close()
    if reply.get("RESULT_KEY") != 0:
        raise RuntimeError(reply)
    decoded = {k: reply[k] for k in ("JKEY_RAW_IMAGE_WIDTH", "JKEY_RAW_IMAGE_HEIGHT")}
    doc = pb.page_document(v["photo"], folder, decoded, page["paper"])
    doc["JKEY_PAGE_COLOR_TYPE"] = v["ctype"]
    item = doc["JKEY_PAGE_IMAGE_LAYOUT_LIST"][0]
    if v["ctype"] == 3:
        doc["JKEY_CM_OUT_PROFILE_PATH"] = PROFILE
        doc["JKEY_CM_RENDERING_INTENT"] = 0
    if v["bits"] == 16:
        with open(os.path.join(folder, "exif.json")) as f:
            exif = json.load(f)
        exif["JKEY_EXIF_BITS_PER_COLOR"] = "16"
        with open(os.path.join(folder, "exif16.json"), "w") as f:
            json.dump(exif, f)
        item["JKEY_IMAGE_IMAGE"]["JKEY_EXIF_JSON_PATH"] = os.path.join(folder, "exif16.json")
    width, height = page["paper"]["JKEY_PRINTER_PAPER_WIDTH"], page["paper"]["JKEY_PRINTER_PAPER_HEIGHT"]
    fw, fh = decoded["JKEY_RAW_IMAGE_WIDTH"], decoded["JKEY_RAW_IMAGE_HEIGHT"]
    if not v["turned"]:
        # Landscape photograph unturned, fitted to the sheet's width.
        h = round(width * fh / fw)
        item.update({"JKEY_IMAGE_ROTATION": 0, "JKEY_IMAGE_LOCATION_X": 0,
                     "JKEY_IMAGE_LOCATION_Y": (height - h) // 2,
                     "JKEY_IMAGE_LOCATION_WIDTH": width, "JKEY_IMAGE_LOCATION_HEIGHT": h})
    if v.get("land"):
        # A landscape page: the sheet turned, the photograph filling its width.
        doc["JKEY_PAGE_LANDSCAPE"] = True
        doc["JKEY_PAGE_PAPER_WIDTH"], doc["JKEY_PAGE_PAPER_HEIGHT"] = height, width
        rot = 90 if v["turned"] else 0
        pw, ph = (fh, fw) if rot else (fw, fh)
        h = round(height * ph / pw)
        item.update({"JKEY_IMAGE_ROTATION": rot, "JKEY_IMAGE_LOCATION_X": 0,
                     "JKEY_IMAGE_LOCATION_Y": (width - h) // 2,
                     "JKEY_IMAGE_LOCATION_WIDTH": height, "JKEY_IMAGE_LOCATION_HEIGHT": h})
    if v.get("crop"):
        item.update({"JKEY_IMAGE_TRIMMING_LEFT": 300, "JKEY_IMAGE_TRIMMING_TOP": 200,
                     "JKEY_IMAGE_TRIMMING_RIGHT": 500, "JKEY_IMAGE_TRIMMING_BOTTOM": 100})
    path = os.path.join(folder, "page.json")
    with open(path, "w") as f:
        json.dump(doc, f)
    request = {"JKEY_PAGE_JSON_PATH": path, "JKEY_PRINTER_VEX_FOLDER": os.path.join(work, "vex"),
               "JKEY_PRINTER_CURRENTSET": page["current"]}
    with open(os.path.join(folder, "session.txt"), "w") as f:
        f.write("DecodeImage %s\n" % json.dumps(dec))
        f.write("PrintPage %s\n" % json.dumps(request))
    spool = os.path.join(work, "spooler", "out%d" % v["dpi"])
    shutil.rmtree(spool, ignore_errors=True)
    t0 = time.perf_counter()
    p = subprocess.Popen(["/usr/bin/time", "-f", "%M", "-o", os.path.join(folder, "rss"),
                          os.path.join(build, "tools/cli/quillot-cli"), "--timeout", "600", "--session",
                          os.path.join(folder, "session.txt")], env=env, stdout=subprocess.DEVNULL)
    if p.wait() != 0:
        raise RuntimeError("%s failed" % name)
    wall = time.perf_counter() - t0
    files = [f for f in os.listdir(spool) if f.endswith(".pwg")]
    if len(files) != 1:
        raise RuntimeError("%s: %r" % (name, files))
    shutil.move(os.path.join(spool, files[0]), os.path.join(out, name + ".pwg"))
    with open(os.path.join(folder, "rss")) as f:
        rss = int(f.read().split()[-1])
    print("%-22s wall %6.2f s  peak %6.1f MiB" % (name, wall, rss / 1024), flush=True)


def compare(before, after):
    differ = False
    for name in sorted(os.listdir(after)):
        if not name.endswith(".pwg"):
            continue
        old = os.path.join(before, name)
        same = os.path.exists(old) and filecmp.cmp(old, os.path.join(after, name), shallow=False)
        differ = differ or not same
        print("%s %s" % ("same" if same else "DIFF", name))
    return 1 if differ else 0


if __name__ == "__main__":
    if len(sys.argv) == 4 and sys.argv[1] == "--compare":
        sys.exit(compare(sys.argv[2], sys.argv[3]))
    if len(sys.argv) not in (4, 5):
        sys.exit(__doc__)
    build, work, out = (os.path.abspath(a) for a in sys.argv[1:4])
    only = sys.argv[4] if len(sys.argv) > 4 else ""
    os.makedirs(out, exist_ok=True)
    config = pb.load_config(work)
    PROFILE = os.path.join(work, "drivers/3/profiles/PX820_PremiumGlossy.icc")
    for name, v in variants():
        if only in name:
            run(name, v)
