#!/usr/bin/env python3
"""The print path against the CUPS filter chain a Linux user prints a
photograph with (cups-filters' imagetoraster | rastertopwg), on the same
JPEG fitted borderless on A4, 8-bit sRGB, at 300 and 720 dpi.

Engine side, as a front end prints a photograph it has just been given: a
fresh renderhost runs DecodeImage (previews, max size 2000) and PrintPage
to a folder spooler, the printer catalogue already cached. Peer side:
imagetoraster reads the JPEG with a PPD describing the same page
(A4 without margins, the resolution, 8-bit sRGB) and pipes CUPS raster into
rastertopwg, which writes PWG raster. The two alternate; each run is timed
as whole processes (wall from the first start to the last exit, user and
system CPU and peak resident memory of the largest process from wait4).

  peer_bench.py BUILD [--photo JPEG] [--runs N] [--dpi 300,720]
      prints per dpi the medians and the paired ratios engine / peer.
  peer_bench.py BUILD --setup WORK [--photo JPEG]
      only prepares WORK (kept) and prints, per dpi, two shell scripts that
      run one side once each as plain processes, for an outside timer
      (/usr/bin/time, a paired runner): WORK/engineDPI.sh runs quillot-cli
      --session with DecodeImage and PrintPage (the engine finishes the job
      before it exits at the end of the session), WORK/peerDPI.sh the
      filter chain. WORK/engineDPI_16.sh prints the same page at 16 bits
      per colour (its EXIF document says 16 bits), for the 16-bit / 8-bit
      ratio.
  peer_bench.py BUILD --engine-once WORK DPI
  peer_bench.py BUILD --peer-once WORK DPI
      one side once, timed from here.
  peer_bench.py BUILD --album WORK PAGES
      PAGES pages at 300 dpi printed one after the other in one engine
      (decode, page, print each); pages per second and resident memory
      after each page.

cups-filters must be installed (/usr/lib/cups/filter).
"""
import argparse
import json
import os
import shlex
import shutil
import statistics
import subprocess
import sys
import tempfile
import time

sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "support"))
import renderhost  # noqa: E402

ROOT = os.path.dirname(os.path.dirname(os.path.dirname(os.path.abspath(__file__))))
FILTERS = "/usr/lib/cups/filter"
DEFAULT_PHOTO = os.path.join(ROOT, "..", "shared", "fixtures", "jpeg", "camera", "mirrorless-g_24mp.jpg")
RESOLUTIONS = (300, 720)

# A4 without margins at the given resolutions, 8-bit sRGB chunky pixels.
PPD = """*PPD-Adobe: "4.3"
*FormatVersion: "4.3"
*FileVersion: "1.0"
*LanguageVersion: English
*LanguageEncoding: ISOLatin1
*PCFileName: "BENCH.PPD"
*Manufacturer: "Bench"
*Product: "(Bench Raster)"
*ModelName: "Bench Raster"
*ShortNickName: "Bench Raster"
*NickName: "Bench Raster"
*PSVersion: "(3010.000) 0"
*LanguageLevel: "3"
*ColorDevice: True
*DefaultColorSpace: RGB
*FileSystem: False
*Throughput: "1"
*LandscapeOrientation: Plus90
*TTRasterizer: Type42
*cupsVersion: 2.4
*cupsFilter2: "image/pwg-raster image/pwg-raster 0 -"
*OpenUI *PageSize/Media Size: PickOne
*OrderDependency: 10 AnySetup *PageSize
*DefaultPageSize: A4
*PageSize A4/A4: "<</PageSize[595.28 841.89]/ImagingBBox null>>setpagedevice"
*CloseUI: *PageSize
*OpenUI *PageRegion/Media Size: PickOne
*OrderDependency: 10 AnySetup *PageRegion
*DefaultPageRegion: A4
*PageRegion A4/A4: "<</PageSize[595.28 841.89]/ImagingBBox null>>setpagedevice"
*CloseUI: *PageRegion
*DefaultImageableArea: A4
*ImageableArea A4: "0 0 595.28 841.89"
*DefaultPaperDimension: A4
*PaperDimension A4: "595.28 841.89"
*OpenUI *Resolution/Resolution: PickOne
*OrderDependency: 10 AnySetup *Resolution
*DefaultResolution: 300dpi
"""
for _dpi in RESOLUTIONS:
    PPD += ('*Resolution %ddpi/%d dpi: "<</HWResolution[%d %d]/cupsBitsPerColor 8'
            '/cupsColorSpace 19/cupsColorOrder 0>>setpagedevice"\n' % (_dpi, _dpi, _dpi, _dpi))
