#!/usr/bin/env python3
"""Runs every benchmark program of a build and prints one table.

    bench_table.py BUILD_DIR OUT_DIR

Every executable named *_bench below BUILD_DIR/bench is run with Google
Benchmark's JSON output (OUT_DIR/PROGRAM.json, its console text in
OUT_DIR/PROGRAM.log). The table has a row per workload: its size, its time,
the time of its reference from the same run, and their ratio. A workload
names its reference with the label "ref=NAME", or bench/references.txt
pairs them; counters named *_ms are phases of a workload, shown below it
(in the order of a leading number: "1_extract_ms").

Figures are CPU times (the benchmark thread's), with the wall-clock time
beside them; BENCH_TIME=wall ranks and compares by wall-clock time instead.
A workload that measures something else than its own thread, such as a
child process, gives its figures as counters: cpu_ms and wall_ms for itself,
ref_cpu_ms and ref_wall_ms for a reference measured alongside (named by the
label "refname=TEXT"), and ratio for the median ratio of alternated pairs.
Lines of bench/references.txt starting with "target" give the target of
workloads: "ratio<=1.3", "ms<100" or any counter ("peak_x_file<=1.3"); each
row is marked "ok" or "MISSED" against all the targets that match it.
Extra options for every program may be given in BENCH_ARGS.
"""
import fnmatch
import json
import os
import re
import shlex
import subprocess
import sys

ROOT = os.path.dirname(os.path.dirname(os.path.abspath(__file__)))
SUFFIX = re.compile(r"/(iterations|min_time|min_warmup_time|repeats|threads):[^/]*|/(real_time|process_time|manual_time)")
USE_WALL = os.environ.get("BENCH_TIME") == "wall"
UNIT_MS = {"ns": 1e-6, "us": 1e-3, "ms": 1.0, "s": 1e3}


def programs(build):
    found = []
    for folder, dirs, files in os.walk(os.path.join(build, "bench")):
        dirs[:] = sorted(d for d in dirs if d != "CMakeFiles" and not d.endswith("_autogen"))
        for name in sorted(files):
            path = os.path.join(folder, name)
            if name.endswith("_bench") and os.access(path, os.X_OK):
                found.append(path)
    return found


def run(program, out_dir, extra):
    name = os.path.basename(program)
    out = os.path.join(out_dir, name + ".json")
    log = os.path.join(out_dir, name + ".log")
    sys.stderr.write(f"bench: running {name}\n")
    with open(log, "w") as text:
        status = subprocess.call([program, f"--benchmark_out={out}", "--benchmark_out_format=json"] + extra,
                                 stdout=text, stderr=subprocess.STDOUT)
    return name, out, status


def short_name(name):
    return SUFFIX.sub("", name)


def size_of(name, counters):
    for part in name.split("/")[1:]:
        if part.isdigit():
            return int(part)
    for key in ("panels", "faces", "packages"):
        if key in counters:
            return int(counters[key])
    m = re.search(r"_(\d+)(M|k)?(?=_|$|[A-Z])", name.split("/")[0])
    if m:
        return int(m.group(1)) * {"M": 1_000_000, "k": 1000, None: 1}[m.group(2)]
    return None


def load_runs(program, path):
    """Runs of one program: name -> record, preferring the median of repetitions."""
    try:
        with open(path) as f:
            data = json.load(f)
    except (OSError, ValueError):
        return {}  # no benchmark ran (a filter that matched none, or a crash)
    runs = {}
    for b in data.get("benchmarks", []):
        if b.get("error_occurred"):
            runs.setdefault(short_name(b.get("run_name", b["name"])), {"error": b.get("error_message", "error")})
            continue
        aggregate = b.get("aggregate_name")
        if b.get("run_type") == "aggregate" and aggregate not in ("median", "mean"):
            continue
        name = short_name(b.get("run_name", b["name"]))
        previous = runs.get(name)
        if previous and previous.get("aggregate") == "median":
            continue
        unit = UNIT_MS[b.get("time_unit", "ns")]
        skip = {"name", "run_name", "run_type", "repetitions", "repetition_index", "threads", "iterations",
                "real_time", "cpu_time", "time_unit", "family_index", "per_family_instance_index",
                "aggregate_name", "aggregate_unit", "label", "bytes_per_second", "items_per_second"}
        counters = {k: v for k, v in b.items() if k not in skip and isinstance(v, (int, float))}
        cpu = counters.pop("cpu_ms", b["cpu_time"] * unit)
        wall = counters.pop("wall_ms", b["real_time"] * unit)
        runs[name] = {"program": program, "name": name, "ms": wall if USE_WALL else cpu, "cpu": cpu, "wall": wall,
                      "label": b.get("label", ""), "counters": counters, "aggregate": aggregate}
    return runs


