#!/usr/bin/env python3
"""Resident memory of PrintPage through one renderhost on a folder spooler.

  - peak resident memory (VmHWM) of an engine that prints one 24-megapixel
    photograph (6000 x 4000) borderless on A3 at 720 dpi, 8 and 16 bits,
    each in a fresh engine;
  - 20 one-photo A4 pages in a row in one engine: resident memory (VmRSS)
    after each page, so growth from page to page shows.

usage: print_memory.py BUILD_DIR [PHOTO.jpg] [PAGES]
"""
import json
import os
import shutil
import sys
import tempfile

sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "support"))
from renderhost import Engine  # noqa: E402

ROOT = os.path.dirname(os.path.dirname(os.path.dirname(os.path.abspath(__file__))))
PROFILE = "drivers/3/profiles/PX820_PremiumGlossy.icc"
# Paper size id -> sheet in 1/360 inch (width, height).
SHEETS = {1: (2976, 4209), 2: (4209, 5953)}


def page_document(work, photo, decoded, size_id, bits):
    exif = os.path.join(work, "exif.json")
    if bits == 16:
        with open(exif) as f:
            doc = json.load(f)
        doc["JKEY_EXIF_BITS_PER_COLOR"] = "16"
        exif = os.path.join(work, "exif16.json")
        with open(exif, "w") as f:
            json.dump(doc, f)
    width, height = SHEETS[size_id]
    # The photograph turned to portrait and covering the sheet.
    frame_h = round(width * 6000 / 4000)
    return {
        "JKEY_PAGE_LAYOUT_TYPE": 0, "JKEY_PAGE_COLOR_TYPE": 3,
        "JKEY_CM_OUT_PROFILE_PATH": os.path.join(decoded["build"], "share/quillot", PROFILE),
        "JKEY_CM_RENDERING_INTENT": 2,
        "JKEY_PAGE_PAPER_WIDTH": width, "JKEY_PAGE_PAPER_HEIGHT": height, "JKEY_PAGE_LANDSCAPE": False,
        "JKEY_PRINTER_PAPERINFO": {"JKEY_PRINTER_PAPER_MARGIN_LEFT": 0, "JKEY_PRINTER_PAPER_MARGIN_TOP": 0,
                                   "JKEY_PRINTER_PAPER_MARGIN_RIGHT": 0, "JKEY_PRINTER_PAPER_MARGIN_BOTTOM": 0},
        "JKEY_PAGE_PRINT_BACK": False, "JKEY_PAGE_PRINT_FRAME_LINE": False,
        "JKEY_PAGE_IMAGE_LAYOUT_LIST": [{
            "JKEY_IMAGE_LOCATION_X": 0, "JKEY_IMAGE_LOCATION_Y": (height - frame_h) // 2,
            "JKEY_IMAGE_LOCATION_WIDTH": width, "JKEY_IMAGE_LOCATION_HEIGHT": frame_h,
            "JKEY_IMAGE_ROTATION": 90,
            "JKEY_IMAGE_IMAGE": {"JKEY_ORIGINAL_IMAGE_PATH": photo,
                                 "JKEY_DST_RAW_IMAGE_PATH": os.path.join(work, "p.raw"),
                                 "JKEY_EXIF_JSON_PATH": exif,
                                 "JKEY_RAW_IMAGE_WIDTH": decoded["width"],
                                 "JKEY_RAW_IMAGE_HEIGHT": decoded["height"]}}]}


def print_page(engine, work, photo, decoded, size_id, bits):
    path = os.path.join(work, "page.json")
    with open(path, "w") as f:
        json.dump(page_document(work, photo, decoded, size_id, bits), f)
    engine.job("PrintPage", "ProgressForPrintPage", {
        "JKEY_PAGE_JSON_PATH": path, "JKEY_PRINTER_VEX_FOLDER": os.path.join(work, "vex"),
        "JKEY_PRINTER_CURRENTSET": {"JKEY_PRINTER_QUEUE_NAME": "Bench", "JKEY_PRINTER_PAPER_SIZE_ID": size_id,
                                    "JKEY_PRINTER_MEDIA_ID": 9, "JKEY_PRINTER_QUALITY_ID": 3,
                                    "JKEY_PRINTER_BORDER_TYPE": 1}})
    shutil.rmtree(os.path.join(work, "spooler", "out"), ignore_errors=True)


def main():
    build = os.path.abspath(sys.argv[1])
    photo = (sys.argv[2] if len(sys.argv) > 2 else "") or os.path.join(
        ROOT, "..", "shared", "fixtures", "jpeg", "camera", "mirrorless-g_24mp.jpg")
    pages = int(sys.argv[3]) if len(sys.argv) > 3 else 20
    binary = os.path.join(build, "engine/renderhost/renderhost")
    with tempfile.TemporaryDirectory() as work:
        for sub in ("spooler", "tmp", "vex"):
            os.mkdir(os.path.join(work, sub))
        with open(os.path.join(work, "spooler", "queues.json"), "w") as f:
            json.dump({"queues": [{"name": "Bench", "driver": "Pellion PX-820 Series", "default": True,
                                   "output": "out"}]}, f)
        env = dict(os.environ, QUILLOT_SPOOLER="folder:" + os.path.join(work, "spooler"),
                   TMPDIR=os.path.join(work, "tmp"), QUILLOT_DATA_DIR=os.path.join(build, "share/quillot"))
        e = Engine(binary, env)
        reply = e.call("DecodeImage", {
            "JKEY_ORIGINAL_IMAGE_PATH": photo, "JKEY_RAW_MAX_SIZE": 2000,
            "JKEY_COLOR_RAW_IMAGE_PATH": os.path.join(work, "c.raw"),
            "JKEY_GRAY_RAW_IMAGE_PATH": os.path.join(work, "g.raw"),
            "JKEY_DST_RAW_IMAGE_PATH": os.path.join(work, "p.raw"),
            "JKEY_EXIF_JSON_PATH": os.path.join(work, "exif.json")})
        decoded = {"build": build, "width": reply["JKEY_RAW_IMAGE_WIDTH"], "height": reply["JKEY_RAW_IMAGE_HEIGHT"]}
        e.job("CreatePrintSettingList", "ProgressForPrintSettings", {
            "JKEY_PRINTER_CHANGED_PARAM": 0, "JKEY_PRINTER_VEX_FOLDER": os.path.join(work, "vex"),
            "JKEY_PRINTER_JSON_PATH": os.path.join(work, "settings.json"), "JKEY_PRINTER_TARGETRESOLUTION": 360})
        e.close()

        for bits in (8, 16):
            e = Engine(binary, env)
            print_page(e, work, photo, decoded, 2, bits)
            print("A3 720 dpi %2d-bit: peak resident %6.1f MB, %5.1f MB after the page"
                  % (bits, e.status_kb("VmHWM") / 1024, e.status_kb("VmRSS") / 1024))
            e.close()

        e = Engine(binary, env)
        after = []
        for _ in range(pages):
            print_page(e, work, photo, decoded, 1, 8)
            after.append(e.status_kb("VmRSS"))
        print("%d A4 pages in one engine, resident after each (MB): %s"
              % (pages, " ".join("%.1f" % (kb / 1024) for kb in after)))
        print("growth from page 2 to page %d: %+.1f MB; peak %.1f MB"
              % (pages, (after[-1] - after[1]) / 1024, e.status_kb("VmHWM") / 1024))
        e.close()


if __name__ == "__main__":
    main()