PPD += "*CloseUI: *Resolution\n"


def queue(dpi):
    return "Bench %d" % dpi


def engine_env(build, work):
    return dict(os.environ, QUILLOT_SPOOLER="folder:" + os.path.join(work, "spooler"),
                TMPDIR=os.path.join(work, "tmp"), HOME=work, XDG_CACHE_HOME=os.path.join(work, "cache"),
                QUILLOT_DATA_DIR=os.path.join(build, "share/quillot"),
                QUILLOT_DRIVER_DIR=os.path.join(work, "drivers"))


def binary(build):
    return os.path.join(build, "engine/renderhost/renderhost")


def settings(engine, work, kind, current=None):
    doc = {"JKEY_PRINTER_CHANGED_PARAM": kind, "JKEY_PRINTER_VEX_FOLDER": os.path.join(work, "vex"),
           "JKEY_PRINTER_JSON_PATH": os.path.join(work, "settings.json"), "JKEY_PRINTER_TARGETRESOLUTION": 360}
    if current is not None:
        doc["JKEY_PRINTER_CURRENTSET"] = current
    engine.job("CreatePrintSettingList", "ProgressForPrintSettings", doc, 0.002)
    with open(os.path.join(work, "settings.json")) as f:
        return json.load(f)


def decode_request(photo, folder):
    return {"JKEY_ORIGINAL_IMAGE_PATH": photo, "JKEY_RAW_MAX_SIZE": 2000,
            "JKEY_COLOR_RAW_IMAGE_PATH": os.path.join(folder, "c.raw"),
            "JKEY_GRAY_RAW_IMAGE_PATH": os.path.join(folder, "g.raw"),
            "JKEY_DST_RAW_IMAGE_PATH": os.path.join(folder, "p.raw"),
            "JKEY_EXIF_JSON_PATH": os.path.join(folder, "exif.json")}


def page_document(photo, folder, decoded, paper):
    """The photograph turned to portrait and fitted into the sheet, centred, as
    imagetoraster places it by default."""
    width, height = paper["JKEY_PRINTER_PAPER_WIDTH"], paper["JKEY_PRINTER_PAPER_HEIGHT"]
    full_w, full_h = decoded["JKEY_RAW_IMAGE_WIDTH"], decoded["JKEY_RAW_IMAGE_HEIGHT"]
    landscape = full_w > full_h
    aspect = full_w / full_h if landscape else full_h / full_w  # display height / width
    frame_w, frame_h = (width, round(width * aspect)) if width * aspect <= height else (round(height / aspect), height)
    return {
        "JKEY_PAGE_LAYOUT_TYPE": 0, "JKEY_PAGE_COLOR_TYPE": 0,
        "JKEY_PAGE_PAPER_WIDTH": width, "JKEY_PAGE_PAPER_HEIGHT": height, "JKEY_PAGE_LANDSCAPE": False,
        "JKEY_PRINTER_PAPERINFO": paper, "JKEY_PAGE_PRINT_BACK": False, "JKEY_PAGE_BACK_COLOR": 0xFFFFFF,
        "JKEY_PAGE_PRINT_FRAME_LINE": False,
        "JKEY_PAGE_IMAGE_LAYOUT_LIST": [{
            "JKEY_IMAGE_LOCATION_X": (width - frame_w) // 2, "JKEY_IMAGE_LOCATION_Y": (height - frame_h) // 2,
            "JKEY_IMAGE_LOCATION_WIDTH": frame_w, "JKEY_IMAGE_LOCATION_HEIGHT": frame_h,
            "JKEY_IMAGE_ROTATION": 90 if landscape else 0,
            "JKEY_IMAGE_IMAGE": {"JKEY_ORIGINAL_IMAGE_PATH": photo,
                                 "JKEY_DST_RAW_IMAGE_PATH": os.path.join(folder, "p.raw"),
                                 "JKEY_EXIF_JSON_PATH": os.path.join(folder, "exif.json"),
                                 "JKEY_RAW_IMAGE_WIDTH": full_w, "JKEY_RAW_IMAGE_HEIGHT": full_h}}]}