def name_pattern(text):
    return re.compile(re.escape(text).replace(r"\{size\}", r"(?P<size>\d+)").replace(r"\*", ".*") + "$")


TARGET = re.compile(r"^([A-Za-z_]+)(<=|<)([0-9.]+)$")


def read_pairs():
    """The reference pairs and the targets of bench/references.txt."""
    pairs, targets = [], []
    path = os.path.join(ROOT, "bench", "references.txt")
    if not os.path.exists(path):
        return pairs, targets
    with open(path) as f:
        for line in f:
            line = line.split("#", 1)[0].strip()
            if not line:
                continue
            fields = line.split()
            if fields[0] == "target" and len(fields) == 3 and TARGET.match(fields[2]):
                key, op, value = TARGET.match(fields[2]).groups()
                targets.append((name_pattern(fields[1]), key, op, float(value)))
                continue
            if len(fields) not in (2, 3):
                continue
            size = int(fields[2][5:]) if len(fields) == 3 and fields[2].startswith("size=") else None
            pairs.append((name_pattern(fields[0]), fields[1], size))
    return pairs, targets


def targets_of(targets, key):
    return [target for pattern, *target in targets if pattern.match(key)]


def mark(row_targets, r, ratio):
    """The row's targets as text and whether the row meets them all."""
    texts, verdict = [], ""
    for key, op, value in row_targets:
        unit = {"ratio": "×", "ms": " ms"}.get(key, "")
        name = "" if key in ("ratio", "ms") else key + " "
        texts.append(f"{name}{'≤' if op == '<=' else '<'} {value:g}{unit}")
        figure = {"ratio": ratio, "ms": r["ms"]}.get(key, r["counters"].get(key))
        met = figure is not None and (figure <= value if op == "<=" else figure < value)
        if figure is None:
            verdict = "no figure"
        elif not met:
            verdict = "MISSED"
        elif not verdict:
            verdict = "ok"
    return ", ".join(texts), verdict


def find(all_runs, program, ref):
    if ":" in ref:
        program, ref = ref.split(":", 1)
    ref = short_name(ref)
    if program in all_runs and ref in all_runs[program]:
        return program, all_runs[program][ref]
    for other, runs in all_runs.items():
        if ref in runs:
            return other, runs[ref]
    return None, None


def phase_order(key):
    m = re.match(r"([0-9]+)_", key)
    return (int(m.group(1)) if m else 1 << 30, key)


def fmt_ms(ms):
    if ms is None:
        return "—"
    if ms >= 1000:
        return f"{ms / 1000:.2f} s"
    if ms >= 1:
        return f"{ms:.3g} ms" if ms < 100 else f"{ms:.0f} ms"
    return f"{ms * 1000:.3g} µs"