def setup(build, work, photo):
    """Bench models, queues, the cached catalogue, one page document per dpi and the PPD."""
    for sub in ("spooler", "tmp", "vex", "cache", "run"):
        os.makedirs(os.path.join(work, sub), exist_ok=True)
    drivers = os.path.join(work, "drivers")
    shutil.rmtree(drivers, ignore_errors=True)
    shutil.copytree(os.path.join(build, "share/quillot/drivers"), drivers, symlinks=True)
    # The desktop model with a borderless rear feed that prints the sheet
    # exactly (no overspray) and its Standard quality at the bench's dpi.
    with open(os.path.join(drivers, "3/models/px820.json")) as f:
        base = json.load(f)
    queues = []
    for dpi in RESOLUTIONS:
        model = json.loads(json.dumps(base))
        model["displayName"] = "Bench %d dpi" % dpi
        model["drivers"] = ["Bench %d dpi Series" % dpi]
        model["resolution"] = [dpi, dpi]
        for source in model["sources"]:
            if source["id"] == 107:
                source["margins"] = [0, 0, 0, 0]
        for quality in model["qualities"]:
            if quality["id"] == 3:
                quality["resolution"] = [dpi, dpi]
        with open(os.path.join(drivers, "3/models/bench%d.json" % dpi), "w") as f:
            json.dump(model, f)
        queues.append({"name": queue(dpi), "driver": "Bench %d dpi Series" % dpi, "output": "out%d" % dpi})
    with open(os.path.join(work, "spooler", "queues.json"), "w") as f:
        json.dump({"queues": queues}, f)
    with open(os.path.join(work, "bench.ppd"), "w") as f:
        f.write(PPD)

    engine = renderhost.Engine(binary(build), engine_env(build, work))
    decoded = engine.call("DecodeImage", decode_request(photo, work))
    if decoded.get("RESULT_KEY") != 0:
        raise RuntimeError("DecodeImage failed: %r" % decoded)
    settings(engine, work, 0)
    config = {"photo": photo, "decoded": {k: decoded[k] for k in ("JKEY_RAW_IMAGE_WIDTH", "JKEY_RAW_IMAGE_HEIGHT")},
              "pages": {}}
    for dpi in RESOLUTIONS:
        current = {"JKEY_PRINTER_QUEUE_NAME": queue(dpi), "JKEY_PRINTER_PAPER_SIZE_ID": 1,
                   "JKEY_PRINTER_MEDIA_ID": 9, "JKEY_PRINTER_QUALITY_ID": 3, "JKEY_PRINTER_BORDER_TYPE": 1}
        settings(engine, work, 1, current)
        result = settings(engine, work, 3, current)
        config["pages"][str(dpi)] = {"current": result["JKEY_PRINTER_CURRENTSET"],
                                     "paper": result["JKEY_PRINTER_PAPERINFO"]}
    engine.close()
    with open(os.path.join(work, "config.json"), "w") as f:
        json.dump(config, f)
    write_scripts(build, work, config)
    return config