def table(all_runs, failed):
    pairs, targets = read_pairs()
    rows, used = [], set()
    for program, runs in all_runs.items():
        for name, r in runs.items():
            if "error" in r:
                continue
            ref_name, size = None, None
            key = f"{program}:{name}"
            for pattern, target, fixed_size in pairs:
                hit = pattern.match(key)
                if hit:
                    ref_name = target.replace("{size}", hit.groupdict().get("size") or "")
                    size = fixed_size
                    break
            m = re.search(r"(?:^|\s)ref=(\S+)", r["label"])
            if m:
                ref_name = m.group(1)
            r["size"] = size if size is not None else size_of(name, r["counters"])
            ref_program, ref = find(all_runs, program, ref_name) if ref_name else (None, None)
            if ref is not None and "error" not in ref:
                used.add((ref_program, ref["name"]))
            else:
                ref = None
            rows.append((program, name, r, ref_program, ref))
    time_kind = "wall" if USE_WALL else "CPU"
    other_kind = "CPU" if USE_WALL else "wall"
    lines = [("workload", "size", time_kind, other_kind, f"reference ({time_kind}, {other_kind})", "ratio", "target", "")]
    for program, name, r, ref_program, ref in rows:
        if (program, name) in used or name.startswith("BM_Ref"):
            continue
        size = r["size"]
        workload = f"{program}: {name.split('/')[0]}"
        other = r["cpu"] if USE_WALL else r["wall"]
        c = r["counters"]
        ratio = None
        if "ref_cpu_ms" in c or "ref_wall_ms" in c:
            # A reference measured alongside, inside the workload itself.
            ref_ms = c.get("ref_wall_ms") if USE_WALL else c.get("ref_cpu_ms")
            ref_other = c.get("ref_cpu_ms") if USE_WALL else c.get("ref_wall_ms")
            m = re.search(r"(?:^|\s)refname=(\S+)", r["label"])
            ref_text = f"{fmt_ms(ref_ms)}, {fmt_ms(ref_other)} ({m.group(1) if m else 'measured alongside'})"
            ratio = c.get("ratio") if not USE_WALL and "ratio" in c else (r["ms"] / ref_ms if ref_ms else None)
        elif ref is not None:
            ref_other = ref["cpu"] if USE_WALL else ref["wall"]
            ref_text = f"{fmt_ms(ref['ms'])}, {fmt_ms(ref_other)} ({ref_program}: {ref['name']})"
            ratio = r["ms"] / ref["ms"] if ref["ms"] > 0 else None
        else:
            ref_text = "—"
        target_text, verdict = mark(targets_of(targets, f"{program}:{name}"), r, ratio)
        lines.append((workload, f"{size:,}" if size else "", fmt_ms(r["ms"]), fmt_ms(other), ref_text,
                      f"{ratio:.2f}×" if ratio is not None else "—", target_text, verdict))
        phases = sorted((k for k in c if k.endswith("_ms") and not k.startswith("ref_")), key=phase_order)
        for key in phases:
            lines.append((f"    phase {re.sub(r'^[0-9]+_', '', key[:-3])}", "", fmt_ms(c[key]), "", "", "", "", ""))
        if phases:
            lines.append(("    sum of the phases", "", fmt_ms(sum(c[k] for k in phases)), "", "", "", "", ""))
    for program, runs in all_runs.items():
        for name, r in runs.items():
            if "error" in r:
                lines.append((f"{program}: {name}", "", "failed", "", r["error"], "", "", "MISSED"))
    for program, status in failed:
        lines.append((program, "", "failed", "", f"exit status {status}", "", "", "MISSED"))
    widths = [max(len(row[i]) for row in lines) for i in range(len(lines[0]))]
    out = []
    for i, row in enumerate(lines):
        out.append("| " + " | ".join(cell.ljust(widths[c]) for c, cell in enumerate(row)) + " |")
        if i == 0:
            out.append("|" + "|".join("-" * (w + 2) for w in widths) + "|")
    return "\n".join(out)


def main():
    if len(sys.argv) != 3:
        sys.stderr.write(__doc__)
        return 2
    build, out_dir = sys.argv[1], sys.argv[2]
    os.makedirs(out_dir, exist_ok=True)
    extra = shlex.split(os.environ.get("BENCH_ARGS", ""))
    all_runs, failed = {}, []
    for program in programs(build):
        name, out, status = run(program, out_dir, extra)
        runs = load_runs(name, out) if os.path.exists(out) else {}
        if runs:
            all_runs[name] = runs
        if status != 0 and not (not runs and "Failed to match any benchmarks" in open(os.path.join(out_dir, name + ".log")).read()):
            failed.append((name, status))
    print(table(all_runs, failed))
    return 0


if __name__ == "__main__":
    sys.exit(main())