def write_scripts(build, work, config):
    """Per dpi, the two sides as shell scripts of plain processes, and the
    engine's side at 16 bits."""
    env = engine_env(build, work)
    names = ("QUILLOT_SPOOLER", "TMPDIR", "HOME", "XDG_CACHE_HOME", "QUILLOT_DATA_DIR", "QUILLOT_DRIVER_DIR")
    with open(os.path.join(work, "exif.json")) as f:
        exif16 = dict(json.load(f), JKEY_EXIF_BITS_PER_COLOR="16")
    for dpi in RESOLUTIONS:
        for suffix in ("", "_16"):
            folder = os.path.join(work, "cli%d%s" % (dpi, suffix))
            clear(folder)
            request = print_request(work, folder, config, dpi)
            if suffix:
                # The page's photograph described as 16 bits per colour.
                with open(os.path.join(folder, "exif16.json"), "w") as f:
                    json.dump(exif16, f)
                with open(request["JKEY_PAGE_JSON_PATH"]) as f:
                    page = json.load(f)
                page["JKEY_PAGE_IMAGE_LAYOUT_LIST"][0]["JKEY_IMAGE_IMAGE"]["JKEY_EXIF_JSON_PATH"] = \
                    os.path.join(folder, "exif16.json")
                with open(request["JKEY_PAGE_JSON_PATH"], "w") as f:
                    json.dump(page, f)
            with open(os.path.join(folder, "session.txt"), "w") as f:
                f.write("DecodeImage %s\n" % json.dumps(decode_request(config["photo"], folder)))
                f.write("PrintPage %s\n" % json.dumps(request))
            with open(os.path.join(work, "engine%d%s.sh" % (dpi, suffix)), "w") as f:
                f.write("#!/bin/sh\nrm -rf %s\nexec env %s QUILLOT_RENDERHOST=%s %s --timeout 300 --session %s "
                        ">/dev/null\n"
                        % (shlex.quote(os.path.join(work, "spooler", "out%d" % dpi)),
                           " ".join("%s=%s" % (n, shlex.quote(env[n])) for n in names),
                           shlex.quote(binary(build)), shlex.quote(os.path.join(build, "tools/cli/quillot-cli")),
                           shlex.quote(os.path.join(folder, "session.txt"))))
        first, second = peer_command(work, dpi)
        common = "PPD=%s FINAL_CONTENT_TYPE=image/pwg-raster TMPDIR=%s CHARSET=utf-8 PRINTER=bench" % (
            shlex.quote(os.path.join(work, "bench.ppd")), shlex.quote(os.path.join(work, "tmp")))
        with open(os.path.join(work, "peer%d.sh" % dpi), "w") as f:
            f.write("#!/bin/sh\nset -e\nenv %s CONTENT_TYPE=image/jpeg %s %s 2>/dev/null | "
                    "env %s CONTENT_TYPE=application/vnd.cups-raster %s 2>/dev/null >%s\n"
                    % (common, " ".join(shlex.quote(a) for a in first), shlex.quote(config["photo"]), common,
                       " ".join(shlex.quote(a) for a in second),
                       shlex.quote(os.path.join(work, "peer%d.pwg" % dpi))))


def load_config(work):
    with open(os.path.join(work, "config.json")) as f:
        return json.load(f)


def clear(folder):
    shutil.rmtree(folder, ignore_errors=True)
    os.makedirs(folder)


def print_request(work, folder, config, dpi):
    page = config["pages"][str(dpi)]
    path = os.path.join(folder, "page.json")
    with open(path, "w") as f:
        json.dump(page_document(config["photo"], folder, config["decoded"], page["paper"]), f)
    return {"JKEY_PAGE_JSON_PATH": path, "JKEY_PRINTER_VEX_FOLDER": os.path.join(work, "vex"),
            "JKEY_PRINTER_CURRENTSET": page["current"]}


class Timed:
    """Wall, user + system CPU and the largest peak resident memory of finished processes."""

    def __init__(self):
        self.start = time.perf_counter()
        self.cpu = 0.0
        self.peak_kb = 0

    def reap(self, pid):
        _, status, usage = os.wait4(pid, 0)
        self.cpu += usage.ru_utime + usage.ru_stime
        self.peak_kb = max(self.peak_kb, usage.ru_maxrss)
        return status

    def result(self):
        return {"wall": time.perf_counter() - self.start, "cpu": self.cpu, "peak_kb": self.peak_kb}


def engine_once(build, work, dpi, config=None):
    """A fresh engine: DecodeImage of the photograph, then PrintPage of it."""
    config = config or load_config(work)
    folder = os.path.join(work, "run")
    clear(folder)
    shutil.rmtree(os.path.join(work, "spooler", "out%d" % dpi), ignore_errors=True)
    request = print_request(work, folder, config, dpi)
    timed = Timed()
    engine = renderhost.Engine(binary(build), engine_env(build, work))
    reply = engine.call("DecodeImage", decode_request(config["photo"], folder))
    if reply.get("RESULT_KEY") != 0:
        raise RuntimeError("DecodeImage failed: %r" % reply)
    engine.job("PrintPage", "ProgressForPrintPage", request, 0.002)
    engine.p.stdin.close()
    status = timed.reap(engine.p.pid)
    engine.p.returncode = os.waitstatus_to_exitcode(status)
    return timed.result()


def peer_command(work, dpi):
    options = "Resolution=%ddpi PageSize=A4" % dpi
    return ([os.path.join(FILTERS, "imagetoraster"), "1", "bench", "bench", "1", options],
            [os.path.join(FILTERS, "rastertopwg"), "1", "bench", "bench", "1", options])


def peer_once(work, dpi, photo):
    """imagetoraster | rastertopwg from the same JPEG to a PWG raster file."""
    first, second = peer_command(work, dpi)
    env = dict(os.environ, PPD=os.path.join(work, "bench.ppd"), FINAL_CONTENT_TYPE="image/pwg-raster",
               TMPDIR=os.path.join(work, "tmp"), CHARSET="utf-8", PRINTER="bench")
    out_path = os.path.join(work, "peer%d.pwg" % dpi)
    timed = Timed()
    with open(out_path, "wb") as out, open(os.devnull, "wb") as log:
        a = subprocess.Popen(first + [photo], stdout=subprocess.PIPE, stderr=log,
                             env=dict(env, CONTENT_TYPE="image/jpeg"))
        b = subprocess.Popen(second, stdin=a.stdout, stdout=out, stderr=log,
                             env=dict(env, CONTENT_TYPE="application/vnd.cups-raster"))
        a.stdout.close()
        statuses = [timed.reap(a.pid), timed.reap(b.pid)]
        a.returncode, b.returncode = (os.waitstatus_to_exitcode(s) for s in statuses)
    if any(s != 0 for s in statuses):
        raise RuntimeError("the filter chain failed at %d dpi" % dpi)
    return timed.result()


def album(build, work, pages):
    config = load_config(work)
    engine = renderhost.Engine(binary(build), engine_env(build, work))
    folder = os.path.join(work, "run")
    resident = []
    start = time.perf_counter()
    for _ in range(pages):
        clear(folder)
        shutil.rmtree(os.path.join(work, "spooler", "out300"), ignore_errors=True)
        request = print_request(work, folder, config, 300)
        reply = engine.call("DecodeImage", decode_request(config["photo"], folder))
        if reply.get("RESULT_KEY") != 0:
            raise RuntimeError("DecodeImage failed: %r" % reply)
        engine.job("PrintPage", "ProgressForPrintPage", request, 0.002)
        resident.append(engine.status_kb("VmRSS"))
    elapsed = time.perf_counter() - start
    peak = engine.status_kb("VmHWM")
    engine.close()
    print("album: %d pages at 300 dpi in %.2f s = %.2f pages/s" % (pages, elapsed, pages / elapsed))
    print("resident after each page (MB): " + " ".join("%.0f" % (kb / 1024) for kb in resident))
    print("peak %.1f MB; growth from page 2 to page %d: %+.1f MB"
          % (peak / 1024, pages, (resident[-1] - resident[min(1, pages - 1)]) / 1024))


def compare(build, work, config, runs, resolutions):
    for dpi in resolutions:
        engine_once(build, work, dpi, config)  # warm-up of both sides
        peer_once(work, dpi, config["photo"])
        engine, peer = [], []
        for _ in range(runs):
            engine.append(engine_once(build, work, dpi, config))
            peer.append(peer_once(work, dpi, config["photo"]))

        def med(rows, key):
            return statistics.median(r[key] for r in rows)

        wall = [e["wall"] / p["wall"] for e, p in zip(engine, peer)]
        cpu = [e["cpu"] / p["cpu"] for e, p in zip(engine, peer)]
        print("%d dpi, %d paired runs (medians):" % (dpi, runs))
        print("  engine DecodeImage + PrintPage  wall %.3f s  cpu %.3f s  peak %.1f MB"
              % (med(engine, "wall"), med(engine, "cpu"), med(engine, "peak_kb") / 1024))
        print("  imagetoraster | rastertopwg     wall %.3f s  cpu %.3f s  peak %.1f MB"
              % (med(peer, "wall"), med(peer, "cpu"), med(peer, "peak_kb") / 1024))
        print("  engine / peer: wall %.2f (min %.2f, max %.2f)  cpu %.2f" %
              (statistics.median(wall), min(wall), max(wall), statistics.median(cpu)))
        print("  runs with wall ratio <= 0.7: %d of %d; engine peak <= peer peak: %d of %d"
              % (sum(r <= 0.7 for r in wall), runs, sum(e["peak_kb"] <= p["peak_kb"] for e, p in zip(engine, peer)),
                 runs))


def main():
    parser = argparse.ArgumentParser(description=__doc__, formatter_class=argparse.RawDescriptionHelpFormatter)
    parser.add_argument("build")
    parser.add_argument("--photo", default=DEFAULT_PHOTO)
    parser.add_argument("--runs", type=int, default=5)
    parser.add_argument("--dpi", default="300,720")
    parser.add_argument("--setup", metavar="WORK")
    parser.add_argument("--engine-once", nargs=2, metavar=("WORK", "DPI"))
    parser.add_argument("--peer-once", nargs=2, metavar=("WORK", "DPI"))
    parser.add_argument("--album", nargs=2, metavar=("WORK", "PAGES"))
    args = parser.parse_args()
    build = os.path.abspath(args.build)
    if not os.access(os.path.join(FILTERS, "imagetoraster"), os.X_OK):
        sys.exit("cups-filters is not installed (%s/imagetoraster)" % FILTERS)
    photo = os.path.abspath(args.photo)
    if args.setup:
        work = os.path.abspath(args.setup)
        setup(build, work, photo)
        for dpi in RESOLUTIONS:
            print("sh %s/engine%d.sh" % (work, dpi))
            print("sh %s/peer%d.sh" % (work, dpi))
            print("sh %s/engine%d_16.sh" % (work, dpi))
        return
    if args.engine_once:
        work, dpi = os.path.abspath(args.engine_once[0]), int(args.engine_once[1])
        print(json.dumps(engine_once(build, work, dpi)))
        return
    if args.peer_once:
        work, dpi = os.path.abspath(args.peer_once[0]), int(args.peer_once[1])
        print(json.dumps(peer_once(work, dpi, load_config(work)["photo"])))
        return
    if args.album:
        album(build, os.path.abspath(args.album[0]), int(args.album[1]))
        return
    with tempfile.TemporaryDirectory() as work:
        config = setup(build, work, photo)
        compare(build, work, config, args.runs, [int(d) for d in args.dpi.split(",")])


if __name__ == "__main__":
    main()
